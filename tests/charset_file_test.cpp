// SPDX-License-Identifier: GPL-3.0-or-later
#include "charset_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "charset_lines.hpp"
#include "core_fixture.hpp"
#include "ordinary_user.hpp"
#include "source_decoding.hpp"

namespace runeshift {

// Checks the charset file format in both directions, first on bytes in memory and then on real
// files. Reading cuts bytes into lines with a splitter that can be fed in pieces, turns each line
// into a code and an entry, and applies them in file order to the table and its cells. Writing
// formats all 256 entries as numbered lines and puts them in place of the old file, or leaves that
// file untouched on failure. The two directions are not exact inverses, since a lone line break
// away from its own code comes back as escape text. This comparison and the printer after it let
// the test macros compare whole lists of parsed lines and show them when they differ.
bool operator==(const CharsetLine& a, const CharsetLine& b) {
    return a.code == b.code && a.entry == b.entry;
}
// Found by argument-dependent lookup, which is why it stands in this namespace and not in the
// unnamed one below. Without it a failed comparison would print raw bytes.
void PrintTo(const CharsetLine& line, std::ostream* os) {
    *os << "{" << line.code << ", \"" << line.entry << "\"}";
}

namespace {

using testing::Bytes;
using testing::Ch;
using testing::CoreTest;
using testing::ReadBytes;
using testing::TempFolder;

// A file's bytes and the lines expected from them; the name only labels a failure.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<CharsetLine> lines;
};

TEST(CharsetReader, ParsesByteExactFixtures) {
    // The first three characters of a line are the code, the fourth is skipped, and the entry
    // starts at the fifth. "xyzw=q" therefore has no number, which counts as code 0, and its entry
    // is "=q". "65=A" reads as code 65 with nothing left from the fifth character on, so its entry
    // is empty. A blank line comes out as code 0 with an empty entry, and would clear entry 0 when
    // applied. Codes outside 0..255 give no line at all.
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"CR, LF, CR LF and no terminator",
         "065=A\r066=B\n067=C\r\n068=D",
         {{65, "A"}, {66, "B"}, {67, "C"}, {68, "D"}}},
        {"CR LF at the end adds no line", "065=A\r\n", {{65, "A"}}},
        {"CR as the last byte", "065=A\r", {{65, "A"}}},
        {"LF CR is two terminators", "065=A\n\r066=B", {{65, "A"}, {0, ""}, {66, "B"}}},
        {"NUL ends a line and is dropped",
         Bytes({'0', '6', '5', '=', 'A', 0, '0', '6', '6', '=', 'B'}),
         {{65, "A"}, {66, "B"}}},
        {"NUL inside an entry",
         Bytes({'0', '6', '5', '=', 'A', 0, 'B', 'C'}),
         {{65, "A"}, {0, ""}}},
        {"CR NUL",
         Bytes({'0', '6', '5', '=', 'A', '\r', 0, '0', '6', '6', '=', 'B'}),
         {{65, "A"}, {0, ""}, {66, "B"}}},
        {"blank last line", "065=A\r\n\r\n", {{65, "A"}, {0, ""}}},
        {"blank line in the middle", "065=A\n\n066=B\n", {{65, "A"}, {0, ""}, {66, "B"}}},
        {"long entry", "065=abc\r\n", {{65, "abc"}}},
        {"empty entry", "066=\r\n", {{66, ""}}},
        {"line shorter than five", "0661\r\n066\r\n", {{66, ""}, {66, ""}}},
        {"two-digit code", "65=A\r\n", {{65, ""}}},
        {"hexadecimal code", "$41=A\r\n", {{65, "A"}}},
        {"binary code", "%11=Q\r\n", {{3, "Q"}}},
        {"leading space", " 65=A\r\n", {{65, "A"}}},
        {"no number", "xyzw=q\r\n", {{0, "=q"}}},
        {"fourth character not examined", "065xB\r\n", {{65, "B"}}},
        {"codes out of range skipped", "256=x\r\n-01=x\r\n999=x\r\n255=y\r\n", {{255, "y"}}},
        {"escapes on their own lines", "010=[10]\r\n013=[13]\r\n", {{10, "\n"}, {13, "\r"}}},
        {"escapes elsewhere are text",
         "065=[10]\r\n066=[13]\r\n010=[13]\r\n013=[10]\r\n010=x[10]\r\n",
         {{65, "[10]"}, {66, "[13]"}, {10, "[13]"}, {13, "[10]"}, {10, "x[10]"}}},
        {"tab and high bytes kept", "009=\t\r\n255=\xFF\xC0\r\n", {{9, "\t"}, {255, "\xFF\xC0"}}},
        {"both lines of one code delivered", "065=A\r\n065=B\r\n", {{65, "A"}, {65, "B"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCharset(c.bytes), c.lines) << c.name;
}

// A file is read in pieces: wherever a piece ends, even between the CR and
// the LF of one line end, the lines are those of the whole.
TEST(CharsetReader, CutsTheSameLinesWhereverAPieceEnds) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a string made from a plain literal would end at the
    // first one.
    const std::string bytes = "065=A\r\n066=\rx\n\0\r\r\n067=long entry\0tail\r"s;
    // The three empty lines come from the NUL, the lone CR and the CR LF that follow "x" and its
    // LF.
    const std::vector<std::string> whole = SplitCharsetLines(bytes);
    ASSERT_EQ(whole, (std::vector<std::string>{"065=A", "066=", "x", "", "", "", "067=long entry",
                                               "tail"}));
    // Size 1 puts each CR and its LF in different pieces, and the last size feeds everything at
    // once.
    for (std::size_t size = 1; size <= bytes.size(); ++size) {
        std::vector<std::string> lines;
        // Copies each line, so the list doesn't depend on how long the splitter's view stays
        // valid.
        const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
        CharsetLineSplitter splitter;
        for (std::size_t at = 0; at < bytes.size(); at += size)
            splitter.Feed(std::string_view(bytes).substr(at, size), keep);
        splitter.Finish(keep);
        EXPECT_EQ(lines, whole) << "pieces of " << size;
    }
}

// A line of several megabytes arrives in many pieces and is gathered in
// blocks: it comes out whole, and a bound on its length stops the reading at
// that line.
TEST(CharsetReader, GathersLongLinesWholeAndStopsAtTheBound) {
    // The entry is 3 MiB and 17 bytes long. Its letters repeat every 26 bytes, so a block of a
    // power of two that went missing or came twice would shift the pattern as well as change the
    // length.
    std::string longEntry;
    for (int i = 0; longEntry.size() < (std::size_t{3} << 20) + 17; ++i) longEntry += char('a' + i % 26);
    const std::string bytes = "065=A\r\n066=" + longEntry + "\r\n067=C";
    // With 64 KiB the long line is spread over 49 pieces. 1000003 is odd, so its piece ends don't
    // fall on round block borders.
    for (const std::size_t piece : {std::size_t{1} << 16, std::size_t{1000003}}) {
        std::vector<std::string> lines;
        const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
        CharsetLineSplitter splitter;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            EXPECT_TRUE(splitter.Feed(std::string_view(bytes).substr(at, piece), keep));
        // "067=C" has no terminator, so only Finish can tell the splitter that the line is
        // complete.
        splitter.Finish(keep);
        EXPECT_EQ(lines, (std::vector<std::string>{"065=A", "066=" + longEntry, "067=C"}))
            << "pieces of " << piece;
        EXPECT_EQ(splitter.Lines(), 3u);
    }
    std::vector<std::string> lines;
    // The first piece of 4096 bytes holds "065=A", its CR LF and 4089 bytes of the second line.
    // That is already over 1000, so the first Feed delivers one line and returns false.
    CharsetLineSplitter bounded(1000);
    bool fed = true;
    for (std::size_t at = 0; at < bytes.size() && fed; at += 4096)
        fed = bounded.Feed(std::string_view(bytes).substr(at, 4096),
                           [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(fed);
    EXPECT_EQ(lines, std::vector<std::string>{"065=A"});
    // Lines counts the lines delivered, so the one that was refused has the next number.
    EXPECT_EQ(bounded.Lines() + 1, 2u) << "the line that passed the bound is the second";
}

// The loader reads in pieces of 64 KiB: a file much longer than that gives
// the table of its lines, the last line for a code winning.
TEST(CharsetReader, LoadsAFileOfManyPiecesLikeItsBytes) {
    // Numbers 0 to 24841 are written before the text reaches 256 KiB, so each code appears about
    // 97 times. Code 9 ends with "24841" and code 10, one round behind, with "24586". Lines are 7
    // to 11 bytes long, so piece borders don't line up with line ends.
    std::string bytes;
    for (int i = 0; bytes.size() < (std::size_t{1} << 18); ++i)
        bytes += PadLeft(std::to_string(i % 256), 3, '0') + "=" + std::to_string(i) + "\r\n";
    const TempFolder folder;
    const std::string path = folder.Write("many.charset", bytes);
    HeadlessControls controls;
    // The table starts empty, like the expected one below, so each entry has to come from the
    // file.
    ProgramState state{{}, controls};
    ASSERT_TRUE(LoadCharsetFile(state, path));
    SubstitutionTable expected{};
    for (const CharsetLine& line : ParseCharset(bytes))
        expected[static_cast<std::size_t>(line.code)] = line.entry;
    EXPECT_EQ(state.table, expected);
    // The cells must show the same final entries, not just the table behind them.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(controls.GetText(CellControl(code)), expected[static_cast<std::size_t>(code)]);
}

TEST(CharsetWriter, WritesThePlainTableLineByLine) {
    SubstitutionTable table;
    for (int k = 0; k < 256; ++k) table[static_cast<std::size_t>(k)] = Ch(k);
    // Code 0 cannot hold its own character, because a NUL ends a line when the file is read.
    table[0] = "{0}";
    const std::string out = FormatCharset(table);

    std::string expected;
    for (int k = 0; k < 256; ++k) {
        char code[16];  // room for any int, so the compiler sees no truncation
        std::snprintf(code, sizeof code, "%03d=", k);
        expected += code;
        expected += k == 0 ? "{0}" : k == 10 ? "[10]" : k == 13 ? "[13]" : Ch(k);
        expected += "\r\n";
    }
    EXPECT_EQ(out, expected);
    // 256 lines with four characters of code and two of line end make 1536. With "{0}", the two
    // escapes and 253 single bytes that is 1800.
    EXPECT_EQ(out.size(), 256u * 6 + 3 + 4 + 4 + 253);
    EXPECT_EQ(out.substr(0, 9), "000={0}\r\n");
    EXPECT_EQ(out.substr(9 + 8 * 7, 7), "009=\t\r\n");  // after line 0 and lines 1..8
    EXPECT_NE(out.find("\r\n010=[10]\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n013=[13]\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "255=\xFF\r\n");
}

TEST(CharsetWriter, EscapesLoneBreaksAtAnyCode) {
    SubstitutionTable table;
    table[65] = "\n";
    table[66] = "\r";
    // The raw CR LF ends the line early: read back, it gives an empty entry for 67 and a blank
    // line, which counts as code 0.
    table[67] = "\r\n";  // not a lone break: written as it is
    table[10] = "";
    const std::string out = FormatCharset(table);
    EXPECT_NE(out.find("\r\n065=[10]\r\n066=[13]\r\n067=\r\n\r\n"), std::string::npos);
    EXPECT_NE(out.find("\r\n010=\r\n"), std::string::npos);

    std::vector<CharsetLine> back = ParseCharset(out);
    SubstitutionTable read;
    for (const auto& line : back) read[static_cast<std::size_t>(line.code)] = line.entry;
    // The reader turns an escape into a break only at that break's own code, "[10]" at 10 and
    // "[13]" at 13. Anywhere else it stays four characters of text.
    EXPECT_EQ(read[65], "[10]");
    EXPECT_EQ(read[66], "[13]");
}

SubstitutionTable ReadBack(const std::string& bytes) {
    SubstitutionTable table;
    // A code without a line keeps "unset", so a line missing from the file shows up as a
    // difference and isn't mistaken for an empty entry.
    for (int k = 0; k < 256; ++k) table[static_cast<std::size_t>(k)] = "unset";
    for (const auto& line : ParseCharset(bytes))
        table[static_cast<std::size_t>(line.code)] = line.entry;
    return table;
}

TEST(CharsetWriter, RoundTripsThePlainTableAndMultiCharacterEntries) {
    SubstitutionTable plain;
    for (int k = 0; k < 256; ++k) plain[static_cast<std::size_t>(k)] = Ch(k);
    plain[0] = "{0}";
    EXPECT_EQ(ReadBack(FormatCharset(plain)), plain);
    // The count also rules out extra lines, which ReadBack would hide because a later line
    // overwrites an earlier one.
    EXPECT_EQ(ParseCharset(FormatCharset(plain)).size(), 256u);

    // A fixed seed gives the same tables on every run, so a failure can be repeated by its round
    // number.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20; ++round) {
        SubstitutionTable table;
        for (auto& entry : table) {
            // Length 0 is included, so empty entries make the round trip too.
            const auto length = std::uniform_int_distribution<int>(0, 6)(random);
            for (int i = 0; i < length; ++i) {
                int b;
                // CR and LF are drawn again and 0 is out of the range, since each of the three
                // would end the line when read back.
                do b = std::uniform_int_distribution<int>(1, 255)(random);
                while (b == '\r' || b == '\n');
                entry += static_cast<char>(b);
            }
        }
        EXPECT_EQ(ReadBack(FormatCharset(table)), table) << "round " << round;
    }
}

TEST(WithCharsetExtension, AppendsUnlessTheNameEndsInIt) {
    // Letter case is ignored and the dot belongs to the extension: "TABLE.CHARSET" stays,
    // "xcharset" gets the extension. Only the end of the name counts, so "table.charset.bak" is
    // extended as well.
    const std::pair<std::string, std::string> cases[] = {
        {"table", "table.charset"},
        {"table.txt", "table.txt.charset"},
        {"TABLE.CHARSET", "TABLE.CHARSET"},
        {"table.Charset", "table.Charset"},
        {"/home/u/t.charset", "/home/u/t.charset"},
        {".charset", ".charset"},
        {"a", "a.charset"},
        {".charse", ".charse.charset"},
        {"", ".charset"},
        {"table.charset.bak", "table.charset.bak.charset"},
        {"xcharset", "xcharset.charset"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(WithCharsetExtension(path), expected) << path;
}

class CharsetFileTest : public CoreTest {
protected:
    // A refused save is a write error on the path and leaves the folder
    // holding only the old file, byte for byte.
    void ExpectRefusedSaveKept(const Status& saved, const std::string& path,
                               const std::string& old) {
        // An ASSERT in a helper leaves only the helper, which is enough here: error() is not read
        // from a save that succeeded.
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, ErrorKind::WriteFailed);
        EXPECT_EQ(saved.error().path, path);
        EXPECT_NE(saved.error().number, 0);
        EXPECT_EQ(ReadBytes(path), old);
        // The listing covers the whole folder, so a leftover temporary file would appear beside
        // the old one.
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.charset"});
    }

    // The test framework builds a new fixture for each test, so each one starts with a folder of
    // its own.
    TempFolder folder;
};

TEST_F(CharsetFileTest, LoadAppliesLinesInOrderAndNeverDecodes) {
    SetSource("ABC");
    // Decoding first gives the pane a known text. After the load A maps to "x", so a decode by
    // mistake would show "xBC".
    Redecode(state);
    // The count of writes also catches a decode that happened to write the same text.
    const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
    const SubstitutionTable before = state.table;
    const std::string path =
        folder.Write("some.charset", "065=x\r\n066=first\r\n066=second\r\n010=[10]\r\n");

    EXPECT_TRUE(LoadCharsetFile(state, path));

    EXPECT_EQ(state.table[65], "x");
    EXPECT_EQ(state.table[66], "second");
    EXPECT_EQ(state.table[10], "\n");
    for (int k = 0; k < 256; ++k) {
        if (k != 65 && k != 66 && k != 10) {
            EXPECT_EQ(state.table[static_cast<std::size_t>(k)], before[k]) << k;
        }
    }
    ExpectCellsEqualEntries();
    EXPECT_EQ(Decoded(), "ABC");
    EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites);
}

TEST_F(CharsetFileTest, LoadLeavesCellsOfCodesWithoutALine) {
    // The edit is in the cell but not in the table, so a load that refreshed all cells from the
    // table would wipe it out.
    UserEditsCell(70, "typed");  // an uncommitted edit
    ASSERT_TRUE(LoadCharsetFile(state, folder.Write("one.charset", "065=x\r\n")));
    EXPECT_EQ(Cell(70), "typed");
    ASSERT_TRUE(LoadCharsetFile(state, folder.Write("empty.charset", "")));
    EXPECT_EQ(Cell(70), "typed");
    // Loading the empty file afterwards doesn't undo the first load either.
    EXPECT_EQ(state.table[65], "x");
}

TEST_F(CharsetFileTest, LoadOfAnUnreadableFileChangesNothing) {
    UserEditsCell(70, "typed");
    const SubstitutionTable before = state.table;
    const std::string missing = folder.Path("missing.charset");
    // A folder can be opened for reading on Linux and fails only when it is read, yet it has to be
    // reported as an open error like the missing file.
    for (const std::string& path : {missing, folder.Root().string()}) {
        const Status loaded = LoadCharsetFile(state, path);
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error().kind, ErrorKind::OpenFailed) << path;
        EXPECT_EQ(loaded.error().path, path);
    }
    EXPECT_EQ(state.table, before);
    EXPECT_EQ(Cell(70), "typed");
}

TEST_F(CharsetFileTest, SaveThenLoadGivesBackTheTable) {
    SetCellAndEntry(state, 65, "\n");
    SetCellAndEntry(state, 66, "multi");
    SetCellAndEntry(state, 67, "");
    const SubstitutionTable saved = state.table;
    const std::string path = folder.Path("t.charset");
    ASSERT_TRUE(SaveCharsetFile(state.table, path));
    // The file must equal the table formatted before the save.
    EXPECT_EQ(ReadBytes(path), FormatCharset(saved));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.charset"});

    // The preset and the edit change the table in memory, so the final comparison can hold only if
    // the load brings the saved entries back.
    ApplyPreset(state, PresetKind::ControlToSpace);
    SetCellAndEntry(state, 66, "other");
    ASSERT_TRUE(LoadCharsetFile(state, path));
    SubstitutionTable expected = saved;
    expected[65] = "[10]";  // a lone LF away from code 10 does not survive
    EXPECT_EQ(state.table, expected);
    ExpectCellsEqualEntries();
}

TEST_F(CharsetFileTest, SaveReplacesAnExistingFileCompletely) {
    // An old file longer than the new text: a save that wrote over its beginning without
    // shortening it would leave a tail of g's.
    const std::string path = folder.Write("t.charset", std::string(10000, 'g'));
    ASSERT_TRUE(SaveCharsetFile(state.table, path));
    EXPECT_EQ(ReadBytes(path), FormatCharset(state.table));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.charset"});
}

TEST_F(CharsetFileTest, SaveIntoAnImpossiblePlaceReportsTheCreationError) {
    folder.Write("plainfile", "x");
    // In turn: the parent folder doesn't exist, the parent is a plain file, and the target itself
    // is a folder.
    const std::string paths[] = {
        folder.Path("no such folder/t.charset"), folder.Path("plainfile/t.charset"),
        folder.Root().string(),  // a folder is no file
    };
    for (const std::string& path : paths) {
        const Status saved = SaveCharsetFile(state.table, path);
        ASSERT_FALSE(saved) << path;
        EXPECT_EQ(saved.error().kind, ErrorKind::WriteFailed) << path;
        EXPECT_EQ(saved.error().path, path);
    }
    // A failed save may not create the missing folder or leave a temporary file behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"plainfile"});
    EXPECT_EQ(ReadBytes(folder.Path("plainfile")), "x");
}

TEST_F(CharsetFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const std::string good = "065=good\r\n";
    const std::string path = folder.Write("t.charset", good);

    // A file size limit makes the write itself fail, for root as well.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // return an error that the save can report.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Even a table of empty entries takes 256 × 6 = 1536 bytes, so 64 is passed in any case. Only
    // the soft limit is lowered, which lets an ordinary user raise it again.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is stored and checked only after the limit and the handler are restored, so that
    // the checks and their output run under normal conditions.
    const Status saved = SaveCharsetFile(state.table, path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    ExpectRefusedSaveKept(saved, path, good);
}

TEST_F(CharsetFileTest, SaveIntoAReadOnlyFolderKeepsTheOldFile) {
    const std::string good = "065=good\r\n";
    const std::string path = folder.Write("t.charset", good);
    // Files in the folder can still be read and listed, but none can be created, renamed or
    // removed. The full rights are given back at the end so that the folder can be cleaned up.
    ASSERT_EQ(::chmod(folder.Root().c_str(), 0500), 0);
    // Root is not bound by permission bits, so the save would succeed there; the check has to run
    // as an ordinary user.
    testing::AsOrdinaryUser(
        folder, [&] { ExpectRefusedSaveKept(SaveCharsetFile(state.table, path), path, good); });
    ::chmod(folder.Root().c_str(), 0700);
}

TEST_F(CharsetFileTest, SaveOverAReadOnlyFileKeepsIt) {
    const std::string good = "065=good\r\n";
    const std::string path = folder.Write("t.charset", good);
    // The folder stays writable here, and replacing a file by renaming needs rights on the folder
    // only, not on the file. The save therefore has to respect the file's own read-only mode.
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    testing::AsOrdinaryUser(
        folder, [&] { ExpectRefusedSaveKept(SaveCharsetFile(state.table, path), path, good); });
}

}  // namespace
}  // namespace runeshift
