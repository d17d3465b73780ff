// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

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
// window, and a headless one for the command line and the tests. Text written
// through SetText never comes back to the shell as a user's edit.
class Controls {
public:
    virtual ~Controls() = default;

    [[nodiscard]] virtual Text GetText(ControlId id) const = 0;
    virtual void SetText(ControlId id, const Text& text) = 0;
    // A pane's text without a copy, valid until the pane's text next changes;
    // the empty text for any other id.
    [[nodiscard]] virtual const Text& PaneText(ControlId pane) const = 0;

    // The width slider's position, 0..80.
    [[nodiscard]] virtual int SliderPosition() const = 0;

    // 0-based index of a pane's topmost visible line, and relative vertical
    // scrolling by lines (positive towards the end), clamped by the pane.
    [[nodiscard]] virtual int FirstVisibleLine(ControlId pane) const = 0;
    virtual void ScrollLines(ControlId pane, int lines) = 0;

    // The longest text a pane can take now, counting what both panes then hold.
    // A shell whose controls cost next to nothing has no limit of its own.
    [[nodiscard]] virtual std::size_t PaneCapacity() const {
        return std::numeric_limits<std::size_t>::max();
    }
};

}  // namespace runeshift
