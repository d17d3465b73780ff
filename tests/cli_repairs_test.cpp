// SPDX-License-Identifier: GPL-3.0-or-later
// runeshift-decode with repairs of text that went through UTF-8: the built
// program for what a user sees, in-process against the whole-text steps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "built_table.hpp"
#include "cli_test_support.hpp"
#include "decode_options.hpp"
#include "decode_run.hpp"
#include "finder_fixtures.hpp"
#include "mojibake.hpp"
#include "parse_outcome.hpp"
#include "reference_decode.hpp"

namespace runeshift::cli {
namespace {

using runeshift::testing::Iconv;
using runeshift::testing::MisreadToUtf8;
using runeshift::testing::ReadTestFile;
using runeshift::testing::Undefined;
using testing::Outcome;
using testing::ScratchFolder;

// Checks that text misread under a wrong code page and stored again as UTF-8 comes back intact,
// and that text beyond repair is refused with a message. The RepairCommand tests damage a known
// text, write it to a scratch folder, spawn the built decoder on it and compare exit status,
// output and errors. RepairRoads calls RunDecode in-process instead, so that it can choose the
// read size, and compares the bytes written with those of ReferenceDecode, which gets the whole
// text at once. Expected output is Windows-1251 unless --utf8 is given.
std::string Prose() { return ReadTestFile("russian_prose.txt"); }
// Unwraps the conversion with value(), so it suits only text whose characters all have a
// Windows-1251 byte.
std::string To1251(const std::string& utf8) { return Iconv(utf8, "UTF-8", "CP1251").value(); }

class RepairCommand : public ::testing::Test {
protected:
    Outcome Run(const std::vector<std::string>& args) {
        return testing::RunDecoder(RUNESHIFT_DECODE_PROGRAM, args, folder);
    }
    std::string File(const std::string& name, const std::string& bytes) {
        return folder.Write(name, bytes);
    }
    // Holds the inputs and the captured streams alike, so an input must not be named
    // captured-stdout or captured-stderr. Each run overwrites the captures of the one before; an
    // Outcome keeps its own copies.
    ScratchFolder folder;
};

TEST_F(RepairCommand, AutoRepairsEachKindAndTableTakesItsName) {
    const std::string prose = Prose();
    // A name lists the damage in the order it happened, so a repair works back from its right end:
    // the last case was misread as cp1252 second, and that step has to be undone first.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf-8", prose},
        {"utf-8:cp1251:utf-8", MisreadToUtf8(prose, "cp1251")},
        {"utf-8:koi8-r:utf-8", MisreadToUtf8(prose, "koi8-r")},
        {"utf-8:cp1251:utf-8:cp1252:utf-8",
         MisreadToUtf8(MisreadToUtf8(prose, "cp1251"), "cp1252")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = File("mojibake", c.bytes);
        const Outcome automatic = Run({"--auto", file});
        EXPECT_EQ(automatic.status, 0) << automatic.err;
        EXPECT_EQ(automatic.err, "");
        // Without --utf8 the decoder writes Windows-1251, so the prose is converted before
        // comparing; the --table run below asks for UTF-8 and gets the prose itself.
        EXPECT_EQ(automatic.out, To1251(prose));
        const Outcome named = Run({"--table", c.name, "--utf8", file});
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(named.out, prose);
        const Outcome guess = Run({"--guess", file});
        ASSERT_EQ(guess.status, 0) << guess.err;
        // The same three columns as a table's: score, name, the start.
        const std::string first = guess.out.substr(0, guess.out.find('\n'));
        const std::size_t tab = first.find('\t');
        ASSERT_NE(tab, std::string::npos);
        // Cuts out the second column. For "s\tutf-8\tstart" the tabs are at 1 and 7, so the name
        // starts at 2 and is 7 - 1 - 1 = 5 characters long.
        EXPECT_EQ(first.substr(tab + 1, first.find('\t', tab + 1) - tab - 1), c.name);
        EXPECT_NE(first.find(To1251("Осенью в нашем")), std::string::npos) << first;
    }
}

TEST_F(RepairCommand, Utf8OutputKeepsEveryCharacterAndWindows1251MarksThem) {
    // Windows-1251 has the guillemets but not é, è or û, so only the UTF-8 output can carry this
    // text unchanged.
    const std::string text = "Осенью в кафе «Café» подают crème brûlée, и никто не знает, "
                             "что это такое. Мы пьём чай и читаем газету.";
    const std::string file = File("cafe", MisreadToUtf8(text, "cp1252"));
    const Outcome utf8 = Run({"--auto", "--utf8", file});
    EXPECT_EQ(utf8.status, 0) << utf8.err;
    EXPECT_EQ(utf8.out, text);
    const Outcome plain = Run({"--table", "utf-8:cp1252:utf-8", file});
    EXPECT_NE(plain.out.find("Caf{U+00E9}"), std::string::npos) << plain.out;
    // Wrapped, it is still every character, a piece of 10 characters a line.
    const Outcome wrapped = Run({"--table", "utf-8:cp1252:utf-8", "--utf8", "--width", "10", file});
    // The width counts characters, not bytes: the first piece is 10 characters but 18 bytes of
    // UTF-8. Finding the text at position 0 means that the output starts with it.
    EXPECT_EQ(wrapped.out.rfind("Осенью в к\r\nафе «Café»\r\n", 0), 0u) << wrapped.out;
}

TEST_F(RepairCommand, LostCharactersAreCountedAndStayVisible) {
    // The capital И is D0 98 in UTF-8, and cp1251 has no character at 0x98, so that byte cannot be
    // recovered. The two words starting with И give the two losses; the small и is D0 B8 and
    // survives.
    const std::string file =
        File("lost", MisreadToUtf8("Иван сказал Ире: идём домой.", "cp1251", Undefined::Replace));
    const Outcome outcome = Run({"--table", "utf-8:cp1251:utf-8", "--utf8", file});
    // A loss is reported on standard error but does not make the run fail.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "\uFFFDван сказал \uFFFDре: идём домой.");
    EXPECT_NE(outcome.err.find("2 characters were lost"), std::string::npos) << outcome.err;
}

TEST_F(RepairCommand, SaveCharsetWithARepairWritesThePlainTableAndSaysSo) {
    const std::string file = File("twice", MisreadToUtf8(Prose(), "cp1251"));
    const std::string charset = folder.Path("found.charset");
    const std::string plain = folder.Path("plain.charset");
    // Gives no input file. RunDecoder connects standard input to /dev/null, so the run cannot wait
    // for input.
    ASSERT_EQ(Run({"--preset", "plain", "--save-charset", plain}).status, 0);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--auto"}, {"--table", "utf-8:cp1251:utf-8"}}) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--save-charset", charset, file});
        const Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // A charset file has one entry per byte value, which cannot express a repair spanning
        // several bytes, so the user must be told what was saved instead.
        EXPECT_NE(outcome.err.find("plain table"), std::string::npos) << outcome.err;
        EXPECT_EQ(testing::ReadFile(charset), testing::ReadFile(plain));
        EXPECT_EQ(outcome.out, To1251(Prose()));
    }
}

