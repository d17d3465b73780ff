// SPDX-License-Identifier: GPL-3.0-or-later
// The argument parser of runeshift-decode.
//
// Input: the arguments, separated by NUL bytes.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decode_options.hpp"
#include "decode_run.hpp"
#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "parse_outcome.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {
namespace {

// Splits the input into an argument list and checks the parser against independent expectations.
// The first few arguments are each tried as option values, then the list is parsed as a whole. A
// list that parses to a run is checked by writing its options out as arguments again and parsing
// those. Help, version and usage errors go on through RunMain, with output caught in a memory file
// and messages in a vector. Inputs above this size are skipped whole.
constexpr std::size_t kMaxInput = 4096;
// Arguments beyond this count are dropped, while those before them are still checked.
constexpr std::size_t kMaxArguments = 64;

// The names the options take; the order is that of the enums.
constexpr std::array<std::string_view, 4> kPresetNames{
    "plain", "control-to-space", "control-to-space-keep-breaks", "control-remove-keep-breaks"};
constexpr std::array<std::string_view, 2> kLayoutNames{"upper", "lower"};
constexpr std::array<std::string_view, 2> kCapitaliseNames{"sentences", "words"};

template <typename Enum, std::size_t N>
std::string NameOf(const std::array<std::string_view, N>& names, Enum value) {
    // The enum's number is the index into the names, so a value outside the list must stop here,
    // before it reads past the array.
    const auto index = static_cast<std::size_t>(value);
    FUZZ_CHECK(index < N);
    return std::string(names[index]);
}

// Arguments that ask for exactly these options, each in its plainest form.
std::vector<std::string> PlainArguments(const DecodeOptions& options) {
    std::vector<std::string> args;
    // Steps are written in their own order because SameOptions compares them position by position.
    for (const TableStep& step : options.steps) {
        switch (step.kind) {
            case TableStep::Kind::Preset:
                args.insert(args.end(), {"--preset", NameOf(kPresetNames, step.preset)});
                break;
            case TableStep::Kind::Charset:
                args.insert(args.end(), {"--charset", step.path});
                break;
            case TableStep::Kind::Layout:
                args.insert(args.end(), {"--layout", NameOf(kLayoutNames, step.layout)});
                break;
            case TableStep::Kind::Substitute:
                // The step holds Windows-1251 while the command line takes UTF-8, so the text is
                // converted back before it is parsed again.
                args.insert(args.end(), {"--substitute", Windows1251ToUtf8(step.text)});
                break;
            // Both kinds are asked for with the same option and value. The parser has to arrive at
            // the same kind again, which SameStep compares.
            case TableStep::Kind::Table:
            case TableStep::Kind::Repair:
                args.insert(args.end(), {"--table", step.path});
                break;
            case TableStep::Kind::Best:
                args.push_back("--auto");
                break;
            case TableStep::Kind::Solve:
                args.push_back("--solve");
                break;
        }
    }
    if (options.guess) args.push_back("--guess");
    if (options.splitLength)
        args.insert(args.end(), {"--split", std::to_string(*options.splitLength)});
    // Written even when it is 0, since "--width 0" must parse and give 0.
    args.insert(args.end(), {"--width", std::to_string(options.width)});
    if (options.capitalise) {
        args.insert(args.end(), {"--capitalise", NameOf(kCapitaliseNames, *options.capitalise)});
    }
    if (options.saveCharsetPath)
        args.insert(args.end(), {"--save-charset", *options.saveCharsetPath});
    if (options.utf8) args.push_back("--utf8");
    if (options.outputPath) args.insert(args.end(), {"--output", *options.outputPath});
    // Ends the options, so that a file named "--help" or "-o" is read back as an operand.
    args.push_back("--");
    args.insert(args.end(), options.files.begin(), options.files.end());
    return args;
}

bool SameStep(const TableStep& a, const TableStep& b) {
    const auto sameLine = [](const CharsetLine& x, const CharsetLine& y) {
        return x.code == y.code && x.entry == y.entry;
    };
    // Every field is compared whatever the kind, so fields that a kind does not use must also come
    // out equal from both parses. The four-iterator form of std::equal makes lists of different
    // lengths unequal.
    return a.kind == b.kind && a.preset == b.preset && a.layout == b.layout && a.path == b.path &&
           a.text == b.text &&
           std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(), sameLine);
}

