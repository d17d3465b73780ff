// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_decoding.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.hpp"
#include "fifo_guard.hpp"
#include "reference_text.hpp"

namespace runeshift {
namespace {

using testing::Bytes;
using testing::Ch;
using testing::CoreTest;
using testing::TempFolder;

// Checks the way from a file's bytes to the two panes. LoadSourceFile turns bytes into source text
// through the cells as they stand on screen; a decode then maps that text through the entries of
// state.table, wraps it at the slider width and writes the decoded pane. Cell and entry differ
// until an edit is committed, so the tests set them apart to show which one a step reads. A failed
// load must leave panes and table as they were, while a decode too long for its pane empties it.
class SourceDecodingTest : public CoreTest {
protected:
    // What a failed load must leave alone.
    struct Snapshot {
        Text source, decoded;
        SubstitutionTable table;
        // The counts catch a write of equal text, which comparing the texts alone would miss.
        int sourceWrites, decodedWrites;
    };
    Snapshot Take() const {
        return {Source(), Decoded(), state.table, controls.WriteCount(ControlId::SourcePane),
                controls.WriteCount(ControlId::DecodedPane)};
    }
    void ExpectUnchanged(const Snapshot& s) const {
        EXPECT_EQ(Source(), s.source);
        EXPECT_EQ(Decoded(), s.decoded);
        EXPECT_EQ(state.table, s.table);
        EXPECT_EQ(controls.WriteCount(ControlId::SourcePane), s.sourceWrites);
        EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), s.decodedWrites);
    }
    // A pane text of `count` numbered CR LF lines.
    static Text Lines(int count) {
        Text text;
        for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
        return text;
    }

    TempFolder folder;
};

// Loading reads the cells, decoding reads the entries, so an edit made with UserEditsCell alone
// changes the source but not how that source decodes. With cell 65 holding "ab" and entry 97
// holding "X", the bytes ABA become abBab and then XbBXb.
TEST_F(SourceDecodingTest, LoadedBytesEnterThroughTheCells) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::string bytes;
        Text source;
        Text decoded;
    };
    // In the second case the CR LF enters the source as itself, but its two entries are spaces, so
    // four spaces stand between {0} and B: two from the break, two from bytes 31 and 9.
    const Case cases[] = {
        {"plain", [] {}, Bytes({0x41, 0x00, 0x0D, 0x0A, 0x42}), "A{0}\r\nB", "A{0}\r\nB"},
        {"control to space keeps breaks in the source",
         [this] { ApplyPreset(state, PresetKind::ControlToSpace); },
         Bytes({'A', 0x01, 0x00, 0x0D, 0x0A, 0x1F, 0x09, 'B', 0x0A}), "A {0}\r\n  B\n",
         "A {0}    B "},
        {"lone CR and LF enter as themselves", [] {}, Bytes({'a', 0x0A, 'b', 0x0D}), "a\nb\r",
         "a\nb\r"},
        {"emptied cell makes its byte vanish", [this] { UserEditsCell(65, ""); }, "ABACA", "BC",
         "BC"},
        {"cell of two characters, decoded through their entries",
         [this] {
             UserEditsCell(65, "ab");
             SetCellAndEntry(state, 97, "X");
         },
         "ABA", "abBab", "XbBXb"},
        {"zero byte decodes through entries 123, 48, 125",
         [this] { SetCellAndEntry(state, 48, "zero"); }, Bytes({0}), "{0}", "{zero}"},
        {"cells 10 and 13 are not used for line breaks",
         [this] {
             UserEditsCell(10, "LF");
             UserEditsCell(13, "CR");
         },
         "a\r\nb", "a\r\nb", "a\r\nb"},
    };
    for (const auto& c : cases) {
        // Fresh controls carry nothing over from the case before; the plain preset then fills
        // cells and entries again.
        CoreTest::controls = HeadlessControls();
        ApplyPreset(state, PresetKind::Plain);
        c.setup();
        EXPECT_TRUE(LoadSourceFile(state, folder.Write("source.bin", c.bytes))) << c.name;
        EXPECT_EQ(Source(), c.source) << c.name;
        EXPECT_EQ(Decoded(), c.decoded) << c.name;
    }
}

