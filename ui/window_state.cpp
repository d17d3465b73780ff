// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_state.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QSettings>
#include <QUndoStack>

#include "display_codec.hpp"
#include "shell.hpp"

namespace runeshift {

namespace {

const QString kRecentFilesKey = QStringLiteral("recentFiles");

// One command of the history. QUndoStack runs redo() when the step is pushed,
// after the command itself has already made the change: that first call does
// nothing.
class HistoryStep final : public QUndoCommand {
public:
    HistoryStep(const QString& label, CommandStep step, const TableSnapshot*& restoring)
        : QUndoCommand(label), step_(std::move(step)), restoring_(restoring) {}

    void undo() override { restoring_ = &step_.before; }
    void redo() override {
        if (pushed_) restoring_ = &step_.after;
        pushed_ = true;
    }

private:
    CommandStep step_;
    const TableSnapshot*& restoring_;
    bool pushed_ = false;
};

}  // namespace

UndoHistory::UndoHistory(QObject* parent) : stack_(new QUndoStack(parent)) {
    stack_->setUndoLimit(kSteps);
}

void UndoHistory::Record(std::string_view label, CommandStep step) {
    stack_->push(new HistoryStep(Utf8ToQString(label), std::move(step), restoring_));
}

const TableSnapshot* UndoHistory::Undo() {
    restoring_ = nullptr;
    if (stack_->canUndo()) stack_->undo();
    return restoring_;
}

const TableSnapshot* UndoHistory::Redo() {
    restoring_ = nullptr;
    if (stack_->canRedo()) stack_->redo();
    return restoring_;
}

RecentFiles::RecentFiles(QMenu* menu, std::function<void(const std::string&)> open)
    : menu_(menu), open_(std::move(open)) {
    Fill();
}

QStringList RecentFiles::Files() { return QSettings().value(kRecentFilesKey).toStringList(); }

void RecentFiles::Add(const std::string& path) {
    const QString absolute =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    QStringList files = Files();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kFiles) files.removeLast();
    QSettings().setValue(kRecentFilesKey, files);
    Fill();
}

void RecentFiles::Fill() {
    menu_->clear();
    const QStringList files = Files();
    for (const QString& file : files) {
        // An ampersand in a file name is shown, not taken for a mnemonic.
        QAction* action =
            menu_->addAction(QString(file).replace(QLatin1Char('&'), QStringLiteral("&&")));
        const std::string path = QFile::encodeName(file).toStdString();
        QObject::connect(action, &QAction::triggered, menu_, [this, path] { open_(path); });
    }
    menu_->menuAction()->setEnabled(!files.isEmpty());
}

// Qt 6.4 has no state location of its own; this is where the XDG base
// directory rules put state that outlives a run but is no document.
std::string LastCharsetPath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QFile::encodeName(base + QStringLiteral("/runeshift/last.charset")).toStdString();
}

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
