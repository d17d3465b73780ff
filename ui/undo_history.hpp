// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <string_view>

#include "command_history.hpp"

class QUndoStack;

namespace runeshift {

// The window's command history: one QUndoStack of table snapshots.
class UndoHistory {
public:
    static constexpr int kSteps = 100;

    explicit UndoHistory(QObject* parent);

    void Record(std::string_view label, CommandStep step);
    // The move that one step back or forward makes, empty where there is none.
    [[nodiscard]] HistoryMove Undo();
    [[nodiscard]] HistoryMove Redo();
    [[nodiscard]] QUndoStack* Stack() const { return stack_; }

private:
    QUndoStack* stack_;
    // What the step being undone or redone makes, while QUndoStack runs it.
    HistoryMove restoring_;
};

}  // namespace runeshift
