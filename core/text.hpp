// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runeshift {

// A text of single-byte Windows-1251 characters. By invariant it never holds
// byte 0. The program writes its line breaks as CR LF; a lone CR or LF stays
// as it came, and the text tools count it as a character like any other,
// while the panes end a line at it too (IsLineBreak, line_index.hpp).
using Text = std::string;

// 1-based: a start of 1 or less begins at the first character, a start past
// the end gives "", a negative length counts as 0, the result is cut at the end.
[[nodiscard]] Text Substring(std::string_view text, std::int64_t start, std::int64_t length);
[[nodiscard]] Text Substring(std::string_view text, std::int64_t start);

// The byte value of the first character, 0 for the empty text.
[[nodiscard]] int FirstCode(std::string_view text);

// The one-character text of a code; code 0 gives the empty text.
[[nodiscard]] Text CharText(int code);

// Windows-1251 case mapping over the 73 letter pairs; other bytes stay.
[[nodiscard]] unsigned char ToLowerByte(unsigned char byte);
[[nodiscard]] unsigned char ToUpperByte(unsigned char byte);
[[nodiscard]] Text ToLower(std::string_view text);
[[nodiscard]] Text ToUpper(std::string_view text);

// Leading spaces and tabs, one optional sign, then "$" hex, "%" binary or
// decimal digits up to the first other character. Wraps around in 64 bits.
[[nodiscard]] std::int64_t ParseNumber(std::string_view text);

// Exactly `width` characters: the text's first `width`, preceded by fill.
[[nodiscard]] Text PadLeft(std::string_view text, std::size_t width, char fill);

}  // namespace runeshift
