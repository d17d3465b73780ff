// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_search.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace runeshift {
namespace {

constexpr std::optional<std::size_t> kNone = std::nullopt;

TEST(TextSearchTest, FindsRegardlessOfCaseInEveryAlphabetOfWindows1251) {
    struct Case {
        std::string text;
        std::string needle;
        std::size_t from;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {"hello World", "world", 0, 6},
        {"hello World", "WORLD", 0, 6},
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "\xEF\xD0\xc8", 0, 0},      // Привет / прИ
        {"\xE5\xF9\xB8 \xA8\xEB\xEA\xE0", "\xB8\xEB", 0, 4},     // ещё Ёлка / ёл
        {"\xB2\xE3\xEE\xF0", "\xB3\xC3", 0, 0},                  // Ігор / іГ
        {"\xAA\xE2\xE0", "\xBA", 0, 0},                          // Єва / є
        {"abc", "abcd", 0, kNone},                               // longer than the text
        {"abc", "", 0, kNone},
        {"", "a", 0, kNone},
        {"aXa", "a", 1, 2},                                      // from the given start on
        {"aXb", "a", 1, 0},                                      // then from the start again
        {"abab", "ab", 3, 0},                                    // a start before `from` wraps
        {"ab", "b", 2, 1},                                       // from the end wraps
        {"xab", "ab", 99, 1},                                    // a start past the end likewise
        {"a.b", ".", 0, 1},
        {"\xC0\xC0\xC0", "\xE0\xE0", 1, 1},                      // overlapping: АА at 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindText(c.text, c.needle, c.from), c.found) << c.text << " / " << c.needle;
}

TEST(TextSearchTest, MatchingCaseTellsCapitalsApart) {
    EXPECT_EQ(FindText("World world", "world", 0, SearchCase::Match), 6U);
    EXPECT_EQ(FindText("\xC0\xE0", "\xE0", 0, SearchCase::Match), 1U);
    EXPECT_EQ(FindText("\xC0", "\xE0", 0, SearchCase::Match), kNone);
    // Bytes that are no letters match only themselves either way.
    EXPECT_EQ(FindText("\x98\x88", "\x88", 0), 1U);
}

// Every length of text and needle near the vector width, the needle at every
// place, so that the sixteen-at-a-time scan and the byte tail agree.
TEST(TextSearchTest, FindsAtEveryPlaceOfLongAndShortTexts) {
    for (std::size_t length = 1; length < 70; ++length) {
        for (std::size_t n = 1; n <= 20 && n <= length; n += 3) {
            for (std::size_t at = 0; at + n <= length; ++at) {
                std::string text(length, 'q');
                std::string needle(n, 'x');
                needle.front() = '\xC0';
                needle.back() = '\xDF';
                for (std::size_t i = 0; i < n; ++i) text[at + i] = static_cast<char>(needle[i] | 0x20);
                ASSERT_EQ(FindText(text, needle, 0), at) << length << " " << n << " " << at;
                ASSERT_EQ(FindTextIn(text, needle, 0, at + n - 1), kNone);
            }
        }
    }
}

TEST(TextSearchTest, CandidatesThatFailInTheMiddleAreSkipped) {
    // First and last bytes agree at every start; only one start agrees within.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "axb";
    text += "ayb";
    EXPECT_EQ(FindText(text, "AYB", 0), 300U);
    EXPECT_EQ(FindText(text, "azb", 0), kNone);
}

}  // namespace
}  // namespace runeshift
