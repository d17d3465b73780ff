// SPDX-License-Identifier: GPL-3.0-or-later
// The solver: tables of a text's own, found from the text alone.
#include "table_solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "chains.hpp"
#include "finder_fixtures.hpp"
#include "fivegram_model.hpp"
#include "language_model.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {
namespace {

using testing::ProseIn1251;

std::vector<unsigned char> AsBytes(const std::string& s) { return {s.begin(), s.end()}; }

char32_t Own(unsigned char b) { return kWindows1251CodePoints[b]; }

// The share of the text's characters (or of its Russian letters only) that
// the map gives back.
double ShareRight(const std::string& text, const std::vector<unsigned char>& bytes,
                  const CharMap& map, bool lettersOnly) {
    std::size_t counted = 0;
    std::size_t right = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t expected = Own(static_cast<unsigned char>(text[i]));
        if (lettersOnly && !IsRussianLetter(TokenOf(expected))) continue;
        ++counted;
        right += map[bytes[i]] == expected;
    }
    return counted == 0 ? 1.0 : static_cast<double>(right) / static_cast<double>(counted);
}

// Every byte value 1..255 moved to another, shuffled by the seed.
std::array<unsigned char, 256> WholePermutation(unsigned seed) {
    std::array<unsigned char, 256> to{};
    std::iota(to.begin() + 1, to.end(), static_cast<unsigned char>(1));
    std::shuffle(to.begin() + 1, to.end(), std::mt19937(seed));
    return to;
}

std::vector<unsigned char> Through(const std::string& text,
                                   const std::array<unsigned char, 256>& to) {
    std::vector<unsigned char> bytes;
    for (const char c : text) bytes.push_back(to[static_cast<unsigned char>(c)]);
    return bytes;
}

TEST(Solver, FullyPermutedTextGetsItsSpaceAndLineBreaksBack) {
    // Lines ended by LF, and by CR LF as the window's texts have them.
    const std::string crlf = testing::PlainProse1251(1800);
    for (const std::string& text : {ProseIn1251(1800), crlf}) {
        SCOPED_TRACE(text.find('\r') == std::string::npos ? "LF" : "CR LF");
        ASSERT_NE(text.find('\n'), std::string::npos);
        const auto to = WholePermutation(21);
        ASSERT_NE(to[' '], ' ');
        const std::vector<unsigned char> bytes = Through(text, to);
        SolveOptions options;
        options.seed = 3;
        const Solution solution = SolveTable(bytes, options);
        ASSERT_EQ(solution.refusal, Refusal::None);
        EXPECT_TRUE(solution.wholeRange);
        for (const char c : {' ', '\n', '\r', ',', '.'}) {
            if (text.find(c) != std::string::npos) {
                EXPECT_EQ(solution.map[to[static_cast<unsigned char>(c)]], static_cast<char32_t>(c))
                    << int{c};
            }
        }
        EXPECT_GE(ShareRight(text, bytes, solution.map, false), 0.97);
        // Each byte of the text has one character of Windows-1251, so the
        // text keeps its length.
        EXPECT_EQ(ToSubstitutionTable(solution.map).unmappable, 0);
    }
}

TEST(Solver, WhereOnlyTheLettersMovedTheRestKeepsItsMeaning) {
    const std::string text = ProseIn1251(1800);
    const std::vector<unsigned char> bytes = AsBytes(testing::UnderPrivateTable(text, 11).bytes);
    SolveOptions options;
    options.seed = 5;
    options.restarts = 1;  // one run of annealing: still enough here
    const Solution first = SolveTable(bytes, options);
    ASSERT_EQ(first.refusal, Refusal::None);
    EXPECT_FALSE(first.wholeRange);
    for (int b = 1; b < 0x80; ++b) EXPECT_EQ(first.map[b], Own(static_cast<unsigned char>(b)));
    EXPECT_GE(ShareRight(text, bytes, first.map, true), 0.97);
    EXPECT_EQ(ToSubstitutionTable(first.map).unmappable, 0);
    // The same input and seed give the same table.
    EXPECT_EQ(SolveTable(bytes, options).map, first.map);
}

TEST(Solver, LatinWordsInMixedTextStayLatin) {
    // Every third word English, the Russian letters under a private table.
    const std::string prose = ProseIn1251(1200);
    const char* const english[] = {"pathname", "RTC", "buffer", "Linux", "kernel", "shell"};
    std::string mixed;
    int word = 0;
    for (std::size_t i = 0; i < prose.size(); ++i) {
        const bool starts = (i == 0 || prose[i - 1] == ' ') && prose[i] != ' ';
        if (starts && ++word % 3 == 0) {
            mixed += english[static_cast<std::size_t>(word / 3) % std::size(english)];
            while (i + 1 < prose.size() && prose[i + 1] != ' ') ++i;
            continue;
        }
        mixed += prose[i];
    }
    const std::vector<unsigned char> bytes = AsBytes(testing::UnderPrivateTable(mixed, 8).bytes);
    const Solution solution = SolveTable(bytes);
    ASSERT_EQ(solution.refusal, Refusal::None);
    for (const unsigned char b : bytes) {
        if (TokenOf(Own(b)) == kLatinToken) {
            EXPECT_EQ(solution.map[b], Own(b)) << int{b};
        }
    }
    EXPECT_GE(ShareRight(mixed, bytes, solution.map, true), 0.95);
}

