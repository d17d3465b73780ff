// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "charset_file.hpp"
#include "command_history.hpp"
#include "dialogs.hpp"
#include "event_loop.hpp"
#include "file_io.hpp"
#include "find_commands.hpp"
#include "finder_commands.hpp"
#include "layout_pairs.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "text_tools.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

void SaveCharsetCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().SaveFileName("Сохранить файл как");
    if (chosen.empty()) return;
    const std::string path = WithCharsetExtension(chosen);
    if (!SaveCharsetFile(loop.State().table, path)) {
        loop.WindowShell().ShowMessage("Ошибка", "Ошибка создания файла\n" + path);
    }
}

void LoadCharsetOrReport(EventLoop& loop, const std::string& path) {
    if (!LoadCharsetFile(loop.State(), path)) {
        loop.WindowShell().ShowMessage("Ошибка", "Ошибка чтения\n" + path);
        return;
    }
    loop.NameTable("набор: " + std::filesystem::path(path).filename().string());
}

void LoadCharsetCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().OpenFileName("Открыть файл");
    if (chosen.empty()) return;
    LoadCharsetOrReport(loop, chosen);
}

template <PresetKind kind>
void PresetCommand(EventLoop& loop) {
    ApplyPreset(loop.State(), kind);
    Redecode(loop.State());
}

template <LayoutMode mode>
void LayoutCommand(EventLoop& loop) {
    ApplyLayoutPairs(loop.State(), mode);
}

void SplitCommand(EventLoop& loop) {
    Controls& controls = loop.State().controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    // The answer is UTF-8; ParseNumber reads only ASCII, so it parses alike.
    const std::string answer =
        loop.DialogBoxes().LineInput("Введите длину текста", "длина строки", "0032");
    const std::optional<std::int32_t> length = ParseSplitLength(answer);
    // Each piece gains a CR LF, so a short length may triple the text: one the
    // pane cannot hold is refused like a length that makes no sense.
    const std::optional<std::size_t> splitLength =
        CutLength(source.size(), static_cast<std::uint64_t>(length.value_or(1)),
                  std::min(kMaxTextLength, controls.PaneCapacity()));
    const auto refuse = [&] {
        loop.WindowShell().ShowMessage("Ошибка ввода", "Введено:\n" + answer);
    };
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
    Redecode(loop.State());
}

template <Text (*capitalise)(std::string_view)>
void CapitaliseCommand(EventLoop& loop) {
    Controls& controls = loop.State().controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    if (source.empty()) return;
    // The tool has no failure of its own to show: short of memory the decoded
    // pane keeps its text, as it does for an empty source.
    Text result;
    try {
        result = capitalise(source);
    } catch (const std::bad_alloc&) {
        return;
    }
    controls.SetText(ControlId::DecodedPane, result);
}

template <EditAction action>
void EditCommand(EventLoop& loop) {
    const std::optional<ControlId> focused = loop.WindowShell().FocusedControl();
    // Cell 0 takes no edit requests: its text is what a zero byte becomes, not an entry.
    if (!focused || *focused == CellControl(0)) return;
    loop.WindowShell().RequestEdit(*focused, action);
}

void ExitCommand(EventLoop& loop) { loop.RequestQuit(); }

// Why a chosen file gives no text to show, or "" when it may: an empty file
// and a FIFO or device (never read, since the window must not wait on one)
// would otherwise leave the old text with no sign.
std::string NothingToShow(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Missing, a folder, unreadable: the load reports it as it does any failure.
    if (error || std::filesystem::is_directory(status)) return {};
    if (!std::filesystem::is_regular_file(status))
        return "Это не обычный файл, а канал, устройство или сокет; его не читают:\n" + path;
    if (FileSize(path) == 0) return "Файл пуст, показывать нечего:\n" + path;
    return {};
}

void OpenSourceFileCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().OpenSourceFileName("Открыть файл");
    if (chosen.empty()) return;
    if (const std::string reason = NothingToShow(chosen); !reason.empty()) {
        loop.WindowShell().ShowMessage("Открыть файл", reason);
        return;
    }
    const std::int64_t size = FileSize(chosen);
    loop.WindowShell().WorkStarting(size > 0 ? static_cast<std::uint64_t>(size) : 0);
    const bool loaded = LoadSourceFileOrReport(loop.State(), loop.WindowShell(), chosen);
    loop.WindowShell().WorkFinished();
    if (loaded) loop.WindowShell().SourceFileLoaded(chosen);
}

void SaveDecodedTextCommand(EventLoop& loop) {
    if (loop.WindowShell().TakeStaleWarning()) {
        loop.WindowShell().ShowMessage(
            "Сохранить текст",
            "Результат устарел: таблица или исходный текст изменились после "
            "последней перекодировки, и он им не соответствует.\n"
            "F5 («Перекодировать») обновит его; «Сохранить текст...» ещё раз "
            "сохранит его как есть.");
        return;
    }
    const std::optional<TextFileChoice> choice =
        loop.DialogBoxes().SaveTextFileName("Сохранить текст");
    if (!choice || choice->path.empty()) return;
    Controls& controls = loop.State().controls;
    // The pane's own bytes, not a copy of a text that may be many megabytes.
    const Text& text = controls.PaneText(ControlId::DecodedPane);
    try {
        const bool written =
            choice->encoding == TextEncoding::Utf8
                ? static_cast<bool>(WriteFileAtomically(choice->path, Windows1251ToUtf8(text)))
                : static_cast<bool>(WriteFileAtomically(choice->path, text));
        if (written) return;
    } catch (const std::bad_alloc&) {
        // UTF-8 takes up to three bytes a character: reported like a failed write.
    }
    loop.WindowShell().ShowMessage("Ошибка", "Ошибка создания файла\n" + choice->path);
}

// Puts the source text kept at the end of an earlier run back into the
// source pane as it was, byte for byte, then decodes.
void OpenLastSourceCommand(EventLoop& loop) {
    Shell& shell = loop.WindowShell();
    const std::string path = shell.LastSourcePath();
    if (path.empty()) return;
    Controls& controls = loop.State().controls;
    Result<std::string> kept =
        ReadWholeFile(path, std::min(kMaxTextLength, controls.PaneCapacity()));
    // Nothing to put back, or no text of ours (a text never holds a zero
    // byte): refused as an unreadable file is, the source as it was.
    if (!kept || kept.value().empty() || kept.value().find('\0') != std::string::npos) {
        shell.ShowMessage("Ошибка", "Ошибка чтения\n" + path);
        return;
    }
    controls.SetText(ControlId::SourcePane, std::move(kept.value()));
    shell.SourceFileShown(path);
    Redecode(loop.State());
}

void OpenLastCharsetCommand(EventLoop& loop) {
    const std::string path = loop.WindowShell().LastCharsetPath();
    if (!path.empty()) LoadCharsetOrReport(loop, path);
}

// Goes one step through the history; the table's name follows, marked as
// changed where the user's later edits were kept.
void MoveThroughHistory(EventLoop& loop, const HistoryMove& move) {
    if (!move) return;
    const bool kept = RestoreSnapshot(loop.State(), move);
    loop.WindowShell().TableNamed(move.to->tableName);
    if (kept) loop.WindowShell().TableEdited();
}

void UndoCommand(EventLoop& loop) { MoveThroughHistory(loop, loop.WindowShell().UndoStep()); }

void RedoCommand(EventLoop& loop) { MoveThroughHistory(loop, loop.WindowShell().RedoStep()); }

void RedecodeCommand(EventLoop& loop) { Redecode(loop.State()); }

template <ViewOption option>
void ViewCommand(EventLoop& loop) {
    loop.WindowShell().ToggleView(option);
}

