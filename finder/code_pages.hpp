// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace runeshift::finder {

// Marks a byte that a code page leaves without a character.
inline constexpr char32_t kUndefinedCodePoint = 0xFFFFFFFF;

inline constexpr std::size_t kCodePageCount = 13;

// A single-byte code page: what each byte means in Unicode.
struct CodePage {
    std::string_view name;         // as the command line spells it, e.g. "koi8-r"
    std::string_view displayName;  // as menus show it, e.g. "KOI8-R"
    std::string_view iconvName;    // the name iconv knows it by
    const std::array<char32_t, 256>* codePoints;
};

// Windows-1251 first, then the other Cyrillic pages, the common before the
// rare, then the Latin ones.
extern const std::array<CodePage, kCodePageCount> kCodePages;

// The index of the page of that name, ignoring case.
[[nodiscard]] std::optional<std::size_t> FindCodePage(std::string_view name);

// Whether the page has all 66 letters of the Russian alphabet.
[[nodiscard]] bool HoldsRussian(const CodePage& page);
// Whether the page has the 64 letters а..я and А..Я that all six languages
// share most of: a page text can be written in.
[[nodiscard]] bool HoldsCyrillic(const CodePage& page);

}  // namespace runeshift::finder
