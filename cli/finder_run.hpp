// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>

#include "decode_options.hpp"
#include "decode_run.hpp"

namespace runeshift::cli {

// Whether a table option is found from each file's own bytes (--auto, --solve).
[[nodiscard]] bool FindsPerFile(const DecodeOptions& options);

// The options with --auto and --solve replaced by the tables they find in
// these bytes. Reports why and gives nullopt when no table reads as Russian.
// `found`, when given, learns the last table found or why there was none.
[[nodiscard]] std::optional<DecodeOptions> ResolveFoundTables(const DecodeOptions& options,
                                                              std::span<const unsigned char> bytes,
                                                              const std::string& shownName,
                                                              const RunSettings& settings,
                                                              FoundTable* found = nullptr);

// --guess: the ranked candidates of every file, one per line. The exit status.
[[nodiscard]] int RunGuess(const DecodeOptions& options, const RunSettings& settings);

}  // namespace runeshift::cli
