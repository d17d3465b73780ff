// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_options.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "chains.hpp"
#include "code_pages.hpp"
#include "repairs.hpp"
#include "text_tools.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {

namespace {

// An argument as it appears inside a one-line message: control bytes are
// shown as escapes so that a message never spans lines.
std::string Quote(std::string_view value) {
    // The quotes go on outside the escaped text, so an empty value still shows as '' in a message.
    std::string quoted(1, '\'');
    quoted += EscapeControls(value);
    quoted += '\'';
    return quoted;
}

// Gives the usual U+ form, padded to at least four hex digits: 0xE9 becomes U+00E9 and 0x1F600
// becomes U+1F600. Even eight digits, the most a char32_t can need, make ten characters and fit
// the buffer with its terminator.
std::string CodePointName(char32_t point) {
    std::array<char, 16> name{};
    std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(point));
    return name.data();
}

// One row type serves several enums, so that FindChoice and ChoiceList need no version per enum.
// The value is the enumerator as an int, and the caller casts it back to the enum its table was
// made from.
struct Choice {
    std::string_view name;
    int value;
};

// The declared size must equal the number of rows. A larger one would compile and leave a row with
// an empty name at the end, which FindChoice would then match for an empty value. ChoiceList shows
// the rows in this order.
constexpr std::array<Choice, 4> kPresets{{
    {"plain", static_cast<int>(PresetKind::Plain)},
    {"control-to-space", static_cast<int>(PresetKind::ControlToSpace)},
    {"control-to-space-keep-breaks", static_cast<int>(PresetKind::ControlToSpaceKeepBreaks)},
    {"control-remove-keep-breaks", static_cast<int>(PresetKind::ControlRemoveKeepBreaks)},
}};
constexpr std::array<Choice, 2> kLayouts{{
    {"upper", static_cast<int>(LayoutMode::UpperCase)},
    {"lower", static_cast<int>(LayoutMode::LowerCase)},
}};
constexpr std::array<Choice, 2> kCapitalisations{{
    {"sentences", static_cast<int>(Capitalise::Sentences)},
    {"words", static_cast<int>(Capitalise::Words)},
}};

// The comparison is exact: case counts and no abbreviation is taken, unlike for the option names
// themselves. An optional is returned so that a choice whose enumerator is 0 stays distinct from
// no match.
template <std::size_t N>
std::optional<int> FindChoice(const std::array<Choice, N>& choices, std::string_view value) {
    for (const Choice& choice : choices) {
        if (choice.name == value) return choice.value;
    }
    return std::nullopt;
}

// Builds the list of accepted names for an error message from the same table that was searched, so
// the two agree: kLayouts gives "upper, lower".
template <std::size_t N>
std::string ChoiceList(const std::array<Choice, N>& choices) {
    std::string list;
    for (const Choice& choice : choices) {
        if (!list.empty()) list += ", ";
        list += choice.name;
    }
    return list;
}

// Decimal digits only; a width beyond what a stream can reach is as good as
// the largest one.
std::optional<std::uint64_t> ParseWidth(std::string_view value) {
    // Without this test the loop would not run and an empty value, as in --width=, would count as
    // 0.
    if (value.empty()) return std::nullopt;
    std::uint64_t width = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : value) {
        // Signs, spaces and decimal points fail here too, so "+5", "-1" and "5 " are all refused.
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The test divides instead of multiplying, because width * 10 could itself wrap. With
        // 1844674407370955161 read so far, a next digit of 5 gives exactly the maximum, while 6
        // lowers the bound to ...160 and saturates. Once at the maximum the width stays there, and
        // the loop goes on so that a later non-digit still refuses the value.
        width = width > (kMax - digit) / 10 ? kMax : width * 10 + digit;
    }
    return width;
}

// What an option does with its value (empty for an option without one):
// it changes the options, or fails with a Usage error that says what was
// wrong.
using ApplyFunction = Status (*)(const std::string& value, DecodeOptions& options);

// The second field, where BuildTable puts a file's shown name, stays empty: these errors are about
// the command line, so the message itself has to name the option.
[[nodiscard]] Error UsageError(std::string message) {
    return Error{ErrorKind::Usage, {}, 0, std::move(message)};
}

// Adds a table step of this kind and returns it to be filled in.
TableStep& AddStep(DecodeOptions& options, TableStep::Kind kind) {
    // The reference points into the vector, and adding another step may move its elements. Callers
    // fill in the step before anything else is added. Steps stay in command-line order, which is
    // the order BuildTable applies them in.
    TableStep& step = options.steps.emplace_back();
    step.kind = kind;
    return step;
}

// Only records the choice; the overload that BuildTable calls with a ProgramState is the one that
// changes a table. The value is checked before a step is added, so a refused preset leaves the
// steps as they were.
Status ApplyPreset(const std::string& value, DecodeOptions& options) {
    const auto kind = FindChoice(kPresets, value);
    if (!kind) {
        return UsageError("--preset: unknown preset " + Quote(value) + " (" + ChoiceList(kPresets) +
                          ")");
    }
    AddStep(options, TableStep::Kind::Preset).preset = static_cast<PresetKind>(*kind);
    return Ok();
}

