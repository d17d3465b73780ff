// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The finder tests' fixtures: a page of Russian prose in Windows-1251, the
// same under a private table, and names for parameterised cases.

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "iconv_support.hpp"

namespace runeshift::testing {

// The first `length` bytes of the prose fixture in Windows-1251, LF line ends.
inline std::string ProseIn1251(std::size_t length) {
    return Iconv(ReadTestFile("russian_prose.txt"), "UTF-8", "CP1251")
        .value_or("")
        .substr(0, length);
}

// The same with CR LF line ends, as the program's texts have them, and ё
// written as е, since most wrong conversions lose ё to '?'.
inline std::string PlainProse1251(std::size_t length) {
    std::string text = ProseIn1251(length);
    std::replace(text.begin(), text.end(), '\xB8', '\xE5');
    std::replace(text.begin(), text.end(), '\xA8', '\xC5');
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// A text under a private table: every byte 0x80..0xFF moved to another,
// shuffled by the seed; ASCII stays.
struct PrivateText {
    std::string bytes;
    std::array<unsigned char, 128> movedTo{};  // by the byte's old value less 0x80
};

inline PrivateText UnderPrivateTable(const std::string& text, unsigned seed) {
    PrivateText result;
    for (int b = 0; b < 128; ++b) result.movedTo[b] = static_cast<unsigned char>(0x80 + b);
    std::shuffle(result.movedTo.begin(), result.movedTo.end(), std::mt19937(seed));
    result.bytes = text;
    for (char& c : result.bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) c = static_cast<char>(result.movedTo[b - 0x80]);
    }
    return result;
}

// A chain's name as a test's name: ':' and '-' are not allowed there.
inline std::string CaseName(std::string name) {
    for (char& c : name) {
        if (c == '-' || c == ':') c = '_';
    }
    return name;
}

}  // namespace runeshift::testing
