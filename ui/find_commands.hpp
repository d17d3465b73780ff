// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "command_context.hpp"

namespace runeshift {

// Finding text and lines in the pane in use: the focused one, or the one
// focused last.

// Asks for a text and selects its next occurrence after the caret, Windows-1251
// capitals and small letters alike, going on from the start past the end.
void FindCommand(Shell& shell, Dialogs& dialogs, CommandSession& session);

// The next occurrence of the text asked for last; asks first if there is none.
void FindNextCommand(Shell& shell, Dialogs& dialogs, CommandSession& session);

// Asks for a line number and puts the caret at the start of that line.
void GoToLineCommand(Shell& shell, Dialogs& dialogs);

}  // namespace runeshift
