// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_history.hpp"

#include "controls.hpp"
#include "source_decoding.hpp"

namespace runeshift {

// Captures the table, the cell texts and optionally the source, pairs two such captures into a
// step, and later moves the window from one side of the step to the other. The copy taken before a
// command goes into StepSince once the command has run, and RestoreSnapshot writes back what still
// matches.
TableSnapshot TakeSnapshot(const ProgramState& state, bool withSource) {
    TableSnapshot snapshot;
    snapshot.entries = state.table;
    for (int k = 0; k < 256; ++k)
        snapshot.cells[static_cast<std::size_t>(k)] = state.controls.GetText(CellControl(k));
    if (withSource)
        snapshot.source =
            std::make_shared<const Text>(state.controls.PaneText(ControlId::SourcePane));
    return snapshot;
}

std::optional<CommandStep> StepSince(TableSnapshot before, const ProgramState& state) {
    // An unchanged source needs a copy on neither side.
    if (before.source && *before.source == state.controls.PaneText(ControlId::SourcePane))
        before.source.reset();
    const bool sourceChanged = before.source != nullptr;
    CommandStep step{std::move(before), TakeSnapshot(state, sourceChanged)};
    std::bitset<256> changed;
    for (std::size_t k = 0; k < 256; ++k)
        changed[k] = step.before.entries[k] != step.after.entries[k] ||
                     step.before.cells[k] != step.after.cells[k];
    if (changed.none() && !step.before.source) return std::nullopt;
    // Both sides get the same codes because RestoreSnapshot reads only the target's: `before` for
    // an undo, `after` for a redo.
    step.before.codes = changed;
    step.after.codes = changed;
    return step;
}

bool RestoreSnapshot(ProgramState& state, const HistoryMove& move) {
    const TableSnapshot& from = *move.from;
    const TableSnapshot& to = *move.to;
    bool kept = false;
    for (int k = 0; k < 256; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!to.codes[i]) continue;
        // If a command turned a cell from "A" to "B" and the user then typed "C", an undo finds
        // "C" instead of "B" and skips that code.
        const Text cell = state.controls.GetText(CellControl(k));
        // Edited since the step: the user's text stands.
        if (state.table[i] != from.entries[i] || cell != from.cells[i]) {
            kept = true;
            continue;
        }
        state.table[i] = to.entries[i];
        if (cell != to.cells[i]) state.controls.SetText(CellControl(k), to.cells[i]);
    }
    if (to.source && from.source) {
        if (state.controls.PaneText(ControlId::SourcePane) == *from.source)
            state.controls.SetText(ControlId::SourcePane, *to.source);
        else
            kept = true;
    }
    // Decoding waits until here so that it runs once, over the final table and source.
    Redecode(state);
    return kept;
}

}  // namespace runeshift
