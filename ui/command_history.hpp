// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <string>

#include "substitution_table.hpp"
#include "text.hpp"

namespace runeshift {

// What a command that changes the table or the source text as a whole may
// change: every entry, every cell and the source pane.
struct TableSnapshot {
    SubstitutionTable entries;
    std::array<Text, 256> cells;
    // Kept only where the step changed the source: a text of many megabytes
    // is not copied into every step of the history.
    std::shared_ptr<const Text> source;
    // The codes that a restore writes back: in a step, those that its command
    // changed, so that undoing it keeps the user's own later edits of the
    // other cells.
    std::bitset<256> codes = std::bitset<256>().set();
    // What the window calls the table in this state, UTF-8.
    std::string tableName;
};

// One step of the command history: the state before and after a command.
struct CommandStep {
    TableSnapshot before;
    TableSnapshot after;
};

// The entries and cells, and with `withSource` the source text.
[[nodiscard]] TableSnapshot TakeSnapshot(const ProgramState& state, bool withSource);

// The step from `before` to the state now, or nullopt when the command
// changed nothing that a snapshot holds. The source is compared only where
// `before` holds it.
[[nodiscard]] std::optional<CommandStep> StepSince(TableSnapshot before, const ProgramState& state);

// One move through the history: the state that a step left (`from`, its
// after for an undo, its before for a redo) and the one it goes to.
struct HistoryMove {
    const TableSnapshot* from = nullptr;
    const TableSnapshot* to = nullptr;

    [[nodiscard]] explicit operator bool() const { return from != nullptr && to != nullptr; }
};

// Takes the codes of the move's snapshots (and the source, where they hold
// one) from `from` to `to`, then decodes. A code whose entry or cell the user
// has changed since, no longer as `from` left it, keeps the user's text: an
// undo or redo of a command never takes back an edit made after it. The
// source likewise. Returns whether any such later edit was kept.
bool RestoreSnapshot(ProgramState& state, const HistoryMove& move);

}  // namespace runeshift