template <CommandId id, ViewOption option>
constexpr CommandRow ViewRow(std::string_view label) {
    return CommandRow{id, label, "", CommandIcon::None, ViewCommand<option>, History::NotKept, true};
}

template <int step>
void ZoomCommand(EventLoop& loop) {
    loop.WindowShell().ZoomPanes(step);
}

void SubstituteCommand(EventLoop& loop) { ApplySubstitutionString(loop.State()); }

using Id = CommandId;
using Icon = CommandIcon;

template <std::size_t page>
constexpr CommandRow ShippedTableRow(std::string_view label) {
    static_assert(static_cast<int>(Id::ShippedTableFirst) + static_cast<int>(page) <=
                  static_cast<int>(Id::ShippedTableLast));
    return CommandRow{
        static_cast<Id>(static_cast<int>(Id::ShippedTableFirst) + static_cast<int>(page)),
        label,
        "",
        Icon::None,
        ShippedTableCommand<page>,
        History::Kept};
}

constexpr std::array kCommands{
    CommandRow{Id::SaveCharset, "Сохранить набор...", "", Icon::SaveSet, SaveCharsetCommand},
    CommandRow{Id::LoadCharset, "Открыть набор...", "", Icon::None, LoadCharsetCommand,
               History::Kept},
    CommandRow{Id::Exit, "Выход", "Ctrl+Q", Icon::None, ExitCommand},
    CommandRow{Id::Substitute, "Подстановка", "", Icon::None, SubstituteCommand, History::Kept},
    CommandRow{Id::PlainSet, "Простой набор", "", Icon::None, PresetCommand<PresetKind::Plain>,
               History::Kept},
    CommandRow{Id::RemoveControlCodes, "Убрать коды 0-31", "", Icon::None,
               PresetCommand<PresetKind::ControlToSpace>, History::Kept},
    CommandRow{Id::ControlCodesToSpacesKeepBreaks, "Заменить коды 0-31 кроме 09/10/13 пробелами",
               "", Icon::None, PresetCommand<PresetKind::ControlToSpaceKeepBreaks>, History::Kept},
    CommandRow{Id::LayoutUpper, "QWERTY/ЯВЕРТЫ", "", Icon::None,
               LayoutCommand<LayoutMode::UpperCase>, History::Kept},
    CommandRow{Id::LayoutLower, "qwerty/яверты", "", Icon::None,
               LayoutCommand<LayoutMode::LowerCase>, History::Kept},
    CommandRow{Id::SplitByLength, "Разбить длиной N...", "", Icon::None, SplitCommand,
               History::KeptWithSource},
    CommandRow{Id::RemoveControlCodesKeepBreaks, "Убрать коды 0-31 кроме 09/10/13", "", Icon::None,
               PresetCommand<PresetKind::ControlRemoveKeepBreaks>, History::Kept},
    CommandRow{Id::CapitaliseSentences, "После точки(.)", "", Icon::None,
               CapitaliseCommand<CapitaliseSentences>},
    CommandRow{Id::CapitaliseWords, "после пробела", "", Icon::None,
               CapitaliseCommand<CapitaliseWords>},
    CommandRow{Id::Paste, "Вставить\tCtrl+V", "", Icon::None, EditCommand<EditAction::Paste>},
    CommandRow{Id::Cut, "Вырезать\tCtrl+X", "", Icon::None, EditCommand<EditAction::Cut>},
    CommandRow{Id::Copy, "Копировать\tCtrl+C", "", Icon::None, EditCommand<EditAction::Copy>},
    // Ctrl+A is claimed by the window before the edit boxes see it.
    CommandRow{Id::SelectAll, "Выбрать все\tCtrl+A", "", Icon::None,
               EditCommand<EditAction::SelectAll>},
    CommandRow{Id::OpenSourceFile, "Открыть файл...\tCtrl+O", "Ctrl+O", Icon::None,
               OpenSourceFileCommand},
    CommandRow{Id::SaveDecodedText, "Сохранить текст...\tCtrl+S", "Ctrl+S", Icon::None,
               SaveDecodedTextCommand},
    CommandRow{Id::OpenLastSource, "Открыть прошлый текст", "", Icon::None, OpenLastSourceCommand,
               History::KeptWithSource},
    CommandRow{Id::OpenLastCharset, "Открыть прошлый набор", "", Icon::None, OpenLastCharsetCommand,
               History::Kept},
    // Ctrl+Z and Ctrl+Shift+Z stay the edit boxes' own undo and redo.
    CommandRow{Id::UndoCommand, "Отменить команду\tCtrl+Alt+Z", "Ctrl+Alt+Z", Icon::None,
               UndoCommand},
    CommandRow{Id::RedoCommand, "Повторить команду\tCtrl+Alt+Y", "Ctrl+Alt+Y", Icon::None,
               RedoCommand},
    // Ctrl+= too: on most keyboards "+" needs Shift.
    CommandRow{Id::ZoomIn, "Крупнее\tCtrl++", "Ctrl++; Ctrl+=", Icon::None, ZoomCommand<1>},
    CommandRow{Id::ZoomOut, "Мельче\tCtrl+-", "Ctrl+-", Icon::None, ZoomCommand<-1>},
    CommandRow{Id::ZoomReset, "Обычный размер\tCtrl+0", "Ctrl+0", Icon::None, ZoomCommand<0>},
    // A chosen repair replaces the source text.
    CommandRow{Id::GuessEncoding, "Определить кодировку...", "", Icon::None, GuessEncodingCommand,
               History::KeptWithSource},
    CommandRow{Id::SolveTable, "Подобрать таблицу", "", Icon::None, SolveTableCommand,
               History::Kept},
    // The shipped code pages, in the finder's order of them.
    ShippedTableRow<0>("Windows-1251"),
    ShippedTableRow<1>("KOI8-R"),
    ShippedTableRow<2>("KOI8-U"),
    ShippedTableRow<3>("CP866"),
    ShippedTableRow<4>("ISO-8859-5"),
    ShippedTableRow<5>("MacCyrillic"),
    ShippedTableRow<6>("KOI8-RU"),
    ShippedTableRow<7>("CP1125"),
    ShippedTableRow<8>("CP855"),
    ShippedTableRow<9>("MIK"),
    ShippedTableRow<10>("MacUkrainian"),
    ShippedTableRow<11>("Windows-1252"),
    ShippedTableRow<12>("ISO-8859-1"),
    CommandRow{Id::Redecode, "Перекодировать\tF5", "F5", Icon::None, RedecodeCommand},
    CommandRow{Id::Find, "Найти...\tCtrl+F", "Ctrl+F", Icon::None, FindCommand},
    CommandRow{Id::FindNext, "Найти далее\tF3", "F3", Icon::None, FindNextCommand},
    CommandRow{Id::GoToLine, "Перейти к строке...\tCtrl+G", "Ctrl+G", Icon::None, GoToLineCommand},
    ViewRow<Id::LargeWindow, ViewOption::LargeWindow>("Большое окно"),
    ViewRow<Id::StatusBar, ViewOption::StatusBar>("Строка состояния"),
    ViewRow<Id::HexLabels, ViewOption::HexLabels>("Номера строк и столбцов таблицы"),
    ViewRow<Id::FrequencyTint, ViewOption::FrequencyTint>("Частота байтов в ячейках"),
};

