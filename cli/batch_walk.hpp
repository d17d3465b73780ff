// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decode_options.hpp"

namespace runeshift::cli {

// One input of a run, in the order it is decoded and reported.
struct BatchInput {
    std::string path;      // as opened, and as messages and the report name it
    std::string relative;  // where its result goes under --output-dir
    int walkError = 0;     // a folder that could not be walked: its errno
};

// The inputs of a run: the FILEs (standard input when there are none), with
// folders walked under -r in name order and the patterns applied. Under -r
// and with per-file outputs, a file reached twice is listed once. A folder
// that cannot be read is listed with its error, so that it is reported in
// its place.
[[nodiscard]] std::vector<BatchInput> ListInputs(const DecodeOptions& options);

// Whether the --include and --exclude patterns take a file by this name: the
// base name of a file met in a walk, any tail after a '/' of a FILE operand.
[[nodiscard]] bool TakesFile(const std::vector<FilePattern>& patterns, std::string_view name,
                             bool operand);

// Where a FILE's result goes under --output-dir: its path with the root and
// leading ".." dropped, so that nothing lands outside the folder.
[[nodiscard]] std::string PlaceUnderFolder(const std::string& path);

}  // namespace runeshift::cli
