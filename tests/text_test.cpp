// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "core_fixture.hpp"

namespace runeshift {
namespace {

using testing::Bytes;

// Runs the byte-level text helpers over tables of inputs and exact expected results, and prints
// the failing row. Positions, lengths and codes count bytes, since the letters are single bytes of
// Windows-1251. The case mapping is checked against CasePairs, a table spelled out in the test and
// not taken from the functions under test. CharText and FirstCode carry codes into one-character
// texts and back, so their round trip has a test of its own, and a break there also shows in the
// mapping test. The tests share no changing state and can run in any order.
struct SubstringCase {
    std::string text;
    std::int64_t start;
    std::int64_t length;
    std::string expected;
};

TEST(Substring, FollowsOneBasedRules) {
    // The extremes guard the index arithmetic. Turning kMin into a zero-based start by taking one
    // away, or adding kMax to a start of 2, leaves the range of a signed 64-bit integer, yet the
    // answers must still be "a" and "bcdef".
    const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const SubstringCase cases[] = {
        {"abcdef", 1, 3, "abc"},
        {"abcdef", 2, 1, "b"},
        {"abcdef", 0, 2, "ab"},  // a start of 1 or less begins at the first character
        {"abcdef", -5, 2, "ab"},
        {"abcdef", kMin, 1, "a"},
        {"abcdef", 6, 1, "f"},
        {"abcdef", 7, 1, ""},  // past the end
        {"abcdef", kMax, 1, ""},
        {"abcdef", 3, -1, ""},  // a negative length counts as 0
        {"abcdef", 3, 0, ""},
        {"abcdef", 5, 10, "ef"},  // cut at the end
        {"abcdef", 2, kMax, "bcdef"},
        {"", 1, 1, ""},
        {"", 0, 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Substring(c.text, c.start, c.length), c.expected)
            << "\"" << c.text << "\" start " << c.start << " length " << c.length;
    }
}

// The start rules stay as they are with a length. In a six-byte text 6 is the last start that
// yields something, and 7 gives an empty text, not an error.
TEST(Substring, WithoutLengthRunsToTheEnd) {
    EXPECT_EQ(Substring("abcdef", 3), "cdef");
    EXPECT_EQ(Substring("abcdef", -2), "abcdef");
    EXPECT_EQ(Substring("abcdef", 6), "f");
    EXPECT_EQ(Substring("abcdef", 7), "");
}

TEST(FirstCodeAndCharText, HandleEmptyAndHighBytes) {
    EXPECT_EQ(FirstCode(""), 0);
    EXPECT_EQ(FirstCode("A"), 65);
    EXPECT_EQ(FirstCode("\xFF"
                        "a"),
              255);  // unsigned, not a negative char
    EXPECT_EQ(FirstCode("\xC0"), 0xC0);
    EXPECT_EQ(CharText(0), "");
    EXPECT_EQ(CharText(65), "A");
    EXPECT_EQ(CharText(255), "\xFF");
    // Codes from 128 up matter most here: through a signed char 0xC0 would come back as -64. Code
    // 0 stands apart, as its text is empty and an empty text has the code 0 again.
    for (int code = 1; code < 256; ++code) EXPECT_EQ(FirstCode(CharText(code)), code) << code;
}

// Capital and small letter of every Windows-1251 letter pair.
const std::map<int, int>& CasePairs() {
    // Built on the first call and then shared, so the reference stays valid for the rest of the
    // run.
    static const std::map<int, int> pairs = [] {
        std::map<int, int> m;
        for (int c = 'A'; c <= 'Z'; ++c) m[c] = c + 0x20;
        for (int c = 0xC0; c <= 0xDF; ++c) m[c] = c + 0x20;
        // These pairs have no common distance (0x81 to 0x83, 0xB2 to 0xB3, 0xA3 to 0xBC), so no
        // arithmetic can stand in for the list.
        const std::pair<int, int> others[] = {
            {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
            {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
            {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
        };
        for (const auto& [capital, small] : others) m[capital] = small;
        return m;
    }();
    return pairs;
}

TEST(CaseMapping, MapsAllSeventyThreePairsAndNothingElse) {
    const auto& pairs = CasePairs();
    // 26 Latin, 32 Cyrillic and 15 listed pairs make 73. A capital entered twice would replace the
    // earlier entry and lower the count.
    ASSERT_EQ(pairs.size(), 73u);
    std::map<int, int> smallToCapital;
    for (const auto& [capital, small] : pairs) {
        EXPECT_GT(small, capital);
        smallToCapital[small] = capital;
    }
    for (int b = 1; b < 256; ++b) {
        const Text ch = CharText(b);
        const auto capital = pairs.find(b);
        const auto small = smallToCapital.find(b);
        // A byte found in neither map must come back unchanged both ways. A capital changes only
        // when lowered: 0xA8 lowers to 0xB8 but raises to itself.
        const int lower = capital != pairs.end() ? capital->second : b;
        const int upper = small != smallToCapital.end() ? small->second : b;
        EXPECT_EQ(FirstCode(ToLower(ch)), lower) << "ToLower of byte " << b;
        EXPECT_EQ(FirstCode(ToUpper(ch)), upper) << "ToUpper of byte " << b;
        EXPECT_EQ(ToLowerByte(static_cast<unsigned char>(b)), lower) << b;
        EXPECT_EQ(ToUpperByte(static_cast<unsigned char>(b)), upper) << b;
    }
}

TEST(CaseMapping, WorksOnWholeTexts) {
    // "Привет, МИР! Ёж" and its lower and upper forms in Windows-1251.
    const Text mixed = "\xCF\xF0\xE8\xE2\xE5\xF2, \xCC\xC8\xD0! \xA8\xE6 Hi\r\n";
    // The letters of Ёж need different distances: 0xA8 and 0xB8 lie 0x10 apart, 0xC6 and 0xE6 lie
    // 0x20 apart.
    EXPECT_EQ(ToLower(mixed), "\xEF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xB8\xE6 hi\r\n");
    EXPECT_EQ(ToUpper(mixed), "\xCF\xD0\xC8\xC2\xC5\xD2, \xCC\xC8\xD0! \xA8\xC6 HI\r\n");
    EXPECT_EQ(ToLower(""), "");
    EXPECT_EQ(ToUpper(""), "");
}

struct NumberCase {
    std::string text;
    std::int64_t expected;
};

TEST(ParseNumber, ReadsEveryForm) {
    // Text that holds no number gives 0, so the result alone does not tell "abc" from "0". Values
    // too large for 64 bits wrap: 18446744073709551617 is 2^64 + 1 and gives 1, and 2^63 gives the
    // smallest negative number.
    const NumberCase cases[] = {
        {"", 0},
        {"abc", 0},
        {"   ", 0},
        {"42", 42},
        {"0032", 32},
        {"  \t 17", 17},
        {"+5", 5},
        {"-5", -5},
        {"--5", 0},  // one sign only
        {"- 5", 0},  // no spaces after the sign
        {"$41", 65},
        {"$ff", 255},
        {"$FF", 255},
        {"$aB", 171},
        {"-$10", -16},
        {"$", 0},
        {"$g1", 0},
        {"%101", 5},
        {"%", 0},
        {"%102", 2},  // stops at the first non-binary digit
        {"-%11", -3},
        {"12abc", 12},
        {"065=A", 65},
        {"1 2", 1},
        {"003216", 3216},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"18446744073709551615", -1},
        {"18446744073709551617", 1},
        {"$FFFFFFFFFFFFFFFF", -1},
        {"$10000000000000001", 1},
        {"4294967297", 4294967297LL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNumber(c.text), c.expected) << "\"" << c.text << "\"";
}

// The result has the asked width whether the text is shorter or longer: "7" gains two zeros,
// "1234" loses its 4, and a width of 0 leaves nothing.
TEST(PadLeft, GivesExactlyTheWidth) {
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    EXPECT_EQ(PadLeft("65", 3, '0'), "065");
    EXPECT_EQ(PadLeft("255", 3, '0'), "255");
    EXPECT_EQ(PadLeft("1234", 3, '0'), "123");  // the text's first characters
    EXPECT_EQ(PadLeft("", 3, '*'), "***");
    EXPECT_EQ(PadLeft("abc", 0, '0'), "");
    EXPECT_EQ(PadLeft(Bytes({0xFF}), 2, ' '), " \xFF");
}

}  // namespace
}  // namespace runeshift
