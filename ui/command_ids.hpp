// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace runeshift {

// The ids of the menu commands. The values are fixed: the window's actions
// carry them, and the event loop dispatches them through the command table. New
// commands take new ids after the last one.
enum class CommandId : int {
    SaveCharset = 0,
    LoadCharset = 1,
    Exit = 2,
    Substitute = 3,
    PlainSet = 4,
    RemoveControlCodes = 5,
    ControlCodesToSpacesKeepBreaks = 6,
    LayoutUpper = 7,
    LayoutLower = 8,
    SplitByLength = 9,
    RemoveControlCodesKeepBreaks = 10,
    CapitaliseSentences = 11,
    CapitaliseWords = 12,
    Paste = 13,
    Cut = 14,
    Copy = 15,
    SelectAll = 16,
    // The window's own commands start at 100, clear of the numbers around
    // the first seventeen that name no command.
    OpenSourceFile = 100,
    SaveDecodedText = 101,
    OpenLastCharset = 102,
    UndoCommand = 103,
    RedoCommand = 104,
    ZoomIn = 105,
    ZoomOut = 106,
    ZoomReset = 107,
    GuessEncoding = 108,
    SolveTable = 109,
    // The shipped tables, in the order of the finder's code pages.
    ShippedTableFirst = 110,
    ShippedTableLast = 122,
    // The window's own additions, after room for more shipped tables.
    Redecode = 130,
    Find = 131,
    FindNext = 132,
    GoToLine = 133,
    LargeWindow = 134,
    StatusBar = 135,
    HexLabels = 136,
    FrequencyTint = 137,
    OpenLastSource = 138,
};

// The command of shipped page `page`, counted from ShippedTableFirst.
[[nodiscard]] constexpr CommandId ShippedTableId(std::size_t page) {
    return static_cast<CommandId>(static_cast<int>(CommandId::ShippedTableFirst) +
                                  static_cast<int>(page));
}

}  // namespace runeshift
