// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end runs of the built runeshift-decode on small byte-exact files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "charset_file.hpp"
#include "charset_lines.hpp"
#include "cli_test_support.hpp"
#include "headless_controls.hpp"
#include "layout_pairs.hpp"
#include "reference_text.hpp"
#include "runeshift_version.hpp"
#include "source_decoding.hpp"
#include "substitution_table.hpp"

namespace runeshift::cli {
namespace {

using testing::Outcome;
using testing::ReadFile;
using testing::ScratchFolder;
using testing::Streams;

// GoogleTest builds a new fixture object for each test, so the folder member is constructed anew
// each time. Within one test all runs share it, and writing the same name twice addresses the same
// path.
class DecodeCommand : public ::testing::Test {
protected:
    Outcome Run(const std::vector<std::string>& args, const Streams& streams = {}) {
        return testing::RunDecoder(RUNESHIFT_DECODE_PROGRAM, args, folder, streams);
    }
    // Stores the input under the fixed name "input" and puts its path last on the command line,
    // after the given options. An option list that ends in an option still waiting for its value
    // would therefore swallow the path. The list is taken by value because it is extended here,
    // which leaves a caller's table of cases unchanged. A second call in the same test reuses the
    // name.
    Outcome RunOn(std::string_view input, std::vector<std::string> args) {
        args.push_back(folder.Write("input", input));
        return Run(args);
    }
    // The checks do not stop the test, so a failed run still goes on to the comparison of its
    // output, and both results are reported. Standard error has to be empty too: a warning beside
    // status 0 counts as a failure.
    static void ExpectSuccess(const Outcome& outcome) {
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
    }
    static void ExpectOneLineMessage(const Outcome& outcome) {
        // back() on an empty string is undefined, so the emptiness check has to be the fatal kind.
        // It leaves only this helper; the calling test carries on with its next line.
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(outcome.err.back(), '\n');
    }

