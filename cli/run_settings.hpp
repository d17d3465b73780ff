// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "errors.hpp"
#include "file_io.hpp"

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
    // Reads of 64 KiB keep the input and its output in the core's own cache;
    // measured on 100 MiB of text, reads of 128 KiB or more took twice as long.
    std::size_t chunkSize = std::size_t{1} << 16;
};

// Messages on the error channel: one line each, a file's own naming it first.
void Report(const RunSettings& settings, const std::string& message);
void ReportFile(const RunSettings& settings, std::string_view name, const std::string& reason);
void ReportError(const RunSettings& settings, const Error& error);
// What a message says of an error after the file's name, and the whole
// message (the name in front, when the error has one). An error names an
// input operand as ShownName does, an output by its own name.
[[nodiscard]] std::string ErrorReason(const Error& error);
[[nodiscard]] std::string ErrorMessage(const Error& error);
// The exit status that a failure before any file is decoded stops the run
// with: 2 for options that clash (an output naming an input), 1 otherwise.
[[nodiscard]] int ExitStatusOf(const Error& error);
// How messages name an operand ("-" is standard input).
[[nodiscard]] std::string ShownName(const std::string& operand);
// Opens an operand for reading, "-" being the settings' input.
[[nodiscard]] Result<InputFile> OpenOperand(const std::string& operand,
                                            const RunSettings& settings);

}  // namespace runeshift::cli
