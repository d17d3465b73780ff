// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "decode_options.hpp"
#include "parse_outcome.hpp"

namespace runeshift::cli {
namespace {

using Action = testing::ParseOutcome::Action;

// The table options have to be kept as a list because each one builds on the table left by those
// before it. Here --layout is given twice and gives two steps, the first and the fifth, while the
// file name in between takes no place among them.
TEST(ParseArguments, KeepsTableOptionsInOrder) {
    const testing::ParseOutcome parsed =
        testing::Parse({"--layout", "lower", "in.txt", "--preset=control-to-space", "--charset",
                        "a.charset", "--substitute", "Жa", "--layout=upper"});
    // Fatal, like the size check below, because indexing a list that was never filled would crash
    // the test instead of failing it.
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    const auto& steps = parsed.options.steps;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].kind, TableStep::Kind::Layout);
    EXPECT_EQ(steps[0].layout, LayoutMode::LowerCase);
    EXPECT_EQ(steps[1].kind, TableStep::Kind::Preset);
    EXPECT_EQ(steps[1].preset, PresetKind::ControlToSpace);
    EXPECT_EQ(steps[2].kind, TableStep::Kind::Charset);
    EXPECT_EQ(steps[2].path, "a.charset");
    EXPECT_EQ(steps[3].kind, TableStep::Kind::Substitute);
    // Ж arrives as two bytes of UTF-8 and is kept as the single byte 0xC6. The expected literal is
    // in two parts because 'a' is a hex digit and would be taken into the escape.
    EXPECT_EQ(steps[3].text,
              "\xC6"
              "a");  // converted to Windows-1251
    EXPECT_EQ(steps[4].layout, LayoutMode::UpperCase);
    EXPECT_EQ(parsed.options.files, std::vector<std::string>{"in.txt"});
}

TEST(ParseArguments, TakesEveryPresetName) {
    const std::pair<const char*, PresetKind> cases[] = {
        {"plain", PresetKind::Plain},
        {"control-to-space", PresetKind::ControlToSpace},
        {"control-to-space-keep-breaks", PresetKind::ControlToSpaceKeepBreaks},
        {"control-remove-keep-breaks", PresetKind::ControlRemoveKeepBreaks},
    };
    // Each name is parsed alone, so exactly one step must result, and its preset is the only thing
    // that differs between the rows.
    for (const auto& [name, kind] : cases) {
        const testing::ParseOutcome parsed = testing::Parse({"--preset", name});
        ASSERT_EQ(parsed.action, Action::Run) << name;
        ASSERT_EQ(parsed.options.steps.size(), 1u);
        EXPECT_EQ(parsed.options.steps[0].preset, kind) << name;
    }
}

TEST(ParseArguments, ReadsValuesOfTheTextAndOutputOptions) {
    const testing::ParseOutcome parsed =
        testing::Parse({"--split", "32", "--width=72", "--utf8", "-oout.txt", "--save-charset", "t",
                        "-", "--", "--width", "-"});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    const DecodeOptions& o = parsed.options;
    // The split length is optional, and comparing it with a number is false when it is absent, so
    // this checks both presence and value.
    EXPECT_EQ(o.splitLength, 32);
    EXPECT_EQ(o.width, 72u);
    EXPECT_TRUE(o.utf8);
    EXPECT_EQ(o.outputPath, "out.txt");
    EXPECT_EQ(o.saveCharsetPath, "t");
    // "-" is standard input; after "--" everything is a file.
    EXPECT_EQ(o.files, (std::vector<std::string>{"-", "--width", "-"}));

    // An empty command line is valid. The width has 0 as its default, which a user may also give,
    // whereas the split length needs a separate "absent" state because 0 is refused there.
    const testing::ParseOutcome defaults = testing::Parse({});
    EXPECT_EQ(defaults.action, Action::Run);
    EXPECT_EQ(defaults.options.width, 0u);
    EXPECT_FALSE(defaults.options.splitLength.has_value());
    EXPECT_FALSE(defaults.options.utf8);
    EXPECT_TRUE(defaults.options.files.empty());
}

