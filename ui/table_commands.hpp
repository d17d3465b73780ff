// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that fill the table: charsets, presets, the layouts, the
// substitution string, and going back and forth through the history.
#pragma once

#include "command_context.hpp"
#include "layout_pairs.hpp"
#include "substitution_table.hpp"

namespace runeshift {

void SaveCharsetCommand(ProgramState& state, Shell& shell, Dialogs& dialogs);
void LoadCharsetCommand(ProgramState& state, Shell& shell, Dialogs& dialogs,
                        CommandSession& session);
// The table kept at the end of the last run.
void OpenLastCharsetCommand(ProgramState& state, Shell& shell, CommandSession& session);
void SubstituteCommand(ProgramState& state);
void UndoCommand(ProgramState& state, Shell& shell);
void RedoCommand(ProgramState& state, Shell& shell);

// A preset, then a decode.
void ApplyPresetAndDecode(ProgramState& state, PresetKind kind);

template <PresetKind kind>
void PresetCommand(ProgramState& state) {
    ApplyPresetAndDecode(state, kind);
}

template <LayoutMode mode>
void LayoutCommand(ProgramState& state) {
    ApplyLayoutPairs(state, mode);
}

}  // namespace runeshift
