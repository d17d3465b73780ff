// SPDX-License-Identifier: GPL-3.0-or-later
#include "undo_history.hpp"

#include <QUndoStack>

#include "display_codec.hpp"

namespace runeshift {

namespace {

// One command of the history. QUndoStack runs redo() when the step is pushed,
// after the command itself has already made the change: that first call does
// nothing.
class HistoryStep final : public QUndoCommand {
public:
    HistoryStep(const QString& label, CommandStep step, HistoryMove& restoring)
        : QUndoCommand(label), step_(std::move(step)), restoring_(restoring) {}

    void undo() override { restoring_ = {&step_.after, &step_.before}; }
    void redo() override {
        if (pushed_) restoring_ = {&step_.before, &step_.after};
        pushed_ = true;
    }

private:
    CommandStep step_;
    HistoryMove& restoring_;
    bool pushed_ = false;
};

}  // namespace

UndoHistory::UndoHistory(QObject* parent) : stack_(new QUndoStack(parent)) {
    stack_->setUndoLimit(kSteps);
}

void UndoHistory::Record(std::string_view label, CommandStep step) {
    stack_->push(new HistoryStep(Utf8ToQString(label), std::move(step), restoring_));
}

HistoryMove UndoHistory::Undo() {
    restoring_ = {};
    if (stack_->canUndo()) stack_->undo();
    return restoring_;
}

HistoryMove UndoHistory::Redo() {
    restoring_ = {};
    if (stack_->canRedo()) stack_->redo();
    return restoring_;
}

}  // namespace runeshift
