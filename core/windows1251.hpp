// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text.hpp"

namespace runeshift {

// The Unicode code point of every Windows-1251 byte. Bytes below 0x80 are
// ASCII, control codes included. 0x98 has no character in the charset; it is
// given U+0098 so that a conversion to Unicode and back loses nothing.
extern const std::array<char32_t, 256> kWindows1251CodePoints;

// The byte of a code point, nullopt when the charset has none (U+0000 included,
// since a text never holds byte 0).
[[nodiscard]] std::optional<unsigned char> Windows1251Byte(char32_t codePoint);

// The UTF-8 sequence that `bytes` begins with: its code point and length,
// or a length of 0 where no character begins there (a stray or missing
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF,
// or a sequence cut short by the end).
struct Utf8Sequence {
    char32_t codePoint = 0;
    std::size_t length = 0;
};
[[nodiscard]] Utf8Sequence DecodeUtf8(std::string_view bytes);

// The UTF-8 form of a code point below U+110000 (1 to 4 bytes).
[[nodiscard]] std::string EncodeUtf8(char32_t codePoint);

// Every byte of a Windows-1251 text as UTF-8.
[[nodiscard]] std::string Windows1251ToUtf8(std::string_view text);

// The result of converting UTF-8 to Windows-1251: the text, or where and why
// the conversion failed.
struct Utf8Conversion {
    enum class Status { Ok, InvalidUtf8, Unencodable };
    Status status = Status::Ok;
    Text text;
    std::size_t offset = 0;  // byte offset of the failing sequence
    char32_t codePoint = 0;  // the character the charset lacks (Unencodable)
};

[[nodiscard]] Utf8Conversion Utf8ToWindows1251(std::string_view utf8);

}  // namespace runeshift