// Each --layout adds a step of its own, so giving it twice is allowed and BuildTable applies both
// in their places among the other steps.
Status ApplyLayout(const std::string& value, DecodeOptions& options) {
    const auto mode = FindChoice(kLayouts, value);
    if (!mode)
        return UsageError("--layout: unknown mode " + Quote(value) + " (" + ChoiceList(kLayouts) +
                          ")");
    AddStep(options, TableStep::Kind::Layout).layout = static_cast<LayoutMode>(*mode);
    return Ok();
}

Status ApplySubstitute(const std::string& value, DecodeOptions& options) {
    // The text is converted while parsing, so a character that cannot be used is a usage error
    // before any file is opened, and BuildTable can hand the stored text on as it is.
    Utf8Conversion converted = Utf8ToWindows1251(value);
    if (converted.status == Utf8Conversion::Status::InvalidUtf8) {
        // The offset counts from 0 and the message from 1: a bad first byte is reported as byte 1.
        return UsageError("--substitute: the text is not valid UTF-8 (at byte " +
                          std::to_string(converted.offset + 1) + ")");
    }
    if (converted.status == Utf8Conversion::Status::Unencodable) {
        // A code point below 0x20 is given by its number alone, since the raw character could
        // break up the one-line message. Others are shown both ways, so that U+00E9 appears as the
        // letter followed by its code.
        const std::string shown =
            converted.codePoint < 0x20 ? std::string() : EncodeUtf8(converted.codePoint) + " ";
        return UsageError("--substitute: the character " + shown +
                          CodePointName(converted.codePoint) + " has no Windows-1251 code");
    }
    AddStep(options, TableStep::Kind::Substitute).text = std::move(converted.text);
    return Ok();
}

// As strict as --width: decimal digits only, and no silent wrap-around past
// the largest length a text can have.
Status ApplySplit(const std::string& value, DecodeOptions& options) {
    constexpr std::int32_t kLongest = std::numeric_limits<std::int32_t>::max();
    const auto length = ParseWidth(value);
    // The range is checked on the 64-bit value, before the cast below. Cast first, 4294967297
    // would turn into 1 and pass. A number too long even for 64 bits comes back from ParseWidth as
    // the largest one and so fails here as well. The test for no value comes first because the
    // others read it.
    if (!length || *length < 1 || *length > static_cast<std::uint64_t>(kLongest)) {
        return UsageError("--split: " + Quote(value) + " is not a line length from 1 to " +
                          std::to_string(kLongest));
    }
    options.splitLength = static_cast<std::int32_t>(*length);
    return Ok();
}

// A file name given as a value; an empty one names no file at all.
Status ApplyFileName(std::string_view option, const std::string& value,
                     std::optional<std::string>& target) {
    if (value.empty()) return UsageError(std::string(option) + ": the file name is empty");
    // Only the name is kept. Whether it clashes with another option is decided by CheckCombination
    // once all arguments are read, as a later option can change the answer. A "-" also passes
    // through here as a plain name.
    target = value;
    return Ok();
}

// There is no upper limit as there is for --split, since ParseWidth turns an excessive number into
// the largest width. A width of 0 means no wrapping and looks to CheckCombination like no --width
// at all, so --width 0 is accepted beside --capitalise.
Status ApplyWidth(const std::string& value, DecodeOptions& options) {
    const auto width = ParseWidth(value);
    if (!width)
        return UsageError("--width: " + Quote(value) + " is not a whole number of 0 or more");
    options.width = *width;
    return Ok();
}

Status ApplyCapitalise(const std::string& value, DecodeOptions& options) {
    const auto kind = FindChoice(kCapitalisations, value);
    if (!kind) {
        return UsageError("--capitalise: unknown kind " + Quote(value) + " (" +
                          ChoiceList(kCapitalisations) + ")");
    }
    // Setting this also marks the option as given: CheckCombination tests it for presence,
    // whichever kind was chosen.
    options.capitalise = static_cast<Capitalise>(*kind);
    return Ok();
}

// The value is tried as a chain of pages first and as a repair only when that fails. The two
// become different kinds of step: a table is applied as lines over the current one, while a repair
// goes into BuiltTable's list and resets the table to the plain set.
Status ApplyTable(const std::string& value, DecodeOptions& options) {
    const auto chain = finder::ParseChainName(value);
    if (!chain) {
        if (const auto repair = finder::ParseRepairName(value)) {
            // For a repair the path field holds a name and not a file. It is written by RepairName
            // because BuildTable reads it back with ParseRepairName.
            AddStep(options, TableStep::Kind::Repair).path = finder::RepairName(*repair);
            return Ok();
        }
        return UsageError(
            "--table: unknown table " + Quote(value) +
            " (a page, pages joined by ':' in odd number, or a repair with utf-8; see "
            "--help)");
    }
    TableStep& step = AddStep(options, TableStep::Kind::Table);
    // As with a repair, path holds a name here. The table itself is worked out now and stored as
    // lines, so BuildTable has nothing to look up and treats the step like a loaded charset.
    step.path = finder::ChainName(*chain);
    step.lines =
        finder::TableLines(finder::ToSubstitutionTable(finder::ComposeChain(*chain)).table);
    return Ok();
}

