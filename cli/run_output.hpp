// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors.hpp"
#include "file_io.hpp"
#include "run_settings.hpp"

namespace runeshift::cli {

inline constexpr std::string_view kStandardOutput = "standard output";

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

}  // namespace runeshift::cli