    ScratchFolder folder;
};

struct DecodeCase {
    const char* name;
    std::vector<std::string> args;
    // Held as a string rather than a character pointer because several inputs contain a zero byte.
    // Such a literal needs the s suffix as well: without it the conversion stops at the first
    // zero, and the rest of the row is silently lost.
    std::string input;
    std::string expected;
};

// Each row is one run on one file. The rows that combine options fix the order of the stages: the
// width wraps what the split produced, and UTF-8 conversion comes after the wrapping, so a width
// of 1 puts the two-byte А on a line by itself instead of cutting it in half.
TEST_F(DecodeCommand, DecodesThroughTheTableTheOptionsBuild) {
    using namespace std::string_literals;
    // Tracing "split then width": splitting by 3 gives "abc\r\ndef\r\ng\r\n", 13 characters. Width
    // 4 cuts that into "abc\r", "\ndef", "\r\ng\r" and "\n", and each piece gets its own CR LF.
    // Some literals are written in two parts because a hex escape swallows every hex digit that
    // follows it: "\xB9" joined directly to "A" would be read as one oversized escape.
    const DecodeCase cases[] = {
        // A zero byte enters as the "{0}" of cell 0; CR and LF as themselves.
        {"plain", {}, "A\0\r\nB\xC0"s, "A{0}\r\nB\xC0"s},
        {"empty file", {}, "", ""},
        {"preset plain", {"--preset", "plain"}, "\x01\t\n\r\0A"s, "\x01\t\n\r{0}A"s},
        {"preset control-to-space", {"--preset", "control-to-space"}, "\x01\t\n\r\0A"s, "    {0}A"},
        {"preset control-to-space-keep-breaks",
         {"--preset", "control-to-space-keep-breaks"},
         "\x01\t\n\r\0A"s,
         " \t\n\r{0}A"},
        {"preset control-remove-keep-breaks",
         {"--preset", "control-remove-keep-breaks"},
         "\x01\x1F\t\n\r\0A"s,
         "\t\n\r{0}A"},
        // привет in Windows-1251; capitals are not transliterated.
        {"layout lower", {"--layout", "lower"}, "priwet PRIWET", "\xEF\xF0\xE8\xE2\xE5\xF2 PRIWET"},
        {"layout upper", {"--layout", "upper"}, "priwet", "\xCF\xD0\xC8\xC2\xC5\xD2"},
        // The zero byte was loaded as "{0}" before the layout changed '{' and '}'.
        {"layout and zero byte",
         {"--layout", "lower"},
         "\0"s,
         "\xF8"
         "0\xF9"},
        // "Жюк": codes 0 and 1 take Ж, 2 takes ю, 3 takes к.
        {"substitute cyrillic", {"--substitute", "Жюк"}, "\x01\x02\x03\x04", "\xC6\xFE\xEA\x04"},
        {"substitute empty", {"--substitute", ""}, "\x01\x02", "\x01\x02"},
        {"width", {"--width", "4"}, "abcdefghi", "abcd\r\nefgh\r\ni\r\n"},
        {"width exact pieces", {"--width", "3"}, "abcdef", "abc\r\ndef\r\n"},
        {"width on empty", {"--width", "3"}, "", ""},
        // Line breaks count as characters of the wrapped text.
        {"width counts breaks", {"--width", "2"}, "a\r\nb", "a\r\r\n\nb\r\n"},
        {"split", {"--split", "3"}, "abcdefg", "abc\r\ndef\r\ng\r\n"},
        {"split length", {"--split", "2"}, "abc", "ab\r\nc\r\n"},
        {"split then width",
         {"--split", "3", "--width", "4"},
         "abcdefg",
         "abc\r\r\n\ndef\r\n\r\ng\r\r\n\n\r\n"},
        {"split through table",
         {"--split", "2", "--layout", "lower"},
         "abc",
         "\xE0\xE1\r\n\xF6\r\n"},
        {"capitalise sentences",
         {"--capitalise", "sentences"},
         "HELLO. WORLD! how? yes",
         "Hello. World! How? yes"},
        {"capitalise words", {"--capitalise", "words"}, "  the QUICK  fox", "TheQuickFox"},
        // The capitalised source text goes round the table and the width.
        {"capitalise", {"--capitalise", "sentences"}, "abc. def", "Abc. Def"},
        {"capitalise cyrillic",
         {"--capitalise", "words"},
         "\xEF\xF0\xE8 \xC2\xC5\xD2",
         "\xCF\xF0\xE8\xC2\xE5\xF2"},
        {"capitalise after split",
         {"--split", "2", "--capitalise", "sentences"},
         "ab.cd",
         "Ab\r\n.C\r\nd\r\n"},
        // А, the unassigned 0x98, № and A.
        {"utf8",
         {"--utf8"},
         "\xC0\x98\xB9"
         "A",
         "\xD0\x90\xC2\x98\xE2\x84\x96"
         "A"},
        {"utf8 with width",
         {"--utf8", "--width", "1"},
         "\xC0"
         "b",
         "\xD0\x90\r\nb\r\n"},
        {"utf8 capitalised", {"--utf8", "--capitalise", "words"}, "\xE0", "\xD0\x90"},
    };
    // The trace attaches the row's name to any failure below, including those raised inside
    // ExpectSuccess, whose own line number is the same for every row.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunOn(c.input, c.args);
        ExpectSuccess(outcome);
        EXPECT_EQ(outcome.out, c.expected);
    }
}

TEST_F(DecodeCommand, AppliesTableOptionsInCommandLineOrder) {
    // The codes are decimal, so 065 is 'A' and 066 is 'B'. An entry with nothing after the equals
    // sign deletes its character: "ABC" becomes "xy", then nothing, then the untouched "C".
    const std::string charset = folder.Write("t.charset", "065=xy\r\n066=\r\n");
    const Outcome charsetLast = RunOn("ABC", {"--layout", "upper", "--charset", charset});
    ExpectSuccess(charsetLast);
    EXPECT_EQ(charsetLast.out, "xyC");
    // The preset rewrites every code, so the charset's entries are gone.
    const Outcome presetLast = RunOn("ABC", {"--charset", charset, "--preset", "plain"});
    ExpectSuccess(presetLast);
    EXPECT_EQ(presetLast.out, "ABC");
    // The lower-case layout keeps the entries of capitals, the charset's included.
    const Outcome layoutLast = RunOn("ABa", {"--charset", charset, "--layout", "lower"});
    ExpectSuccess(layoutLast);
    // 'A' gives "xy" and 'B' vanishes, both from the charset, while the small 'a' takes the
    // layout's letter 0xE0. All three characters are needed to show that the later step changes
    // only its own part of the table.
    EXPECT_EQ(layoutLast.out, "xy\xE0");
}

TEST_F(DecodeCommand, ConcatenatesFilesEachAsAFreshRun) {
    const std::string a = folder.Write("a", "abc");
    const std::string b = folder.Write("b", "de");
    // Standard input stands between two named files to show that "-" keeps its place in the order.
    // If the three were joined before wrapping, the "c" left over from the first file would share
    // a line with the "X".
    const Outcome outcome = Run({"--width", "2", a, "-", b}, {.input = "XYZ"});
    ExpectSuccess(outcome);
    // Each file is wrapped on its own, with its own last partial piece.
    EXPECT_EQ(outcome.out, "ab\r\nc\r\nXY\r\nZ\r\nde\r\n");

    // With no file operand at all, standard input is the source, just as if "-" had been given.
    const Outcome fromStdin = Run({"--layout", "lower"}, {.input = "priwet"});
    ExpectSuccess(fromStdin);
    EXPECT_EQ(fromStdin.out, "\xEF\xF0\xE8\xE2\xE5\xF2");
}

// A FIFO has no size to ask for in advance and cannot be rewound, so this passes only if the
// decoder reads until end of file.
TEST_F(DecodeCommand, ReadsAFifoOperandToItsEnd) {
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until somebody opens it for reading. The writer therefore
    // needs its own thread, so that this one can go on to start the decoder that will read.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        for (int i = 0; i < 1000; ++i) out << "abc";
    });
    const Outcome outcome = Run({"--split", "1000", fifo});
    // The join must come before the test ends, because the thread uses the local path by reference
    // and a thread object destroyed while still joinable terminates the program.
    writer.join();
    ExpectSuccess(outcome);
    std::string input;
    for (int i = 0; i < 1000; ++i) input += "abc";
    // The 3000 characters make exactly three pieces of 1000. As 1000 is not a multiple of 3, the
    // second piece starts at a 'b' and the third at a 'c', so a piece that was shifted or repeated
    // would show.
    EXPECT_EQ(outcome.out, input.substr(0, 1000) + "\r\n" + input.substr(1000, 1000) + "\r\n" +
                               input.substr(2000) + "\r\n");
}

