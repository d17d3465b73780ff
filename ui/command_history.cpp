// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_history.hpp"

#include "controls.hpp"
#include "source_decoding.hpp"

namespace runeshift {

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
    step.before.codes = changed;
    step.after.codes = changed;
    return step;
}

void RestoreSnapshot(ProgramState& state, const TableSnapshot& snapshot) {
    for (int k = 0; k < 256; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (!snapshot.codes[i]) continue;
        state.table[i] = snapshot.entries[i];
        if (state.controls.GetText(CellControl(k)) != snapshot.cells[i])
            state.controls.SetText(CellControl(k), snapshot.cells[i]);
    }
    if (snapshot.source) state.controls.SetText(ControlId::SourcePane, *snapshot.source);
    Redecode(state);
}

}  // namespace runeshift
