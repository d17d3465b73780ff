// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "dialogs.hpp"
#include "source_decoding.hpp"
#include "text_tools.hpp"

namespace runeshift {

void SplitCommand(ProgramState& state, Shell& shell, Dialogs& dialogs) {
    Controls& controls = state.controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    // The answer is UTF-8; ParseNumber reads only ASCII, so it parses alike.
    const std::string answer = dialogs.LineInput("Введите длину текста", "длина строки", "0032");
    const std::optional<std::int32_t> length = ParseSplitLength(answer);
    // Each piece gains a CR LF, so a short length may triple the text: one the
    // pane cannot hold is refused like a length that makes no sense.
    const std::optional<std::size_t> splitLength =
        CutLength(source.size(), static_cast<std::uint64_t>(length.value_or(1)),
                  std::min(kMaxTextLength, controls.PaneCapacity()));
    const auto refuse = [&] { shell.ShowMessage("Ошибка ввода", "Введено:\n" + answer); };
    if (!length || !splitLength) {
        refuse();
        return;
    }
    // A split that memory cannot hold is refused like one the pane cannot
    // hold; the source pane is only written with the whole result.
    Text split;
    try {
        split = SplitByLength(source, *length);
    } catch (const std::bad_alloc&) {
        refuse();
        return;
    }
    controls.SetText(ControlId::SourcePane, split);
    Redecode(state);
}

void RedecodeCommand(ProgramState& state) { Redecode(state); }

void CapitaliseSource(ProgramState& state, Text (*capitalise)(std::string_view)) {
    Controls& controls = state.controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    if (source.empty()) return;
    // The tool has no failure of its own to show: short of memory the event
    // loop abandons the command, and the decoded pane keeps its text, as it
    // does for an empty source.
    controls.SetText(ControlId::DecodedPane, capitalise(source));
}

void RequestEditOfFocused(Shell& shell, EditAction action) {
    const std::optional<ControlId> focused = shell.FocusedControl();
    // Cell 0 takes no edit requests: its text is what a zero byte becomes, not an entry.
    if (!focused || *focused == CellControl(0)) return;
    shell.RequestEdit(*focused, action);
}

}  // namespace runeshift
