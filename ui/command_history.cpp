// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_history.hpp"

#include "controls.hpp"
#include "source_decoding.hpp"

namespace runeshift {

TableSnapshot TakeSnapshot(const ProgramState& state) {
    TableSnapshot snapshot;
    snapshot.entries = state.table;
    for (int k = 0; k < 256; ++k)
        snapshot.cells[static_cast<std::size_t>(k)] = state.controls.GetText(CellControl(k));
    snapshot.source = std::make_shared<const Text>(state.controls.GetText(ControlId::SourcePane));
    return snapshot;
}

std::optional<CommandStep> StepSince(TableSnapshot before, const ProgramState& state) {
    CommandStep step{std::move(before), TakeSnapshot(state)};
    if (*step.before.source == *step.after.source) {
        step.before.source.reset();
        step.after.source.reset();
    }
    if (step.before.entries == step.after.entries && step.before.cells == step.after.cells &&
        !step.before.source)
        return std::nullopt;
    return step;
}

void RestoreSnapshot(ProgramState& state, const TableSnapshot& snapshot) {
    for (int k = 0; k < 256; ++k) {
        const auto i = static_cast<std::size_t>(k);
        state.table[i] = snapshot.entries[i];
        if (state.controls.GetText(CellControl(k)) != snapshot.cells[i])
            state.controls.SetText(CellControl(k), snapshot.cells[i]);
    }
    if (snapshot.source) state.controls.SetText(ControlId::SourcePane, *snapshot.source);
    Redecode(state);
}

}  // namespace runeshift
