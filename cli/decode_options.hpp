// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "charset_file.hpp"
#include "errors.hpp"
#include "layout_pairs.hpp"
#include "substitution_table.hpp"
#include "text.hpp"

namespace runeshift::cli {

// One table option, applied in command-line order as its menu command.
struct TableStep {
    // Table: a shipped table or chain, already as the lines it writes. Best
    // and Solve are found per file from its bytes and then become a Table (or
    // Best a Repair). Repair: a repair of the source text, by its name in path;
    // the table becomes the plain set.
    enum class Kind { Preset, Charset, Layout, Substitute, Table, Best, Solve, Repair };
    Kind kind = Kind::Preset;
    PresetKind preset = PresetKind::Plain;
    LayoutMode layout = LayoutMode::UpperCase;
    std::string path;  // Charset: the file to load; Table, Repair: the name
    Text text;                       // Substitute: the field's text, already Windows-1251
    std::vector<CharsetLine> lines;  // Table: what it writes, as a charset load would
};

enum class Capitalise { Sentences, Words };

// A glob of --include (include) or --exclude.
struct FilePattern {
    bool include = false;
    std::string glob;
};

struct DecodeOptions {
    std::vector<TableStep> steps;
    std::optional<std::int32_t> splitLength;
    // Wrap width in characters, 0 for none. Wider than any int on purpose:
    // a stream may be longer than 2^31 characters.
    std::uint64_t width = 0;
    std::optional<Capitalise> capitalise;
    std::optional<std::string> saveCharsetPath;
    bool utf8 = false;
    // List the ranked candidate tables of each file instead of decoding.
    bool guess = false;
    // With --solve, tell on standard error the language found and the bytes
    // the solved table is unsure of.
    bool explainSolve = false;
    std::optional<std::string> outputPath;
    // The inputs in order; "-" stands for standard input.
    std::vector<std::string> files;

    // Per-file outputs: each FILE rewritten with its own result (a backup kept
    // under the name plus the suffix when it is not empty), or written under
    // a folder by the same relative path.
    std::optional<std::string> inPlaceSuffix;
    std::optional<std::string> outputDir;
    // Folders among the FILEs are walked; symbolic links met on the way are
    // followed only with followLinks.
    bool recursive = false;
    bool followLinks = false;
    // --include and --exclude in the order given, as grep takes them.
    std::vector<FilePattern> patterns;
    std::vector<std::string> excludeDirs;
    // Files decoded at once; 0 for one per core.
    unsigned jobs = 0;
    // One line per input: what was done with it.
    std::optional<std::string> reportPath;
};

// Whether each FILE gets an output of its own (--in-place, --output-dir).
[[nodiscard]] inline bool WritesPerFile(const DecodeOptions& options) {
    return options.inPlaceSuffix.has_value() || options.outputDir.has_value();
}

struct ParsedArguments {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    DecodeOptions options;
};

// The arguments after the program's name; a Usage error, its reason one
// line, for arguments that ask for nothing the program can do.
[[nodiscard]] Result<ParsedArguments> ParseArguments(const std::vector<std::string>& args);

[[nodiscard]] std::string HelpText();

}  // namespace runeshift::cli