bool SameOptions(const DecodeOptions& a, const DecodeOptions& b) {
    // A new field of DecodeOptions has to be added both here and in PlainArguments, or the round
    // trip cannot notice that it was lost.
    return std::equal(a.steps.begin(), a.steps.end(), b.steps.begin(), b.steps.end(), SameStep) &&
           a.splitLength == b.splitLength && a.width == b.width && a.capitalise == b.capitalise &&
           a.saveCharsetPath == b.saveCharsetPath && a.utf8 == b.utf8 &&
           a.outputPath == b.outputPath && a.guess == b.guess && a.files == b.files;
}

std::string Joined(const std::vector<std::string>& args) {
    std::string out;
    // The brackets keep empty arguments visible: "-o" followed by an empty value shows as "[-o] []
    // ".
    for (const std::string& arg : args) out.append("[").append(fuzz::Shown(arg, 60)).append("] ");
    return out;
}

bool Contains(const std::vector<std::string>& args, std::string_view arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

// Whether an argument spells the long option NAME ("--width"), in full or
// abbreviated, with or without an attached value.
bool HasOptionNamed(const std::vector<std::string>& args, std::string_view name) {
    // This is a necessary sign only: "--s" counts for both --split and --save-charset, and an
    // argument that was really another option's value counts too.
    return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
        if (!arg.starts_with("--")) return false;
        // Without '=' find returns npos and the whole argument is kept. "--wid=5" is cut to
        // "--wid", which begins "--width".
        const std::string_view spelt = std::string_view(arg).substr(0, arg.find('='));
        // A bare "--" is a prefix of every long name and must not count as one.
        return spelt.size() > 2 && name.starts_with(spelt);
    });
}

void CheckRun(const std::vector<std::string>& args, const DecodeOptions& options) {
    // The operands are arguments, in their order.
    auto next = args.begin();
    for (const std::string& file : options.files) {
        // The search goes on behind the previous match, so two equal operands need two equal
        // arguments, and swapped operands fail.
        next = std::find(next, args.end(), file);
        FUZZ_CHECK_MSG(next != args.end(), "operand " + fuzz::Shown(file) + " of " + Joined(args));
        ++next;
    }
    // One argument can ask for at most one step.
    FUZZ_CHECK(options.steps.size() <= args.size());
    if (options.splitLength) {
        FUZZ_CHECK(*options.splitLength >= 1);
        FUZZ_CHECK(HasOptionNamed(args, "--split"));
    }
    // Checked in one direction only, because "--width 0" names the option and still leaves 0.
    if (options.width != 0) FUZZ_CHECK(HasOptionNamed(args, "--width"));
    for (const TableStep& step : options.steps) {
        // A substituted text is Windows-1251, which never holds byte 0.
        if (step.kind == TableStep::Kind::Substitute)
            FUZZ_CHECK(step.text.find('\0') == Text::npos);
    }

    // The options, asked for in their plainest form, parse to themselves.
    const std::vector<std::string> plain = PlainArguments(options);
    const testing::ParseOutcome again = testing::Parse(plain);
    // The outcome is checked before the options are compared, so a refusal is reported with the
    // parser's own error rather than as a difference in options.
    FUZZ_CHECK_MSG(again.action == testing::ParseOutcome::Action::Run,
                   Joined(args) + "-> " + Joined(plain) + "-> " + again.error);
    FUZZ_CHECK_MSG(SameOptions(again.options, options), Joined(args) + "-> " + Joined(plain));
}

