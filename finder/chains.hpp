// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset_file.hpp"
#include "substitution_table.hpp"

namespace runeshift::finder {

// What each byte of a file really is, as Unicode; kUndefinedCodePoint where
// nothing is known.
using CharMap = std::array<char32_t, 256>;

// How a text came to its bytes: written in the first page, then, for every
// wrong step, read as one page and saved as the next. Its name joins the
// pages with ':' ("koi8-r", "cp1251:koi8-r:cp1251"); a name of one page says
// the file is simply in that page.
struct Chain {
    std::vector<std::uint8_t> pages;  // indices into kCodePages, an odd count
    friend bool operator==(const Chain&, const Chain&) = default;
};

[[nodiscard]] std::string ChainName(const Chain& chain);
// The chain of a name, ignoring case; nullopt for an unknown page or an even count.
[[nodiscard]] std::optional<Chain> ParseChainName(std::string_view name);

// The bytes a step gives each byte: a character the saving page lacks
// becomes '?', as converters write it.
[[nodiscard]] std::array<std::uint8_t, 256> StepBytes(std::size_t readAs, std::size_t savedAs);

// What each byte of a file that went through the chain stands for. Where
// several bytes of the first page ended as one, a byte that came through
// unchanged wins, then the lowest.
[[nodiscard]] CharMap ComposeChain(const Chain& chain);
// The byte of the first page that each byte of the file came from, -1 for
// none, for text written in a page whose bytes then became `forward` of them.
[[nodiscard]] std::array<int, 256> SourceBytes(std::size_t writtenIn,
                                               const std::array<std::uint8_t, 256>& forward);
// What each byte of such a file stands for.
[[nodiscard]] CharMap MapThrough(std::size_t writtenIn,
                                 const std::array<std::uint8_t, 256>& forward);

// The table that shows a file of that map in Windows-1251: every character
// Windows-1251 lacks, and every byte with no character, gets a visible
// placeholder ("{U+00E9}", "{x98}") and is counted.
struct FoundTable {
    SubstitutionTable table;
    int unmappable = 0;
};
[[nodiscard]] FoundTable ToSubstitutionTable(const CharMap& map);

// The lines that put a found table into the program, as a charset load does:
// every code of the upper half, where the pages differ, and a code of the
// lower half only where the table gives it something other than itself, so
// that a preset chosen before or after keeps its control codes.
[[nodiscard]] std::vector<CharsetLine> TableLines(const SubstitutionTable& table);

}  // namespace runeshift::finder
