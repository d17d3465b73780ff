// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows1251.hpp"

#include <gtest/gtest.h>

#include <string>

#include "text.hpp"

namespace runeshift {
namespace {

// Checks the Windows-1251 table against known pairs, then the conversions in both directions, the
// fit with the core's case mapping, and the status and offset given for text that cannot be
// converted. The loops over byte values start at 1, because Windows1251Byte(0) holds no value, as
// the last assertion expects. The tests share no state, so they can run in any order.
TEST(Windows1251, MapsKnownBytes) {
    const std::pair<int, char32_t> cases[] = {
        {0x01, 0x0001}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x0402}, {0x88, 0x20AC},
        {0x98, 0x0098}, {0xA8, 0x0401}, {0xB9, 0x2116}, {0xC0, 0x0410}, {0xE0, 0x0430},
        {0xFF, 0x044F}, {0xA5, 0x0490}, {0xB4, 0x0491},
    };
    for (const auto& [byte, point] : cases) {
        EXPECT_EQ(kWindows1251CodePoints[static_cast<std::size_t>(byte)], point) << byte;
    }
}

TEST(Windows1251, EveryByteRoundTripsThroughUnicode) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        const char32_t point = kWindows1251CodePoints[static_cast<std::size_t>(b)];
        // An empty result compares unequal to a byte, so a missing mapping fails here without
        // being dereferenced.
        EXPECT_EQ(Windows1251Byte(point), static_cast<unsigned char>(b)) << b;
        all += static_cast<char>(b);
    }
    // All 255 bytes go through as one string, which mixes UTF-8 sequences of one, two and three
    // bytes.
    const Utf8Conversion back = Utf8ToWindows1251(Windows1251ToUtf8(all));
    EXPECT_EQ(back.status, Utf8Conversion::Status::Ok);
    EXPECT_EQ(back.text, all);
}

// The table and the core's case mapping must describe the same letters: each
// capital's small letter is the Unicode small letter of the capital.
TEST(Windows1251, AgreesWithTheCaseMapping) {
    for (int b = 1; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const unsigned char lower = ToLowerByte(byte);
        if (lower == byte) continue;
        const char32_t capital = kWindows1251CodePoints[byte];
        const char32_t small = kWindows1251CodePoints[lower];
        // Byte 0xC0 is U+0410 and its small letter U+0430, 0x20 further on; byte 0xA8 is U+0401
        // and its small letter U+0451, 0x50 further on. The pair U+0490 and U+0491 fits neither
        // distance.
        const bool cyrillicPair =
            (capital >= 0x0410 && capital <= 0x042F && small == capital + 0x20) ||
            (capital >= 0x0400 && capital <= 0x040F && small == capital + 0x50) ||
            (capital == 0x0490 && small == 0x0491);
        const bool latinPair = capital >= 'A' && capital <= 'Z' && small == capital + 0x20;
        EXPECT_TRUE(cyrillicPair || latinPair) << "byte " << b;
    }
}

TEST(Windows1251, ConvertsUtf8OrSaysWhyNot) {
    using Status = Utf8Conversion::Status;
    struct Case {
        std::string utf8;
        Status status;
        std::string text;
        // The index of the first byte of the sequence that stopped the conversion: 2 for two ASCII
        // letters and then 中. It is compared for failures only.
        std::size_t offset;
    };
    // The literal "\xD0" "a" is in two pieces because a hex escape takes in every hex digit that
    // follows, the letter a included.
    const Case cases[] = {
        {"", Status::Ok, "", 0},
        {"a\xD0\x96\xE2\x82\xAC", Status::Ok, "a\xC6\x88", 0},  // a, Ж, €
        {"ab\xE4\xB8\xAD", Status::Unencodable, "", 2},         // 中
        {"\xF0\x9F\x98\x80", Status::Unencodable, "", 0},       // an emoji
        {"x\xFF", Status::InvalidUtf8, "", 1},
        {"\xD0", Status::InvalidUtf8, "", 0},  // cut short
        {"\xD0"
         "a",
         Status::InvalidUtf8, "", 0},                      // no continuation
        {"\xC0\x80", Status::InvalidUtf8, "", 0},          // overlong NUL
        {"\xE0\x80\xAF", Status::InvalidUtf8, "", 0},      // overlong "/"
        {"\xED\xA0\x80", Status::InvalidUtf8, "", 0},      // a surrogate
        {"\xF4\x90\x80\x80", Status::InvalidUtf8, "", 0},  // past U+10FFFF
        {"\x80", Status::InvalidUtf8, "", 0},              // a stray continuation
    };
    for (const Case& c : cases) {
        const Utf8Conversion result = Utf8ToWindows1251(c.utf8);
        EXPECT_EQ(result.status, c.status) << c.utf8;
        // A failed conversion must give no text at all, even where the letters before the failure
        // could be converted.
        EXPECT_EQ(result.text, c.text) << c.utf8;
        if (c.status != Status::Ok) {
            EXPECT_EQ(result.offset, c.offset) << c.utf8;
        }
    }
    EXPECT_EQ(Utf8ToWindows1251("\xE4\xB8\xAD").codePoint, U'\u4E2D');
    EXPECT_FALSE(Windows1251Byte(0).has_value());
}

}  // namespace
}  // namespace runeshift
