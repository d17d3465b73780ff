// SPDX-License-Identifier: GPL-3.0-or-later
#include "code_pages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "chains.hpp"
#include "iconv_support.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {
namespace {

using testing::Iconv;
using testing::IconvCodePoint;

class CodePageTest : public ::testing::TestWithParam<std::size_t> {};

// Every byte means what iconv says it means, and goes back to itself.
TEST_P(CodePageTest, EveryByteRoundTripsThroughIconv) {
    const CodePage& page = kCodePages[GetParam()];
    const std::string charset(page.iconvName);
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto byte = static_cast<unsigned char>(b);
        const auto witness = IconvCodePoint(byte, charset);
        const char32_t shipped = (*page.codePoints)[b];
        if (!witness) {
            EXPECT_EQ(shipped, kUndefinedCodePoint);
            continue;
        }
        EXPECT_EQ(shipped, *witness);
        const auto utf32 = Iconv(std::string(1, static_cast<char>(byte)), charset, "UTF-32LE");
        ASSERT_TRUE(utf32);
        EXPECT_EQ(Iconv(*utf32, "UTF-32LE", charset), std::string(1, static_cast<char>(byte)));
    }
}

// "The bytes are in X; show them as Windows-1251": the entry is the byte that
// iconv converts to, or a placeholder where it refuses. The one exception is
// the C1 control U+0098, which the program's Windows-1251 keeps at 0x98 so
// that nothing is lost on the way through Unicode; iconv has no byte for it.
TEST_P(CodePageTest, ShownAsWindows1251LikeIconvConvertsIt) {
    const CodePage& page = kCodePages[GetParam()];
    const FoundTable found =
        ToSubstitutionTable(ComposeChain(Chain{{static_cast<std::uint8_t>(GetParam())}}));
    int refused = 0;
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        auto converted =
            Iconv(std::string(1, static_cast<char>(b)), std::string(page.iconvName), "CP1251");
        if ((*page.codePoints)[b] == 0x0098) converted = std::string(1, '\x98');
        if (converted) {
            EXPECT_EQ(found.table[b], *converted);
        } else {
            ++refused;
            EXPECT_EQ(found.table[b].front(), '{');
            EXPECT_EQ(found.table[b].back(), '}');
        }
    }
    EXPECT_EQ(found.unmappable, refused);
    EXPECT_EQ(found.table[0], "{0}");
}

INSTANTIATE_TEST_SUITE_P(ShippedPages, CodePageTest,
                         ::testing::Range<std::size_t>(0, kCodePageCount), [](const auto& param) {
                             std::string name(kCodePages[param.param].name);
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST(CodePageLookup, FindsPagesByNameIgnoringCase) {
    EXPECT_EQ(FindCodePage("KOI8-R"), FindCodePage("koi8-r"));
    ASSERT_TRUE(FindCodePage("cp866"));
    EXPECT_EQ(kCodePages[*FindCodePage("cp866")].iconvName, "CP866");
    EXPECT_FALSE(FindCodePage("koi8"));
    EXPECT_FALSE(FindCodePage(""));
}

TEST(CodePageLookup, CyrillicPagesHoldTheLettersTheyShould) {
    for (const CodePage& page : kCodePages) {
        const bool latin = page.name == "cp1252" || page.name == "iso-8859-1";
        EXPECT_EQ(HoldsCyrillic(page), !latin) << page.name;
        // The Bulgarian DOS page has no ё.
        EXPECT_EQ(HoldsRussian(page), !latin && page.name != "mik") << page.name;
    }
}

TEST(CodePageLookup, NewPagesGoByTheirUsualNames) {
    for (const char* name : {"koi8-ru", "cp1125", "cp855", "mik", "mac-ukrainian", "MIK"}) {
        EXPECT_TRUE(FindCodePage(name)) << name;
    }
}

// The finder reads the lower half alike under every page and every wrong
// step: it tells candidates apart by the upper half alone.
TEST(CodePageLookup, EveryPageReadsAsciiAsAscii) {
    for (const CodePage& page : kCodePages) {
        for (int b = 0; b < 0x80; ++b) EXPECT_EQ((*page.codePoints)[b], char32_t(b)) << page.name;
    }
}

// The finder undoes a wrong step byte by byte: a byte of the upper half
// came from the one byte of the other page that holds its character, which
// needs every page to give each of its characters one byte only.
TEST(CodePageLookup, NoPageGivesOneCharacterTwoBytes) {
    for (const CodePage& page : kCodePages) {
        for (int a = 0; a < 256; ++a) {
            if ((*page.codePoints)[a] == kUndefinedCodePoint) continue;
            for (int b = a + 1; b < 256; ++b) {
                EXPECT_NE((*page.codePoints)[a], (*page.codePoints)[b])
                    << page.name << ": bytes " << a << " and " << b;
            }
        }
    }
}

}  // namespace
}  // namespace runeshift::finder
