// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "command_context.hpp"

namespace runeshift {

// The menu "Подбор": finding the table for the source text.

// Ranks the shipped tables and their chains for the source text, lets the
// user choose one and fills the table with it, as a charset load would, then
// decodes.
void GuessEncodingCommand(ProgramState& state, Shell& shell, Dialogs& dialogs,
                          CommandSession& session);

// Solves a one-to-one table for the source text, showing progress and
// allowing a cancel, and fills the table with it; then decodes.
void SolveTableCommand(ProgramState& state, Shell& shell, Dialogs& dialogs,
                       CommandSession& session);

// Fills the table with shipped code page `page`, then decodes.
void ApplyShippedTable(ProgramState& state, Shell& shell, std::size_t page);

template <std::size_t page>
void ShippedTableCommand(ProgramState& state, Shell& shell) {
    ApplyShippedTable(state, shell, page);
}

}  // namespace runeshift