TEST_F(RepairCommand, BrokenUtf8ThatIsNeitherTextNorMojibakeIsRefused) {
    std::string broken = Prose();
    // Every fifth byte beyond ASCII torn out of its sequence.
    for (std::size_t i = 0, seen = 0; i < broken.size(); ++i) {
        // The && counts only bytes beyond ASCII. In a run of two-byte letters the 5th such byte is
        // a lead byte and the 10th a trailing one, so both halves get torn. The cast matters where
        // char is signed: no char would reach 0x80 there.
        if (static_cast<unsigned char>(broken[i]) >= 0x80 && ++seen % 5 == 0) broken[i] = 'x';
    }
    const std::string file = File("broken", broken);
    for (const char* option : {"--guess", "--auto"}) {
        SCOPED_TRACE(option);
        const Outcome outcome = Run({option, file});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "runeshift-decode: " + file +
                                   ": no table makes it read as Russian, Ukrainian, Belarusian, "
                                   "Bulgarian, Serbian or Macedonian\n");
    }
    // An unknown page name is an error of the command line, status 2, while a text that cannot be
    // decoded gives 1.
    const Outcome unknown = Run({"--table", "utf-8:nope:utf-8", file});
    EXPECT_EQ(unknown.status, 2);
    // Nearly UTF-8 but no Russian, repaired or not.
    std::string french;
    for (int i = 0; i < 4; ++i) french += "Café crème, très élégant, à la française. ";
    // Offsets 10 and 60 fall on the m of the first "crème" and the last e of the second, as the
    // sentence is 49 bytes long. The accented letters stay whole, and 0xFF occurs nowhere in
    // UTF-8, so just two bytes are wrong.
    french[10] = '\xFF';
    french[60] = '\xFF';
    const std::string nearly = File("french", french);
    const Outcome refused = Run({"--auto", nearly});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "runeshift-decode: " + nearly +
                               ": the text is UTF-8, and reads as text in none of the languages, "
                               "as it is or repaired\n");
}

