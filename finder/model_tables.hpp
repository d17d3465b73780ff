// SPDX-License-Identifier: GPL-3.0-or-later
// What the Russian four-gram and five-gram models share: the classes and
// case kinds of their data, the capitals' score, and how their generated
// tables are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "language_model.hpp"

namespace runeshift::finder {

// A token's class in the data: the 33 Russian letters folded, then the six
// kinds of other character; a letter of another alphabet is "other".
[[nodiscard]] int QuadClassOf(Token token);
// A token's case kind; a letter of another alphabet is "other".
[[nodiscard]] int QuadKindOf(Token token);
// The capitals' share of the score of d after characters of kinds b and c.
[[nodiscard]] float QuadCaseScore(int kindB, int kindC, Token d);

// The level of a character of model::kLevels; anything else is the lowest.
[[nodiscard]] int ModelLevel(char c);
// A number written in `digits` characters of model::kLevels, most
// significant first.
[[nodiscard]] std::uint32_t DecodeModelNumber(const char* text, int digits);

// Calls `f` with each entry of `width` characters of a table given as lines.
template <typename F>
void ForEachModelEntry(const char* const* lines, std::size_t width, F&& f) {
    for (; *lines != nullptr; ++lines) {
        const std::size_t entries = std::strlen(*lines) / width;
        for (std::size_t i = 0; i < entries; ++i) f(*lines + width * i);
    }
}

}  // namespace runeshift::finder