// --in-place's suffix as sed -i takes it: added to the name, or, when it
// holds '*', the name with each '*' replaced by the file's own name (which
// may put the backup into another folder, "bak/*").
Status ApplyInPlace(const std::string& value, DecodeOptions& options) {
    if (value.find('/') != std::string::npos && value.find('*') == std::string::npos) {
        return UsageError("--in-place: the backup suffix " + Quote(value) +
                          " holds '/' but no '*' for the file's name");
    }
    // A plain --in-place arrives with an empty value and is stored all the same. That the suffix
    // is set is what turns the option on; an empty one means that no backup was asked for.
    options.inPlaceSuffix = value;
    return Ok();
}

// The most workers a run starts; beyond the cores they only wait on the disk.
constexpr unsigned kMostJobs = 1024;

// 0 is refused and does not stand for the default of one per core, which comes from leaving the
// option out. The limit is tested before the cast to unsigned, so a large number cannot wrap into
// the range.
Status ApplyJobs(const std::string& value, DecodeOptions& options) {
    const auto jobs = ParseWidth(value);
    if (!jobs || *jobs < 1 || *jobs > kMostJobs) {
        return UsageError("--jobs: " + Quote(value) +
                          " is not a number of files at once from 1 to " +
                          std::to_string(kMostJobs));
    }
    options.jobs = static_cast<unsigned>(*jobs);
    return Ok();
}

Status ApplyPattern(std::string_view option, bool include, const std::string& value,
                    DecodeOptions& options) {
    if (value.empty()) return UsageError(std::string(option) + ": the pattern is empty");
    // Both kinds share one list because their order matters: the last match wins, and the first
    // pattern settles what happens to a file that none matches. With --include '*.txt' --exclude
    // 'a*', b.txt is taken, a.txt is skipped by the later pattern, and c.doc is skipped because
    // the list starts with an --include.
    options.patterns.push_back({include, value});
    return Ok();
}

using Action = ParsedArguments::Action;

// One row per option: adding an option is adding its row. The rows are in the
// order of --help; a new heading starts a new group there. A row without a
// value name takes no value; one whose action is not Run ends the parsing.
struct OptionRow {
    // HelpText prints a heading whenever it differs from the row before, so rows with the same
    // heading must stay together or it would appear twice.
    std::string_view heading;
    // Without the leading dashes. TakesOneValue repeats some of these names, so renaming one means
    // changing it there too.
    std::string_view longName;
    char shortName;              // '\0' for none
    std::string_view valueName;  // shown in --help; "" for an option without a value
    std::string_view help;       // '\n' starts another line of the description
    // May be null only in a row whose action is not Run: ParseArguments returns on such a row
    // before it would call this.
    ApplyFunction apply = nullptr;
    Action action = Action::Run;
};

constexpr std::string_view kTable = "Table options:";
constexpr std::string_view kFinding = "Finding the table:";
constexpr std::string_view kText = "Text options:";
constexpr std::string_view kOutput = "Output options:";
constexpr std::string_view kFiles = "Files and folders:";