TEST_F(RepairCommand, ValidUtf8OfAnyLanguageIsConvertedAndTheSolverRefusesIt) {
    const std::string text = "Café crème, très élégant, à la française.";
    const std::string file = File("french", text);
    // Intact UTF-8 is accepted though it is French; the damaged French of the test above is
    // refused.
    const Outcome converted = Run({"--auto", "--utf8", file});
    EXPECT_EQ(converted.status, 0) << converted.err;
    EXPECT_EQ(converted.out, text);
    const Outcome solved = Run({"--solve", file});
    EXPECT_EQ(solved.status, 1);
    EXPECT_NE(solved.err.find("the text is UTF-8, which no single-byte table decodes"),
              std::string::npos)
        << solved.err;
}

// The streamed repairs must give what the window's whole-text steps give,
// for every read size.
TEST(RepairRoads, StreamingEqualsTheWholeTextSteps) {
    ScratchFolder folder;
    // The added é has no Windows-1251 byte, so the option sets without --utf8 must also stream a
    // character that the output charset lacks.
    std::string text = Prose() + "Кафе «Café».\n";
    text = MisreadToUtf8(MisreadToUtf8(text, "cp1251", Undefined::Replace), "cp1252");
    const std::string input = folder.Write("input", text);
    const std::vector<std::vector<std::string>> optionSets = {
        {},
        {"--utf8"},
        {"--utf8", "--width", "7"},
        {"--width", "5"},
        {"--split", "9"},
        {"--capitalise", "words", "--utf8"},
        {"--preset", "control-to-space"},
    };
    for (const auto& extra : optionSets) {
        std::vector<std::string> args{"--table", "utf-8:cp1251:utf-8:cp1252:utf-8"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        testing::ParseOutcome parsed = testing::Parse(args);
        ASSERT_EQ(parsed.action, testing::ParseOutcome::Action::Run) << parsed.error;
        const auto built = BuildTable(parsed.options, RunSettings{});
        ASSERT_TRUE(built.ok());
        const testing::ReferenceDecoding reference =
            testing::ReferenceDecode(parsed.options, built.value(), text);
        EXPECT_EQ(reference.lost, 1u);  // the lost "И"
        const auto run = [&](std::size_t chunk) {
            // The same file twice shows that nothing carries over from one file to the next: the
            // output must be the reference doubled, with one note for each file.
            parsed.options.files = {input, input};
            const std::string outPath = folder.Path("out");
            // Every chunk size writes to the same path, so without O_TRUNC a shorter output would
            // keep the tail of a longer one.
            const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            RunSettings settings;
            settings.outputFd = outFd;
            settings.chunkSize = chunk;
            int notes = 0;
            settings.reportError = [&](const std::string&) { ++notes; };
            EXPECT_EQ(RunDecode(parsed.options, settings), 0);
            EXPECT_EQ(notes, 2);  // the lost "И" of each file
            ::close(outFd);
            return testing::ReadFile(outPath);
        };
        // Keeps an empty or cut reference from matching an equally short output. Cyrillic takes
        // one byte in Windows-1251 against two in the prose, hence the doubling.
        EXPECT_GT(2 * reference.output.size(), Prose().size());  // both files
        // With a chunk of 1 every multi-byte sequence arrives in pieces; 5 cuts the sequences at
        // shifting places.
        for (const std::size_t chunk :
             {std::size_t{1}, std::size_t{5}, std::size_t{4096}, std::size_t{1} << 20}) {
            SCOPED_TRACE("chunk " + std::to_string(chunk));
            EXPECT_EQ(run(chunk), reference.output + reference.output);
        }
    }
}

}  // namespace
}  // namespace runeshift::cli
