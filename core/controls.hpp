// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include "text.hpp"

namespace runeshift {

// Numeric ids of the controls; the table cells are 0..255, one per code.
enum class ControlId : int {
    SourcePane = 256,
    DecodedPane = 257,
    SubstitutionField = 300,
    WidthSlider = 301,
};

[[nodiscard]] constexpr ControlId CellControl(int code) { return static_cast<ControlId>(code); }
[[nodiscard]] constexpr bool IsTableCell(ControlId id) {
    return static_cast<int>(id) >= 0 && static_cast<int>(id) <= 255;
}

// What the decoding core needs of a window. Each shell implements it: the Qt
// window, and a headless one for the command line and the tests. Every
// implementation keeps this contract, which one typed test checks for each:
//
// Texts. GetText gives back exactly the text that SetText last gave the
//   control: a cell, a pane or the substitution field, any text of bytes
//   1..255, lone CR and LF included, whether SetText copied it or took it over.
//   PaneText of a pane is the same text; of any other id, "". Other ids read
//   as "" and ignore writes.
//   Text written through SetText never comes back to the shell as a user's edit.
// Lines. A pane's lines are ended by CR LF, a lone CR or a lone LF, each
//   one line end, so that files of any of the three read line by line.
//   FirstVisibleLine is the 0-based index of the topmost line shown.
// SetText on a pane. A text other than the one the pane holds is shown from
//   its first line: FirstVisibleLine is 0 afterwards. The text it already
//   holds changes nothing, its first visible line included.
// TakePaneText. Gives back what PaneText of the pane held and leaves the pane
//   as SetText(pane, "") would: empty, FirstVisibleLine 0. Of any other id it
//   gives "" and changes nothing.
// ScrollLines. Moves the first visible line by `lines` (positive towards the
//   end), clamped to 0..L, where L is the same for a text however it was
//   reached and at most the pane's last line (a window may stop once the last
//   line is at the bottom of its view). Other ids are ignored.
// The slider. SliderPosition is always within 0..80.
class Controls {
public:
    virtual ~Controls() = default;

    [[nodiscard]] virtual Text GetText(ControlId id) const = 0;
    virtual void SetText(ControlId id, const Text& text) = 0;
    // The same, taking the text over: a pane's text of many megabytes need
    // not be copied.
    virtual void SetText(ControlId id, Text&& text) { SetText(id, std::as_const(text)); }
    // A pane's text without a copy, valid until the pane's text next changes;
    // the empty text for any other id.
    [[nodiscard]] virtual const Text& PaneText(ControlId pane) const = 0;

    // Hands a pane's text over, so that a new text can be written into the
    // memory of the one it replaces: those pages are mapped already, where a
    // fresh block of many megabytes is faulted in page by page as it is filled.
    [[nodiscard]] virtual Text TakePaneText(ControlId pane) {
        if (pane != ControlId::SourcePane && pane != ControlId::DecodedPane) return {};
        Text text = PaneText(pane);
        SetText(pane, Text{});
        return text;
    }

    [[nodiscard]] virtual int SliderPosition() const = 0;

    [[nodiscard]] virtual int FirstVisibleLine(ControlId pane) const = 0;
    virtual void ScrollLines(ControlId pane, int lines) = 0;

    // The longest text a pane can take now, counting what both panes then hold.
    // A shell whose controls cost next to nothing has no limit of its own.
    [[nodiscard]] virtual std::size_t PaneCapacity() const {
        return std::numeric_limits<std::size_t>::max();
    }
};

}  // namespace runeshift
