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

// The index keeps a gap where it was last edited, the starts after it held
// as distances from the end: the line of an offset and the longest line must
// come out the same on either side of it, for lines counted in the table by
// length and for the long ones beyond it.
TEST(LineIndexTest, LinesAndTheLongestStayTrueOnEitherSideOfTheLastEdit) {
    const std::string longA(5000, 'a');
    const std::string longB(6000, 'b');
    struct Case {
        const char* what;
        std::size_t offset;  // in the text as it stands before this edit
        std::size_t removed;
        std::string inserted;
    };
    // Applied in turn to one text and one index.
    const Case cases[] = {
        {"a line end in the middle", 5003, 0, "\r\n"},
        {"the longest line cut short", 5005, 5900, ""},
        {"a short line made the longest", 0, 0, std::string(7000, 'c')},
        {"that one gone again", 0, 7000, ""},
        {"the last long line joined to the next", 4999, 3, ""},
        {"a CR LF split by a byte", 3, 0, "x\r"},
        {"all the text away", 0, std::string::npos, ""},
        {"lines typed into nothing", 0, 0, "\n\r\n\rz"},
    };
    std::string text = "xy\r\n" + longA + "\n" + longB + "\r\nshort\rend";
    LineIndex index(text);
    for (const Case& c : cases) {
        const std::size_t removed = std::min(c.removed, text.size() - c.offset);
        text.replace(c.offset, removed, c.inserted);
        index.Update(text, c.offset, removed, c.inserted.size());
        const LineIndex fresh(text);
        ASSERT_EQ(Starts(index), Starts(fresh)) << c.what;
        EXPECT_EQ(index.LongestLine(), fresh.LongestLine()) << c.what;
        for (std::size_t offset = 0; offset <= text.size() + 1; offset += 97)
            EXPECT_EQ(index.LineOf(offset), fresh.LineOf(offset)) << c.what << " at " << offset;
        EXPECT_EQ(index.LineOf(text.size()), fresh.LineCount() - 1) << c.what;
    }
}

// Line after line typed at one place, as Enter does: the gap grows by a share
// of the index, and the starts beyond it stay where they are.
TEST(LineIndexTest, ManyLinesTypedAtOnePlaceKeepTheStartsAfterThem) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line\n";
    LineIndex index(text);
    std::size_t at = text.size() / 2;
    for (int i = 0; i < 500; ++i) {
        text.insert(at, "\r\n");
        index.Reserve(2);
        index.Update(text, at, 0, 2);
        at += 2;
    }
    EXPECT_EQ(Starts(index), Starts(LineIndex(text)));
    EXPECT_EQ(index.LineOf(text.size() - 1), index.LineCount() - 2);
}

}  // namespace
}  // namespace runeshift
