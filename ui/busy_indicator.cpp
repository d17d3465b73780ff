// SPDX-License-Identifier: GPL-3.0-or-later
#include "busy_indicator.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QWidget>

#include "display_codec.hpp"
#include "shell.hpp"

namespace runeshift {

BusyIndicator::BusyIndicator(QWidget* window) : window_(window) {}

void BusyIndicator::Starting(std::uint64_t bytes) {
    if (depth_++ > 0 && shown_) return;
    if (bytes < busyBytes_) return;
    shown_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (bytes >= progressBytes_) {
        if (progress_ == nullptr) {
            progress_ = new QProgressDialog(window_);
            progress_->setWindowTitle(Utf8ToQString(kWindowTitle));
            progress_->setCancelButton(nullptr);
            progress_->setRange(0, 0);  // no measure of how far: a busy bar
            progress_->setMinimumDuration(0);
            progress_->setAutoClose(false);
            progress_->setAutoReset(false);
        }
        progress_->setLabelText(
            QStringLiteral("Идёт работа над текстом в %1 МБ…").arg(bytes >> 20));
        progress_->show();
        progress_->raise();
    }
    // The work runs on this thread: what is to be seen of it must reach the
    // screen before it starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BusyIndicator::Finished() {
    if (depth_ == 0 || --depth_ > 0 || !shown_) return;
    shown_ = false;
    if (progress_ != nullptr) progress_->hide();
    QGuiApplication::restoreOverrideCursor();
}

void BusyIndicator::SetSizes(std::uint64_t busy, std::uint64_t progress) {
    busyBytes_ = busy;
    progressBytes_ = progress;
}

bool BusyIndicator::ProgressShown() const { return progress_ != nullptr && progress_->isVisible(); }

}  // namespace runeshift
