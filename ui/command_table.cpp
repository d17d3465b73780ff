// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_table.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "command_context.hpp"
#include "file_commands.hpp"
#include "find_commands.hpp"
#include "finder_commands.hpp"
#include "table_commands.hpp"
#include "text_commands.hpp"
#include "text_tools.hpp"
#include "view_commands.hpp"

namespace runeshift {

namespace {

// Holds the program's commands and its menus as constant data. Each row ties an id to a label, a
// shortcut, an icon, a handler and its history setting, while the menus name commands by id alone,
// so that wording and behaviour are changed in the rows and placement in the menus. Lookups go by
// id through FindCommandRow and CommandOf; CommandTable and MenuBarLayout hand out the whole
// arrays.
template <CommandId id, ViewOption option>
constexpr CommandRow ViewRow(std::string_view label) {
    // A handler is a bare function pointer and can carry no data, so the option is a template
    // argument and each option gets a function of its own. The id and the option are not checked
    // against each other; the caller has to pair them. The closing true sets a field that the rows
    // written out in full leave at its default.
    return CommandRow{
        id, label, "", CommandIcon::None, Handler<ViewCommand<option>>, History::NotKept, true};
}

using Id = CommandId;
using Icon = CommandIcon;

// The page number yields both the id and the handler's template argument, so the two can't drift
// apart.
template <std::size_t page>
constexpr CommandRow ShippedTableRow(std::string_view label) {
    // Page 12 gives 110 + 12 = 122, the last id set aside for shipped tables; page 13 would give
    // 123 and stop the build. A further table therefore needs ShippedTableLast raised first, and
    // it has to stay below 130, where the next ids begin.
    static_assert(ShippedTableId(page) <= Id::ShippedTableLast);
    return CommandRow{
        ShippedTableId(page), label, "", Icon::None, Handler<ShippedTableCommand<page>>,
        History::Kept};
}

// The array's size is deduced, so a new row needs no count changed. A row's position is not its
// id: OpenLastSource has id 138 but index 19. Many keys are written twice, after the tab in the
// label and in the shortcut field, and both need changing together. Cut, Copy, Paste and SelectAll
// have theirs in the label only, Exit in the field only. A row that stops after its handler takes
// CommandRow's default history setting.
constexpr std::array kCommands{
    CommandRow{Id::SaveCharset, "Сохранить набор...", "", Icon::SaveSet,
               Handler<SaveCharsetCommand>},
    CommandRow{Id::LoadCharset, "Открыть набор...", "", Icon::None, Handler<LoadCharsetCommand>,
               History::Kept},
    CommandRow{Id::Exit, "Выход", "Ctrl+Q", Icon::None, Handler<ExitCommand>},
    CommandRow{Id::Substitute, "Подстановка", "", Icon::None, Handler<SubstituteCommand>,
               History::Kept},
    CommandRow{Id::PlainSet, "Простой набор", "", Icon::None,
               Handler<PresetCommand<PresetKind::Plain>>, History::Kept},
    CommandRow{Id::RemoveControlCodes, "Убрать коды 0-31", "", Icon::None,
               Handler<PresetCommand<PresetKind::ControlToSpace>>, History::Kept},
    CommandRow{Id::ControlCodesToSpacesKeepBreaks, "Заменить коды 0-31 кроме 09/10/13 пробелами",
               "", Icon::None, Handler<PresetCommand<PresetKind::ControlToSpaceKeepBreaks>>,
               History::Kept},
    CommandRow{Id::LayoutUpper, "QWERTY/ЯВЕРТЫ", "", Icon::None,
               Handler<LayoutCommand<LayoutMode::UpperCase>>, History::Kept},
    CommandRow{Id::LayoutLower, "qwerty/яверты", "", Icon::None,
               Handler<LayoutCommand<LayoutMode::LowerCase>>, History::Kept},
    CommandRow{Id::SplitByLength, "Разбить длиной N...", "", Icon::None, Handler<SplitCommand>,
               History::KeptWithSource},
    CommandRow{Id::RemoveControlCodesKeepBreaks, "Убрать коды 0-31 кроме 09/10/13", "", Icon::None,
               Handler<PresetCommand<PresetKind::ControlRemoveKeepBreaks>>, History::Kept},
    CommandRow{Id::CapitaliseSentences, "После точки(.)", "", Icon::None,
               Handler<CapitaliseCommand<CapitaliseSentences>>},
    CommandRow{Id::CapitaliseWords, "после пробела", "", Icon::None,
               Handler<CapitaliseCommand<CapitaliseWords>>},
    CommandRow{Id::Paste, "Вставить\tCtrl+V", "", Icon::None,
               Handler<EditCommand<EditAction::Paste>>},
    CommandRow{Id::Cut, "Вырезать\tCtrl+X", "", Icon::None, Handler<EditCommand<EditAction::Cut>>},
    CommandRow{Id::Copy, "Копировать\tCtrl+C", "", Icon::None,
               Handler<EditCommand<EditAction::Copy>>},
    // Ctrl+A is claimed by the window before the edit boxes see it.
    CommandRow{Id::SelectAll, "Выбрать все\tCtrl+A", "", Icon::None,
               Handler<EditCommand<EditAction::SelectAll>>},
    CommandRow{Id::OpenSourceFile, "Открыть файл...\tCtrl+O", "Ctrl+O", Icon::None,
               Handler<OpenSourceFileCommand>},
    CommandRow{Id::SaveDecodedText, "Сохранить текст...\tCtrl+S", "Ctrl+S", Icon::None,
               Handler<SaveDecodedTextCommand>},
    CommandRow{Id::OpenLastSource, "Открыть прошлый текст", "", Icon::None,
               Handler<OpenLastSourceCommand>, History::KeptWithSource},
    CommandRow{Id::OpenLastCharset, "Открыть прошлый набор", "", Icon::None,
               Handler<OpenLastCharsetCommand>, History::Kept},
    // Ctrl+Z and Ctrl+Shift+Z stay the edit boxes' own undo and redo.
    CommandRow{Id::UndoCommand, "Отменить команду\tCtrl+Alt+Z", "Ctrl+Alt+Z", Icon::None,
               Handler<UndoCommand>},
    CommandRow{Id::RedoCommand, "Повторить команду\tCtrl+Alt+Y", "Ctrl+Alt+Y", Icon::None,
               Handler<RedoCommand>},
    // Ctrl+= too: on most keyboards "+" needs Shift.
    CommandRow{Id::ZoomIn, "Крупнее\tCtrl++", "Ctrl++; Ctrl+=", Icon::None,
               Handler<ZoomCommand<1>>},
    CommandRow{Id::ZoomOut, "Мельче\tCtrl+-", "Ctrl+-", Icon::None, Handler<ZoomCommand<-1>>},
    CommandRow{Id::ZoomReset, "Обычный размер\tCtrl+0", "Ctrl+0", Icon::None,
               Handler<ZoomCommand<0>>},
    // A chosen repair replaces the source text.
    CommandRow{Id::GuessEncoding, "Определить кодировку...", "", Icon::None,
               Handler<GuessEncodingCommand>, History::KeptWithSource},
    CommandRow{Id::SolveTable, "Подобрать таблицу", "", Icon::None, Handler<SolveTableCommand>,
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
    CommandRow{Id::Redecode, "Перекодировать\tF5", "F5", Icon::None, Handler<RedecodeCommand>},
    CommandRow{Id::Find, "Найти...\tCtrl+F", "Ctrl+F", Icon::None, Handler<FindCommand>},
    CommandRow{Id::FindNext, "Найти далее\tF3", "F3", Icon::None, Handler<FindNextCommand>},
    CommandRow{Id::GoToLine, "Перейти к строке...\tCtrl+G", "Ctrl+G", Icon::None,
               Handler<GoToLineCommand>},
    ViewRow<Id::LargeWindow, ViewOption::LargeWindow>("Большое окно"),
    ViewRow<Id::StatusBar, ViewOption::StatusBar>("Строка состояния"),
    ViewRow<Id::HexLabels, ViewOption::HexLabels>("Номера строк и столбцов таблицы"),
    ViewRow<Id::FrequencyTint, ViewOption::FrequencyTint>("Частота байтов в ячейках"),
};

// Compares each row with the later ones only, so no row meets itself and each pair is tested once.
constexpr bool IdsAreUnique() {
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
            if (kCommands[i].id == kCommands[j].id) return false;
        }
    }
    return true;
}
// FindCommandRow returns the first match, so a second row with the same id could never be reached
// through it. The check runs during the build; it doesn't prove that every CommandId has a row.
static_assert(IdsAreUnique(), "each command id names one row");

using Entry = MenuEntry;

// An id placed in a menu needs a row in kCommands, since CommandOf aborts on one without. The
// recent files entry brings its own label because it names no command.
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

// The entries stand several to a line but run left to right, then down: undo, redo, a separator,
// then the search commands.
constexpr std::array kEditMenu{
    Entry::Item(Id::UndoCommand), Entry::Item(Id::RedoCommand), Entry::Separator(),
    Entry::Item(Id::Find),        Entry::Item(Id::FindNext),    Entry::Item(Id::GoToLine),
    Entry::Separator(),           Entry::Item(Id::Cut),         Entry::Item(Id::Copy),
    Entry::Separator(),           Entry::Item(Id::Paste),       Entry::Separator(),
    Entry::Item(Id::SelectAll),
    Entry::Separator(),  // the menu ends with a separator
};

// Declared ahead of kTextMenu, which refers to it as a submenu.
constexpr std::array kCapsLockMenu{
    Entry::Item(Id::CapitaliseSentences),
    Entry::Item(Id::CapitaliseWords),
};

// Menu order is independent of row and id order: here LayoutLower, id 8, comes before LayoutUpper,
// id 7.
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
    Entry::Item(ShippedTableId(0)),  Entry::Item(ShippedTableId(1)),
    Entry::Item(ShippedTableId(2)),  Entry::Item(ShippedTableId(3)),
    Entry::Item(ShippedTableId(4)),  Entry::Item(ShippedTableId(5)),
    Entry::Item(ShippedTableId(6)),  Entry::Item(ShippedTableId(7)),
    Entry::Item(ShippedTableId(8)),  Entry::Item(ShippedTableId(9)),
    Entry::Item(ShippedTableId(10)), Entry::Separator(),
    Entry::Item(ShippedTableId(11)), Entry::Item(ShippedTableId(12)),
};

