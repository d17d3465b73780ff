// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_settings.hpp"

namespace runeshift::cli {

namespace {

constexpr std::string_view kStandardInput = "standard input";

}  // namespace

void Report(const RunSettings& settings, const std::string& message) {
    if (settings.reportError) settings.reportError(message);
}

void ReportFile(const RunSettings& settings, std::string_view name, const std::string& reason) {
    // A name holding a line break must not split the message.
    Report(settings, EscapeControls(name) + ": " + reason);
}

std::string ShownName(const std::string& operand) {
    return operand == "-" ? std::string(kStandardInput) : operand;
}

void ReportError(const RunSettings& settings, const Error& error) {
    std::string reason;
    switch (error.kind) {
        case ErrorKind::TooLarge:
            reason = "too large";
            break;
        case ErrorKind::OutOfMemory:
            reason = "out of memory";
            break;
        case ErrorKind::DanglingLink:
            reason = "not writing through a dangling symbolic link";
            break;
        case ErrorKind::NotRegular:
            reason = "not a regular file";
            break;
        case ErrorKind::LineTooLong:
            reason = "line " + std::to_string(error.number) + " is longer than memory holds";
            break;
        default:
            reason = ErrorText(error.number);
            break;
    }
    ReportFile(settings, ShownName(error.path), reason);
}

// Opens an operand for reading; an operand may be a FIFO or a terminal, which
// a filter reads to its end, as cat does.
Result<InputFile> OpenOperand(const std::string& operand, const RunSettings& settings) {
    if (operand == "-") return BorrowInput(settings.inputFd, "-");
    return OpenInput(operand, Blocking::Wait);
}

}  // namespace runeshift::cli
