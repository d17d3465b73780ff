// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.hpp"

#include <algorithm>
#include <array>

namespace runeshift {

namespace {

// Each capital of Windows-1251 beside its small letter; the small letter
// always has the higher code.
// clang-format off
constexpr std::array<std::pair<unsigned char, unsigned char>, 47> kNonLatinCasePairs{{
    // Ђ Ѓ Љ Њ Ќ Ћ Џ
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
    // Ў Ј Ґ Ё Є Ї І Ѕ
    {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF},
    {0xB2, 0xB3}, {0xBD, 0xBE},
    // А..Я
    {0xC0, 0xE0}, {0xC1, 0xE1}, {0xC2, 0xE2}, {0xC3, 0xE3}, {0xC4, 0xE4}, {0xC5, 0xE5},
    {0xC6, 0xE6}, {0xC7, 0xE7}, {0xC8, 0xE8}, {0xC9, 0xE9}, {0xCA, 0xEA}, {0xCB, 0xEB},
    {0xCC, 0xEC}, {0xCD, 0xED}, {0xCE, 0xEE}, {0xCF, 0xEF}, {0xD0, 0xF0}, {0xD1, 0xF1},
    {0xD2, 0xF2}, {0xD3, 0xF3}, {0xD4, 0xF4}, {0xD5, 0xF5}, {0xD6, 0xF6}, {0xD7, 0xF7},
    {0xD8, 0xF8}, {0xD9, 0xF9}, {0xDA, 0xFA}, {0xDB, 0xFB}, {0xDC, 0xFC}, {0xDD, 0xFD},
    {0xDE, 0xFE}, {0xDF, 0xFF},
}};
// clang-format on

struct CaseMaps {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
};

constexpr CaseMaps MakeCaseMaps() {
    CaseMaps maps;
    // Both maps start as the identity, so a byte in no pair, such as a digit, maps to itself.
    for (int b = 0; b < 256; ++b) {
        maps.lower[b] = static_cast<unsigned char>(b);
        maps.upper[b] = static_cast<unsigned char>(b);
    }
    // The Latin letters need no pair list, since their cases lie 0x20 apart: 'A' is 0x41 and 'a'
    // is 0x61.
    for (int b = 'A'; b <= 'Z'; ++b) {
        maps.lower[b] = static_cast<unsigned char>(b + 0x20);
        maps.upper[b + 0x20] = static_cast<unsigned char>(b);
    }
    for (const auto& [capital, small] : kNonLatinCasePairs) {
        // Each map is changed on one side only, so lowering a small letter or raising a capital
        // leaves it as it is.
        maps.lower[capital] = small;
        maps.upper[small] = capital;
    }
    return maps;
}

constexpr CaseMaps kCaseMaps = MakeCaseMaps();

Text MapBytes(std::string_view text, const std::array<unsigned char, 256>& map) {
    Text result(text);
    // The index goes through unsigned char because a plain char may be signed, and bytes from 0x80
    // on would then index before the map.
    for (char& c : result) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return result;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // A negative result marks a character that is no hex digit, which ends the "$" loop in
    // ParseNumber.
    return -1;
}

}  // namespace

Text Substring(std::string_view text, std::int64_t start, std::int64_t length) {
    const auto size = static_cast<std::int64_t>(text.size());
    // Clamping comes before the subtraction, so even the lowest 64-bit start cannot overflow.
    // Starts 0 and 1 both give index 0.
    const std::int64_t first = std::max<std::int64_t>(start, 1) - 1;
    if (first >= size || length <= 0) return {};
    // Compares with what is left instead of adding start and length, which could overflow. For
    // "abcd" from 3 with length 10, first is 2 and count is 2, giving "cd".
    const std::int64_t count = std::min(length, size - first);
    return Text(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

Text Substring(std::string_view text, std::int64_t start) {
    // The whole size is at least as long as any remainder, and the other overload cuts it at the
    // end.
    return Substring(text, start, static_cast<std::int64_t>(text.size()));
}

int FirstCode(std::string_view text) {
    // Without the cast, a byte such as 0xE0 could come out negative instead of 224.
    return text.empty() ? 0 : static_cast<unsigned char>(text.front());
}

Text CharText(int code) {
    // Refusing 0 keeps byte 0 out of texts; codes outside the byte range give the empty text too,
    // rather than being truncated to another character.
    if (code <= 0 || code > 255) return {};
    return Text(1, static_cast<char>(code));
}

unsigned char ToLowerByte(unsigned char byte) { return kCaseMaps.lower[byte]; }
unsigned char ToUpperByte(unsigned char byte) { return kCaseMaps.upper[byte]; }
Text ToLower(std::string_view text) { return MapBytes(text, kCaseMaps.lower); }
Text ToUpper(std::string_view text) { return MapBytes(text, kCaseMaps.upper); }

std::int64_t ParseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // Only one sign is taken: in "--5" the second "-" is no digit, so the result is 0, as for any
    // text without digits.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic gives the two's-complement wrap-around without
    // undefined behaviour.
    std::uint64_t value = 0;
    if (i < text.size() && text[i] == '$') {
        // The first step skips the "$". For "-$1F" the value runs 1, then 1 * 16 + 15 = 31, and
        // the sign makes it -31.
        for (++i; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
            value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
        }
    } else if (i < text.size() && text[i] == '%') {
        for (++i; i < text.size() && (text[i] == '0' || text[i] == '1'); ++i) {
            value = value * 2 + static_cast<std::uint64_t>(text[i] - '0');
        }
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
    }
    // Negates in unsigned arithmetic, where 0 stays 0 and no value overflows.
    if (negative) value = ~value + 1;
    // Values from 2^63 up come out negative: "$FFFFFFFFFFFFFFFF" gives -1.
    return static_cast<std::int64_t>(value);
}

Text PadLeft(std::string_view text, std::size_t width, char fill) {
    // A text too long loses its end, so "1234" at width 3 gives "123". This return also keeps the
    // subtraction below from wrapping; "7" at width 3 with fill '0' gives "007".
    if (text.size() >= width) return Text(text.substr(0, width));
    return Text(width - text.size(), fill) + Text(text);
}

}  // namespace runeshift