// Each argument as the value of the options that read numbers and names,
// against references of their own: --width takes decimal digits and makes
// any larger number the largest, --split takes decimal digits from 1 to the
// largest 32-bit length, file names anything but the empty name, the choices
// their exact names.
void CheckValues(const std::vector<std::string>& args) {
    // A few are as good as all: each is checked on its own.
    const std::size_t checked = std::min<std::size_t>(args.size(), 8);
    // Each value costs up to nine parses, hence the small number. first() requires a count no
    // larger than the span, which the minimum above ensures.
    for (const std::string& value : std::span(args).first(checked)) {
        const testing::ParseOutcome width = testing::Parse({"--width", value});
        const bool digits =
            !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        FUZZ_CHECK_EQ(width.action == testing::ParseOutcome::Action::Run, digits);
        if (digits) {
            std::uint64_t expected = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), expected);
            // from_chars leaves its result untouched on overflow, so the largest value is put in
            // by hand: 18446744073709551616 is expected to give 18446744073709551615.
            if (error == std::errc::result_out_of_range) {
                expected = std::numeric_limits<std::uint64_t>::max();
            }
            // Holds after an overflow too, since from_chars still moves its end past all the
            // digits.
            FUZZ_CHECK(end == value.data() + value.size());
            FUZZ_CHECK_EQ(width.options.width, expected);
        }

        const testing::ParseOutcome split = testing::Parse({"--split=" + value});
        std::optional<std::int32_t> length;
        // Reuses the width just checked as the number. 0 and 2147483648 are refused and 2147483647
        // is accepted; a number too large for 64 bits has become the largest width and is refused
        // as well.
        if (digits && width.options.width >= 1 && width.options.width <= 0x7FFFFFFF)
            length = static_cast<std::int32_t>(width.options.width);
        FUZZ_CHECK_EQ(split.action == testing::ParseOutcome::Action::Run, length.has_value());
        // After a refusal the length must be unset too, not left at some partial value.
        FUZZ_CHECK(split.options.splitLength == length);

        // Every spelling of a value gives the same value.
        std::vector<std::vector<std::string>> outputs{
            {"-o", value}, {"--output", value}, {"--output=" + value}};
        // With an empty value this spelling would be a bare "-o" that lacks its value, which is a
        // different case.
        if (!value.empty()) outputs.push_back({"-o" + value});
        for (const std::vector<std::string>& spelling : outputs) {
            const testing::ParseOutcome output = testing::Parse(spelling);
            if (value.empty()) {
                FUZZ_CHECK(output.action == testing::ParseOutcome::Action::UsageError);
                continue;
            }
            // The empty file list shows that the value was not taken as an operand as well, even
            // where it looks like an option.
            FUZZ_CHECK_MSG(output.action == testing::ParseOutcome::Action::Run &&
                               output.options.outputPath == value && output.options.files.empty(),
                           Joined(spelling));
        }
        for (const std::vector<std::string>& spelling :
             {std::vector<std::string>{"--charset", value}, {"--charset=" + value}}) {
            const testing::ParseOutcome charset = testing::Parse(spelling);
            if (value.empty()) {
                FUZZ_CHECK(charset.action == testing::ParseOutcome::Action::UsageError);
                continue;
            }
            FUZZ_CHECK_MSG(charset.action == testing::ParseOutcome::Action::Run &&
                               charset.options.steps.size() == 1 &&
                               charset.options.steps[0].kind == TableStep::Kind::Charset &&
                               charset.options.steps[0].path == value,
                           Joined(spelling));
        }

        const testing::ParseOutcome preset = testing::Parse({"--preset", value});
        // Only whole names count: "plai" must be refused, although the names of options may be
        // shortened.
        const bool named =
            std::find(kPresetNames.begin(), kPresetNames.end(), value) != kPresetNames.end();
        FUZZ_CHECK_EQ(preset.action == testing::ParseOutcome::Action::Run, named);
    }
}

