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
#include "repair_ranking.hpp"
#include "repairs.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "substitution_table.hpp"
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

// `repaired`: the repairs were tried too.
void ShowRefusal(Dialogs& dialogs, finder::Refusal refusal, bool repaired) {
    std::string_view text =
        "Ни с одной таблицей текст не читается как русский, украинский, белорусский, "
        "болгарский, сербский или македонский";
    if (refusal == finder::Refusal::Empty) text = "Нет текста: загрузите файл";
    if (refusal == finder::Refusal::Utf8) {
        text = repaired ? "Текст в UTF-8: ни как есть, ни исправленный он не читается ни на одном "
                          "из языков"
                        : "Текст в UTF-8: его не раскодирует ни одна однобайтовая таблица";
    }
    dialogs.Message(kFinderTitle, text);
}

// Fills entries and cells as a charset load does, then decodes. Marks of
// an earlier solve go: they were about another table.
void ApplyFound(ProgramState& state, Shell& shell, const finder::CharMap& map) {
    ApplyCharsetLines(state, finder::TableLines(finder::ToSubstitutionTable(map).table));
    Redecode(state);
    shell.MarkUnsureCells({});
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

// The start of the source text as a repair makes it, on one line.
std::string RepairPreview(const Text& source, const finder::Repair& repair) {
    // A character takes at most a few bytes a step: this is more than enough.
    const std::size_t looked = std::min(source.size(), 64 * kPreviewBytes);
    Text repaired = finder::RepairToWindows1251(repair, Bytes(source).first(looked)).text;
    if (repaired.size() > kPreviewBytes) repaired.resize(kPreviewBytes);
    for (char& c : repaired) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return Windows1251ToUtf8(repaired);
}

// Replaces the source text with what the repair makes of it, as the split
// does, and shows it through the plain set. A text the pane cannot hold is
// refused with nothing changed, and false.
bool ApplyRepair(ProgramState& state, Dialogs& dialogs, const finder::Repair& repair) {
    Controls& controls = state.controls;
    finder::RepairedSource repaired;
    try {
        repaired =
            finder::RepairToWindows1251(repair, Bytes(controls.PaneText(ControlId::SourcePane)));
    } catch (const std::bad_alloc&) {
        dialogs.Message(kFinderTitle, "Исправленный текст не помещается в память");
        return false;
    }
    if (repaired.text.size() > std::min(kMaxTextLength, controls.PaneCapacity())) {
        dialogs.Message(kFinderTitle, "Исправленный текст не помещается в окно");
        return false;
    }
    controls.SetText(ControlId::SourcePane, repaired.text);
    ApplyPreset(state, PresetKind::Plain);
    Redecode(state);
    if (repaired.lost != 0) {
        dialogs.Message(kFinderTitle, "Текст исправлен. Знаков, утерянных ещё до исправления: " +
                                          std::to_string(repaired.lost) +
                                          "; они показаны как {U+FFFD}");
    }
    return true;
}

}  // namespace

void GuessEncodingCommand(ProgramState& state, Shell& shell, Dialogs& dialogs,
                          CommandSession& session) {
    const Text& source = state.controls.PaneText(ControlId::SourcePane);
    // Short of memory, the event loop abandons the command: nothing has
    // changed yet, as for a cancelled dialog.
    const finder::Ranking ranking = finder::RankTablesAndRepairs(Bytes(source));
    // Each candidate is a table to fill in, or a repair of the source text.
    std::vector<std::optional<finder::Repair>> repairs;
    std::vector<finder::CharMap> maps;
    std::vector<TableChoice> choices;
    for (const finder::Candidate& candidate : ranking.candidates) {
        repairs.push_back(finder::RepairOf(candidate));
        maps.push_back(repairs.back() ? finder::CharMap{} : finder::ComposeChain(candidate.chain));
        char score[32];
        std::snprintf(score, sizeof score, "%.3f", candidate.score);
        choices.push_back({candidate.name, score,
                           repairs.back()
                               ? RepairPreview(source, *repairs.back())
                               : Preview(source, finder::ToSubstitutionTable(maps.back()).table),
                           std::string(finder::LanguageName(candidate.language))});
    }
    if (ranking.candidates.empty()) {
        ShowRefusal(dialogs, ranking.refusal, true);
        return;
    }
    const std::optional<std::size_t> chosen = dialogs.ChooseTable("Определить кодировку", choices);
    if (!chosen || *chosen >= maps.size()) return;
    if (repairs[*chosen]) {
        if (!ApplyRepair(state, dialogs, *repairs[*chosen])) return;
        // The repair shows its text through the plain set: marks of an
        // earlier solve were about another table, even on cells whose text
        // the plain set happens to keep.
        shell.MarkUnsureCells({});
    } else {
        ApplyFound(state, shell, maps[*chosen]);
    }
    // The table is named as the list named it, not after the command.
    session.NameTable(ranking.candidates[*chosen].name);
}

void SolveTableCommand(ProgramState& state, Shell& shell, Dialogs& dialogs,
                       CommandSession& session) {
    // The solver works on its own copy: the window goes on meanwhile.
    const Text source = state.controls.PaneText(ControlId::SourcePane);
    finder::Solution solution;
    bool failed = false;
    dialogs.RunCancellable("Подбор таблицы", [&](const ProgressReport& progress) {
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
        ShowRefusal(dialogs, solution.refusal, false);
        return;
    }
    ApplyFound(state, shell, solution.map);
    const std::vector<Shell::CellNote> notes = UnsureNotes(solution);
    shell.MarkUnsureCells(notes);
    // The table's name says which language the text was read as, and how
    // many cells to check.
    std::string name = "Подобрана (" + std::string(finder::LanguageName(solution.language)) + ")";
    if (!notes.empty()) name += ", проверить ячеек: " + std::to_string(notes.size());
    session.NameTable(name);
}

void ApplyShippedTable(ProgramState& state, Shell& shell, std::size_t page) {
    ApplyFound(state, shell,
               finder::ComposeChain(finder::Chain{{static_cast<std::uint8_t>(page)}}));
}

}  // namespace runeshift