// The size is deduced, so a new row needs no count changed. The lambdas capture nothing, which is
// what lets them convert to plain function pointers. The array lives as long as the program, so
// the lookups can return pointers to its rows and ParseArguments can compare rows by address.
constexpr auto kOptions = std::to_array<OptionRow>({
    {kTable, "preset", '\0', "KIND",
     "plain, control-to-space, control-to-space-keep-breaks\nor control-remove-keep-breaks",
     ApplyPreset},
    {kTable, "charset", '\0', "FILE", "load a charset file",
     [](const std::string& value, DecodeOptions& options) -> Status {
         if (value.empty()) return UsageError("--charset: the file name is empty");
         // The file is not opened here but in BuildTable, so one that cannot be read is reported
         // as a file error and not as wrong usage.
         AddStep(options, TableStep::Kind::Charset).path = value;
         return Ok();
     }},
    {kTable, "layout", '\0', "upper|lower", "Latin keys to the Cyrillic letters of the same keys",
     ApplyLayout},
    {kTable, "substitute", '\0', "TEXT", "give the characters of TEXT (UTF-8) to codes 0, 1, 2...",
     ApplySubstitute},
    {kFinding, "guess", '\0', "",
     "list the likeliest tables (ten at most) for each FILE,\nbest first: score, TAB, name, TAB, "
     "language\n(ru, uk, be, bg, sr, mk), TAB, the start decoded",
     [](const std::string&, DecodeOptions& options) -> Status {
         // A flag and not a step, unlike --auto. With --guess --auto it is therefore the step left
         // by --auto that CheckCombination refuses.
         options.guess = true;
         return Ok();
     }},
    {kFinding, "table", '\0', "NAME",
     "apply a shipped table or chain, or a repair (see\nTable names)", ApplyTable},
    {kFinding, "auto", '\0', "", "apply the best table that --guess lists, per FILE",
     [](const std::string&, DecodeOptions& options) -> Status {
         // The step marks a place in the order. BuildTable passes over it, and a table found for
         // each file takes that place later, between the steps given before and after it.
         AddStep(options, TableStep::Kind::Best);
         return Ok();
     }},
    {kFinding, "solve", '\0', "",
     "apply a table solved from each FILE's own bytes, for\ntext under a table of its own: the "
     "letters, and the\nspace, line breaks, signs and digits where they moved",
     [](const std::string&, DecodeOptions& options) -> Status {
         AddStep(options, TableStep::Kind::Solve);
         return Ok();
     }},
    {kFinding, "explain", '\0', "",
     "with --solve, tell on standard error the language each\nFILE reads as and the bytes to "
     "check: "
     "those whose\ncharacter the text backs only weakly",
     [](const std::string&, DecodeOptions& options) -> Status {
         // Whether there is a --solve to explain is checked after parsing, so the two may come in
         // either order.
         options.explainSolve = true;
         return Ok();
     }},
    {kText, "split", '\0', "N", "cut the source text into lines of N characters", ApplySplit},
    {kText, "width", '\0', "N", "wrap the decoded text every N characters (0: never)", ApplyWidth},
    {kText, "capitalise", '\0', "sentences|words", "write the capitalised source text instead",
     ApplyCapitalise},
    {kFiles, "in-place", '\0', "[=SUFFIX]",
     "rewrite each FILE with its own result; with SUFFIX,\nkeep the old file as its name and "
     "SUFFIX ('*' in\nSUFFIX stands for the name: --in-place='bak/*')",
     ApplyInPlace},
    {kFiles, "output-dir", '\0', "DIR",
     "write each FILE's result under DIR by the same\nrelative path, making folders as needed",
     [](const std::string& value, DecodeOptions& options) -> Status {
         return ApplyFileName("--output-dir", value, options.outputDir);
     }},
    {kFiles, "recursive", 'r', "",
     "decode the files in folders and their folders;\nsymbolic links met on the way are skipped",
     [](const std::string&, DecodeOptions& options) -> Status {
         // This leaves followLinks alone, so -R followed by -r still follows links.
         options.recursive = true;
         return Ok();
     }},
    {kFiles, "dereference-recursive", 'R', "", "the same, following every symbolic link",
     [](const std::string&, DecodeOptions& options) -> Status {
         options.recursive = options.followLinks = true;
         return Ok();
     }},
    {kFiles, "include", '\0', "GLOB", "only files whose name matches GLOB (as grep's)",
     [](const std::string& value, DecodeOptions& options) -> Status {
         return ApplyPattern("--include", true, value, options);
     }},
    {kFiles, "exclude", '\0', "GLOB", "skip files whose name matches GLOB",
     [](const std::string& value, DecodeOptions& options) -> Status {
         return ApplyPattern("--exclude", false, value, options);
     }},
    {kFiles, "exclude-dir", '\0', "GLOB", "skip folders whose name matches GLOB",
     [](const std::string& value, DecodeOptions& options) -> Status {
         if (value.empty()) return UsageError("--exclude-dir: the pattern is empty");
         // Folder patterns have a list of their own and take no part in the last-match order of
         // --include and --exclude.
         options.excludeDirs.push_back(value);
         return Ok();
     }},
    {kFiles, "jobs", 'j', "N", "decode N files at once (by default one per core)", ApplyJobs},
    {kFiles, "report", '\0', "FILE",
     "write one line per input to FILE (- for standard\noutput): what was done, see Reports",
     [](const std::string& value, DecodeOptions& options) -> Status {
         return ApplyFileName("--report", value, options.reportPath);
     }},
    {kOutput, "save-charset", '\0', "FILE",
     "write the table to FILE as a charset file; without a\nFILE operand nothing is decoded",
     [](const std::string& value, DecodeOptions& options) -> Status {
         return ApplyFileName("--save-charset", value, options.saveCharsetPath);
     }},
    {kOutput, "utf8", '\0', "", "write UTF-8 instead of Windows-1251",
     [](const std::string&, DecodeOptions& options) -> Status {
         options.utf8 = true;
         return Ok();
     }},
    {kOutput, "output", 'o', "FILE", "write to FILE instead of standard output",
     [](const std::string& value, DecodeOptions& options) -> Status {
         return ApplyFileName("--output", value, options.outputPath);
     }},
    {kOutput, "help", 'h', "", "show this help and exit", nullptr, Action::Help},
    {kOutput, "version", '\0', "", "show the version and exit", nullptr, Action::Version},
});

