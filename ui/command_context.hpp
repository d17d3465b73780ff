// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>
#include <type_traits>

#include "text.hpp"

namespace runeshift {

class Dialogs;
class Shell;
struct ProgramState;

// What a command may ask of the loop that runs it, beyond the state, the
// window and the dialogs.
class CommandSession {
public:
    // Ends the run after the command in hand.
    virtual void RequestQuit() = 0;
    // Names the table the command in hand has filled, UTF-8; a command that
    // fills the table without naming it gives it the name of its menu item.
    virtual void NameTable(std::string_view utf8) = 0;
    // The text that "Найти..." asked for last, Windows-1251.
    virtual Text& SearchNeedle() = 0;

protected:
    ~CommandSession() = default;
};

// Everything a command may reach. The table hands each handler only the
// parts its parameters name (see Handler below).
struct CommandContext {
    ProgramState& state;
    Shell& shell;
    Dialogs& dialogs;
    CommandSession& session;
};

using CommandHandler = void (*)(const CommandContext&);

namespace detail {

template <class Part>
Part& PartOf(const CommandContext& context) {
    if constexpr (std::is_same_v<Part, ProgramState>) {
        return context.state;
    } else if constexpr (std::is_same_v<Part, Shell>) {
        return context.shell;
    } else if constexpr (std::is_same_v<Part, Dialogs>) {
        return context.dialogs;
    } else {
        static_assert(std::is_same_v<Part, CommandSession>, "a part of CommandContext");
        return context.session;
    }
}

template <auto handler>
struct Adapter;

template <class... Parts, void (*handler)(Parts&...)>
struct Adapter<handler> {
    static void Run(const CommandContext& context) { handler(PartOf<Parts>(context)...); }
};

}  // namespace detail

// The table's form of a handler that takes some of ProgramState&, Shell&,
// Dialogs& and CommandSession&, in any order: it is given those and nothing
// else, so that what a command can touch is read off its signature.
template <auto handler>
inline constexpr CommandHandler Handler = &detail::Adapter<handler>::Run;

}  // namespace runeshift
