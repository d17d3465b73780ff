// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_tools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace runeshift {
namespace {

struct SplitCase {
    std::string text;
    std::int32_t n;
    std::string expected;
};

TEST(SplitByLength, CutsIntoPiecesEachEndedByCrLf) {
    const SplitCase cases[] = {
        {"abcdefg", 3, "abc\r\ndef\r\ng\r\n"},
        {"x", 1, "x\r\n"},
        {"abc", 1, "a\r\nb\r\nc\r\n"},
        {"ab\r\ncd", 3, "ab\r\r\n\ncd\r\n"},  // a CR LF of the text may be cut
        {"abcdefghij", 2147483647, "abcdefghij\r\n"},
        {"abcdefghij", 10, "abcdefghij\r\n"},
        {"abcdefghij", 11, "abcdefghij\r\n"},
        {"abcdef", 3, "abc\r\ndef\r\n"},
        {"", 5, ""},
        {"", 2147483647, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitByLength(c.text, c.n), c.expected) << c.text << " / " << c.n;
}

TEST(ParseSplitLength, TakesTheLow32BitsAndAcceptsOneAndMore) {
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"0032", 32},
        {"$20", 32},
        {"%101", 5},
        {"003216", 3216},
        {"  7 lines", 7},
        {"1", 1},
        {"2147483647", 2147483647},
        {"4294967297", 1},
        {"abc", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2147483648", std::nullopt},
        {"4294967296", std::nullopt},
        {"-4294967295", 1},
    };
    for (const auto& [answer, expected] : cases)
        EXPECT_EQ(ParseSplitLength(answer), expected) << "\"" << answer << "\"";
}

TEST(CapitaliseSentences, CapitalisesAfterFullStopAndExclamation) {
    const std::pair<std::string, std::string> cases[] = {
        {"HELLO. WORLD! how? yes", "Hello. World! How? yes"},
        {"end.\r\nnext", "End.\r\nnext"},
        {"  lead", "  Lead"},
        {"a.b", "A.B"},
        {"x.  \ty", "X.  \ty"},  // a tab takes the pending capital
        {"1. two", "1. Two"},
        {"wait... go", "Wait... Go"},
        {"", ""},
        // ПРИВЕТ. МИР -> Привет. Мир
        {"\xCF\xD0\xC8\xC2\xC5\xD2. \xCC\xC8\xD0", "\xCF\xF0\xE8\xE2\xE5\xF2. \xCC\xE8\xF0"},
        // ёлка! ЁЖ -> Ёлка! Ёж
        {"\xB8\xEB\xEA\xE0! \xA8\xC6", "\xA8\xEB\xEA\xE0! \xA8\xE6"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CapitaliseSentences(text), expected) << text;
}

TEST(CapitaliseWords, CapitalisesEachWordAndDropsSpaces) {
    const std::pair<std::string, std::string> cases[] = {
        {"  the QUICK  fox", "TheQuickFox"},
        {"a b\r\nc d", "AB\r\ncD"},
        {"one\ttwo", "One\ttwo"},
        {"   ", ""},
        {"", ""},
        // бЕЛЫЙ дом -> БелыйДом
        {"\xE1\xC5\xCB\xDB\xC9 \xE4\xEE\xEC", "\xC1\xE5\xEB\xFB\xE9\xC4\xEE\xEC"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CapitaliseWords(text), expected) << text;
}

}  // namespace
}  // namespace runeshift
