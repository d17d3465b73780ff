// SPDX-License-Identifier: GPL-3.0-or-later
#include "substitution_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "charset_file.hpp"
#include "core_fixture.hpp"
#include "source_decoding.hpp"

namespace runeshift {
namespace {

using testing::Bytes;
using testing::Ch;
using testing::CoreTest;
using testing::TempFolder;

// Checks how the 256 entries of state.table are written and how they stay paired with the cells on
// screen. Presets and the substitution string write an entry together with its cell; a user's edit
// sits in the cell alone until CommitCellEdit copies it into the table. The substitution string
// and a commit also decode, which a preset does not. Code 0 stands apart: a commit of its cell is
// ignored, so cell and entry can differ for longer.
class SubstitutionTableTest : public CoreTest {
protected:
    // Gives every code a text no preset writes, so untouched codes show.
    void MarkEveryCode() {
        // Sets cell and entry alike, such as m65 for code 65, so that the two still agree on codes
        // a preset skips.
        for (int k = 0; k < 256; ++k) SetCellAndEntry(state, k, std::string(1, 'm').append(std::to_string(k)));
    }
    static Text Mark(int k) { return std::string(1, 'm').append(std::to_string(k)); }
};

TEST_F(SubstitutionTableTest, PlainGivesEveryCodeItsOwnCharacter) {
    EXPECT_EQ(state.table[0], "{0}");
    EXPECT_EQ(state.table[9], "\t");
    EXPECT_EQ(state.table[10], "\n");
    EXPECT_EQ(state.table[13], "\r");
    EXPECT_EQ(state.table[32], " ");
    for (int k = 1; k < 256; ++k) EXPECT_EQ(state.table[static_cast<std::size_t>(k)], Ch(k)) << k;
    ExpectCellsEqualEntries();
}

TEST_F(SubstitutionTableTest, PresetsWriteTheirCodesAndKeepTheRest) {
    struct Case {
        PresetKind kind;
        // The expected entry of code k, given what it held before.
        Text (*expected)(int k, const Text& before);
    };
    // The two presets that keep breaks differ: ControlToSpaceKeepBreaks writes codes 9, 10 and 13
    // with their own characters, ControlRemoveKeepBreaks leaves what they held. Code 10, marked
    // m10, ends as a line feed under the first and stays m10 under the second.
    const Case cases[] = {
        {PresetKind::Plain, [](int k, const Text&) { return k == 0 ? Text("{0}") : Ch(k); }},
        {PresetKind::ControlToSpace,
         [](int k, const Text& before) {
             if (k == 0) return Text("{0}");
             return k <= 31 ? Text(" ") : before;
         }},
        {PresetKind::ControlToSpaceKeepBreaks,
         [](int k, const Text& before) {
             if (k == 0) return Text("{0}");
             if (k == 9 || k == 10 || k == 13) return Ch(k);
             return k <= 31 ? Text(" ") : before;
         }},
        {PresetKind::ControlRemoveKeepBreaks,
         [](int k, const Text& before) {
             if (k == 0) return Text("{0}");
             if (k == 9 || k == 10 || k == 13) return before;
             return k <= 31 ? Text() : before;
         }},
    };
    for (const auto& c : cases) {
        MarkEveryCode();
        const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
        ApplyPreset(state, c.kind);
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(state.table[static_cast<std::size_t>(k)], c.expected(k, Mark(k)))
                << "kind " << static_cast<int>(c.kind) << " code " << k;
        }
        ExpectCellsEqualEntries();
        EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites)
            << "a preset does not decode";
    }
}

