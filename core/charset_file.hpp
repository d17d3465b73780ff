// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "file_io.hpp"
#include "substitution_table.hpp"
#include "text.hpp"

namespace runeshift {

// One accepted line of a charset file, its escape already undone.
struct CharsetLine {
    int code;
    Text entry;
};

// Cuts bytes that arrive in pieces of any size into the lines of a charset
// file: each ends at LF, CR, CR LF or NUL, and a last line without a
// terminator still counts. It holds no more than the line in hand.
class CharsetLineSplitter {
public:
    using LineHandler = std::function<void(std::string_view)>;
    void Feed(std::string_view piece, const LineHandler& line);
    // After the last piece: the unterminated last line, if there is one.
    void Finish(const LineHandler& line);

private:
    std::string line_;
    bool afterCarriageReturn_ = false;
};

// The lines of a charset file held in memory; an empty file has none.
[[nodiscard]] std::vector<std::string> SplitCharsetLines(std::string_view bytes);

// The (code, entry) pair of one line, or nullopt when its code lies outside 0..255.
[[nodiscard]] std::optional<CharsetLine> ParseCharsetLine(std::string_view line);

// The accepted lines of charset bytes, in file order.
[[nodiscard]] std::vector<CharsetLine> ParseCharset(std::string_view bytes);

// The 256 lines "000=entry" .. "255=entry", each ended by CR LF, with a lone
// LF or CR entry written as "[10]" or "[13]".
[[nodiscard]] std::string FormatCharset(const SubstitutionTable& table);

// The path with ".charset" appended unless it already ends in it (any case).
[[nodiscard]] std::string WithCharsetExtension(const std::string& path);

// Applies the lines in order, each entry first and then its cell.
void ApplyCharsetLines(ProgramState& state, const std::vector<CharsetLine>& lines);

// Reads a charset file to its end, line by line, and then applies what it
// read to the table and to the cells of the codes it named; does not decode.
// On an error nothing is applied. Memory follows the longest line, not the file.
[[nodiscard]] Status LoadCharset(ProgramState& state, InputFile& file);

// The window's load: a FIFO, device or socket is not read and changes nothing.
[[nodiscard]] Status LoadCharsetFile(ProgramState& state, const std::string& path);

// Writes the table into an output prepared for it and commits it.
[[nodiscard]] Status WriteCharset(const SubstitutionTable& table, OutputFile& out);

// Writes the table to exactly `path`, replacing it only once the whole table is
// on disk.
[[nodiscard]] Status SaveCharsetFile(const SubstitutionTable& table, const std::string& path,
                                     Blocking blocking = Blocking::Never,
                                     Destination destination = Destination::AnyFile);

}  // namespace runeshift
