// SPDX-License-Identifier: GPL-3.0-or-later
#include "chains.hpp"

#include <gtest/gtest.h>

#include <string>

#include "code_pages.hpp"
#include "finder_fixtures.hpp"

namespace runeshift::finder {
namespace {

using testing::Iconv;

// Code points of a UTF-8 text.
std::u32string CodePoints(const std::string& utf8) {
    const auto utf32 = Iconv(utf8, "UTF-8", "UTF-32LE");
    std::u32string out;
    for (std::size_t i = 0; utf32 && i + 3 < utf32->size(); i += 4) {
        char32_t cp = 0;
        for (int k = 3; k >= 0; --k) cp = (cp << 8) | static_cast<unsigned char>((*utf32)[i + k]);
        out += cp;
    }
    return out;
}

struct ChainCase {
    const char* name;
    const char* text;  // UTF-8; every character survives every step
};

class ChainComposeTest : public ::testing::TestWithParam<ChainCase> {};

// The file is made step by step with iconv; the one composed table must
// give back the text as it was written.
TEST_P(ChainComposeTest, OneTableUndoesEveryStep) {
    const auto chain = ParseChainName(GetParam().name);
    ASSERT_TRUE(chain);
    EXPECT_EQ(ChainName(*chain), GetParam().name);
    const std::string& first = std::string(kCodePages[chain->pages[0]].iconvName);
    auto bytes = Iconv(GetParam().text, "UTF-8", first);
    ASSERT_TRUE(bytes);
    for (std::size_t i = 1; i + 1 < chain->pages.size(); i += 2) {
        bytes = Iconv(*bytes, std::string(kCodePages[chain->pages[i]].iconvName),
                      std::string(kCodePages[chain->pages[i + 1]].iconvName));
        ASSERT_TRUE(bytes) << "step " << i;
    }
    const CharMap map = ComposeChain(*chain);
    std::u32string decoded;
    for (const char c : *bytes) decoded += map[static_cast<unsigned char>(c)];
    EXPECT_EQ(decoded, CodePoints(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainComposeTest,
    ::testing::Values(
        ChainCase{"koi8-r", "Съешь же ещё этих мягких французских булок"},
        ChainCase{"cp1251:koi8-r:cp1251", "Съешь же этих мягких французских булок, да выпей чаю."},
        ChainCase{"koi8-r:cp1252:iso-8859-1", "Привет, мир"},
        ChainCase{"iso-8859-5:koi8-r:cp1251:koi8-r:cp866", "Эх, чужак, общий съём цен шляп"},
        ChainCase{"koi8-r:cp1251:koi8-u:cp1251:mac-cyrillic", "Любя, съешь щипцы"}),
    [](const auto& param) { return testing::CaseName(param.param.name); });

TEST(ChainNames, RefusesUnknownPagesAndEvenCounts) {
    for (const char* bad :
         {"", "koi8", "cp1251:koi8-r", "cp1251::cp1251", "cp1251:koi8-r:", ":cp866"}) {
        EXPECT_FALSE(ParseChainName(bad)) << bad;
    }
    const auto mixed = ParseChainName("CP1251:KOI8-R:cp1251");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(ChainName(*mixed), "cp1251:koi8-r:cp1251");
}

// A character the saving page lacks is lost to '?', and the table says so
// instead of guessing.
TEST(ChainCompose, LostCharactersAreNotInvented) {
    const auto step = StepBytes(*FindCodePage("koi8-r"), *FindCodePage("cp1252"));
    EXPECT_EQ(step[0xC1], '?');  // а has no place in Windows-1252
    EXPECT_EQ(step['A'], 'A');
    const CharMap map = ComposeChain(*ParseChainName("cp1251:koi8-r:cp1252"));
    EXPECT_EQ(map['?'], U'?');
    const FoundTable found = ToSubstitutionTable(map);
    EXPECT_GT(found.unmappable, 0);
    EXPECT_EQ(found.table['A'], "A");
}

}  // namespace
}  // namespace runeshift::finder
