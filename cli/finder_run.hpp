// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "built_table.hpp"
#include "decode_options.hpp"
#include "errors.hpp"
#include "repairs.hpp"
#include "run_settings.hpp"

namespace runeshift::cli {

// What --auto and --solve found in one file, for a report.
struct FoundTable {
    std::string name;      // the chain's name, "solved" for --solve
    std::string language;  // the model's language, as a tag ("ru")
    double score = 0.0;    // as --guess lists it
};

// Whether a table option is found from each file's own bytes (--auto, --solve).
[[nodiscard]] bool FindsPerFile(const DecodeOptions& options);

// The options with --auto and --solve replaced by the tables they find in
// these bytes, the bytes of `operand`; NoTable, saying why, when no table
// makes them read as a language the finder knows. `found`, when given,
// learns the last table found.
[[nodiscard]] Result<DecodeOptions> ResolveFoundTables(const DecodeOptions& options,
                                                       std::span<const unsigned char> bytes,
                                                       const std::string& operand,
                                                       const RunSettings& settings,
                                                       FoundTable* found = nullptr);

class OutputWriter;

// The repairs of a run, in order, between a file's bytes and its source
// text, streamed: each piece of repaired source text (Windows-1251) goes to
// `source`; or, made with an output, the characters of the last repair go
// straight out as UTF-8, every one of them, wrapped at `width` (0: none).
class RepairedInput {
public:
    using Sink = std::function<void(const unsigned char*, std::size_t)>;
    RepairedInput(const std::vector<finder::Repair>& repairs, Sink source);
    RepairedInput(const std::vector<finder::Repair>& repairs, std::uint64_t width,
                  OutputWriter& out);

    void Feed(const unsigned char* data, std::size_t n);
    void End();
    // The characters that the repairs found lost for good.
    [[nodiscard]] std::uint64_t Lost() const;

private:
    void Pass(std::size_t stage, std::span<const unsigned char> bytes, bool end);
    void Write(std::span<const char32_t> characters);

    std::vector<finder::RepairStream> streams_;
    Sink source_;
    OutputWriter* out_ = nullptr;
    std::uint64_t width_ = 0;
    std::uint64_t column_ = 0;
    std::vector<char32_t> characters_;
    std::string encoded_;      // the last repair's characters as UTF-8, on their way out
    std::vector<Text> texts_;  // each stage's repaired text, on its way to the next
};

// Whether a run writes its repaired text as UTF-8 with every character it
// holds: --utf8, no text tool, and the plain table after the repairs.
[[nodiscard]] bool WritesRepairedUtf8(const DecodeOptions& options, const BuiltTable& built);

// Tells about the characters that a file's repair found lost, if any.
void ReportLost(const RunSettings& settings, const std::string& shownName, std::uint64_t lost);

// Tells that --save-charset wrote the plain table, a repair being no table.
void ReportPlainTableSaved(const RunSettings& settings, const std::string& path);

// --guess: the ranked candidates of every file, one per line. The exit status.
[[nodiscard]] int RunGuess(const DecodeOptions& options, const RunSettings& settings);

}  // namespace runeshift::cli
