// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode_options.hpp"
#include "file_io.hpp"
#include "repairs.hpp"
#include "source_decoding.hpp"
#include "substitution_table.hpp"

namespace runeshift::cli {

inline constexpr std::string_view kProgramName = "runeshift-decode";

// How a run meets the outside world. main() uses the defaults; the tests hand
// in their own descriptors and collect the messages.
struct RunSettings {
    int inputFd = 0;
    int outputFd = 1;
    // Whether to close outputFd at the end (and report a failure to): a
    // write error may only show when the file is closed.
    bool closeOutput = false;
    // One message per call, without the program's name or a line break.
    std::function<void(const std::string&)> reportError;
    // Where a progress line follows a long run, when it is a terminal; -1 for none.
    int progressFd = -1;

    // Which way the files are decoded. Both must give the same bytes; the
    // choice is open to the tests so that they can compare them.
    enum class Road { Streaming, WholeText };
    Road road = Road::Streaming;
    // Reads of 64 KiB keep the input and its output in the core's own cache;
    // measured on 100 MiB of text, reads of 128 KiB or more took twice as long.
    std::size_t chunkSize = std::size_t{1} << 16;
};

// Messages on the error channel: one line each, a file's own naming it first.
void Report(const RunSettings& settings, const std::string& message);
void ReportFile(const RunSettings& settings, std::string_view name, const std::string& reason);
void ReportError(const RunSettings& settings, const Error& error);
// How messages name an operand ("-" is standard input).
[[nodiscard]] std::string ShownName(const std::string& operand);
// Opens an operand for reading, "-" being the settings' input.
[[nodiscard]] Result<InputFile> OpenOperand(const std::string& operand,
                                            const RunSettings& settings);

class OutputWriter;

// Where a run's text goes: the FILE of -o, written beside it and replaced only
// after a run without errors, or the standard output, closed at the end when
// the settings say so.
class RunOutput {
public:
    // nullopt when -o FILE cannot be prepared (reported).
    [[nodiscard]] static std::optional<RunOutput> Open(const std::optional<std::string>& path,
                                                       const RunSettings& settings);
    [[nodiscard]] int Descriptor() const { return file_ ? file_->Descriptor() : fd_; }
    [[nodiscard]] bool ToStandardOutput() const { return !file_.has_value(); }
    // Flushes `out` and ends the output; the exit status, given the run's own.
    // After a run without errors `alsoWrite` writes the run's other output
    // (false once it has reported a failure), before the text is committed.
    [[nodiscard]] int Finish(OutputWriter& out, int status,
                             const std::function<bool()>& alsoWrite = nullptr);

private:
    explicit RunOutput(const RunSettings& settings) : settings_(&settings) {}
    const RunSettings* settings_;
    std::optional<std::string> path_;
    std::optional<OutputFile> file_;
    int fd_ = -1;
};

// The table the options build, and the texts that each byte of a loaded file
// enters the source text as (read before any option is applied).
struct BuiltTable {
    SubstitutionTable table;
    ByteTexts byteTexts;
    // The repairs that make the source text from a file's bytes, in order.
    std::vector<finder::Repair> repairs;
};

// Applies the table options in order to a freshly started program. On a file
// that cannot be read, reports it and gives nullopt.
[[nodiscard]] std::optional<BuiltTable> BuildTable(const DecodeOptions& options,
                                                   const RunSettings& settings);

// The decoded text that each input byte becomes when no text tool runs: the
// byte's start-up text mapped through the final table.
[[nodiscard]] std::array<Text, 256> ByteOutputs(const BuiltTable& built);

// What --auto and --solve found in one file, for a report.
struct FoundTable {
    std::string name;      // the chain's name, "solved" for --solve
    std::string language;  // the model's language, as a tag ("ru")
    double score = 0.0;    // as --guess lists it
    std::string refusal;   // why none was found, when none was
};

// What became of one input: decoded into the output, refused (--auto or
// --solve found no table) or failed; refusals and failures are reported.
struct FileDecoding {
    enum class Outcome { Decoded, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    // The table applied: the run's own, or the one found in the input.
    SubstitutionTable table;
    // Whether a repair of the text came before the table (which is then the
    // plain one).
    bool repaired = false;
    // Under --auto and --solve: what was found, or why nothing was.
    std::optional<FoundTable> found;
};

class OutputWriter;

// Decodes one opened input into `out`, through the run's table or, under
// --auto and --solve, through the table found in the input's own bytes.
[[nodiscard]] FileDecoding DecodeInput(const DecodeOptions& options, const RunSettings& settings,
                                       const BuiltTable& built, InputFile& input,
                                       const std::string& operand, OutputWriter& out);

// Whether two names lead to one file, or would once it is created.
[[nodiscard]] bool SameDestination(const std::string& a, const std::string& b);

// Runs the options over the files; the exit status: 0, or 1 when a file could
// not be read or written.
[[nodiscard]] int RunDecode(const DecodeOptions& options, const RunSettings& settings);

// The whole program: parsing, help, version, usage errors (status 2) and the run.
[[nodiscard]] int RunMain(const std::vector<std::string>& args, RunSettings settings);

}  // namespace runeshift::cli