TEST_F(SourceDecodingTest, EveryByteValueIsReadOnceAndNothingIsAdded) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    bytes += bytes;  // twice, so that nothing depends on the position
    ASSERT_TRUE(LoadSourceFile(state, folder.Write("all.bin", bytes)));
    Text expected;
    for (int b = 0; b < 256; ++b) expected += b == 0 ? Text("{0}") : Ch(b);
    EXPECT_EQ(Source(), expected + expected);
}

// Both failures have the same kind and carry the path as given; the errno value tells them apart,
// ENOENT for the missing file and EISDIR for the directory.
TEST_F(SourceDecodingTest, UnreadablePathChangesNothing) {
    const std::string missing = folder.Path("no such file.txt");
    const std::string directory = folder.Root().string();
    for (const std::string& path : {missing, directory}) {
        CoreTest::controls = HeadlessControls();
        ApplyPreset(state, PresetKind::Plain);
        SetSource("kept");
        Redecode(state);
        const Snapshot before = Take();
        const Status loaded = LoadSourceFile(state, path);
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error().kind, ErrorKind::OpenFailed);
        EXPECT_EQ(loaded.error().path, path);
        EXPECT_EQ(loaded.error().number, path == missing ? ENOENT : EISDIR);
        ExpectUnchanged(before);
    }
}

// An empty file is a successful load that does not write the source at all. One decode still runs,
// and since entry A already holds Z, the stale pane becomes "kept Z".
TEST_F(SourceDecodingTest, EmptyFileKeepsTheSourceAndStillDecodes) {
    SetSource("kept A");
    SetCellAndEntry(state, 'A', "Z");  // the decoded pane is stale until a decode
    const int sourceWrites = controls.WriteCount(ControlId::SourcePane);
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
    EXPECT_TRUE(LoadSourceFile(state, folder.Write("empty.txt", "")));
    EXPECT_EQ(Source(), "kept A");
    EXPECT_EQ(controls.WriteCount(ControlId::SourcePane), sourceWrites);
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1);
    EXPECT_EQ(Decoded(), "kept Z");
}

// Opening a FIFO for reading normally blocks until a writer appears. The load must return by
// itself and then behave as for an empty file: source kept, one decode.
TEST_F(SourceDecodingTest, FifoIsNotWaitedOnAndActsAsAnEmptyFile) {
    const std::string fifo = folder.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SetSource("kept");
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);

    // The guard must exist before the load, which is the call that could hang, and is stopped
    // before its answer is read.
    testing::FifoGuard guard(fifo);
    const Status loaded = LoadSourceFile(state, fifo);
    guard.Stop();

    EXPECT_FALSE(guard.Released()) << "the load waited for a writer";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Source(), "kept");
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1);
    EXPECT_EQ(Decoded(), "kept");
}

// Wrapping puts CR LF after each run of width characters and after the last run, full or not: 8
// characters at width 4 give two breaks, 9 give three. Width 0 adds none. Breaks already in the
// text are not special: at width 3 the CR of "ab\r\ncd" ends the first run and its LF starts the
// second.
TEST_F(SourceDecodingTest, RedecodeWrapsTheDecodedTextAtTheSliderWidth) {
    struct Case {
        Text source;
        int width;
        Text decoded;
    };
    const Case cases[] = {
        {"abcdefgh", 4, "abcd\r\nefgh\r\n"},
        {"abcdefghi", 4, "abcd\r\nefgh\r\ni\r\n"},
        {"a", 4, "a\r\n"},
        {"", 4, ""},
        {"", 0, ""},
        {"abcdefghi", 0, "abcdefghi"},
        {"ab\r\ncd", 0, "ab\r\ncd"},
        {"ab\r\ncd", 3, "ab\r\r\n\ncd\r\n"},  // CR LF counts as two characters
        {"ab\r\ncd", 2, "ab\r\n\r\n\r\ncd\r\n"},
        {"abc", 80, "abc\r\n"},
        {"abc", 1, "a\r\nb\r\nc\r\n"},
    };
    for (const auto& c : cases) {
        controls.SetText(ControlId::DecodedPane, "old");
        SetSource(c.source);
        controls.SetSliderPosition(c.width);
        Redecode(state);
        EXPECT_EQ(Decoded(), c.decoded) << "\"" << c.source << "\" width " << c.width;
    }
}

