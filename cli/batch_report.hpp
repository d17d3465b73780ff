// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "decode_options.hpp"
#include "finder_run.hpp"

namespace runeshift::cli {

// What a run did with one input.
enum class BatchOutcome { Changed, Unchanged, Refused, Failed };

// One line of --report.
struct ReportLine {
    std::string path;
    BatchOutcome outcome = BatchOutcome::Failed;
    std::string table;     // the table applied, as DescribeTable gives it
    std::string language;  // of the model that found it, when one did
    std::optional<double> score;
    std::string reason;  // why it was refused or failed
};

// The line as the report holds it: TAB-separated fields, "-" for an empty
// one, control bytes and backslashes escaped, ending in a line feed.
[[nodiscard]] std::string FormatReportLine(const ReportLine& line);

// The table options in order, as a report names them: "koi8-r",
// "preset:control-to-space,charset:dos.charset", the name found by --auto,
// "solved" for --solve; "plain" without any.
[[nodiscard]] std::string DescribeTable(const DecodeOptions& options,
                                        const std::optional<FoundTable>& found);

// A line on a terminal that follows a long run: files done, bytes read and
// the rate, redrawn a few times a second. Silent when the descriptor is not
// a terminal, and for a run shorter than a moment.
class ProgressLine {
public:
    ProgressLine(int fd, std::size_t files);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Done(std::uint64_t bytes);
    // Wipes the line before a message is written under it.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    int fd_ = -1;  // -1 when silent
    std::size_t files_ = 0;
    std::size_t done_ = 0;
    std::uint64_t bytes_ = 0;
    Clock::time_point start_;
    Clock::time_point shown_;
    bool showing_ = false;
};

}  // namespace runeshift::cli