TEST_F(DecodeCommand, WrapsAcrossReadChunksAsTheWholeTextWould) {
    // More than one read chunk, with bytes whose texts are several characters
    // long (a zero byte, a charset entry) and some that vanish.
    std::string input;
    // The loop goes on until the input holds at least 2621440 + 12345 bytes. Because 7919 is odd,
    // its multiples modulo 256 pass through all 256 byte values in every 256 steps, so each table
    // entry is used many times and falls at varying offsets.
    for (std::size_t i = 0; input.size() < (std::size_t{5} << 19) + 12345; ++i) {
        input += static_cast<char>((i * 7919u) % 256);
        if (i % 97 == 0) input += "\r\n";
    }
    const std::string charset = folder.Write("t.charset", "065=alpha\r\n066=\r\n200=[13]\r\n");
    const Outcome outcome = RunOn(input, {"--charset", charset, "--width", "77"});
    ExpectSuccess(outcome);

    // The expected text is computed in this process from the whole input at once, using the
    // library's own functions, and is then compared with what the program wrote.
    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    // The byte texts are taken after the preset but before the charset is applied. The order
    // matters: the input is expanded with these starting texts, and the charset's entries take
    // effect only later, when DecodeText goes through the table.
    const ByteTexts startTexts = ReadByteTexts(state);
    ApplyCharsetLines(state, ParseCharset(ReadFile(charset)));
    const Result<Text> expanded = ExpandBytes(input, startTexts);
    ASSERT_TRUE(expanded);
    const Text& source = expanded.value();
    // The strings are compared inside EXPECT_TRUE, not with EXPECT_EQ, so that a failure prints
    // only a size and not megabytes of text.
    EXPECT_TRUE(outcome.out == WrapText(DecodeText(source, state.table), 77))
        << "output of " << outcome.out.size() << " bytes differs";
}

TEST_F(DecodeCommand, ReportsAnUnreadableFileAndGoesOn) {
    const std::string a = folder.Write("a", "one");
    const std::string b = folder.Write("b", "two");
    const std::string missing = folder.Path("missing");
    // An empty name makes Path yield the scratch folder itself, which is the operand behind the
    // "Is a directory" message. The two bad operands stand between the good ones, so "onetwo"
    // shows that decoding resumed after them.
    const Outcome outcome = Run({a, missing, folder.Path(""), b});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "onetwo");
    EXPECT_NE(outcome.err.find(missing + ": No such file or directory"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("Is a directory"), std::string::npos) << outcome.err;

    // The whole-text road reports the same way and writes nothing for the file.
    const Outcome split = Run({"--split", "2", missing, a});
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.out, "on\r\ne\r\n");
    ExpectOneLineMessage(split);
}