// Also true for an option whose value is optional, as its value name is not empty either. Code
// that treats the two differently has to ask TakesOptionalValue first.
[[nodiscard]] bool TakesValue(const OptionRow& option) { return !option.valueName.empty(); }
// A value in brackets is optional and only taken as --option=VALUE, as
// getopt_long's optional arguments are.
[[nodiscard]] bool TakesOptionalValue(const OptionRow& option) {
    return option.valueName.starts_with('[');
}

// The options that set one value rather than add a step to the table.
[[nodiscard]] bool TakesOneValue(const OptionRow& option) {
    // A new option that sets one value needs its long name here as well as its row, spelled the
    // same. Otherwise a second use would silently replace the first. Flags such as --utf8 are left
    // out because repeating them changes nothing.
    constexpr std::array<std::string_view, 9> kOnce{
        "output", "save-charset", "width", "split", "capitalise",
        "in-place", "output-dir", "jobs", "report"};
    return std::find(kOnce.begin(), kOnce.end(), option.longName) != kOnce.end();
}

// A long option by its name or, as getopt_long allows, by a prefix that only
// one option has; an exact name wins over the options it is a prefix of.
Result<const OptionRow*> FindLong(std::string_view name) {
    std::vector<const OptionRow*> candidates;
    for (const OptionRow& option : kOptions) {
        // Returns at once, even when longer names have already been collected: --output is found
        // although the row for output-dir comes first.
        if (option.longName == name) return &option;
        // Each name starts with the empty string, so without the first test an argument such as
        // "--=x", whose name part is empty, would match every option and be called ambiguous. It
        // is reported as unknown instead.
        if (!name.empty() && option.longName.starts_with(name)) candidates.push_back(&option);
    }
    const std::string shown = Quote("--" + std::string(name));
    if (candidates.empty()) return UsageError("unknown option " + shown);
    // A name that begins every other candidate's stands for itself, so that
    // an abbreviation of --output keeps its meaning beside --output-dir.
    if (candidates.size() > 1) {
        // For --out the candidates are output-dir and output; the shorter begins both, so it is
        // taken. For --ex they are explain, exclude and exclude-dir. The first two are equally
        // short, explain comes first in the table and is picked, but it does not begin the others,
        // so the name stays ambiguous.
        const OptionRow* shortest = *std::min_element(
            candidates.begin(), candidates.end(), [](const OptionRow* a, const OptionRow* b) {
                return a->longName.size() < b->longName.size();
            });
        if (std::all_of(candidates.begin(), candidates.end(), [&](const OptionRow* candidate) {
                return candidate->longName.starts_with(shortest->longName);
            }))
            return shortest;
    }
    // Reached with several candidates only when none of them stands for the rest. They are listed
    // in the order of the table, which is that of --help.
    if (candidates.size() > 1) {
        std::string error = "option " + shown + " is ambiguous; possibilities:";
        for (const OptionRow* candidate : candidates) {
            error += " '--" + std::string(candidate->longName) + "'";
        }
        return UsageError(std::move(error));
    }
    return candidates.front();
}

// Returns null for an unknown letter and leaves the message to the caller. Rows without a short
// name hold '\0', and the first test keeps them from matching a zero character in an argument.
const OptionRow* FindShort(char name) {
    for (const OptionRow& option : kOptions) {
        if (option.shortName != '\0' && option.shortName == name) return &option;
    }
    return nullptr;
}

// Per-file outputs replace the one output of a run, and need files to write.
Status CheckFilesAndFolders(const DecodeOptions& options) {
    if (WritesPerFile(options)) {
        // When both per-file options are given, --in-place is the one named here and --output-dir
        // becomes the clash below.
        const char* per = options.inPlaceSuffix ? "--in-place" : "--output-dir";
        // The first clash found is the one reported, so a command line with several shows them one
        // at a time.
        const char* clash = options.outputPath                          ? "--output"
                            : options.inPlaceSuffix && options.outputDir ? "--output-dir"
                            : options.saveCharsetPath                    ? "--save-charset"
                            : options.guess                              ? "--guess"
                                                                         : nullptr;
        if (clash != nullptr) {
            return UsageError(std::string(per) + " gives each FILE its own output, which " + clash +
                              " does not take");
        }
        // With -r and no FILE the working folder is walked, so there are still files to write.
        if (options.files.empty() && !options.recursive)
            return UsageError(std::string(per) + " needs FILE operands");
        // Only a "-" operand is left to look for here, because an empty list was dealt with just
        // above.
        if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end())
            return UsageError(std::string(per) + " cannot write standard input back to a file");
    }
    if (options.reportPath) {
        if (options.guess) return UsageError("--report records decoding runs, not --guess");
        // The report may share standard output only when the decoded text goes elsewhere, to
        // per-file outputs or to the file of -o. Otherwise its lines would be mixed into the text.
        if (*options.reportPath == "-" && !WritesPerFile(options) && !options.outputPath)
            return UsageError(
                "--report -: standard output holds the decoded text; give a report FILE");
    }
    return Ok();
}

