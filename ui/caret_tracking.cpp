// SPDX-License-Identifier: GPL-3.0-or-later
#include "caret_tracking.hpp"

#include "shell.hpp"

namespace runeshift {

namespace {
// Colours the table cell of the character at the focused pane's caret and lines up one pane's
// scrolling with another's, both through Shell and with no state kept here.
constexpr Colour kHighlightText{255, 255, 255};
constexpr Colour kHighlightBack{0, 0, 255};
}  // namespace

void CaretTrackerTick(Shell& shell) {
    const std::optional<ControlId> focused = shell.FocusedControl();
    if (!focused || (*focused != ControlId::SourcePane && *focused != ControlId::DecodedPane))
        return;
    const ControlId pane = *focused;
    const Text c = shell.PaneCharacter(pane, shell.SelectionStart(pane));
    // With no character there, the cells keep the colours they had.
    if (c.empty()) return;
    for (int code = 0; code < 256; ++code) {
        shell.SetCellTextColour(code, Colour::None());
        shell.SetCellBackgroundColour(code, Colour::None());
    }
    const int k = FirstCode(c);
    shell.SetCellBackgroundColour(k, kHighlightBack);
    shell.SetCellTextColour(k, kHighlightText);
}

void ScrollSync(Shell& shell, ControlId from, ControlId to) {
    const int a = shell.FirstVisibleLine(from);
    const int b = shell.FirstVisibleLine(to);
    shell.ScrollLines(to, a - b);
}

}  // namespace runeshift