// The shipped tables sit one level down, so adding one changes kShippedTablesMenu and kCommands
// but not this menu.
constexpr std::array kFinderMenu{
    Entry::Item(Id::GuessEncoding),
    Entry::Item(Id::SolveTable),
    Entry::Separator(),
    Entry::Submenu("Готовые таблицы", kShippedTablesMenu),
};

constexpr std::array kViewMenu{
    Entry::Item(Id::Redecode),      Entry::Separator(),         Entry::Item(Id::LargeWindow),
    Entry::Item(Id::StatusBar),     Entry::Separator(),         Entry::Item(Id::HexLabels),
    Entry::Item(Id::FrequencyTint), Entry::Separator(),         Entry::Item(Id::ZoomIn),
    Entry::Item(Id::ZoomOut),       Entry::Item(Id::ZoomReset),
};

// The menus are arrays of different lengths and thus of different types; wrapping each in a
// MenuLayout lets them share one array. Their order here is the order MenuBarLayout reports.
constexpr std::array kMenuBar{
    MenuLayout{"Файло", kFileMenu}, MenuLayout{"Правка", kEditMenu},
    MenuLayout{"Текст", kTextMenu}, MenuLayout{"Подбор", kFinderMenu},
    MenuLayout{"Вид", kViewMenu},
};

}  // namespace

// The span refers to static storage, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const CommandRow> CommandTable() { return kCommands; }

// Scans the rows from the front, as ids have gaps and can't serve as indices. This is the lookup
// for a number that may name no command, such as 17, which lies between SelectAll at 16 and
// OpenSourceFile at 100.
const CommandRow* FindCommandRow(CommandId id) {
    const auto* row = std::find_if(kCommands.begin(), kCommands.end(),
                                   [id](const CommandRow& r) { return r.id == id; });
    // A failed search yields the end position, which must not be dereferenced, so it is turned
    // into nullptr for the caller to test.
    return row != kCommands.end() ? row : nullptr;
}

// For callers that name a command known to exist: they get a reference and need no null test. An
// id taken from outside the enum's names belongs in FindCommandRow instead, because here it ends
// the program.
const CommandRow& CommandOf(CommandId id) {
    const CommandRow* row = FindCommandRow(id);
    // Every CommandId has its row; a missing one is a programming error.
    if (row == nullptr) std::abort();
    return *row;
}

// Gives the top-level menus only; submenus are reached through the entries that hold them.
std::span<const MenuLayout> MenuBarLayout() { return kMenuBar; }

}  // namespace runeshift
