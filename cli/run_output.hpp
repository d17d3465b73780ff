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
    // Fails when -o FILE cannot be prepared.
    [[nodiscard]] static Result<RunOutput> Open(const std::optional<std::string>& path,
                                                const RunSettings& settings);
    [[nodiscard]] int Descriptor() const { return file_ ? file_->Descriptor() : fd_; }
    [[nodiscard]] bool ToStandardOutput() const { return !file_.has_value(); }
    // Flushes `out` and ends the output. After a run without errors
    // (`commit`), -o's FILE replaces the old one, and `alsoWrite` writes the
    // run's other output first, so that a failure of either keeps both old.
    [[nodiscard]] Status Finish(OutputWriter& out, bool commit,
                                const std::function<Status()>& alsoWrite = nullptr);

private:
    explicit RunOutput(const RunSettings& settings) : settings_(&settings) {}
    const RunSettings* settings_;
    std::optional<std::string> path_;
    std::optional<OutputFile> file_;
    int fd_ = -1;
};

}  // namespace runeshift::cli
