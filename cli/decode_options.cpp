// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_options.hpp"

#include <array>
#include <cstdio>
#include <limits>
#include <string_view>

#include "text_tools.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {

namespace {

// An argument as it appears inside a one-line message: control bytes are
// shown as escapes so that a message never spans lines.
std::string Quote(std::string_view value) {
    std::string out = "'";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            std::array<char, 8> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02X", byte);
            out += escape.data();
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string CodePointName(char32_t point) {
    std::array<char, 16> name{};
    std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(point));
    return name.data();
}

struct Choice {
    std::string_view name;
    int value;
};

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

template <std::size_t N>
std::optional<int> FindChoice(const std::array<Choice, N>& choices, std::string_view value) {
    for (const Choice& choice : choices) {
        if (choice.name == value) return choice.value;
    }
    return std::nullopt;
}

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
    if (value.empty()) return std::nullopt;
    std::uint64_t width = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        width = width > (kMax - digit) / 10 ? kMax : width * 10 + digit;
    }
    return width;
}

enum class OptionId {
    Preset,
    Charset,
    Layout,
    Substitute,
    Split,
    Width,
    Capitalise,
    SaveCharset,
    Utf8,
    Output,
    Help,
    Version,
};

struct OptionInfo {
    std::string_view longName;
    char shortName;  // '\0' for none
    bool takesValue;
    OptionId id;
};

constexpr std::array<OptionInfo, 12> kOptions{{
    {"preset", '\0', true, OptionId::Preset},
    {"charset", '\0', true, OptionId::Charset},
    {"layout", '\0', true, OptionId::Layout},
    {"substitute", '\0', true, OptionId::Substitute},
    {"split", '\0', true, OptionId::Split},
    {"width", '\0', true, OptionId::Width},
    {"capitalise", '\0', true, OptionId::Capitalise},
    {"save-charset", '\0', true, OptionId::SaveCharset},
    {"utf8", '\0', false, OptionId::Utf8},
    {"output", 'o', true, OptionId::Output},
    {"help", 'h', false, OptionId::Help},
    {"version", '\0', false, OptionId::Version},
}};

const OptionInfo* FindLong(std::string_view name) {
    for (const OptionInfo& option : kOptions) {
        if (option.longName == name) return &option;
    }
    return nullptr;
}

const OptionInfo* FindShort(char name) {
    for (const OptionInfo& option : kOptions) {
        if (option.shortName != '\0' && option.shortName == name) return &option;
    }
    return nullptr;
}