// Writing the entry back into the cell would lose the uncommitted text, so the cells of 9, 10 and
// 13 must see no write, not even an equal one.
TEST_F(SubstitutionTableTest, ControlRemoveKeepBreaksDoesNotTouchTheBreakCells) {
    UserEditsCell(9, "user tab");  // a cell edit not yet committed
    const int writes[] = {controls.WriteCount(CellControl(9)), controls.WriteCount(CellControl(10)),
                          controls.WriteCount(CellControl(13))};
    ApplyPreset(state, PresetKind::ControlRemoveKeepBreaks);
    EXPECT_EQ(Cell(9), "user tab");
    EXPECT_EQ(state.table[9], "\t");
    EXPECT_EQ(state.table[10], "\n");
    EXPECT_EQ(state.table[13], "\r");
    EXPECT_EQ(controls.WriteCount(CellControl(9)), writes[0]);
    EXPECT_EQ(controls.WriteCount(CellControl(10)), writes[1]);
    EXPECT_EQ(controls.WriteCount(CellControl(13)), writes[2]);
}

// The control presets write no code above 31, so a committed 65 keeps its text; Plain writes all
// 256 codes and brings A back.
TEST_F(SubstitutionTableTest, UserEditAboveThirtyOneSurvivesControlPresets) {
    for (const PresetKind kind : {PresetKind::ControlToSpace, PresetKind::ControlToSpaceKeepBreaks,
                                  PresetKind::ControlRemoveKeepBreaks}) {
        UserEditsCell(65, "Zed");
        CommitCellEdit(state, 65);
        ApplyPreset(state, kind);
        EXPECT_EQ(state.table[65], "Zed") << static_cast<int>(kind);
        EXPECT_EQ(Cell(65), "Zed") << static_cast<int>(kind);
    }
    ApplyPreset(state, PresetKind::Plain);
    EXPECT_EQ(state.table[65], "A");
    EXPECT_EQ(Cell(65), "A");
}

// Code 0 takes the first character, and from code 1 on, code k takes the character at index k - 1.
// So podst gives p to both 0 and 1, then o, d, s and t to codes 2 to 5; later codes keep their
// entries.
TEST_F(SubstitutionTableTest, SubstitutionStringOfTheInitialField) {
    ASSERT_EQ(controls.GetText(ControlId::SubstitutionField), "podst");
    SetSource("abcdefg");
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
    ApplySubstitutionString(state);
    const Text expected[] = {"p", "p", "o", "d", "s", "t"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(state.table[static_cast<std::size_t>(k)], expected[k]) << k;
    for (int k = 6; k < 256; ++k) EXPECT_EQ(state.table[static_cast<std::size_t>(k)], Ch(k)) << k;
    ExpectCellsEqualEntries();
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1);
    EXPECT_EQ(Decoded(), "abcdefg");  // the source holds no codes 0..5
}

// Without characters there is nothing for codes 1 and up, so their cells get no write. Code 0 is
// written all the same, with an empty text, and the decode still runs.
TEST_F(SubstitutionTableTest, EmptySubstitutionFieldChangesOnlyCodeZero) {
    controls.SetText(ControlId::SubstitutionField, "");
    int cellWrites[256];
    for (int k = 0; k < 256; ++k) cellWrites[k] = controls.WriteCount(CellControl(k));
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
    ApplySubstitutionString(state);
    EXPECT_EQ(state.table[0], "");
    EXPECT_EQ(Cell(0), "");
    for (int k = 1; k < 256; ++k) {
        EXPECT_EQ(state.table[static_cast<std::size_t>(k)], Ch(k)) << k;
        EXPECT_EQ(controls.WriteCount(CellControl(k)), cellWrites[k]) << k;
    }
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1);
}

