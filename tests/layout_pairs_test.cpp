// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_pairs.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core_fixture.hpp"
#include "source_decoding.hpp"

namespace runeshift {
namespace {

using testing::Ch;
using testing::CoreTest;

// The Cyrillic capitals (Windows-1251) of the keys 0x60..0x7E, in key order:
// ` a b c d e f g h i j k l m n o p q r s t u v w x y z { | } ~
// Ю А Б Ц Д Е Ф Г Х И Й К Л М Н О П Я Р С Т У Ж В Ь Ы З Ш Э Щ Ч
const unsigned char kCapitals[31] = {
    0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
    0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7};

const std::set<int>& CapitalCodes() {
    static const std::set<int> codes = [] {
        std::set<int> s;
        for (int c = 0x41; c <= 0x5A; ++c) s.insert(c);
        for (int c = 0xC0; c <= 0xDF; ++c) s.insert(c);
        for (int c : {0xA8, 0x80, 0x81, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0xA1, 0xA3, 0xA5, 0xAA, 0xAF,
                      0xB2, 0xBD}) {
            s.insert(c);
        }
        return s;
    }();
    return codes;
}

bool IsKey(int k) { return k >= 0x60 && k <= 0x7E; }

class LayoutPairsTest : public CoreTest {
protected:
    // An edit in every entry and cell, so that each kept entry shows.
    void EditEveryCode() {
        for (int k = 0; k < 256; ++k) SetCellAndEntry(state, k, std::string(1, 'e').append(std::to_string(k)));
    }
    static Text Edit(int k) { return std::string(1, 'e').append(std::to_string(k)); }
    void ExpectUpperTable() const {
        for (int k = 0; k < 256; ++k) {
            const Text expected = k == 0 ? Text("{") : IsKey(k) ? Ch(kCapitals[k - 0x60]) : Ch(k);
            EXPECT_EQ(state.table[static_cast<std::size_t>(k)], expected) << "code " << k;
        }
        ExpectCellsEqualEntries();
    }
};

TEST(LayoutPairTable, MapsOnlyTheKeysAndNul) {
    EXPECT_EQ(LayoutPairTable[0], 0x7B);
    for (int k = 1; k < 256; ++k) {
        const int expected = IsKey(k) ? kCapitals[k - 0x60] : k;
        EXPECT_EQ(LayoutPairTable[static_cast<std::size_t>(k)], expected) << k;
    }
}

TEST_F(LayoutPairsTest, UpperModeRewritesEveryEntry) {
    ApplyLayoutPairs(state, LayoutMode::UpperCase);
    ExpectUpperTable();
    EXPECT_EQ(state.table[10], "\n");
    EXPECT_EQ(state.table[13], "\r");

    EditEveryCode();
    ApplyLayoutPairs(state, LayoutMode::UpperCase);
    ExpectUpperTable();
}

TEST_F(LayoutPairsTest, LowerModeKeepsTheCapitalEntriesOnly) {
    EditEveryCode();
    ApplyLayoutPairs(state, LayoutMode::LowerCase);
    for (int k = 0; k < 256; ++k) {
        Text expected;
        if (k == 0) {
            expected = "{";
        } else if (IsKey(k)) {
            expected = Ch(kCapitals[k - 0x60] + 0x20);
        } else if (CapitalCodes().count(k) != 0) {
            expected = Edit(k);
        } else {
            expected = Ch(k);
        }
        EXPECT_EQ(state.table[static_cast<std::size_t>(k)], expected) << "code " << k;
    }
    ExpectCellsEqualEntries();
}

TEST_F(LayoutPairsTest, HandMadeCapitalEntrySurvivesLowerModeOnly) {
    SetCellAndEntry(state, 0x41, "hand");
    ApplyLayoutPairs(state, LayoutMode::LowerCase);
    EXPECT_EQ(state.table[0x41], "hand");
    EXPECT_EQ(Cell(0x41), "hand");
    EXPECT_EQ(state.table[0x61], "\xE0");  // а
    EXPECT_EQ(state.table[0xE0], "\xE0");
    EXPECT_EQ(state.table[0xFF], "\xFF");

    ApplyLayoutPairs(state, LayoutMode::UpperCase);  // lower then upper
    ExpectUpperTable();
}

TEST_F(LayoutPairsTest, EachModeIsIdempotent) {
    for (const LayoutMode mode : {LayoutMode::UpperCase, LayoutMode::LowerCase}) {
        EditEveryCode();
        ApplyLayoutPairs(state, mode);
        const SubstitutionTable once = state.table;
        ApplyLayoutPairs(state, mode);
        EXPECT_EQ(state.table, once) << static_cast<int>(mode);
        ExpectCellsEqualEntries();
    }
}

TEST_F(LayoutPairsTest, TransliteratesTheSourceWithOneDecode) {
    struct Case {
        LayoutMode mode;
        Text source;
        Text decoded;
    };
    const Case cases[] = {
        {LayoutMode::LowerCase, "priwet", "\xEF\xF0\xE8\xE2\xE5\xF2"},  // привет
        {LayoutMode::UpperCase, "priwet", "\xCF\xD0\xC8\xC2\xC5\xD2"},  // ПРИВЕТ
        {LayoutMode::LowerCase, "PRIWET", "PRIWET"},
        {LayoutMode::UpperCase, "PRIWET", "PRIWET"},
        {LayoutMode::LowerCase, "`{|}~", "\xFE\xF8\xFD\xF9\xF7"},  // юшэщч
    };
    for (const auto& c : cases) {
        ApplyPreset(state, PresetKind::Plain);
        SetSource(c.source);
        const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
        const int sourceWrites = controls.WriteCount(ControlId::SourcePane);
        ApplyLayoutPairs(state, c.mode);
        EXPECT_EQ(Decoded(), c.decoded) << c.source;
        EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1);
        EXPECT_EQ(controls.WriteCount(ControlId::SourcePane), sourceWrites);
        EXPECT_EQ(Source(), c.source);
    }
}

TEST_F(LayoutPairsTest, NulBytesOfALaterFileBecomeTheBrace) {
    testing::TempFolder folder;
    ApplyLayoutPairs(state, LayoutMode::UpperCase);
    ASSERT_TRUE(LoadSourceFile(state, folder.Write("nul.bin", testing::Bytes({'a', 0, 'b'}))));
    EXPECT_EQ(Source(), "\xC0{\xC1");      // bytes enter as the cells show them
    EXPECT_EQ(Decoded(), "\xC0\xD8\xC1");  // А Ш Б
}

}  // namespace
}  // namespace runeshift
