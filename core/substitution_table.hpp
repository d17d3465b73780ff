// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "program_state.hpp"
#include "text.hpp"

namespace runeshift {

enum class PresetKind : int {
    Plain = 0,
    ControlToSpace = 1,
    ControlToSpaceKeepBreaks = 2,
    ControlRemoveKeepBreaks = 3,
};

// Fills entries and cells as the kind says, code 0 last with "{0}". No decode.
void ApplyPreset(ProgramState& state, PresetKind kind);

// Assigns the substitution field's characters to codes 0..n (at most 255),
// codes 0 and 1 both taking the first character, then decodes.
void ApplySubstitutionString(ProgramState& state);

// Takes the user's edit of cell 1..255 into its entry, then decodes.
void CommitCellEdit(ProgramState& state, int code);

// Writes cell `code`, then its entry, with the same text.
void SetCellAndEntry(ProgramState& state, int code, const Text& text);

}  // namespace runeshift
