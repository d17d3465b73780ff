// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "decode_options.hpp"
#include "errors.hpp"
#include "repairs.hpp"
#include "run_settings.hpp"
#include "source_decoding.hpp"
#include "substitution_table.hpp"

namespace runeshift::cli {

// The table the options build, and the texts that each byte of a loaded file
// enters the source text as (read before any option is applied).
struct BuiltTable {
    SubstitutionTable table;
    ByteTexts byteTexts;
    // The repairs that make the source text from a file's bytes, in order.
    std::vector<finder::Repair> repairs;
};

// Applies the table options in order to a freshly started program; fails on
// a charset file that cannot be read.
[[nodiscard]] Result<BuiltTable> BuildTable(const DecodeOptions& options,
                                            const RunSettings& settings);

// The decoded text that each input byte becomes when no text tool runs: the
// byte's start-up text mapped through the final table.
[[nodiscard]] std::array<Text, 256> ByteOutputs(const BuiltTable& built);

}  // namespace runeshift::cli