// Unlike the window's answer, which takes ParseNumber's forms and wraps at 32
// bits, the option is a plain decimal number in range, as --width is.
TEST(ParseArguments, TakesTheSplitLengthAsPlainDigits) {
    // Leading zeros are allowed and do not mean octal: "0032" is 32, where an octal reading would
    // give 26. The last row is the largest value a signed 32-bit number holds.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"1", 1}, {"0032", 32}, {"2147483647", 2147483647},
    };
    for (const auto& [text, expected] : cases) {
        const testing::ParseOutcome parsed = testing::Parse({"--split", text});
        ASSERT_EQ(parsed.action, Action::Run) << text << ": " << parsed.error;
        EXPECT_EQ(parsed.options.splitLength, expected) << text;
    }
}

TEST(ParseArguments, TakesAnyWholeWidth) {
    // The value 4294967296 is 2 to the power 32 and would become 0 in a 32-bit variable. The
    // 23-digit number does not fit 64 bits either and is held at the maximum rather than refused,
    // since any width longer than the text gives the same result.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"0", 0},
        {"81", 81},
        {"4294967296", 4294967296u},
        {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [text, expected] : cases) {
        const testing::ParseOutcome parsed = testing::Parse({"--width", text});
        ASSERT_EQ(parsed.action, Action::Run) << text << ": " << parsed.error;
        EXPECT_EQ(parsed.options.width, expected) << text;
    }
}

TEST(ParseArguments, ReportsUsageErrorsOnOneLine) {
    // Some of the split lengths would look valid after wrapping: 4294967299 is 2 to the power 32
    // plus 3 and would turn into 3 in 32 bits. Among the substitutions, "\xD0" lacks its second
    // byte, "\xC0\x80" is an overlong zero and "\xED\xA0\x80" encodes a surrogate. The repeated
    // options are mixed with short and abbreviated spellings because they count as the same option
    // however they are written.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--s", "5"},
        {"--c=x"},
        {"--ut=1"},
        {"-x"},
        {"-hx"},
        {"--split"},
        {"--split", ""},
        {"--split", "0"},
        {"--split", "-3"},
        {"--split", "4294967296"},
        {"--split", "4294967299"},
        {"--split", "2147483648"},
        {"--split", "$10"},
        {"--split", "%101"},
        {"--split", " 3"},
        {"--split", "3abc"},
        {"--width", "-1"},
        {"--width", "+5"},
        {"--width", "5x"},
        {"--width="},
        {"--preset", "Plain"},
        {"--layout", "up"},
        {"--capitalise", "x"},
        {"--utf8=1"},
        {"--help=now"},
        {"--substitute", "\xD0"},
        {"--substitute", "\xC0\x80"},
        {"--substitute", "\xED\xA0\x80"},
        {"--substitute", "中"},
        {"--preset", "a\nb"},
        {"--output"},
        // Names that name nothing.
        {"-o", ""},
        {"--save-charset="},
        {"--charset", ""},
        {"in.txt", ""},
        // Options that the others would make do nothing.
        {"--capitalise", "words", "--width", "3", "in.txt"},
        {"--capitalise", "words", "--layout", "lower", "in.txt"},
        {"--save-charset", "t", "-o", "out"},
        {"--save-charset", "t", "--utf8"},
        {"--save-charset", "t", "--split", "3"},
        {"--guess", "--width", "5", "in.txt"},
        {"--guess", "--split", "3", "in.txt"},
        {"--guess", "--capitalise", "words", "in.txt"},
        {"--guess", "--save-charset", "t", "in.txt"},
        {"--preset", "plain", "--guess", "in.txt"},
        {"--guess", "--auto", "in.txt"},
        // One value, given twice: the first would be lost without a word.
        {"-o", "a", "-o", "b", "in.txt"},
        {"--output=a", "-ob", "in.txt"},
        {"--width", "3", "--wid=4", "in.txt"},
        {"--save-charset", "a", "--save-charset", "b"},
        {"--split", "3", "--split", "4", "in.txt"},
        {"--capitalise", "words", "--capitalise", "sentences", "in.txt"},
        {"-j", "2", "--jobs=3", "in.txt"},
        {"--report", "a", "--report", "b", "in.txt"},
    };
    for (const auto& args : cases) {
        const testing::ParseOutcome parsed = testing::Parse(args);
        EXPECT_EQ(parsed.action, Action::UsageError) << args.front();
        EXPECT_FALSE(parsed.error.empty()) << args.front();
        // The message has to stay on one line even when the rejected value contains a line break,
        // as "a\nb" does.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
    // The message gives the code point, so the offending character can be identified even where a
    // terminal cannot show it.
    EXPECT_NE(testing::Parse({"--substitute", "中"}).error.find("U+4E2D"), std::string::npos);
}