// What the whole program writes and returns, run where nothing is decoded.
void CheckMain(const std::vector<std::string>& args, const testing::ParseOutcome& parsed) {
    const fuzz::MemoryFile output;
    std::vector<std::string> messages;
    RunSettings settings;
    // Not a valid descriptor; nothing is decoded here, so no outcome needs standard input.
    settings.inputFd = -1;
    settings.outputFd = output.Fd();
    settings.reportError = [&](const std::string& message) { messages.push_back(message); };
    const int status = RunMain(args, settings);
    // The outcome of the separate parse says what the program must do, which ties RunMain to the
    // parser.
    switch (parsed.action) {
        case testing::ParseOutcome::Action::Help:
            FUZZ_CHECK_EQ(status, 0);
            FUZZ_CHECK_EQ(output.Contents(), HelpText());
            FUZZ_CHECK(messages.empty());
            break;
        case testing::ParseOutcome::Action::Version:
            FUZZ_CHECK_EQ(status, 0);
            // Only the name and the space are fixed, so a new version number does not break the
            // check.
            FUZZ_CHECK(output.Contents().starts_with(std::string(kProgramName) + " "));
            FUZZ_CHECK(messages.empty());
            break;
        case testing::ParseOutcome::Action::UsageError:
            FUZZ_CHECK_EQ(status, 2);
            FUZZ_CHECK_EQ(output.Contents(), std::string());
            // The count comes first because messages[0] is read next. The message has to begin
            // with the parser's error and may go on after it.
            FUZZ_CHECK_EQ(messages.size(), std::size_t{1});
            FUZZ_CHECK(messages[0].starts_with(parsed.error));
            break;
        case testing::ParseOutcome::Action::Run:
            // The caller returns before this for a list that parses to a run, so coming here is a
            // mistake in the fuzz target itself.
            FUZZ_CHECK(false);
    }
}

}  // namespace
}  // namespace runeshift::cli

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift::cli;
    if (size > kMaxInput) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    // An empty input means no arguments at all; the loop alone would make one empty argument of
    // it.
    if (!bytes.empty()) {
        // The bound includes the end, so a trailing NUL yields a last empty argument: "a" and a
        // NUL give "a" and "". After the last piece, start is one past the size and the loop ends.
        for (std::size_t start = 0; start <= bytes.size() && args.size() < kMaxArguments;) {
            const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
            args.emplace_back(bytes.substr(start, end - start));
            start = end + 1;
        }
    }

    // Runs whatever the whole list parses to, so arguments that make a bad command line still
    // serve as values.
    CheckValues(args);
    const testing::ParseOutcome parsed = testing::Parse(args);
    switch (parsed.action) {
        case testing::ParseOutcome::Action::Run:
            FUZZ_CHECK(parsed.error.empty());
            CheckRun(args, parsed.options);
            // Running would read and write the files the arguments name.
            return 0;
        case testing::ParseOutcome::Action::Help:
            // Help must have been asked for by some argument, so the parser cannot fall into it on
            // its own.
            FUZZ_CHECK(HasOptionNamed(args, "--help") || Contains(args, "-h"));
            break;
        case testing::ParseOutcome::Action::Version:
            FUZZ_CHECK(HasOptionNamed(args, "--version"));
            break;
        case testing::ParseOutcome::Action::UsageError: {
            // One line a terminal shows as it is: no control characters at all.
            const std::string& error = parsed.error;
            FUZZ_CHECK(!error.empty());
            // The error may quote arguments holding arbitrary bytes, so this also checks that the
            // parser escapes or replaces control characters. Bytes from 0x80 up are allowed.
            FUZZ_CHECK_MSG(std::none_of(error.begin(), error.end(),
                                        [](char c) {
                                            const auto byte = static_cast<unsigned char>(c);
                                            return byte < 0x20 || byte == 0x7F;
                                        }),
                           runeshift::fuzz::Describe(error));
            break;
        }
    }
    // Reached only for help, version and usage errors, none of which opens a file that the
    // arguments name.
    CheckMain(args, parsed);
    return 0;
}
