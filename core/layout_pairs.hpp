// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "program_state.hpp"

namespace runeshift {

enum class LayoutMode { UpperCase, LowerCase };

// The to byte of pair k, whose from byte is k: Latin keys (0x60..0x7E) to the
// Cyrillic capitals of the same key on the phonetic layout, NUL to "{".
extern const std::array<std::uint8_t, 256> LayoutPairTable;

// Rewrites entries and cells from the pair table in the given mode, then
// decodes once.
void ApplyLayoutPairs(ProgramState& state, LayoutMode mode);

}  // namespace runeshift