constexpr bool IdsAreUnique() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
            if (kCommands[i].id == kCommands[j].id) return false;
        }
    }
    return true;
}
static_assert(IdsAreUnique(), "each command id names one row");

using Entry = MenuEntry;

constexpr std::array kFileMenu{
    Entry::Item(Id::OpenSourceFile),
    Entry::RecentFiles("Недавние файлы"),
    Entry::Item(Id::SaveDecodedText),
    Entry::Separator(),
    Entry::Item(Id::LoadCharset),
    Entry::Item(Id::OpenLastCharset),
    Entry::Item(Id::OpenLastSource),
    Entry::Separator(),
    Entry::Item(Id::SaveCharset),
    Entry::Separator(),
    Entry::Item(Id::Exit),
};

constexpr std::array kEditMenu{
    Entry::Item(Id::UndoCommand), Entry::Item(Id::RedoCommand), Entry::Separator(),
    Entry::Item(Id::Find),        Entry::Item(Id::FindNext),    Entry::Item(Id::GoToLine),
    Entry::Separator(),
    Entry::Item(Id::Cut),         Entry::Item(Id::Copy),        Entry::Separator(),
    Entry::Item(Id::Paste),       Entry::Separator(),           Entry::Item(Id::SelectAll),
    Entry::Separator(),  // the menu ends with a separator
};

