// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that rework text: the split, the capitalisers, the edit
// boxes' own clipboard commands, and decoding again.
#pragma once

#include <string_view>

#include "command_context.hpp"
#include "shell.hpp"

namespace runeshift {

void SplitCommand(ProgramState& state, Shell& shell, Dialogs& dialogs);
void RedecodeCommand(ProgramState& state);

// The decoded pane becomes `capitalise` of the source, unless that is empty.
void CapitaliseSource(ProgramState& state, Text (*capitalise)(std::string_view));

template <Text (*capitalise)(std::string_view)>
void CapitaliseCommand(ProgramState& state) {
    CapitaliseSource(state, capitalise);
}

// The edit request to the control with the focus.
void RequestEditOfFocused(Shell& shell, EditAction action);

template <EditAction action>
void EditCommand(Shell& shell) {
    RequestEditOfFocused(shell, action);
}

}  // namespace runeshift
