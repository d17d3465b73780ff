// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

#include "command_context.hpp"
#include "command_ids.hpp"

namespace runeshift {

// The picture in a menu item's icon column.
enum class CommandIcon { None, SaveSet };

// Whether a command's changes can be undone: Kept for the table and its
// cells, KeptWithSource for the source text as well (a copy of a text that may
// be very large, so only for commands that replace it).
enum class History { Kept, KeptWithSource, NotKept };

// One command: what the menus show and what runs when it arrives.
struct CommandRow {
    CommandId id;
    // The menu text, UTF-8. The part after a tab is drawn as the key hint.
    std::string_view label;
    // Keys of the window's own that send the command, in QKeySequence's
    // portable form, "; " between two; empty where the hint names a key the
    // edit boxes handle themselves (Ctrl+X, Ctrl+C, Ctrl+V) or the window
    // claims elsewhere (Ctrl+A).
    std::string_view shortcut;
    CommandIcon icon;
    CommandHandler handler;
    // Kept: the loop records the command's change as one step of the history.
    History history = History::NotKept;
    // An option of the view that the menu shows checked while it is on.
    bool checkable = false;
};

// Every command, each id once.
[[nodiscard]] std::span<const CommandRow> CommandTable();

// The row of a command id as the loop receives it; nullptr for an id that
// names no command.
[[nodiscard]] const CommandRow* FindCommandRow(CommandId id);
[[nodiscard]] const CommandRow& CommandOf(CommandId id);

// One entry of a drop-down menu.
struct MenuEntry {
    // RecentFiles: a submenu that the window fills with the recent files.
    enum class Kind { Command, Separator, Submenu, RecentFiles };
    Kind kind;
    CommandId command{};                   // Kind::Command
    std::string_view title;                // Kind::Submenu, UTF-8
    std::span<const MenuEntry> entries{};  // Kind::Submenu

    [[nodiscard]] static constexpr MenuEntry Item(CommandId id) { return {Kind::Command, id, {}}; }
    [[nodiscard]] static constexpr MenuEntry Separator() { return {Kind::Separator, {}, {}}; }
    [[nodiscard]] static constexpr MenuEntry Submenu(std::string_view title,
                                                     std::span<const MenuEntry> entries) {
        return {Kind::Submenu, {}, title, entries};
    }
    [[nodiscard]] static constexpr MenuEntry RecentFiles(std::string_view title) {
        return {Kind::RecentFiles, {}, title};
    }
};

struct MenuLayout {
    std::string_view title;  // UTF-8
    std::span<const MenuEntry> entries;
};

// The menu bar, its menus from left to right.
[[nodiscard]] std::span<const MenuLayout> MenuBarLayout();

}  // namespace runeshift