// A run that writes files checks every input first: one that is missing or
// a folder stops it before the output or the table is touched.
TEST_F(DecodeCommand, AnInputThatCannotBeReadStopsARunThatWritesFiles) {
    const std::string a = folder.Write("a", "one");
    std::filesystem::create_directory(folder.Path("dir"));
    struct Case {
        const char* name;
        std::string input;
        const char* message;
    };
    const Case cases[] = {
        {"missing", folder.Path("missing"), "No such file or directory"},
        {"folder", folder.Path("dir"), "Is a directory"},
    };
    for (const Case& c : cases) {
        // Written afresh for each case, so an earlier case that damaged the file cannot affect
        // this one. Its content is the evidence: had the output been opened for writing before the
        // inputs were checked, "old" would be gone.
        const std::string out = folder.Write("out", "old");
        const std::string table = folder.Path("t.charset");
        // Removing a path that does not exist is not an error here, so the first case needs no
        // special treatment.
        std::filesystem::remove(table);
        // The readable file comes before the bad one, so a check that looked only at the first
        // input would not be enough.
        const Outcome outcome = Run({"--save-charset", table, "-o", out, a, c.input});
        EXPECT_EQ(outcome.status, 1) << c.name;
        EXPECT_NE(outcome.err.find(c.input + ": " + c.message), std::string::npos)
            << c.name << ": " << outcome.err;
        EXPECT_EQ(ReadFile(out), "old") << c.name;
        EXPECT_FALSE(std::filesystem::exists(table)) << c.name;
    }
}

TEST_F(DecodeCommand, AnUnreadableCharsetStopsTheRun) {
    const std::string a = folder.Write("a", "one");
    // The input itself is readable, yet nothing may be written. A missing charset affects the
    // decoding of all files, so the run stops, whereas a missing input costs only its own text.
    const Outcome outcome = Run({"--charset", folder.Path("nope.charset"), a});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("nope.charset: No such file or directory"), std::string::npos);
}

TEST_F(DecodeCommand, RejectsBadArgumentsWithAOneLineHint) {
    const std::string a = folder.Write("a", "one");
    // The split length 2147483648 is one more than a signed 32-bit number holds. The substitutions
    // fail for different reasons: 中 has no place in Windows-1251, 0xFF never occurs in UTF-8, and
    // the last one ends in the middle of a character and also holds a line break, which must not
    // break the message in two.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-x"},
        {"--split"},
        {"--split", "0"},
        {"--split", "-3"},
        {"--split", "abc"},
        {"--split", "2147483648"},
        {"--width", "-1"},
        {"--width", "wide"},
        {"--width", ""},
        {"--preset", "fancy"},
        {"--layout", "sideways"},
        {"--capitalise", "all"},
        {"--utf8=yes"},
        {"--substitute", "中"},
        {"--substitute", "\xFF"},
        {"--substitute", "a\nb\xE2\x82"},
        {"-o"},
    };
    for (const std::vector<std::string>& option : cases) {
        SCOPED_TRACE(option.front() + (option.size() > 1 ? " " + option[1] : ""));
        // The file first, so that an option at the end misses its value.
        std::vector<std::string> args{a};
        args.insert(args.end(), option.begin(), option.end());
        const Outcome outcome = Run(args);
        // Status 2 marks a mistake in the arguments, while 1 is used for files that cannot be read
        // or written. Scripts can tell the two apart.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        ExpectOneLineMessage(outcome);
        EXPECT_NE(outcome.err.find("--help"), std::string::npos) << outcome.err;
    }
}

TEST_F(DecodeCommand, ShowsHelpAndVersion) {
    const Outcome version = Run({"--version"});
    ExpectSuccess(version);
    // The version macro has to be a string literal, since it is joined to its neighbours at
    // compile time.
    EXPECT_EQ(version.out, "runeshift-decode " RUNESHIFT_VERSION "\n");
    const Outcome help = Run({"-h"});
    ExpectSuccess(help);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test; the rest of the help may change freely.
    EXPECT_EQ(help.out.rfind("Usage: runeshift-decode [OPTION]... [FILE]...\n", 0), 0u);
}

