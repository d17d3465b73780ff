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
    // The snapshot that one step back or forward restores, or nullptr.
    [[nodiscard]] const TableSnapshot* Undo();
    [[nodiscard]] const TableSnapshot* Redo();
    [[nodiscard]] QUndoStack* Stack() const { return stack_; }

private:
    QUndoStack* stack_;
    // What the step being undone or redone restores, while QUndoStack runs it.
    const TableSnapshot* restoring_ = nullptr;
};

}  // namespace runeshift
