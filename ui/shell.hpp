// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_history.hpp"
#include "controls.hpp"
#include "runeshift_version.hpp"

namespace runeshift {

class LineIndex;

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

// The options of the "Вид" menu.
enum class ViewOption { LargeWindow, StatusBar, HexLabels, FrequencyTint };

// What the event loop needs of the window beyond the core's controls.
class Shell : public Controls {
public:
    // The control with the keyboard focus; none while the window is inactive.
    [[nodiscard]] virtual std::optional<ControlId> FocusedControl() const = 0;
    virtual void SetTitle(std::string_view utf8) = 0;
    virtual void SetToolTip(ControlId id, std::string_view utf8) = 0;
    virtual void RequestEdit(ControlId id, EditAction action) = 0;

    // A modal message with one OK button. Both texts are UTF-8, since they may
    // carry file names, which on Linux are not Windows-1251. The core returns
    // its errors; only the shell's commands tell the user.
    virtual void ShowMessage(std::string_view title, std::string_view text) = 0;

    // Lower end of a pane's selection, or its caret, as an index into GetText.
    [[nodiscard]] virtual int SelectionStart(ControlId pane) const = 0;
    // One character of a pane's text, or "" past its end; cheaper than GetText.
    [[nodiscard]] virtual Text PaneCharacter(ControlId pane, int index) const = 0;

    virtual void SetCellTextColour(int code, Colour colour) = 0;
    virtual void SetCellBackgroundColour(int code, Colour colour) = 0;
    // Marks the cells whose text a found table is unsure of, each with a note
    // for its tooltip (UTF-8), and unmarks every other cell. A mark lasts
    // while the cell keeps the text it had when marked.
    struct CellNote {
        int code;
        std::string utf8;
    };
    virtual void MarkUnsureCells(const std::vector<CellNote>& /*notes*/) {}

    // Gives the source pane its solid block caret and blink time again.
    virtual void ReshapeCaret() = 0;

    // Ends the program's run after the event in hand.
    virtual void Quit() = 0;

    // A source file the user loaded, for the list of recent files.
    virtual void SourceFileLoaded(const std::string& /*path*/) {}
    // Any file whose text the source pane now shows, start-up files included.
    virtual void SourceFileShown(const std::string& /*path*/) {}

    // What the window calls the table: a command that fills it names it
    // (UTF-8); an edit of a cell marks the name as changed.
    virtual void TableNamed(std::string_view /*utf8*/) {}
    virtual void TableEdited() {}
    [[nodiscard]] virtual std::string TableName() const { return {}; }

    // True once while the decoded pane is out of date with the table and the
    // source: a command about to use the decoded text warns then, and goes on
    // the next time. An up-to-date pane, or a shell that does not know, gives false.
    [[nodiscard]] virtual bool TakeStaleWarning() { return false; }

    // The loop has handled every event that waited.
    virtual void EventsHandled() {}

    // The pane that finding and going to a line work on: the focused pane,
    // else the one focused last; none where the shell has no panes.
    [[nodiscard]] virtual std::optional<ControlId> ActivePane() const { return std::nullopt; }
    // A pane's selection as byte offsets, lower end first; the caret twice
    // when nothing is selected.
    [[nodiscard]] virtual std::pair<std::size_t, std::size_t> PaneSelection(ControlId pane) const {
        const auto start = static_cast<std::size_t>(SelectionStart(pane));
        return {start, start};
    }
    // Where a pane's lines start, or nullptr for a control that is no pane.
    [[nodiscard]] virtual const LineIndex* PaneLines(ControlId /*pane*/) const { return nullptr; }
    // Focuses the pane and selects [start, end) as the user would, the view
    // (and the other pane) following.
    virtual void SelectInPane(ControlId /*pane*/, std::size_t /*start*/, std::size_t /*end*/) {}

    // Where the table is kept at the end of every run; "" keeps nothing.
    [[nodiscard]] virtual std::string LastCharsetPath() const { return {}; }
    // Where the source text is kept at the end of a run, "" to keep nothing;
    // and whether it is to be kept: typed into, split or otherwise changed
    // since the file it came from was loaded (or never loaded from one).
    [[nodiscard]] virtual std::string LastSourcePath() const { return {}; }
    [[nodiscard]] virtual bool SourceDiffersFromItsFile() const { return false; }

    // The command history. A shell without one records nothing, and its
    // undo and redo find no step.
    virtual void RecordStep(std::string_view /*label*/, CommandStep /*step*/) {}
    // The move that going one step back or forward makes, empty when there
    // is no such step.
    [[nodiscard]] virtual HistoryMove UndoStep() { return {}; }
    [[nodiscard]] virtual HistoryMove RedoStep() { return {}; }

    // Both panes' font size, one step larger (+1), smaller (-1), or back to
    // the start size (0).
    virtual void ZoomPanes(int /*step*/) {}
    // Turns an option of the view on or off.
    virtual void ToggleView(ViewOption /*option*/) {}

    // Work on the texts begins and ends: the shell may show that it is busy.
    // `bytes` is what the work will read beyond what the panes hold (a file
    // to load), 0 if nothing. Calls nest.
    virtual void WorkStarting(std::uint64_t /*bytes*/) {}
    virtual void WorkFinished() {}
};

}  // namespace runeshift
