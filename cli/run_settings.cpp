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

std::string ErrorReason(const Error& error) {
    if (!error.reason.empty()) return error.reason;
    switch (error.kind) {
        case ErrorKind::TooLarge:
            return "too large";
        case ErrorKind::OutOfMemory:
            return "out of memory";
        case ErrorKind::DanglingLink:
            return "not writing through a dangling symbolic link";
        case ErrorKind::NotRegular:
            return "not a regular file";
        case ErrorKind::LineTooLong:
            return "line " + std::to_string(error.number) + " is longer than memory holds";
        default:
            return ErrorText(error.number);
    }
}

std::string ErrorMessage(const Error& error) {
    if (error.path.empty()) return ErrorReason(error);
    // A name holding a line break must not split the message.
    return EscapeControls(error.path) + ": " + ErrorReason(error);
}

void ReportError(const RunSettings& settings, const Error& error) {
    Report(settings, ErrorMessage(error));
}

int ExitStatusOf(const Error& error) {
    return error.kind == ErrorKind::SameFile || error.kind == ErrorKind::Usage ? 2 : 1;
}

// Opens an operand for reading; an operand may be a FIFO or a terminal, which
// a filter reads to its end, as cat does.
Result<InputFile> OpenOperand(const std::string& operand, const RunSettings& settings) {
    // Named as messages name it: an error on it names the stream, whereas an
    // output may well be a file called "-".
    if (operand == "-") return BorrowInput(settings.inputFd, std::string(kStandardInput));
    return OpenInput(operand, Blocking::Wait);
}

}  // namespace runeshift::cli
