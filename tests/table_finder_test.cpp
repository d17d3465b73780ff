// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_finder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "code_pages.hpp"
#include "finder_fixtures.hpp"
#include "language_model.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {
namespace {

using testing::CaseName;
using testing::Iconv;
using testing::PlainProse1251;
using testing::ProseIn1251;
using testing::ReadTestFile;

std::vector<unsigned char> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Prose() { return ReadTestFile("russian_prose.txt"); }

struct RankCase {
    const char* made;      // how the fixture's bytes are made, as a chain
    const char* expected;  // the name that must come first
    std::size_t length;    // characters of the fixture
    // A text of its own (UTF-8) in place of the prose, and what it is.
    const char* text = nullptr;
    const char* about = nullptr;
};

class RankingTest : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankingTest, ExpectedChainComesFirst) {
    const auto chain = ParseChainName(GetParam().made);
    ASSERT_TRUE(chain);
    const std::string text = GetParam().text == nullptr
                                 ? PlainProse1251(GetParam().length)
                                 : Iconv(GetParam().text, "UTF-8", "CP1251").value_or("");
    auto bytes = Iconv(text, "CP1251", std::string(kCodePages[chain->pages[0]].iconvName));
    ASSERT_TRUE(bytes);
    for (std::size_t i = 1; i + 1 < chain->pages.size(); i += 2) {
        bytes = Iconv(*bytes, std::string(kCodePages[chain->pages[i]].iconvName),
                      std::string(kCodePages[chain->pages[i + 1]].iconvName));
        ASSERT_TRUE(bytes);
    }
    const Ranking ranking = RankCandidates(AsBytes(*bytes), 5);
    ASSERT_EQ(ranking.refusal, Refusal::None);
    ASSERT_FALSE(ranking.candidates.empty());
    EXPECT_EQ(ranking.candidates.front().name, GetParam().expected);
    EXPECT_TRUE(std::is_sorted(ranking.candidates.begin(), ranking.candidates.end(),
                               [](const auto& a, const auto& b) { return a.score > b.score; }));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, RankingTest,
    ::testing::Values(RankCase{"cp1251", "cp1251", 120}, RankCase{"koi8-r", "koi8-r", 120},
                      RankCase{"cp866", "cp866", 120},
                      RankCase{"mac-cyrillic", "mac-cyrillic", 300},
                      RankCase{"cp1251:koi8-r:cp1251", "cp1251:koi8-r:cp1251", 300},
                      RankCase{"koi8-r:cp1251:cp866", "koi8-r:cp1251:cp866", 300},
                      // A short line reads a little better under a chain of
                      // two more wrong steps; the price of each step keeps
                      // the plain page first.
                      RankCase{"koi8-r", "koi8-r", 0, "ашивают, с кем я разговариваю. Я отвечаю",
                               "short_line"}),
    [](const auto& param) {
        const RankCase& c = param.param;
        std::string name = testing::CaseName(c.made);
        if (c.about != nullptr) name.append("_").append(c.about);
        return name;
    });

// What each kind of input that no table decodes is refused as.
TEST(Refusals, InputsThatAreNoRussianTextAreRefused) {
    std::mt19937 random(3);
    std::string binary(4000, '\0');
    for (char& c : binary) c = static_cast<char>(random() & 0xFF);
    const struct {
        const char* what;
        std::string bytes;
        Refusal refusal;
    } cases[] = {
        {"empty", "", Refusal::Empty},
        {"UTF-8", Prose().substr(0, 600), Refusal::Utf8},
        {"binary", binary, Refusal::NotRussian},
        {"one repeated byte", std::string(500, '\xEE'), Refusal::NotRussian},
        {"English", "The quick brown fox jumps over the lazy dog, again and again, all day long.",
         Refusal::NotRussian},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ranking ranking = RankCandidates(AsBytes(c.bytes));
        EXPECT_EQ(ranking.refusal, c.refusal);
        EXPECT_TRUE(ranking.candidates.empty());
        if (std::string(c.what) != "English") {
            EXPECT_EQ(SolveTable(AsBytes(c.bytes)).refusal, c.refusal);
        }
    }
}

TEST(Refusals, Utf8NeedsMoreThanAscii) {
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("plain ASCII")));
    EXPECT_TRUE(LooksLikeUtf8(AsBytes("\xD0\xB0")));
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("\xD0")));          // nothing but a cut sequence
    EXPECT_TRUE(LooksLikeUtf8(AsBytes("\xD0\xB0\xD0")));   // cut at the end of a sample
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("\xD0\xD0\xB0")));  // cut in the middle
    EXPECT_FALSE(LooksLikeUtf8(AsBytes("\xC0\xB0")));      // overlong
    EXPECT_FALSE(LooksLikeUtf8(AsBytes(ProseIn1251(200))));
}

}  // namespace
}  // namespace runeshift::finder
