// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_report.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "file_io.hpp"

namespace runeshift::cli {

namespace {

// Read back by printf %b or a shell's $'...': only the bytes that would
// break a line or a field, and the escape itself, are escaped.
std::string Field(std::string_view text) {
    if (text.empty()) return "-";
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for below
        // 0x20. As unsigned they are copied unchanged, which keeps UTF-8 names readable.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            field += "\\\\";
        } else if (c == '\t') {
            field += "\\t";
        } else if (c == '\n') {
            field += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Two digits even for small values: byte 1 before an 'A' becomes \x01A, which a shell
            // reading at most two digits still splits rightly. Four characters and the terminator
            // fit the eight.
            std::array<char, 8> escape{};
            std::snprintf(escape.data(), escape.size(), "\\x%02X", byte);
            field += escape.data();
        } else {
            field += c;
        }
    }
    return field;
}

std::string_view OutcomeName(BatchOutcome outcome) {
    switch (outcome) {
        case BatchOutcome::Changed:
            return "changed";
        case BatchOutcome::Unchanged:
            return "unchanged";
        case BatchOutcome::Refused:
            return "refused";
        case BatchOutcome::Failed:
            // Shares the return below the switch. Without a default case, a compiler can warn
            // about an enumerator added later and not named here.
            break;
    }
    return "failed";
}

std::string_view PresetName(PresetKind kind) {
    switch (kind) {
        case PresetKind::Plain:
            return "plain";
        case PresetKind::ControlToSpace:
            return "control-to-space";
        case PresetKind::ControlToSpaceKeepBreaks:
            return "control-to-space-keep-breaks";
        case PresetKind::ControlRemoveKeepBreaks:
            return "control-remove-keep-breaks";
    }
    return "plain";
}

}  // namespace

// A missing score stays an empty string, which Field turns into "-"; a score of 0.98765 is written
// as 0.988.
std::string FormatReportLine(const ReportLine& line) {
    std::string score;
    if (line.score) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%.3f", *line.score);
        score = text.data();
    }
    // Six fields in a fixed order. The outcome skips Field, as its words hold nothing to escape;
    // the others go through it, so a tab in a path cannot shift the columns.
    return Field(line.path) + "\t" + std::string(OutcomeName(line.outcome)) + "\t" +
           Field(line.table) + "\t" + Field(line.language) + "\t" + Field(score) + "\t" +
           Field(line.reason) + "\n";
}

// Joins the steps with commas, unescaped: FormatReportLine escapes the result as one field.
std::string DescribeTable(const DecodeOptions& options, const std::optional<FoundTable>& found) {
    std::string description;
    for (const TableStep& step : options.steps) {
        if (!description.empty()) description += ",";
        switch (step.kind) {
            case TableStep::Kind::Preset:
                description += "preset:" + std::string(PresetName(step.preset));
                break;
            case TableStep::Kind::Charset:
                description += "charset:" + step.path;
                break;
            case TableStep::Kind::Layout:
                description += step.layout == LayoutMode::UpperCase ? "layout:upper" : "layout:lower";
                break;
            case TableStep::Kind::Substitute:
                description += "substitute";
                break;
            case TableStep::Kind::Table:
            case TableStep::Kind::Repair:  // named as --table names it
                description += step.path;
                break;
            case TableStep::Kind::Best:
                // "auto" stands when no table name is known: PerFileRun::Process describes the
                // table without a find before decoding, and a file that then fails keeps that
                // text.
                description += found && !found->name.empty() ? found->name : "auto";
                break;
            case TableStep::Kind::Solve:
                description += "solved";
                break;
        }
    }
    return description.empty() ? "plain" : description;
}

// A descriptor that is not a terminal becomes -1 here, so Done needs only one test to stay silent.
ProgressLine::ProgressLine(int fd, std::size_t files)
    : fd_(fd >= 0 && ::isatty(fd) == 1 ? fd : -1), files_(files), start_(Clock::now()) {}

// Wipes the line on an early return too; after an explicit Clear it does nothing.
ProgressLine::~ProgressLine() { Clear(); }

// Takes no lock: both runs in batch_run.cpp call Done and Clear from the one thread that emits
// results, not from the workers.
void ProgressLine::Done(std::uint64_t bytes) {
    ++done_;
    bytes_ += bytes;
    if (fd_ < 0) return;
    const Clock::time_point now = Clock::now();
    // Only a run that lasts gets a line, and it is redrawn five times a second.
    if (now - start_ < std::chrono::seconds(1) || now - shown_ < std::chrono::milliseconds(200))
        return;
    shown_ = now;
    // At least 1 after the test above, so the divisions are sound. The rates are averages over the
    // whole run: 3 files and 45 MB in 1.5 s show 30.0 MB/s and 2 files/s.
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::array<char, 160> text{};
    // The carriage return starts over on the same line, and the closing escape sequence erases
    // what a longer earlier text left behind.
    const int n = std::snprintf(text.data(), text.size(),
                                "\r%zu of %zu files, %.1f MB, %.1f MB/s, %.0f files/s\033[K", done_,
                                files_, static_cast<double>(bytes_) / 1e6,
                                static_cast<double>(bytes_) / 1e6 / seconds,
                                static_cast<double>(done_) / seconds);
    // snprintf returns the length the full text needs, even if cut, so the buffer must hold the
    // longest one; 20-digit counts still fit in 160. A failed write is ignored, as it must not
    // affect the run.
    if (n > 0) (void)WriteAll(fd_, text.data(), static_cast<std::size_t>(n));
    showing_ = true;
}

void ProgressLine::Clear() {
    // showing_ is set only after Done's terminal test, so no escape sequence reaches a silent
    // descriptor.
    if (!showing_) return;
    constexpr std::string_view kWipe = "\r\033[K";
    (void)WriteAll(fd_, kWipe.data(), kWipe.size());
    showing_ = false;
}

}  // namespace runeshift::cli
