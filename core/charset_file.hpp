// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "substitution_table.hpp"
#include "text.hpp"

namespace runeshift {

// A charset file is a few kilobytes; a larger one is refused like an unreadable
// one, so that a mistaken huge file cannot exhaust memory.
inline constexpr std::uint64_t kMaxCharsetBytes = std::uint64_t{256} << 20;

// One accepted line of a charset file, its escape already undone.
struct CharsetLine {
    int code;
    Text entry;
};

// The lines of a charset file: each ends at LF, CR, CR LF, NUL or the end;
// a last line without a terminator still counts, an empty file has none.
[[nodiscard]] std::vector<std::string> SplitCharsetLines(std::string_view bytes);

// The (code, entry) pairs of a charset file in file order; lines whose code
// lies outside 0..255 are left out.
[[nodiscard]] std::vector<CharsetLine> ParseCharset(std::string_view bytes);

// The 256 lines "000=entry" .. "255=entry", each ended by CR LF, with a lone
// LF or CR entry written as "[10]" or "[13]".
[[nodiscard]] std::string FormatCharset(const SubstitutionTable& table);

// The path with ".charset" appended unless it already ends in it (any case).
[[nodiscard]] std::string WithCharsetExtension(const std::string& path);

// Applies the lines in order, each entry first and then its cell.
void ApplyCharsetLines(ProgramState& state, const std::vector<CharsetLine>& lines);

// Applies a charset file's lines to the table and the cells, entry then cell;
// does not decode. A file that cannot be read changes nothing and shows the
// read error. Returns whether the file was read.
bool LoadCharsetFile(ProgramState& state, const std::string& path);

// Writes the table to exactly `path`; a failure shows the creation error.
// Returns whether the file was written.
bool SaveCharsetFile(ProgramState& state, const std::string& path);

}  // namespace runeshift