// Mapping comes before wrapping, so the width counts decoded characters. The source xayx gives
// 123, a, nothing and 123, together 123a123, which width 4 cuts after 123a.
TEST_F(SourceDecodingTest, RedecodeMapsThroughEntriesAndWrapsTheResult) {
    SetCellAndEntry(state, 'x', "123");
    SetCellAndEntry(state, 'y', "");
    UserEditsCell('a', "never");  // an uncommitted cell is not what decodes
    SetSource("xayx");
    controls.SetSliderPosition(4);
    Redecode(state);
    EXPECT_EQ(Decoded(), "123a\r\n123\r\n");
}

TEST_F(SourceDecodingTest, RedecodeKeepsTheFirstVisibleLine) {
    SetSource(Lines(300));
    Redecode(state);
    controls.ScrollLines(ControlId::DecodedPane, 120);
    ASSERT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 120);

    SetCellAndEntry(state, 'l', "L");
    Redecode(state);
    EXPECT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 120);
    EXPECT_EQ(Decoded().substr(0, 8), "Line 0\r\n");

    SetSource(Lines(120));  // lines 0..119 and an empty line 120
    Redecode(state);
    EXPECT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 120);

    SetSource(Lines(50));  // too short: as far as the text reaches
    Redecode(state);
    EXPECT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 50);

    SetSource("");
    Redecode(state);
    EXPECT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 0);
}

// Redecode writes into the memory of the decoded pane's old text where it can,
// keeping what already agrees; whatever the old text was, the result must be
// that of a fresh decode. The source spans many blocks of the decode, and
// entries that expand or vanish put piece ends across block ends.
TEST_F(SourceDecodingTest, RedecodeOverTheOldTextGivesWhatAFreshDecodeGives) {
    // The letter q occurs only as the last character, so a new entry for it alters just the end of
    // a text of over 300000 characters.
    Text source;
    for (int i = 0; source.size() < 300000; ++i) source += "abcxy " + std::to_string(i) + "\r\n";
    source += 'q';
    SetSource(source);
    // Reads state.table at the time of the call, so it follows the entries as the steps change
    // them.
    const auto expected = [&](int width) {
        return WrapText(DecodeText(source, state.table), width);
    };
    struct Step {
        const char* what;
        std::vector<std::pair<char, Text>> entries;
    };
    // The steps build on each other, each decoding over the text the one before left. The last one
    // restores the four entries, so the next width starts from the same table.
    const Step steps[] = {
        {"the same length, differing only at the end", {{'q', "Q"}}},
        {"the same length, differing from the start", {{'a', "A"}}},
        {"longer", {{'x', "12345"}}},
        {"far shorter", {{'x', ""}, {'y', ""}}},
        {"back to the first", {{'x', "x"}, {'y', "y"}, {'q', "q"}, {'a', "a"}}},
    };
    for (const int width : {0, 7, 80}) {
        controls.SetSliderPosition(width);
        controls.SetText(ControlId::DecodedPane, "");
        Redecode(state);
        ASSERT_EQ(Decoded(), expected(width)) << "from empty, width " << width;
        for (const Step& step : steps) {
            for (const auto& [code, entry] : step.entries) SetCellAndEntry(state, code, entry);
            Redecode(state);
            ASSERT_EQ(Decoded(), expected(width)) << step.what << ", width " << width;
        }

        // The user's own edit of the decoded pane is replaced all the same.
        Text edited = Decoded();
        // Same length and equal up to the last character, so neither the size nor the beginning
        // gives the edit away.
        edited.back() = '!';
        controls.SetText(ControlId::DecodedPane, std::move(edited));
        Redecode(state);
        ASSERT_EQ(Decoded(), expected(width)) << "edited, width " << width;
    }
}

