// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "built_table.hpp"
#include "decode_options.hpp"
#include "file_io.hpp"
#include "finder_run.hpp"
#include "run_settings.hpp"
#include "substitution_table.hpp"

namespace runeshift::cli {

class OutputWriter;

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

// Decodes one opened input into `out`, through the run's table or, under
// --auto and --solve, through the table found in the input's own bytes.
[[nodiscard]] FileDecoding DecodeInput(const DecodeOptions& options, const RunSettings& settings,
                                       const BuiltTable& built, InputFile& input,
                                       const std::string& operand, OutputWriter& out);

}  // namespace runeshift::cli
