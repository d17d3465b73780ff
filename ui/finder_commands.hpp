// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace runeshift {

class EventLoop;

// The menu "Подбор": finding the table for the source text.

// Ranks the shipped tables and their chains for the source text, lets the
// user choose one and fills the table with it, as a charset load would, then
// decodes.
void GuessEncodingCommand(EventLoop& loop);

// Solves a one-to-one table for the source text, showing progress and
// allowing a cancel, and fills the table with it; then decodes.
void SolveTableCommand(EventLoop& loop);

// Fills the table with shipped code page `page`, then decodes.
void ApplyShippedTable(EventLoop& loop, std::size_t page);

template <std::size_t page>
void ShippedTableCommand(EventLoop& loop) {
    ApplyShippedTable(loop, page);
}

}  // namespace runeshift
