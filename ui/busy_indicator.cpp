// SPDX-License-Identifier: GPL-3.0-or-later
#include "busy_indicator.hpp"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace runeshift {

namespace {
constexpr int kPanelWidth = 360;
constexpr int kPanelHeight = 72;
}  // namespace

BusyIndicator::BusyIndicator(QWidget* window) : window_(window) {}

void BusyIndicator::BuildPanel() {
    panel_ = new QFrame(window_);
    panel_->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    panel_->setAutoFillBackground(true);
    panel_->setFocusPolicy(Qt::NoFocus);
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(panel_);
    label_ = new QLabel(panel_);
    label_->setAlignment(Qt::AlignCenter);
    auto* bar = new QProgressBar(panel_);
    bar->setRange(0, 0);  // no measure of how far: a busy bar
    bar->setTextVisible(false);
    layout->addWidget(label_);
    layout->addWidget(bar);
    panel_->hide();
}

void BusyIndicator::Starting(std::uint64_t bytes) {
    if (depth_++ > 0 && shown_) return;
    if (bytes < busyBytes_) return;
    shown_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (bytes >= progressBytes_) {
        if (panel_ == nullptr) BuildPanel();
        label_->setText(QStringLiteral("Идёт работа над текстом в %1 МБ…").arg(bytes >> 20));
        panel_->setGeometry((window_->width() - kPanelWidth) / 2,
                            (window_->height() - kPanelHeight) / 2, kPanelWidth, kPanelHeight);
        panel_->show();
        panel_->raise();
    }
    // The work runs on this thread: what is to be seen of it must reach the
    // screen before it starts. The user's input waits until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BusyIndicator::Finished() {
    if (depth_ == 0 || --depth_ > 0 || !shown_) return;
    shown_ = false;
    if (panel_ != nullptr) panel_->hide();
    QGuiApplication::restoreOverrideCursor();
}

void BusyIndicator::SetSizes(std::uint64_t busy, std::uint64_t progress) {
    busyBytes_ = busy;
    progressBytes_ = progress;
}

bool BusyIndicator::ProgressShown() const { return panel_ != nullptr && panel_->isVisible(); }

}  // namespace runeshift