// Options that would be silently ignored in the company of others are refused,
// so that a run never does less than its command line says.
Status CheckCombination(const DecodeOptions& options) {
    // ParseArguments takes an empty argument as an operand, since it is too short to be an option.
    // It typically comes from an unset shell variable in quotes, and it is refused here before any
    // file is touched.
    if (std::find(options.files.begin(), options.files.end(), "") != options.files.end())
        return UsageError("a FILE operand is empty");
    if (options.saveCharsetPath && options.files.empty()) {
        // Only the first option that would be ignored is named. The table options are not among
        // them, as they shape the table that is saved.
        const char* ignored = options.outputPath    ? "--output"
                              : options.splitLength ? "--split"
                              : options.width != 0  ? "--width"
                              : options.capitalise  ? "--capitalise"
                              : options.utf8        ? "--utf8"
                                                    : nullptr;
        if (ignored != nullptr) {
            return UsageError(
                std::string(ignored) +
                " has nothing to act on: with --save-charset and no FILE nothing is decoded");
        }
    }
    // Looks for a --solve step and not just any table option: --auto also finds a table per file,
    // but --explain does not cover it.
    if (options.explainSolve &&
        std::none_of(options.steps.begin(), options.steps.end(),
                     [](const TableStep& step) { return step.kind == TableStep::Kind::Solve; })) {
        return UsageError("--explain tells what --solve found, and there is no --solve");
    }
    if (options.guess) {
        // --guess reads each file's own bytes and decodes nothing.
        const char* ignored = !options.steps.empty()    ? "the table options"
                              : options.splitLength     ? "--split"
                              : options.width != 0      ? "--width"
                              : options.capitalise      ? "--capitalise"
                              : options.saveCharsetPath ? "--save-charset"
                                                        : nullptr;
        if (ignored != nullptr) {
            return UsageError(
                std::string(ignored) +
                " would do nothing with --guess, which only lists the tables it finds");
        }
    }
    if (options.capitalise) {
        if (options.width != 0)
            return UsageError("--width does not apply to --capitalise, which never wraps");
        // A repair changes the source text itself, which is what is capitalised.
        const bool tableSteps =
            std::any_of(options.steps.begin(), options.steps.end(),
                        [](const TableStep& step) { return step.kind != TableStep::Kind::Repair; });
        // Thus --capitalise words with --table utf-8 passes, as that name makes a repair, while
        // --preset plain is refused. With --save-charset the steps do have an effect, on the table
        // saved.
        if (tableSteps && !options.saveCharsetPath) {
            return UsageError(
                "the table options do not change what --capitalise writes (the source text); "
                "give --save-charset to keep the table");
        }
    }
    // Comes last, so what is refused above is reported first. A --guess with --output-dir gets
    // through the tests here and is refused there.
    return CheckFilesAndFolders(options);
}

}  // namespace

// Takes the arguments without the program's name, as the first is already read as an option or a
// FILE. Each option is looked up, given its value and applied before the next is read, which keeps
// table steps in order. The first error ends the parsing, and the combination of options is judged
// only once all are known.
Result<ParsedArguments> ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    bool operandsOnly = false;
    std::vector<const OptionRow*> once;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument is a FILE after "--", when it is "-", when it is shorter than two
        // characters, or when it does not start with a dash. The length test also guards the look
        // at arg[0] here and arg[1] below. Operands and options may be mixed freely.
        if (operandsOnly || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            parsed.options.files.push_back(arg);
            continue;
        }
        // Only the first "--" gets here. Once operandsOnly is set, the test above takes another
        // one as a FILE named "--".
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }

        const OptionRow* option = nullptr;
        std::string shownName;
        std::optional<std::string> attached;  // a value given in the same argument
        if (arg[1] == '-') {
            const std::string body = arg.substr(2);
            const auto equals = body.find('=');
            // Splits at the first '=', so the value may contain more of them. In "--output=" the
            // value is set but empty, which leads to an error about the empty name and not to the
            // next argument being taken.
            if (equals != std::string::npos) attached = body.substr(equals + 1);
            // Without an '=' the position is npos and the whole body is the name. The row found
            // belongs to kOptions and not to body, so it remains valid after this block.
            const Result<const OptionRow*> match =
                FindLong(std::string_view(body).substr(0, equals));
            if (!match) return match.error();
            option = match.value();
            // Messages name the option in full, however it was abbreviated.
            shownName = "--" + std::string(option->longName);
            if (!TakesValue(*option) && attached) {
                return UsageError("option " + Quote(shownName) + " takes no value");
            }
        } else {
            option = FindShort(arg[1]);
            shownName = arg.substr(0, 2);
            if (option == nullptr) return UsageError("unknown option " + Quote(shownName));
            // What follows the letter is its value: -j4 gives "4". For the same reason an '=' is
            // kept, so -o=x names the file "=x". Letters cannot be joined, and -rj is refused
            // because -r takes no value.
            if (arg.size() > 2) {
                if (!TakesValue(*option)) return UsageError("unknown option " + Quote(arg));
                attached = arg.substr(2);
            }
        }

        // Returns without reading the rest and without the combination check, so "--help --bogus"
        // shows the help, while "--bogus --help" fails at the first argument.
        if (option->action != Action::Run) {
            parsed.action = option->action;
            return parsed;
        }
        // An option of one value given twice would quietly lose the first.
        if (TakesOneValue(*option)) {
            // Rows are compared by address, so every spelling of an option counts as the same one:
            // -o a --output b is refused, and so is --out twice.
            if (std::find(once.begin(), once.end(), option) != once.end())
                return UsageError("option " + Quote(shownName) + " given more than once");
            once.push_back(option);
        }
        std::string value;
        // Must be asked before TakesValue, which is true here too. The next argument is left
        // alone: in "--in-place .bak" the option has no suffix and .bak is a FILE.
        if (TakesOptionalValue(*option)) {
            value = attached.value_or(std::string());
        } else if (TakesValue(*option)) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                // The next argument is taken whatever it looks like, so "-o --utf8" writes to a
                // file named --utf8. Moving i on keeps it from being read again as an option or a
                // FILE.
                value = args[++i];
            } else {
                return UsageError("option " + Quote(shownName) + " needs a value");
            }
        }
        // The function pointer is set here, since rows without one have already returned through
        // their action.
        if (const Status applied = option->apply(value, parsed.options); !applied)
            return applied.error();
    }
    if (const Status checked = CheckCombination(parsed.options); !checked) return checked.error();
    return parsed;
}

