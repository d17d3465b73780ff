// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "command_line.hpp"

namespace runeshift {
namespace {

using Action = WindowArguments::Action;

// Checks what the window program makes of its command line. WithName puts the program's name in
// front, where argv has it, and ParseWindowArguments turns the list into an action, a file and an
// error text. A usable line gives Run and perhaps a file, help and version give actions of their
// own, and a mistake gives UsageError with a message and no file. The help text is checked apart
// from the parsing.
std::vector<std::string> WithName(std::vector<std::string> args) {
    args.insert(args.begin(), "runeshift");
    return args;
}

TEST(WindowArguments, TakesTheFirstOperandAsTheFile) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> file;
    };
    // An option that takes a value must take the next argument with it, or "offscreen" would be
    // read as the file. After "--" even "--help" is a file name.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"a.txt"}, "a.txt"},
        {{"-"}, "-"},
        {{"--", "--help"}, "--help"},
        {{"--", "-v"}, "-v"},
        {{"--", "--version"}, "--version"},
        // Qt's own options and their values are not operands.
        {{"-platform", "offscreen", "a.txt"}, "a.txt"},
        {{"-reverse", "--qwindowtitle=t", "a.txt"}, "a.txt"},
        {{"-name", "n", "-display", ":1", "a.txt", "-nograb"}, "a.txt"},
        {{"-style", "Windows", "a.txt"}, "a.txt"},
        // Not UTF-8: the bytes reach the loader unchanged.
        {{"\xFF\xFE name\x80.txt"}, "\xFF\xFE name\x80.txt"},
    };
    for (const Case& c : cases) {
        const WindowArguments parsed = ParseWindowArguments(WithName(c.args));
        // Calling front() on an empty vector is undefined, and the first row has no arguments.
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(parsed.action, Action::Run) << shown << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.file, c.file) << shown;
    }
}

TEST(WindowArguments, AnswersHelpAndVersionBeforeAnythingElse) {
    struct Case {
        std::vector<std::string> args;
        Action action;
    };
    const Case cases[] = {
        {{"--help"}, Action::Help},          {{"-h"}, Action::Help},
        {{"a.txt", "--help"}, Action::Help},
        {{"--help-all"}, Action::HelpAll},   {{"--version"}, Action::Version},
        {{"-v"}, Action::Version},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseWindowArguments(WithName(c.args)).action, c.action) << c.args.back();
    }
}

TEST(WindowArguments, RefusesUnknownOptionsAndMissingValuesOnOneLine) {
    // A shortened option such as "--vers" is refused, not completed. The last row has a line feed
    // inside a file name, which must not break the message into two lines.
    const std::vector<std::string> cases[] = {
        {"--bogus"}, {"-x"}, {"a.txt", "--vers"}, {"-platform"}, {"--reverse=1"},
        // Help with a mistake on the line is a mistake, and a second file is refused.
        {"--bogus", "--help"}, {"--help=1"}, {"a.txt", "b.txt"}, {"a.txt", "two\nlines"}};
    for (const auto& args : cases) {
        const WindowArguments parsed = ParseWindowArguments(WithName(args));
        EXPECT_EQ(parsed.action, Action::UsageError) << args.back();
        EXPECT_FALSE(parsed.error.isEmpty()) << args.back();
        EXPECT_FALSE(parsed.error.contains(QLatin1Char('\n'))) << parsed.error.toStdString();
        // The file stays unset even when a good name came before the mistake.
        EXPECT_EQ(parsed.file, std::nullopt) << args.back();
    }
}

TEST(WindowHelpText, ListsQtsOwnOptionsOnlyWhenAskedForAll) {
    // FILE and --version belong to both forms of the help; --platform marks the longer one.
    const QString help = WindowHelpText(false);
    EXPECT_TRUE(help.contains(QStringLiteral("--version"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("FILE")));
    EXPECT_FALSE(help.contains(QStringLiteral("--platform")));
    EXPECT_TRUE(WindowHelpText(true).contains(QStringLiteral("--platform")));
}

}  // namespace
}  // namespace runeshift
