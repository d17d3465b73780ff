// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls.hpp"

namespace runeshift {

class Shell;

// Highlights the cell of the character at the focused pane's caret (or of
// the first selected character), after resetting all 256 cells.
void CaretTrackerTick(Shell& shell);

// Scrolls `to` so that it shows the same first visible line as `from`, as far
// as its own text allows.
void ScrollSync(Shell& shell, ControlId from, ControlId to);

}  // namespace runeshift
