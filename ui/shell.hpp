// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

#include "controls.hpp"
#include "runeshift_version.hpp"

namespace runeshift {

// The window's title; a move of the width slider appends ", w:" and the width.
inline constexpr std::string_view kWindowTitle = "Runeshift " RUNESHIFT_VERSION;

// A cell colour, or none: the cell is then drawn in the default colours.
struct Colour {
    int red = -1;
    int green = -1;
    int blue = -1;

    [[nodiscard]] static constexpr Colour None() { return {}; }
    [[nodiscard]] constexpr bool IsNone() const { return red < 0; }
    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

enum class EditAction { Paste, Cut, Copy, SelectAll };

// What the event loop needs of the window beyond the core's controls.
class Shell : public Controls {
public:
    // The control with the keyboard focus; none while the window is inactive.
    [[nodiscard]] virtual std::optional<ControlId> FocusedControl() const = 0;
    virtual void SetTitle(std::string_view utf8) = 0;
    virtual void SetToolTip(ControlId id, std::string_view utf8) = 0;
    virtual void RequestEdit(ControlId id, EditAction action) = 0;

    // Lower end of a pane's selection, or its caret, as an index into GetText.
    [[nodiscard]] virtual int SelectionStart(ControlId pane) const = 0;
    // One character of a pane's text, or "" past its end; cheaper than GetText.
    [[nodiscard]] virtual Text PaneCharacter(ControlId pane, int index) const = 0;

    virtual void SetCellTextColour(int code, Colour colour) = 0;
    virtual void SetCellBackgroundColour(int code, Colour colour) = 0;

    // Gives the source pane its solid block caret and blink time again.
    virtual void ReshapeCaret() = 0;

    // Ends the program's run after the event in hand.
    virtual void Quit() = 0;
};

}  // namespace runeshift