// The same text again leaves the pane untouched, its view included; a
// decode that the pane cannot hold empties it, and the next one mends it.
TEST_F(SourceDecodingTest, RedecodeToTheSameTextKeepsThePaneAndAnOversizedOneEmptiesIt) {
    SetSource(Lines(300));
    Redecode(state);
    controls.ScrollLines(ControlId::DecodedPane, 120);
    const int writes = controls.WriteCount(ControlId::DecodedPane);
    Redecode(state);
    EXPECT_EQ(Decoded(), Lines(300));
    EXPECT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 120);
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), writes + 1);

    // The present text fits exactly. Entry "ll" adds one character per line, 300 in all, and goes
    // over; entry "L" brings back the old length, which fits again.
    controls.SetPaneCapacity(Lines(300).size());
    SetCellAndEntry(state, 'l', "ll");
    Redecode(state);
    EXPECT_EQ(Decoded(), "");
    SetCellAndEntry(state, 'l', "L");
    Redecode(state);
    EXPECT_EQ(Decoded().substr(0, 8), "Line 0\r\n");
}

TEST_F(SourceDecodingTest, LoadingAFileKeepsTheDecodedPanesLine) {
    SetSource(Lines(300));
    Redecode(state);
    controls.ScrollLines(ControlId::DecodedPane, 120);
    ASSERT_TRUE(LoadSourceFile(state, folder.Write("long.txt", Lines(200))));
    EXPECT_EQ(controls.FirstVisibleLine(ControlId::DecodedPane), 120);
}

// The limit applies to the expanded text, not to the file size: three zero bytes become nine
// characters against a capacity of 8. A text of exactly 8 is accepted.
TEST_F(SourceDecodingTest, TextsLongerThanThePanesHoldAreRefused) {
    SetSource("kept");
    Redecode(state);
    controls.SetPaneCapacity(8);
    const Snapshot before = Take();
    const std::string paths[] = {
        folder.Write("nine.txt", "123456789"),
        folder.Write("zeros.txt", std::string(3, '\0')),  // 3 bytes, but "{0}" each
    };
    for (const std::string& path : paths) {
        const Status loaded = LoadSourceFile(state, path);
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error().kind, ErrorKind::TooLarge) << path;
        EXPECT_EQ(loaded.error().path, path);
    }
    ExpectUnchanged(before);

    ASSERT_TRUE(LoadSourceFile(state, folder.Write("eight.txt", "12345678")));
    EXPECT_EQ(Decoded(), "12345678");
    // A decode that outgrows the pane, here through its wrapping, shows nothing.
    controls.SetSliderPosition(4);
    // Width 4 turns the 8 characters into two runs with a CR LF each, 12 characters in all.
    Redecode(state);
    EXPECT_EQ(Decoded(), "");
    controls.SetSliderPosition(0);
    SetCellAndEntry(state, '1', "11");
    Redecode(state);
    EXPECT_EQ(Decoded(), "");
}

// Beyond what a 32-bit size covers: refused without reading it.
TEST_F(SourceDecodingTest, FileOf2GiBIsRefused) {
    const std::string path = folder.Write("huge.txt", "");
    // The shift is done in off_t, because 1 << 31 does not fit a 32-bit int. The size is
    // 2147483648, one more than that type's largest value.
    ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 31), 0);  // sparse: no disk used
    SetSource("kept");
    const Snapshot before = Take();
    const Status loaded = LoadSourceFile(state, path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, ErrorKind::TooLarge);
    ExpectUnchanged(before);
}

// The limit is inclusive and counts expanded characters: with a standing for xyz, aba needs 3 + 1
// + 3 = 7, so it passes at 7 and is refused at 6.
TEST(ExpandBytes, GivesUpOverTheLengthLimit) {
    ByteTexts texts;
    for (int b = 0; b < 256; ++b) texts[static_cast<std::size_t>(b)] = testing::Ch(b);
    texts['a'] = "xyz";
    const struct {
        const char* bytes;
        std::size_t limit;
        const char* expected;  // nullptr: refused as too large
    } cases[] = {
        {"aba", 7, "xyzbxyz"}, {"aba", 6, nullptr}, {"bbb", 3, "bbb"}, {"bbb", 2, nullptr}};
    for (const auto& c : cases) {
        const Result<Text> expanded = ExpandBytes(c.bytes, texts, c.limit);
        if (c.expected != nullptr) {
            ASSERT_TRUE(expanded) << c.bytes << " in " << c.limit;
            EXPECT_EQ(expanded.value(), c.expected);
        } else {
            ASSERT_FALSE(expanded) << c.bytes << " in " << c.limit;
            EXPECT_EQ(expanded.error().kind, ErrorKind::TooLarge);
        }
    }
}

}  // namespace
}  // namespace runeshift
