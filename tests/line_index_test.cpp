// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_index.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace runeshift {
namespace {

std::vector<std::size_t> Starts(const LineIndex& index) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < index.LineCount(); ++i) starts.push_back(index.LineStart(i));
    return starts;
}

TEST(LineIndexTest, EachOfTheThreeLineEndsEndsALine) {
    struct Case {
        std::string text;
        std::vector<std::size_t> starts;
    };
    const Case cases[] = {
        {"", {0}},
        {"abc", {0}},
        {"a\r\nb", {0, 3}},
        {"a\nb", {0, 2}},
        {"a\rb", {0, 2}},
        {"a\r\n", {0, 3}},      // a line end at the end leaves an empty last line
        {"\n\r", {0, 1, 2}},    // LF then CR: two lone ends
        {"\r\r\n", {0, 1, 3}},  // a lone CR, then CR LF
        {"\n\n\r\n\r", {0, 1, 2, 4, 5}},
    };
    // One index rebuilt for each text in turn, from one of many lines, must
    // agree with a fresh one.
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "line\r\n";
    LineIndex rebuilt(many);
    for (const Case& c : cases) {
        const LineIndex index(c.text);
        EXPECT_EQ(Starts(index), c.starts) << testing::PrintToString(c.text);
        rebuilt.Rebuild(c.text);
        EXPECT_EQ(Starts(rebuilt), c.starts) << "rebuilt " << testing::PrintToString(c.text);
        EXPECT_EQ(rebuilt.LongestLine(), index.LongestLine()) << testing::PrintToString(c.text);
    }
    rebuilt.Rebuild(many);
    EXPECT_EQ(Starts(rebuilt), Starts(LineIndex(many)));
}

TEST(LineIndexTest, FindsTheLineOfAnOffsetAndMeasuresTheLongest) {
    const LineIndex index("ab\r\ncdef\ng");
    EXPECT_EQ(index.LineOf(0), 0U);
    EXPECT_EQ(index.LineOf(3), 0U);  // the LF of CR LF belongs to its line
    EXPECT_EQ(index.LineOf(4), 1U);
    EXPECT_EQ(index.LineOf(8), 1U);
    EXPECT_EQ(index.LineOf(9), 2U);
    EXPECT_EQ(index.LineOf(99), 2U);
    EXPECT_EQ(index.LongestLine(), 5U);  // "cdef\n"
    EXPECT_EQ(ContentEnd("ab\r\ncdef\ng", 0, 4), 2U);
    EXPECT_EQ(ContentEnd("ab\r\ncdef\ng", 4, 9), 8U);
    EXPECT_EQ(ContentEnd("a\rb", 0, 2), 1U);
}

// Every edit, at every place, of texts made of the bytes that matter: the
// updated index must equal one built afresh. Edits that split or join a
// CR LF are the ones that go wrong.
TEST(LineIndexTest, UpdateAgreesWithAFreshIndexAfterAnyEdit) {
    std::mt19937 random(20261222);
    const std::string alphabet = "\r\nx";
    const auto pick = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        // Short texts and ones that span several 16-byte blocks.
        std::string text = pick(random() % (round % 2 == 0 ? 12 : 70));
        LineIndex index(text);
        for (int step = 0; step < 4; ++step) {
            const std::size_t offset = random() % (text.size() + 1);
            const std::size_t removed = random() % (text.size() - offset + 1);
            const std::string inserted = pick(random() % (round % 2 == 0 ? 4 : 24));
            const std::string before = text;
            text.replace(offset, removed, inserted);
            index.Update(text, offset, removed, inserted.size());
            const LineIndex fresh(text);
            ASSERT_EQ(Starts(index), Starts(fresh))
                << testing::PrintToString(before) << " at " << offset << " removing " << removed
                << " inserting " << testing::PrintToString(inserted);
            ASSERT_EQ(index.LongestLine(), fresh.LongestLine());
        }
    }
}

}  // namespace
}  // namespace runeshift
