// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the window itself: its view and its end.
#pragma once

#include "command_context.hpp"
#include "shell.hpp"

namespace runeshift {

inline void ExitCommand(CommandSession& session) { session.RequestQuit(); }

template <ViewOption option>
void ViewCommand(Shell& shell) {
    shell.ToggleView(option);
}

template <int step>
void ZoomCommand(Shell& shell) {
    shell.ZoomPanes(step);
}

}  // namespace runeshift