constexpr std::array kCapsLockMenu{
    Entry::Item(Id::CapitaliseSentences),
    Entry::Item(Id::CapitaliseWords),
};

constexpr std::array kTextMenu{
    Entry::Item(Id::PlainSet),
    Entry::Separator(),
    Entry::Item(Id::Substitute),
    Entry::Separator(),
    Entry::Item(Id::RemoveControlCodes),
    Entry::Item(Id::ControlCodesToSpacesKeepBreaks),
    Entry::Item(Id::RemoveControlCodesKeepBreaks),
    Entry::Separator(),
    Entry::Item(Id::LayoutLower),
    Entry::Item(Id::LayoutUpper),
    Entry::Separator(),
    Entry::Item(Id::SplitByLength),
    Entry::Submenu("CAPS LOCK", kCapsLockMenu),
};

// The Cyrillic pages, the common before the rare, then the Latin ones.
constexpr std::array kShippedTablesMenu{
    Entry::Item(Id{110}), Entry::Item(Id{111}), Entry::Item(Id{112}), Entry::Item(Id{113}),
    Entry::Item(Id{114}), Entry::Item(Id{115}), Entry::Item(Id{116}), Entry::Item(Id{117}),
    Entry::Item(Id{118}), Entry::Item(Id{119}), Entry::Item(Id{120}), Entry::Separator(),
    Entry::Item(Id{121}), Entry::Item(Id{122}),
};

constexpr std::array kFinderMenu{
    Entry::Item(Id::GuessEncoding),
    Entry::Item(Id::SolveTable),
    Entry::Separator(),
    Entry::Submenu("Готовые таблицы", kShippedTablesMenu),
};

constexpr std::array kViewMenu{
    Entry::Item(Id::Redecode),      Entry::Separator(),          Entry::Item(Id::LargeWindow),
    Entry::Item(Id::StatusBar),     Entry::Separator(),          Entry::Item(Id::HexLabels),
    Entry::Item(Id::FrequencyTint), Entry::Separator(),          Entry::Item(Id::ZoomIn),
    Entry::Item(Id::ZoomOut),       Entry::Item(Id::ZoomReset),
};

constexpr std::array kMenuBar{
    MenuLayout{"Файло", kFileMenu},
    MenuLayout{"Правка", kEditMenu},
    MenuLayout{"Текст", kTextMenu},
    MenuLayout{"Подбор", kFinderMenu},
    MenuLayout{"Вид", kViewMenu},
};

}  // namespace

std::span<const CommandRow> CommandTable() { return kCommands; }

const CommandRow* FindCommand(int id) {
    const auto* row = std::find_if(kCommands.begin(), kCommands.end(), [id](const CommandRow& r) {
        return static_cast<int>(r.id) == id;
    });
    return row != kCommands.end() ? row : nullptr;
}

const CommandRow& CommandOf(CommandId id) {
    const CommandRow* row = FindCommand(static_cast<int>(id));
    // Every CommandId has its row; a missing one is a programming error.
    if (row == nullptr) std::abort();
    return *row;
}

std::span<const MenuLayout> MenuBarLayout() { return kMenuBar; }

}  // namespace runeshift
