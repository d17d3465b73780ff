// SPDX-License-Identifier: GPL-3.0-or-later
// The built runeshift-decode finding tables: --guess, --table, --auto, --solve.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.hpp"
#include "finder_fixtures.hpp"

namespace runeshift::cli {
namespace {

using runeshift::testing::Iconv;
using runeshift::testing::ReadTestFile;
using runeshift::testing::UnderPrivateTable;
// A constant pointer to the function, used to give it a shorter local name, which a using
// declaration cannot do.
const auto Prose1251 = runeshift::testing::PlainProse1251;
using testing::Outcome;
using testing::ScratchFolder;

// Turns Windows-1251 text into the bytes of another charset. A failed conversion yields an empty
// string instead of stopping the test, so it shows up later, as a refused empty file or a
// difference in the output.
std::string In(const std::string& text1251, const char* charset) {
    return Iconv(text1251, "CP1251", charset).value_or("");
}

class FinderCommand : public ::testing::Test {
protected:
    Outcome Run(const std::vector<std::string>& args) {
        return testing::RunDecoder(RUNESHIFT_DECODE_PROGRAM, args, folder);
    }
    std::string File(const std::string& name, const std::string& bytes) {
        return folder.Write(name, bytes);
    }

    ScratchFolder folder;
};

// Splits the output into lines and each line at its tabs, so that tests can address fields by
// number. An empty line gives no fields at all, and a tab at the very end adds no empty last
// field, so tests check the number of fields before they index.
std::vector<std::vector<std::string>> Lines(const std::string& out) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream fieldStream(line);
        for (std::string field; std::getline(fieldStream, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

TEST_F(FinderCommand, GuessListsRankedCandidatesWithAPreview) {
    const std::string text = Prose1251(400);
    const Outcome outcome = Run({"--guess", File("koi8", In(text, "KOI8-R"))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const auto lines = Lines(outcome.out);
    // At least two candidates are required, otherwise the ordering checked below would hold
    // trivially.
    ASSERT_GE(lines.size(), 2u);
    double previous = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 4u) << i;
        // The conversion throws when the first field is not a number, which GoogleTest reports as
        // a failure of this test.
        const double score = std::stod(lines[i][0]);
        // The first line has no predecessor, and the starting value 0.0 would wrongly limit it.
        // Equal scores are allowed.
        if (i > 0) {
            EXPECT_LE(score, previous);
        }
        previous = score;
    }
    EXPECT_EQ(lines[0][1], "koi8-r");
    EXPECT_EQ(lines[0][2], "ru");
    EXPECT_EQ(lines[0][3], text.substr(0, 40));  // the prose's first line is longer

    // Several files: each line starts with its file's name; --utf8 previews.
    const std::string cp866 = File("dos", In(text, "CP866"));
    const Outcome two = Run({"--guess", "--utf8", File("koi8", In(text, "KOI8-R")), cp866});
    ASSERT_EQ(two.status, 0) << two.err;
    const auto both = Lines(two.out);
    // The candidates of both files arrive in one list. The first line carrying the second file's
    // name is that file's best guess, wherever its group begins.
    const auto firstOf =
        std::find_if(both.begin(), both.end(), [&](const auto& l) { return l[0] == cp866; });
    ASSERT_NE(firstOf, both.end());
    // The file name in front makes five fields where a single file gave four, and moves the
    // charset from index 1 to index 2.
    ASSERT_EQ(firstOf->size(), 5u);
    EXPECT_EQ((*firstOf)[2], "cp866");
    EXPECT_EQ((*firstOf)[3], "ru");
    // The preview is limited to 40 characters, not 40 bytes: it is cut while each character is
    // still one byte and converted afterwards, when a Cyrillic letter takes two.
    EXPECT_EQ((*firstOf)[4], *Iconv(text.substr(0, 40), "CP1251", "UTF-8"));
}

TEST_F(FinderCommand, TableAppliesAShippedPageOrChain) {
    const std::string text = Prose1251(300);
    const Outcome page = Run({"--table", "cp866", File("dos", In(text, "CP866"))});
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out, text);

    // Written in Windows-1251, read as KOI8-R, saved as Windows-1251.
    const auto twice = Iconv(text, "KOI8-R", "CP1251");
    // Not every KOI8-R character exists in Windows-1251, so the conversion may give nothing. The
    // result has to be checked before it is dereferenced below.
    ASSERT_TRUE(twice);
    // The three names follow the order of the damage: written in, read as, saved as. They are
    // given in mixed case to show that case does not matter.
    const Outcome chain = Run({"--table", "CP1251:KOI8-R:cp1251", File("twice", *twice)});
    EXPECT_EQ(chain.status, 0) << chain.err;
    EXPECT_EQ(chain.out, text);

    // A name that is no page, a chain with only two of its three parts and an empty name are all
    // mistakes in the arguments, hence status 2 and no output.
    for (const char* bad : {"koi8", "cp1251:koi8-r", ""}) {
        const Outcome refused = Run({"--table", bad, File("dos", "x")});
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

// Each file gets its own table, and the options around --auto apply in order.
TEST_F(FinderCommand, AutoFindsEachFilesTableAndCombinesInOrder) {
    const std::string text = Prose1251(300);
    const std::string koi8 = File("koi8", In(text, "KOI8-R"));
    const std::string mac = File("mac", In(text, "MAC-CYRILLIC"));
    // The two files hold the same prose in different charsets. A table found for the first and
    // kept for the second would garble the second half of the output.
    const Outcome both = Run({"--auto", koi8, mac});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, text + text);

    // A preset after --auto still hides the line breaks; --width still wraps.
    std::string spaced = text;
    // CR and LF are replaced one by one, so each line break becomes two spaces, as it does when
    // the preset maps the two codes separately.
    std::replace(spaced.begin(), spaced.end(), '\r', ' ');
    std::replace(spaced.begin(), spaced.end(), '\n', ' ');
    const Outcome preset = Run({"--auto", "--preset", "control-to-space", koi8});
    EXPECT_EQ(preset.out, spaced);
    const Outcome wrapped =
        Run({"--auto", "--width", "1000", "--utf8", "-o", folder.Path("out"), koi8});
    EXPECT_EQ(wrapped.status, 0) << wrapped.err;
    // The width of 1000 exceeds the length of the text, so wrapping adds a single CR LF at the
    // end. That is enough to show that it took place.
    EXPECT_EQ(testing::ReadFile(folder.Path("out")), *Iconv(text + "\r\n", "CP1251", "UTF-8"));

    // The text tools take the file whole: its bytes are split, then decoded.
    std::string split;
    // Both charsets use one byte for a character, so cutting the Windows-1251 text every 10
    // characters gives the same boundaries as cutting the KOI8-R file every 10 bytes. The last
    // piece may be shorter and still gets its line break.
    for (std::size_t i = 0; i < text.size(); i += 10) split += text.substr(i, 10) + "\r\n";
    const Outcome cut = Run({"--auto", "--split", "10", koi8});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.out, split);
}

// The table --solve finds is the one it saves: decoding through the saved
// charset gives what --solve wrote.
TEST_F(FinderCommand, SolveSavesTheTableItDecodesWith) {
    const std::string privateBytes = UnderPrivateTable(Prose1251(1500), 2).bytes;
    const std::string input = File("private", privateBytes);
    const std::string saved = folder.Path("found.charset");
    const Outcome solved = Run({"--solve", "--save-charset", saved, input});
    ASSERT_EQ(solved.status, 0) << solved.err;
    // Without this check a solver that changed nothing would pass: the saved table would leave the
    // bytes alone, and both runs would agree.
    EXPECT_NE(solved.out, privateBytes);
    const Outcome again = Run({"--charset", saved, input});
    EXPECT_EQ(again.out, solved.out);
    EXPECT_EQ(Run({"--solve", input}).out, solved.out);  // seeded: the same every time
}

// Text of the other languages in their own pages: --guess names the page
// and the language, and the pages go by their usual names on --table.
TEST_F(FinderCommand, GuessNamesTheLanguageAndTheNewPagesDecode) {
    // The charset field is the name iconv takes, and the name field is the one the decoder prints
    // and accepts. The Ukrainian prose appears twice, in different pages, so the language alone
    // cannot settle the answer.
    const struct {
        const char* file;
        const char* charset;
        const char* name;
        const char* language;
    } cases[] = {
        {"ukrainian_prose.txt", "KOI8-U", "koi8-u", "uk"},
        {"ukrainian_prose.txt", "CP1125", "cp1125", "uk"},
        {"bulgarian_prose.txt", "MIK", "mik", "bg"},
        {"serbian_prose.txt", "CP855", "cp855", "sr"},
        {"belarusian_prose.txt", "KOI8-RU", "koi8-ru", "be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        const std::string text = ReadTestFile(c.file);
        const std::string path = File(c.name, Iconv(text, "UTF-8", c.charset).value_or(""));
        const Outcome guess = Run({"--guess", path});
        ASSERT_EQ(guess.status, 0) << guess.err;
        const auto lines = Lines(guess.out);
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines[0].size(), 4u);
        EXPECT_EQ(lines[0][1], c.name);
        EXPECT_EQ(lines[0][2], c.language);
        // The name that --guess printed is passed straight back to --table. With UTF-8 output the
        // result must equal the source file byte for byte, which closes the circle.
        const Outcome table = Run({"--table", c.name, "--utf8", path});
        EXPECT_EQ(table.status, 0) << table.err;
        EXPECT_EQ(table.out, text);
    }
}

// --explain tells, on standard error, the language and the bytes of a short
// text the solved table is unsure of, and only with --solve.
TEST_F(FinderCommand, ExplainNamesTheLanguageAndTheBytesToCheck) {
    // The text is much shorter than in the saving test above, so that some bytes occur too rarely
    // for the solver to be sure of them.
    const std::string input = File("short", UnderPrivateTable(Prose1251(250), 2).bytes);
    const Outcome listed = Run({"--solve", "--explain", "--utf8", input});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The explanation goes to standard error alone: standard output must be the same with and
    // without it.
    EXPECT_EQ(listed.out, Run({"--solve", "--utf8", input}).out);
    std::istringstream lines(listed.err);
    std::string first;
    std::getline(lines, first);
    EXPECT_NE(first.find(input + ": reads as ru, the letters solved"), std::string::npos) << first;
    // The first line, read separately above, names the language. The rest each report one doubtful
    // byte, and counting them makes sure that the loop had something to check.
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_NE(line.find(input + ": unsure: 0x"), std::string::npos) << line;
        EXPECT_NE(line.find(" (margin "), std::string::npos) << line;
    }
    EXPECT_GT(count, 0);
    const Outcome alone = Run({"--explain", input});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("there is no --solve"), std::string::npos) << alone.err;
}

TEST_F(FinderCommand, InputThatNoTableDecodesIsRefusedPerFile) {
    // The fixed seed gives the same sequence on every platform, so the "binary" input never
    // changes between runs. Each number is reduced to its lowest eight bits.
    std::mt19937 random(9);
    std::string binary(3000, '\0');
    for (char& c : binary) c = static_cast<char>(random());
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "empty"},
        {"binary", binary, "Russian"},
        {"repeated", std::string(400, '\xE0'), "Russian"},
    };
    // Stored once and reused after every bad file, to show that one refusal does not spoil the
    // file that follows.
    const std::string good = File("good", In(Prose1251(300), "KOI8-R"));
    for (const auto& c : cases) {
        const std::string bad = File(c.name, c.bytes);
        // Three inputs under three options make nine runs, and all are refused alike: status 1, no
        // output and a single line that names the file and the reason.
        for (const char* option : {"--guess", "--auto", "--solve"}) {
            SCOPED_TRACE(std::string(c.name) + " " + option);
            const Outcome alone = Run({option, bad});
            EXPECT_EQ(alone.status, 1);
            EXPECT_EQ(alone.out, "");
            EXPECT_EQ(std::count(alone.err.begin(), alone.err.end(), '\n'), 1) << alone.err;
            EXPECT_NE(alone.err.find(bad), std::string::npos) << alone.err;
            EXPECT_NE(alone.err.find(c.reason), std::string::npos) << alone.err;
        }
        // The good file after it is still decoded.
        const Outcome mixed = Run({"--auto", bad, good});
        // The status stays 1 although the good file was decoded in full; a later success does not
        // cancel an earlier refusal.
        EXPECT_EQ(mixed.status, 1);
        EXPECT_EQ(mixed.out, Prose1251(300));
    }
}

}  // namespace
}  // namespace runeshift::cli