// Takes one option's value into the options; returns the error, or "".
std::string Apply(OptionId id, const std::string& value, DecodeOptions& options) {
    switch (id) {
        case OptionId::Preset: {
            const auto kind = FindChoice(kPresets, value);
            if (!kind) {
                return "--preset: unknown preset " + Quote(value) + " (" + ChoiceList(kPresets) +
                       ")";
            }
            TableStep step;
            step.kind = TableStep::Kind::Preset;
            step.preset = static_cast<PresetKind>(*kind);
            options.steps.push_back(step);
            return {};
        }
        case OptionId::Charset: {
            TableStep step;
            step.kind = TableStep::Kind::Charset;
            step.path = value;
            options.steps.push_back(step);
            return {};
        }
        case OptionId::Layout: {
            const auto mode = FindChoice(kLayouts, value);
            if (!mode) {
                return "--layout: unknown mode " + Quote(value) + " (" + ChoiceList(kLayouts) + ")";
            }
            TableStep step;
            step.kind = TableStep::Kind::Layout;
            step.layout = static_cast<LayoutMode>(*mode);
            options.steps.push_back(step);
            return {};
        }
        case OptionId::Substitute: {
            Utf8Conversion converted = Utf8ToWindows1251(value);
            if (converted.status == Utf8Conversion::Status::InvalidUtf8) {
                return "--substitute: the text is not valid UTF-8 (at byte " +
                       std::to_string(converted.offset + 1) + ")";
            }
            if (converted.status == Utf8Conversion::Status::Unencodable) {
                const std::string shown = converted.codePoint < 0x20
                                              ? std::string()
                                              : EncodeUtf8(converted.codePoint) + " ";
                return "--substitute: the character " + shown + CodePointName(converted.codePoint) +
                       " has no Windows-1251 code";
            }
            TableStep step;
            step.kind = TableStep::Kind::Substitute;
            step.text = std::move(converted.text);
            options.steps.push_back(step);
            return {};
        }
        case OptionId::Split: {
            const auto length = ParseSplitLength(value);
            if (!length) return "--split: " + Quote(value) + " is not a line length of 1 or more";
            options.splitLength = *length;
            return {};
        }
        case OptionId::Width: {
            const auto width = ParseWidth(value);
            if (!width) return "--width: " + Quote(value) + " is not a whole number of 0 or more";
            options.width = *width;
            return {};
        }
        case OptionId::Capitalise: {
            const auto kind = FindChoice(kCapitalisations, value);
            if (!kind) {
                return "--capitalise: unknown kind " + Quote(value) + " (" +
                       ChoiceList(kCapitalisations) + ")";
            }
            options.capitalise = static_cast<Capitalise>(*kind);
            return {};
        }
        case OptionId::SaveCharset:
            options.saveCharsetPath = value;
            return {};
        case OptionId::Output:
            options.outputPath = value;
            return {};
        case OptionId::Utf8:
            options.utf8 = true;
            return {};
        case OptionId::Help:
        case OptionId::Version:
            return {};
    }
    return {};
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments parsed;
    const auto usageError = [&](std::string message) {
        parsed.action = ParsedArguments::Action::UsageError;
        parsed.error = std::move(message);
        return parsed;
    };
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (operandsOnly || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            parsed.options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }

        const OptionInfo* option = nullptr;
        std::string shownName;
        std::optional<std::string> attached;  // a value given in the same argument
        if (arg[1] == '-') {
            const std::string body = arg.substr(2);
            const auto equals = body.find('=');
            const std::string name = body.substr(0, equals);
            if (equals != std::string::npos) attached = body.substr(equals + 1);
            option = FindLong(name);
            shownName = "--" + name;
            if (option == nullptr) return usageError("unknown option " + Quote(shownName));
            if (!option->takesValue && attached) {
                return usageError("option " + Quote(shownName) + " takes no value");
            }
        } else {
            option = FindShort(arg[1]);
            shownName = arg.substr(0, 2);
            if (option == nullptr) return usageError("unknown option " + Quote(shownName));
            if (arg.size() > 2) {
                if (!option->takesValue) return usageError("unknown option " + Quote(arg));
                attached = arg.substr(2);
            }
        }

        if (option->id == OptionId::Help) {
            parsed.action = ParsedArguments::Action::Help;
            return parsed;
        }
        if (option->id == OptionId::Version) {
            parsed.action = ParsedArguments::Action::Version;
            return parsed;
        }
        std::string value;
        if (option->takesValue) {
            if (attached) {
                value = *attached;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return usageError("option " + Quote(shownName) + " needs a value");
            }
        }
        if (std::string error = Apply(option->id, value, parsed.options); !error.empty()) {
            return usageError(std::move(error));
        }
    }
    return parsed;
}

std::string HelpText() {
    return "Usage: runeshift-decode [OPTION]... [FILE]...\n"
           "Decode each FILE (standard input when there is none, or for -) through a\n"
           "substitution table and write the decoded text to standard output, files\n"
           "one after another. The table starts as the plain set; the table options\n"
           "change it in the order given.\n"
           "\n"
           "Table options:\n"
           "  --preset KIND          plain, control-to-space, control-to-space-keep-breaks\n"
           "                         or control-remove-keep-breaks\n"
           "  --charset FILE         load a charset file\n"
           "  --layout upper|lower   Latin keys to the Cyrillic letters of the same keys\n"
           "  --substitute TEXT      give the characters of TEXT (UTF-8) to codes 0, 1, 2...\n"
           "\n"
           "Text options:\n"
           "  --split N              cut the source text into lines of N characters\n"
           "  --width N              wrap the decoded text every N characters (0: never)\n"
           "  --capitalise sentences|words\n"
           "                         write the capitalised source text instead\n"
           "\n"
           "Output options:\n"
           "  --save-charset FILE    write the table to FILE as a charset file; without a\n"
           "                         FILE operand nothing is decoded\n"
           "  --utf8                 write UTF-8 instead of Windows-1251\n"
           "  -o, --output FILE      write to FILE instead of standard output\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
           "2 for a usage error.\n";
}

}  // namespace runeshift::cli
