// SPDX-License-Identifier: GPL-3.0-or-later
#include "substitution_table.hpp"

#include <algorithm>

#include "controls.hpp"
#include "source_decoding.hpp"

namespace runeshift {

// The code is not checked here and indexes the table directly, so callers must pass 0..255.
void SetCellAndEntry(ProgramState& state, int code, const Text& text) {
    state.controls.SetText(CellControl(code), text);
    state.table[static_cast<std::size_t>(code)] = text;
}

void ApplyPreset(ProgramState& state, PresetKind kind) {
    const auto isBreak = [](int k) { return k == 9 || k == 10 || k == 13; };
    switch (kind) {
        case PresetKind::Plain:
            for (int k = 0; k <= 255; ++k) SetCellAndEntry(state, k, CharText(k));
            break;
        case PresetKind::ControlToSpace:
            for (int k = 0; k <= 31; ++k) SetCellAndEntry(state, k, CharText(' '));
            break;
        case PresetKind::ControlToSpaceKeepBreaks:
            for (int k = 0; k <= 31; ++k) SetCellAndEntry(state, k, CharText(isBreak(k) ? k : ' '));
            break;
        // Unlike the preset above, codes 9, 10 and 13 are skipped, so they keep whatever texts
        // they had.
        case PresetKind::ControlRemoveKeepBreaks:
            for (int k = 0; k <= 31; ++k) {
                if (!isBreak(k)) SetCellAndEntry(state, k, Text{});
            }
            break;
    }
    // Runs after every kind and must stay last: it replaces the space or empty text that the loops
    // gave code 0.
    SetCellAndEntry(state, 0, "{0}");
}

void ApplySubstitutionString(ProgramState& state) {
    const Text field = state.controls.GetText(ControlId::SubstitutionField);
    // With "abc" last is 3: codes 0 and 1 take "a", 2 takes "b", 3 takes "c", and later codes keep
    // their texts. An empty field still empties code 0.
    const auto last = std::min<std::int64_t>(static_cast<std::int64_t>(field.size()), 255);
    for (std::int64_t p = 0; p <= last; ++p) {
        SetCellAndEntry(state, static_cast<int>(p), Substring(field, p, 1));
    }
    Redecode(state);
}

void CommitCellEdit(ProgramState& state, int code) {
    // Keeps the index inside the table and leaves entry 0 alone.
    if (code < 1 || code > 255) return;
    state.table[static_cast<std::size_t>(code)] = state.controls.GetText(CellControl(code));
    Redecode(state);
}

}  // namespace runeshift
