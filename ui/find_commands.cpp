// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_commands.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "dialogs.hpp"
#include "line_index.hpp"
#include "shell.hpp"
#include "text_search.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

ControlId PaneInUse(Shell& shell) { return shell.ActivePane().value_or(ControlId::SourcePane); }

void RefuseInput(Shell& shell, const std::string& answer) {
    shell.ShowMessage("Ошибка ввода", "Введено:\n" + answer);
}

// Whole decimal digits, spaces around them allowed; nullopt for anything else.
std::optional<std::size_t> ParseLineNumber(std::string_view answer) {
    while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t'))
        answer.remove_prefix(1);
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t'))
        answer.remove_suffix(1);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
    if (answer.empty() || error != std::errc() || end != answer.data() + answer.size())
        return std::nullopt;
    return value;
}

void FindFromCaret(Shell& shell, CommandSession& session) {
    const ControlId pane = PaneInUse(shell);
    const Text& needle = session.SearchNeedle();
    const auto [start, end] = shell.PaneSelection(pane);
    // After the match now selected, so that the next one is found; from the
    // caret itself when nothing is selected.
    const std::size_t from = start != end ? start + 1 : start;
    if (const std::optional<std::size_t> found = FindText(shell.PaneText(pane), needle, from)) {
        shell.SelectInPane(pane, *found, *found + needle.size());
        return;
    }
    // A word read in the decoded text is seldom in the source's bytes, and
    // the source pane is the one in use until another is clicked: the other
    // pane is searched too, and the search goes on there.
    const ControlId other =
        pane == ControlId::SourcePane ? ControlId::DecodedPane : ControlId::SourcePane;
    if (const std::optional<std::size_t> found = FindText(shell.PaneText(other), needle, 0)) {
        shell.SelectInPane(other, *found, *found + needle.size());
        return;
    }
    shell.ShowMessage("Найти", "Не найдено: «" + Windows1251ToUtf8(needle) + "»");
}

}  // namespace

void FindCommand(Shell& shell, Dialogs& dialogs, CommandSession& session) {
    const std::string answer =
        dialogs.LineInput("Найти", "Что искать (строчные и прописные буквы не различаются):",
                          Windows1251ToUtf8(session.SearchNeedle()));
    if (answer.empty()) return;
    Utf8Conversion needle = Utf8ToWindows1251(answer);
    if (needle.status != Utf8Conversion::Status::Ok || needle.text.empty()) {
        RefuseInput(shell, answer);
        return;
    }
    session.SearchNeedle() = std::move(needle.text);
    FindFromCaret(shell, session);
}

void FindNextCommand(Shell& shell, Dialogs& dialogs, CommandSession& session) {
    if (session.SearchNeedle().empty()) {
        FindCommand(shell, dialogs, session);
        return;
    }
    FindFromCaret(shell, session);
}

void GoToLineCommand(Shell& shell, Dialogs& dialogs) {
    const ControlId pane = PaneInUse(shell);
    const LineIndex* lines = shell.PaneLines(pane);
    if (lines == nullptr) return;
    const std::size_t count = lines->LineCount();
    const std::size_t current = lines->LineOf(shell.PaneSelection(pane).second) + 1;
    const std::string answer = dialogs.LineInput(
        "Перейти к строке", "Номер строки, от 1 до " + std::to_string(count) + ":",
        std::to_string(current));
    if (answer.empty()) return;
    const std::optional<std::size_t> line = ParseLineNumber(answer);
    if (!line || *line < 1) {
        RefuseInput(shell, answer);
        return;
    }
    // Read again: the index may have moved while the dialog was open. A
    // number past the end goes to the last line, as in an editor.
    const LineIndex* now = shell.PaneLines(pane);
    if (now == nullptr) return;
    const std::size_t target = std::min(*line, now->LineCount()) - 1;
    const std::size_t offset = now->LineStart(target);
    shell.SelectInPane(pane, offset, offset);
}

}  // namespace runeshift
