// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder_commands.hpp"

#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "chains.hpp"
#include "charset_file.hpp"
#include "dialogs.hpp"
#include "event_loop.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "table_finder.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

constexpr std::string_view kFinderTitle = "Подбор";
// How much of the text a candidate shows of itself.
constexpr std::size_t kPreviewBytes = 80;

std::span<const unsigned char> Bytes(const Text& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

void ShowRefusal(EventLoop& loop, finder::Refusal refusal) {
    std::string_view text = "Ни с одной таблицей текст не читается как русский";
    if (refusal == finder::Refusal::Empty) text = "Нет текста: загрузите файл";
    if (refusal == finder::Refusal::Utf8) {
        text = "Текст в UTF-8: его не раскодирует ни одна однобайтовая таблица";
    }
    loop.DialogBoxes().Message(kFinderTitle, text);
}

// Fills entries and cells as a charset load does, then decodes. Marks of
// an earlier solve go: they were about another table.
void ApplyFound(EventLoop& loop, const finder::CharMap& map) {
    ApplyCharsetLines(loop.State(), finder::TableLines(finder::ToSubstitutionTable(map).table));
    Redecode(loop.State());
    loop.WindowShell().MarkUnsureCells({});
}

// The tooltip notes of the cells that the text backs only weakly.
std::vector<Shell::CellNote> UnsureNotes(const finder::Solution& solution) {
    std::vector<Shell::CellNote> notes;
    for (const int code : finder::UnsureBytes(solution)) {
        char note[200];
        if (solution.margin[code] < 0.05f) {
            std::snprintf(note, sizeof note,
                          "Проверьте: этот знак угадан, текст не отличает его от других");
        } else {
            std::snprintf(note, sizeof note,
                          "Проверьте: текст лишь слабо подтверждает этот знак "
                          "(перевес %.1f при надёжных %.0f)",
                          static_cast<double>(solution.margin[code]),
                          static_cast<double>(finder::kUnsureMargin));
        }
        notes.push_back({code, note});
    }
    return notes;
}

std::string Preview(const Text& source, const SubstitutionTable& table) {
    Text decoded;
    for (const unsigned char b : Bytes(source).first(std::min(source.size(), kPreviewBytes))) {
        for (const char c : table[b]) {
            decoded += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return Windows1251ToUtf8(decoded);
}

}  // namespace

void GuessEncodingCommand(EventLoop& loop) {
    const Text& source = loop.State().controls.PaneText(ControlId::SourcePane);
    finder::Ranking ranking;
    try {
        ranking = finder::RankCandidates(Bytes(source));
    } catch (const std::bad_alloc&) {
        return;  // nothing changes, as for a cancelled dialog
    }
    if (ranking.candidates.empty()) {
        ShowRefusal(loop, ranking.refusal);
        return;
    }
    std::vector<finder::CharMap> maps;
    std::vector<TableChoice> choices;
    for (const finder::Candidate& candidate : ranking.candidates) {
        maps.push_back(finder::ComposeChain(candidate.chain));
        char score[32];
        std::snprintf(score, sizeof score, "%.3f", candidate.score);
        choices.push_back({candidate.name, score,
                           Preview(source, finder::ToSubstitutionTable(maps.back()).table)});
    }
    const std::optional<std::size_t> chosen =
        loop.DialogBoxes().ChooseTable("Определить кодировку", choices);
    if (!chosen || *chosen >= maps.size()) return;
    ApplyFound(loop, maps[*chosen]);
}

void SolveTableCommand(EventLoop& loop) {
    // The solver works on its own copy: the window goes on meanwhile.
    const Text source = loop.State().controls.PaneText(ControlId::SourcePane);
    finder::Solution solution;
    bool failed = false;
    loop.DialogBoxes().RunCancellable("Подбор таблицы", [&](const ProgressReport& progress) {
        finder::SolveOptions options;
        options.progress = progress;
        try {
            solution = finder::SolveTable(Bytes(source), options);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    });
    if (failed || solution.cancelled) return;
    if (solution.refusal != finder::Refusal::None) {
        ShowRefusal(loop, solution.refusal);
        return;
    }
    ApplyFound(loop, solution.map);
    loop.WindowShell().MarkUnsureCells(UnsureNotes(solution));
}

void ApplyShippedTable(EventLoop& loop, std::size_t page) {
    ApplyFound(loop, finder::ComposeChain(finder::Chain{{static_cast<std::uint8_t>(page)}}));
}

}  // namespace runeshift