TEST_F(DecodeCommand, SavesTheCharsetWithoutDecodingWhenThereIsNoFile) {
    const std::string stdinPath = folder.Write("stdin", "must stay unread");
    // A descriptor handed on to another process shares its file offset with this one. A regular
    // file is used because its offset can be asked for afterwards, which a pipe does not allow.
    const int stdinFd = ::open(stdinPath.c_str(), O_RDONLY);
    ASSERT_GE(stdinFd, 0);
    const std::string table = folder.Path("table");
    const Outcome outcome =
        Run({"--layout", "upper", "--save-charset", table}, {.inputFd = stdinFd});
    // Seeking by 0 from the current position returns the offset without moving it. It has to be
    // done before the close, and any byte the decoder had read would make it greater than 0.
    const off_t offset = ::lseek(stdinFd, 0, SEEK_CUR);
    ::close(stdinFd);
    ExpectSuccess(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(offset, 0) << "standard input was read";

    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    ApplyLayoutPairs(state, LayoutMode::UpperCase);
    EXPECT_EQ(ReadFile(table), FormatCharset(state.table));
    // The name is used exactly as given: no extension is added to "table".
    EXPECT_FALSE(std::filesystem::exists(table + ".charset"));
}

TEST_F(DecodeCommand, SavesTheCharsetAndDecodesTheFiles) {
    const std::string table = folder.Path("t.txt");
    // The substitution reaches only codes 0 to 3, so the letters "ab", codes 97 and 98, pass
    // unchanged. The saved file, not the output, is what shows that it was applied.
    const Outcome outcome = RunOn("ab", {"--substitute", "xyz", "--save-charset", table});
    ExpectSuccess(outcome);
    EXPECT_EQ(outcome.out, "ab");
    const std::string saved = ReadFile(table);
    // Three letters fill four entries because codes 0 and 1 both take the first. Code 4 lies past
    // the end of the text and keeps its own byte.
    EXPECT_EQ(saved.rfind("000=x\r\n001=x\r\n002=y\r\n003=z\r\n004=\x04\r\n", 0), 0u);

    // Every output is made sure of before anything is written: a table that
    // cannot be saved stops the run before a byte is decoded.
    const Outcome failed = RunOn("ab", {"--save-charset", folder.Path("no/such/folder/t")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    ExpectOneLineMessage(failed);
}

TEST_F(DecodeCommand, WritesToAnOutputFile) {
    const std::string out = folder.Path("out");
    // The old content is longer than the new on purpose. If the file were overwritten without
    // being cut, its tail would remain after "abc".
    folder.Write("out", "old content that is longer");
    const Outcome outcome = RunOn("abc", {"-o", out});
    ExpectSuccess(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(ReadFile(out), "abc");
    const Outcome attached = RunOn("xyz", {"--output=" + out});
    ExpectSuccess(attached);
    EXPECT_EQ(ReadFile(out), "xyz");
}

TEST_F(DecodeCommand, ReportsOutputFailures) {
    const std::string a = folder.Write("a", "some text");
    // On Linux /dev/full opens normally and then fails each write for lack of space, so the error
    // arises while writing and not on opening.
    const Outcome full = Run({a}, {.outputPath = "/dev/full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;

    // Capitalising takes the road that handles the whole text at once, so its write errors need a
    // check of their own.
    const Outcome fullWhole = Run({"--capitalise", "words", a}, {.outputPath = "/dev/full"});
    EXPECT_EQ(fullWhole.status, 1);
    ExpectOneLineMessage(fullWhole);

    // Even the help text counts as output: a run that could not deliver it must not end with
    // status 0.
    const Outcome fullHelp = Run({"--help"}, {.outputPath = "/dev/full"});
    EXPECT_EQ(fullHelp.status, 1);

    const std::string missingFolder = folder.Path("no/such/folder/out");
    const Outcome noFolder = Run({"-o", missingFolder, a});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.err.find(missingFolder + ": No such file or directory"), std::string::npos)
        << noFolder.err;
}

// As sort -o does: the input is read whole from the old file before the
// output replaces it.
TEST_F(DecodeCommand, DecodesAnInputOntoItself) {
    const std::string a = folder.Write("a", "priwet");
    const Outcome outcome = Run({"--layout", "lower", "-o", a, a});
    ExpectSuccess(outcome);
    // Had the output been emptied before the input was read, the file would now be empty instead
    // of holding six bytes, one for each letter.
    EXPECT_EQ(ReadFile(a), "\xEF\xF0\xE8\xE2\xE5\xF2");
}

}  // namespace
}  // namespace runeshift::cli