TEST(ParseArguments, TakesUnambiguousAbbreviationsOfLongOptions) {
    // Each abbreviation is just long enough to fit one option: "--sp" is split and "--sub" is
    // substitute, where "--s" would fit both. Values are given both after a space and after an
    // equals sign.
    const testing::ParseOutcome parsed = testing::Parse(
        {"--pre", "control-to-space", "--la=lower", "--sp", "7", "--wid=12", "--save=t.charset",
         "--ut", "--o", "out.txt", "--ch", "a.charset", "--sub", "x", "in"});
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    const DecodeOptions& o = parsed.options;
    // Only four of the options change the table, so only these become steps, in the order given.
    // The others end up in fields of their own, wherever they stood between them.
    ASSERT_EQ(o.steps.size(), 4u);
    EXPECT_EQ(o.steps[0].kind, TableStep::Kind::Preset);
    EXPECT_EQ(o.steps[0].preset, PresetKind::ControlToSpace);
    EXPECT_EQ(o.steps[1].layout, LayoutMode::LowerCase);
    EXPECT_EQ(o.steps[2].path, "a.charset");
    EXPECT_EQ(o.steps[3].text, "x");
    EXPECT_EQ(o.splitLength, 7);
    EXPECT_EQ(o.width, 12u);
    EXPECT_EQ(o.saveCharsetPath, "t.charset");
    EXPECT_TRUE(o.utf8);
    EXPECT_EQ(o.outputPath, "out.txt");
    EXPECT_EQ(o.files, std::vector<std::string>{"in"});
    // With the table kept, table options may come with --capitalise.
    const testing::ParseOutcome capitalise =
        testing::Parse({"--cap", "words", "--lay", "lower", "--save-charset", "t", "in"});
    ASSERT_EQ(capitalise.action, Action::Run) << capitalise.error;
    EXPECT_EQ(capitalise.options.capitalise, Capitalise::Words);

    // A single letter is enough when only one long option begins with it.
    EXPECT_EQ(testing::Parse({"--h"}).action, Action::Help);
    EXPECT_EQ(testing::Parse({"--vers"}).action, Action::Version);
    // After "--" an abbreviation is a file like any other.
    EXPECT_EQ(testing::Parse({"--", "--wid"}).options.files, std::vector<std::string>{"--wid"});
}

TEST(ParseArguments, NamesTheCandidatesOfAnAmbiguousAbbreviation) {
    const testing::ParseOutcome parsed = testing::Parse({"--s=3"});
    ASSERT_EQ(parsed.action, Action::UsageError);
    // Each name is searched for separately, so the test depends neither on the order of the
    // candidates nor on whether the message lists more of them.
    for (const char* name : {"'--substitute'", "'--split'", "'--save-charset'"}) {
        EXPECT_NE(parsed.error.find(name), std::string::npos) << parsed.error;
    }
    // A message about a value names the option in full, however it was spelt.
    EXPECT_NE(testing::Parse({"--ut=1"}).error.find("'--utf8' takes no value"), std::string::npos);
    // The option is the last argument, so there is nothing left to serve as its value.
    EXPECT_NE(testing::Parse({"--wi"}).error.find("'--width' needs a value"), std::string::npos);
}

TEST(ParseArguments, HelpAndVersionEndTheParsing) {
    // Arguments are read from left to right, and --help ends the reading, so the unknown option
    // after it is never judged. The last check below reverses the two, and there the error comes
    // first and wins.
    EXPECT_EQ(testing::Parse({"--width", "3", "--help", "--bogus"}).action, Action::Help);
    EXPECT_EQ(testing::Parse({"-h"}).action, Action::Help);
    EXPECT_EQ(testing::Parse({"a", "--version"}).action, Action::Version);
    EXPECT_EQ(testing::Parse({"--bogus", "--help"}).action, Action::UsageError);
}

}  // namespace
}  // namespace runeshift::cli
