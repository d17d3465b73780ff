// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "built_table.hpp"
#include "decode_options.hpp"
#include "errors.hpp"
#include "file_io.hpp"
#include "finder_run.hpp"
#include "run_settings.hpp"
#include "substitution_table.hpp"

namespace runeshift::cli {

class OutputWriter;

// What a decoded input went through.
struct FileDecoding {
    // The table applied: the run's own, or the one found in the input.
    SubstitutionTable table;
    // Whether a repair of the text came before the table (which is then the
    // plain one).
    bool repaired = false;
    // Under --auto and --solve: what was found.
    std::optional<FoundTable> found;
};

// Decodes one opened input into `out`, through the run's table or, under
// --auto and --solve, through the table found in the input's own bytes.
// Fails when the input cannot be read, and with NoTable when --auto or
// --solve finds no table for it; the output may then hold a part of the
// text. Notes on the way (characters a repair found lost, what --explain
// tells) go to the settings' messages.
[[nodiscard]] Result<FileDecoding> DecodeInput(const DecodeOptions& options,
                                               const RunSettings& settings, const BuiltTable& built,
                                               InputFile& input, const std::string& operand,
                                               OutputWriter& out);

}  // namespace runeshift::cli