namespace {

// The pages' names, on lines of at most 78 columns, each indented by two.
std::string PageList() {
    std::string list = "  ";
    std::size_t column = 2;
    for (std::size_t p = 0; p < finder::kCodePageCount; ++p) {
        // The comma or full stop is part of the name, so that it is counted in the width and
        // cannot be parted from its name at a line end.
        const std::string name = std::string(finder::kCodePages[p].name) +
                                 (p + 1 < finder::kCodePageCount ? "," : ".");
        // A column above 2 means the line already holds a name, so one too long for any line still
        // goes on a line without leaving an empty one before it. The 1 is the space between names:
        // at column 70, seven characters end at 78 and fit, while eight start a new line.
        if (column > 2 && column + 1 + name.size() > 78) {
            list += "\n  ";
            column = 2;
        } else if (column > 2) {
            list += ' ';
            ++column;
        }
        list += name;
        column += name.size();
    }
    return list;
}

}  // namespace

// The option list is made from kOptions, so a new row shows up by itself. The text around it is
// fixed and has to be kept in step by hand, for example where it names the options that may be
// given once.
std::string HelpText() {
    std::string text =
        "Usage: runeshift-decode [OPTION]... [FILE]...\n"
        "Decode each FILE (standard input when there is none, or for -) through a\n"
        "substitution table and write the decoded text to standard output, files\n"
        "one after another. The table starts as the plain set; the table options\n"
        "change it in the order given.\n"
        "\n"
        "The source text is what a window shows for a file loaded at start-up: each\n"
        "byte as its text in the plain set (a zero byte as {0}). The table options\n"
        "change only how that text decodes, so --split cuts it and --capitalise\n"
        "writes it as it is.\n";
    // Descriptions start in this column; a longer option moves its
    // description to the next line.
    constexpr std::size_t kColumn = 25;
    std::string_view heading;
    for (const OptionRow& option : kOptions) {
        // The heading starts out empty, so the first row prints its own.
        if (option.heading != heading) {
            heading = option.heading;
            text.append("\n").append(heading).append("\n");
        }
        // Both forms are eight characters long, so the long names line up whether or not there is
        // a short one.
        std::string names = option.shortName != '\0'
                                ? std::string("  -") + option.shortName + ", --"
                                : std::string("      --");
        names += option.longName;
        // A value name in brackets follows without a space, as in --in-place[=SUFFIX], which shows
        // that the value has to be attached. Others get a space, as in --width N.
        if (TakesValue(option))
            names.append(TakesOptionalValue(option) ? "" : " ").append(option.valueName);
        text += names;
        // At least two spaces must remain before the description. "--output-dir DIR" takes 22
        // columns with its indent and is padded by 3, while "--save-charset FILE" takes 25 and
        // sends its description to the next line.
        if (names.size() + 2 > kColumn) {
            text += "\n" + std::string(kColumn, ' ');
        } else {
            text += std::string(kColumn - names.size(), ' ');
        }
        for (const char c : option.help) {
            text += c;
            // Further lines of a description are indented to the same column, so the table's help
            // texts hold only the line breaks.
            if (c == '\n') text += std::string(kColumn, ' ');
        }
        text += "\n";
    }
    text +=
        "\n"
        "Table names: the name of a code page says the file is in it:\n" +
        PageList() +
        "\n"
        "A:B:C says the text was written in A, read as B and saved as C; A:B:C:D:E\n"
        "adds one more such step (read as D, saved as E). --auto applies the first\n"
        "table --guess lists; --guess, --auto and --solve look at FILE's own bytes,\n"
        "and for a FILE that nothing makes read as text in Russian, Ukrainian,\n"
        "Belarusian, Bulgarian, Serbian or Macedonian (for --solve, which finds\n"
        "single-byte tables only, a UTF-8 one too) they say so and exit with status 1.\n"
        "Each table is read as the language it reads best as, judged by its letters,\n"
        "so that technical text among Latin words, text in capitals and file names\n"
        "count as text.\n"
        "After --auto or --solve, --save-charset writes the table found.\n"
        "A charset file holds a line break only at codes 10 and 13, so a solved\n"
        "table that moved the line breaks elsewhere reads them back as the text\n"
        "[10] or [13]. The solver tries every language of the finder and keeps the\n"
        "one the result reads best as; --explain names it and the bytes to check.\n"
        "\n"
        "Repairs of text that went through UTF-8 are named alike, utf-8 among the\n"
        "pages: utf-8 (the file is UTF-8), utf-8:P:utf-8 (UTF-8 read as page P and\n"
        "saved as UTF-8), utf-8:P (read and saved as P), utf-8:P:utf-8:Q:utf-8 (the\n"
        "same twice), A:P:utf-8 (single-byte text in A, or a chain, read as P and\n"
        "saved as UTF-8). --guess lists them beside the tables and --auto applies\n"
        "one that ranks first; --table takes their names. A repair replaces the\n"
        "source text with the text it gives back and the table with the plain set,\n"
        "which --save-charset then writes, saying so. With --utf8 the repaired text\n"
        "keeps every character it holds; else a character Windows-1251 lacks is a\n"
        "placeholder such as {U+00E9}. A character lost before the repair (a '?' or\n"
        "U+FFFD where a byte was) stays U+FFFD, counted on standard error.\n"
        "\n"
        "Long options may be abbreviated to any prefix that no other option shares,\n"
        "and take their value as --option=VALUE or as the next argument. Options that\n"
        "would have no effect are refused: --width with --capitalise, table options\n"
        "with --capitalise unless --save-charset keeps the table, text and output\n"
        "options with --save-charset when there is no FILE, and table and text\n"
        "options and --save-charset with --guess. An option that sets one value\n"
        "may be given once: -o, --save-charset, the text options, --in-place,\n"
        "the --output-dir, -j and --report.\n"
        "\n"
        "Files are written all or nothing: -o FILE and --save-charset FILE are\n"
        "both checked before either is written, and both are replaced only at the end\n"
        "of a run in which every FILE was read and decoded. When one FILE fails,\n"
        "neither is written (standard output still gets the files that could be\n"
        "read, as with cat). After --auto or --solve over several files, the table\n"
        "saved is the last file's. -o and --save-charset may not name one file, in\n"
        "any spelling.\n"
        "\n"
        "Per-file outputs (--in-place, --output-dir) are written file by file\n"
        "instead: each FILE's result replaces it (or goes under DIR) on its own,\n"
        "through a temporary file renamed over the old one only once it is complete,\n"
        "keeping the old file's mode and owner. A FILE that cannot be read, that\n"
        "no table is found for by --auto or --solve, or whose output fails, is left\n"
        "as it was and reported, and the run goes on with the next; the status is 1\n"
        "at the end if any was. A file that --in-place would rewrite with its own\n"
        "bytes is left alone (no backup either). Under DIR, leading '/' and '..' of\n"
        "a FILE's name are dropped, as tar does. The same file reached twice is done\n"
        "once. With -r, a folder FILE is walked in name order (the working folder\n"
        "when there is no FILE); FIFOs and devices met on the way are skipped, as\n"
        "are symbolic links unless -R is given; DIR itself is never walked. The\n"
        "patterns of --include and --exclude match a file's name (of a FILE operand,\n"
        "also any tail of it after a '/'); the last that matches wins, and when none\n"
        "matches, a file is taken unless the first of them is an --include. Files\n"
        "are decoded -j at once; standard output and the report keep their order.\n"
        "\n"
        "Reports: one line per input, fields separated by TABs: the file's name,\n"
        "the outcome (changed, unchanged, refused or failed), the table applied, its\n"
        "language and score (the mean log-probability per character under the\n"
        "model, for a table found by --auto or --solve), and why a file was refused\n"
        "or failed. A field with nothing to say is '-'; a backslash, TAB, line break\n"
        "or other control byte within a field is written as \\\\, \\t, \\n or \\xHH.\n"
        "On a terminal, a progress line on standard error follows a long run.\n"
        "\n"
        "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
        "2 for a usage error.\n";
    return text;
}

}  // namespace runeshift::cli