TEST_F(SubstitutionTableTest, LongSubstitutionFieldWritesOnlyCodesUpTo255) {
    Text field;
    // The values lie between 1 and 255, so the field holds no zero byte. As 7 and 255 share no
    // factor, the first 255 characters all differ, and an entry taken from the wrong position
    // shows.
    for (int p = 1; p <= 300; ++p) field += static_cast<char>((p * 7) % 255 + 1);
    controls.SetText(ControlId::SubstitutionField, field);
    SetSource("source text");
    controls.SetSliderPosition(17);
    const int sourceWrites = controls.WriteCount(ControlId::SourcePane);
    const int fieldWrites = controls.WriteCount(ControlId::SubstitutionField);
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);

    ApplySubstitutionString(state);

    EXPECT_EQ(state.table[0], field.substr(0, 1));
    // Code 255 takes the character at index 254; the last 45 of the 300 are ignored.
    for (int k = 1; k < 256; ++k) {
        EXPECT_EQ(state.table[static_cast<std::size_t>(k)],
                  field.substr(static_cast<std::size_t>(k - 1), 1))
            << k;
    }
    ExpectCellsEqualEntries();
    EXPECT_EQ(Source(), "source text");
    EXPECT_EQ(controls.GetText(ControlId::SubstitutionField), field);
    EXPECT_EQ(controls.SliderPosition(), 17);
    EXPECT_EQ(controls.WriteCount(ControlId::SourcePane), sourceWrites);
    EXPECT_EQ(controls.WriteCount(ControlId::SubstitutionField), fieldWrites);
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1);
}

// An empty cell is a valid edit and makes its character vanish, so ABCA decodes to BC. Codes 1 and
// 255 at the end are the lowest and highest a commit takes.
TEST_F(SubstitutionTableTest, CommitCellEditTakesTheWholeCellAndDecodes) {
    SetSource("ABCA");
    for (const Text& edit : {Text("xyz"), Text(""), Text("\r\n"), Text("q")}) {
        const Text before = state.table[65];
        UserEditsCell(65, edit);
        EXPECT_EQ(state.table[65], before) << "not before the commit";
        CommitCellEdit(state, 65);
        EXPECT_EQ(state.table[65], edit);
        EXPECT_EQ(Decoded(), edit + "BC" + edit);
    }
    UserEditsCell(255, "last");
    CommitCellEdit(state, 255);
    EXPECT_EQ(state.table[255], "last");
    UserEditsCell(1, "first");
    CommitCellEdit(state, 1);
    EXPECT_EQ(state.table[1], "first");
}

// The cell keeps the user's text, while the entry stays {0} and no decode runs.
TEST_F(SubstitutionTableTest, CommitCellEditIgnoresCellZero) {
    SetSource("A");
    Redecode(state);
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
    UserEditsCell(0, "<nul>");
    CommitCellEdit(state, 0);
    EXPECT_EQ(state.table[0], "{0}");
    EXPECT_EQ(Cell(0), "<nul>");
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites);
}

// Code 0 is read from different places: loading takes the edited cell for a zero byte, while
// saving takes the entry and writes {0}. Decoding the pane text {0} uses the entries of its three
// characters, so the edit does not alter it. Plain writes both cell and entry and makes them equal
// again.
TEST_F(SubstitutionTableTest, EditedCellZeroPartsFromItsEntryUntilBothAreWritten) {
    TempFolder folder;
    SetSource("A{0}B");
    Redecode(state);
    const Text decodedBefore = Decoded();

    UserEditsCell(0, "<nul>");
    CommitCellEdit(state, 0);
    Redecode(state);
    EXPECT_EQ(Decoded(), decodedBefore);

    ASSERT_TRUE(LoadSourceFile(state, folder.Write("zeros.bin", Bytes({'A', 0, 'B', 0}))));
    EXPECT_EQ(Source(), "A<nul>B<nul>");
    EXPECT_EQ(Decoded(), "A<nul>B<nul>");

    const std::string saved = folder.Path("t.charset");
    ASSERT_TRUE(SaveCharsetFile(state.table, saved));
    EXPECT_EQ(testing::ReadBytes(saved).substr(0, 9), "000={0}\r\n");

    ApplyPreset(state, PresetKind::Plain);
    EXPECT_EQ(Cell(0), "{0}");
    EXPECT_EQ(state.table[0], "{0}");
}

}  // namespace
}  // namespace runeshift