TEST(Solver, UkrainianTextIsSolvedAndNamedAsUkrainian) {
    const std::string text =
        testing::Iconv(testing::ReadTestFile("ukrainian_prose.txt"), "UTF-8", "CP1251").value_or("");
    ASSERT_GT(text.size(), 1000u);
    const std::vector<unsigned char> bytes = AsBytes(testing::UnderPrivateTable(text, 6).bytes);
    const Solution solution = SolveTable(bytes);
    ASSERT_EQ(solution.refusal, Refusal::None);
    EXPECT_EQ(solution.language, Language::Ukrainian);
    EXPECT_GE(ShareRight(text, bytes, solution.map, true), 0.97);
    // The letters Russian lacks come back as themselves.
    const auto moved = testing::UnderPrivateTable(text, 6).movedTo;
    for (const int letter : {0xB3, 0xBF, 0xBA}) {  // і ї є
        EXPECT_EQ(solution.map[moved[letter - 0x80]], Own(static_cast<unsigned char>(letter)))
            << letter;
    }
}

TEST(Solver, ShortTextNamesTheCellsItIsUnsureOf) {
    const std::string text = ProseIn1251(250);
    const std::vector<unsigned char> bytes = AsBytes(testing::UnderPrivateTable(text, 2).bytes);
    const Solution solution = SolveTable(bytes);
    ASSERT_EQ(solution.refusal, Refusal::None);
    const std::vector<int> unsure = UnsureBytes(solution);
    std::vector<bool> present(256);
    for (const unsigned char b : bytes) present[b] = true;
    // Only bytes of the text that it solved can be unsure, and not most of them.
    std::size_t solved = 0;
    for (int b = 0x80; b < 256; ++b) solved += present[b];
    for (const int b : unsure) EXPECT_TRUE(present[b] && b >= 0x80) << b;
    EXPECT_LT(unsure.size() * 3, solved);
    // Every byte that came out wrong is among them: the user checks those few.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (solution.map[bytes[i]] != Own(static_cast<unsigned char>(text[i]))) {
            EXPECT_NE(std::find(unsure.begin(), unsure.end(), bytes[i]), unsure.end())
                << "byte " << int{bytes[i]} << " at " << i;
        }
    }
    // The characters of a text of that length are seldom all certain.
    EXPECT_FALSE(unsure.empty());
}

TEST(Solver, StopsWhenProgressSaysSo) {
    const auto bytes = AsBytes(ProseIn1251(600));
    int calls = 0;
    int last = -1;
    SolveOptions options;
    options.progress = [&](int done, int total) {
        EXPECT_LE(done, total);
        EXPECT_GE(done, last);
        last = done;
        return ++calls < 2;
    };
    const Solution solution = SolveTable(bytes, options);
    EXPECT_TRUE(solution.cancelled);
    EXPECT_EQ(calls, 2);
}

// The tokens of a Windows-1251 text.
std::vector<Token> TokensOf(const std::string& text) {
    std::vector<Token> tokens;
    for (const char c : text) tokens.push_back(TokenOf(Own(static_cast<unsigned char>(c))));
    return tokens;
}

TEST(FivegramModel, EveryContextSharesOutOneWholeProbability) {
    // What can follow: every Russian letter in both cases, and each kind of
    // other character once (a letter of another alphabet reads as "other").
    std::vector<Token> next;
    for (int t = 0; t < kSpaceToken; ++t) {
        if (IsRussianLetter(static_cast<Token>(t))) next.push_back(static_cast<Token>(t));
    }
    for (int t = kSpaceToken; t < kTokenCount; ++t) next.push_back(static_cast<Token>(t));
    // Contexts the training text is full of ("кото", " при", "Это ") and
    // ones it never showed, which fall back on the four-grams whole.
    for (const std::string context : {"\xEA\xEE\xF2\xEE", " \xEF\xF0\xE8", "\xF9\xFC\xFE\xFA",
                                      "12, ", "\xDD\xF2\xEE ", ")*\xFA\xFA"}) {
        const std::vector<Token> t = TokensOf(context);
        double sum = 0.0;
        for (const Token e : next) {
            sum += std::exp(FivegramModel::Instance().Score(t[0], t[1], t[2], t[3], e));
        }
        // Each score is rounded to a quarter of a nat.
        EXPECT_NEAR(sum, 1.0, 0.15) << context;
    }
}

TEST(FivegramModel, ReadsRussianBetterThanTheFourGramsDo) {
    // Prose of our own, which no model was trained on.
    const std::string text = ProseIn1251(1800);
    ASSERT_EQ(text.size(), 1800u);
    std::vector<Token> t(4, kSpaceToken);
    const std::vector<Token> tokens = TokensOf(text);
    t.insert(t.end(), tokens.begin(), tokens.end());
    double four = 0.0;
    double five = 0.0;
    for (std::size_t i = 4; i < t.size(); ++i) {
        four += QuadgramModel::Instance().Score(t[i - 3], t[i - 2], t[i - 1], t[i]);
        five += FivegramModel::Instance().Score(t[i - 4], t[i - 3], t[i - 2], t[i - 1], t[i]);
    }
    const auto n = static_cast<double>(tokens.size());
    EXPECT_GT(five / n, four / n + 0.1) << five / n << " against " << four / n;
    EXPECT_GT(five / n, -2.5);
}

}  // namespace
}  // namespace runeshift::finder
