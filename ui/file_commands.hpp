// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that read a source file into the window or write its text out.
#pragma once

#include <string>

#include "command_context.hpp"

namespace runeshift {

// Loads a file into the source pane; a file that cannot be read is shown in
// the message box "Error reading" and changes nothing.
// Returns whether the source pane now shows the file's text: false also for
// an empty file, a FIFO or a device, which leave the text as it was.
bool LoadSourceFileOrReport(ProgramState& state, Shell& shell, const std::string& path);

void OpenSourceFileCommand(ProgramState& state, Shell& shell, Dialogs& dialogs);
void SaveDecodedTextCommand(ProgramState& state, Shell& shell, Dialogs& dialogs);
// Puts the source text kept at the end of an earlier run back.
void OpenLastSourceCommand(ProgramState& state, Shell& shell);

}  // namespace runeshift
