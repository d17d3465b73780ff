// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charset_file.hpp"
#include "dialogs.hpp"
#include "event_loop.hpp"
#include "layout_pairs.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "text_tools.hpp"

namespace runeshift {

namespace {

void SaveCharsetCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().SaveFileName("Сохранить файл как");
    if (chosen.empty()) return;
    (void)SaveCharsetFile(loop.State(), WithCharsetExtension(chosen));
}

void LoadCharsetCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().OpenFileName("Открыть файл");
    if (chosen.empty()) return;
    (void)LoadCharsetFile(loop.State(), chosen);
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
    const auto n = static_cast<std::size_t>(length.value_or(1));
    const std::size_t splitLength = source.size() + 2 * ((source.size() + n - 1) / n);
    if (!length || splitLength > std::min(kMaxTextLength, controls.PaneCapacity())) {
        controls.ShowMessage("Ошибка ввода", "Введено:\n" + answer);
        return;
    }
    controls.SetText(ControlId::SourcePane, SplitByLength(source, *length));
    Redecode(loop.State());
}

template <Text (*capitalise)(std::string_view)>
void CapitaliseCommand(EventLoop& loop) {
    Controls& controls = loop.State().controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    if (source.empty()) return;
    controls.SetText(ControlId::DecodedPane, capitalise(source));
}

template <EditAction action>
void EditCommand(EventLoop& loop) {
    const std::optional<ControlId> focused = loop.WindowShell().FocusedControl();
    // Cell 0 takes no edit requests: its text is what a zero byte becomes, not an entry.
    if (!focused || *focused == CellControl(0)) return;
    loop.WindowShell().RequestEdit(*focused, action);
}

void ExitCommand(EventLoop& loop) { loop.RequestQuit(); }

void SubstituteCommand(EventLoop& loop) { ApplySubstitutionString(loop.State()); }

using Id = CommandId;
using Icon = CommandIcon;

constexpr std::array kCommands{
    CommandRow{Id::SaveCharset, "Сохранить набор...", "", Icon::SaveSet, SaveCharsetCommand},
    CommandRow{Id::LoadCharset, "Открыть набор...", "", Icon::None, LoadCharsetCommand},
    CommandRow{Id::Exit, "Выход", "", Icon::None, ExitCommand},
    CommandRow{Id::Substitute, "Подстановка", "", Icon::None, SubstituteCommand},
    CommandRow{Id::PlainSet, "Простой набор", "", Icon::None, PresetCommand<PresetKind::Plain>},
    CommandRow{Id::RemoveControlCodes, "Убрать коды 0-31", "", Icon::None,
               PresetCommand<PresetKind::ControlToSpace>},
    CommandRow{Id::ControlCodesToSpacesKeepBreaks, "Заменить коды 0-31 кроме 09/10/13 пробелами",
               "", Icon::None, PresetCommand<PresetKind::ControlToSpaceKeepBreaks>},
    CommandRow{Id::LayoutUpper, "QWERTY/ЯВЕРТЫ", "", Icon::None,
               LayoutCommand<LayoutMode::UpperCase>},
    CommandRow{Id::LayoutLower, "qwerty/яверты", "", Icon::None,
               LayoutCommand<LayoutMode::LowerCase>},
    CommandRow{Id::SplitByLength, "Разбить длиной N...", "", Icon::None, SplitCommand},
    CommandRow{Id::RemoveControlCodesKeepBreaks, "Убрать коды 0-31 кроме 09/10/13", "", Icon::None,
               PresetCommand<PresetKind::ControlRemoveKeepBreaks>},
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
    Entry::Item(Id::LoadCharset), Entry::Separator(),    Entry::Item(Id::SaveCharset),
    Entry::Separator(),           Entry::Item(Id::Exit),
};

constexpr std::array kEditMenu{
    Entry::Item(Id::Cut),   Entry::Item(Id::Copy), Entry::Separator(),
    Entry::Item(Id::Paste), Entry::Separator(),    Entry::Item(Id::SelectAll),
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

constexpr std::array kMenuBar{
    MenuLayout{"Файло", kFileMenu},
    MenuLayout{"Правка", kEditMenu},
    MenuLayout{"Текст", kTextMenu},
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
