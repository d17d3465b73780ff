// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "decode_options.hpp"
#include "run_settings.hpp"

namespace runeshift::cli {

// Runs the options over the files; the exit status: 0, or 1 when a file could
// not be read or written.
[[nodiscard]] int RunDecode(const DecodeOptions& options, const RunSettings& settings);

// The whole program: parsing, help, version, usage errors (status 2) and the run.
[[nodiscard]] int RunMain(const std::vector<std::string>& args, RunSettings settings);

}  // namespace runeshift::cli
