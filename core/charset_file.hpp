// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "file_io.hpp"
#include "program_state.hpp"
#include "text.hpp"

namespace runeshift {

// One accepted line of a charset file, its escape already undone.
struct CharsetLine {
    int code;
    Text entry;
};

// Cuts bytes that arrive in pieces of any size into the lines of a charset
// file: each ends at LF, CR, CR LF or NUL, and a last line without a
// terminator still counts. It holds no more than the line in hand: a line
// that spans pieces is gathered in blocks and joined once, so that it costs
// about its own length twice at most, never the copies of a growing string.
class CharsetLineSplitter {
public:
    using LineHandler = std::function<void(std::string_view)>;
    // `longestLine`: a line that grows past it stops the splitting.
    explicit CharsetLineSplitter(std::size_t longestLine = SIZE_MAX) : longest_(longestLine) {}
    // False once a line has grown past the longest: nothing more is taken.
    bool Feed(std::string_view piece, const LineHandler& line);
    // After the last piece: the unterminated last line, if there is one.
    void Finish(const LineHandler& line);
    // The lines handed on so far.
    [[nodiscard]] std::uint64_t Lines() const { return lines_; }

private:
    void Gather(std::string_view part);
    void Deliver(std::string_view part, const LineHandler& line);

    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<std::string> blocks_;  // the line in hand
    std::size_t pending_ = 0;          // its length
    std::size_t longest_;
    std::uint64_t lines_ = 0;
    bool afterCarriageReturn_ = false;
    bool stopped_ = false;
};

// The (code, entry) pair of one line, or nullopt when its code lies outside 0..255.
[[nodiscard]] std::optional<CharsetLine> ParseCharsetLine(std::string_view line);


// The 256 lines "000=entry" .. "255=entry", each ended by CR LF, with a lone
// LF or CR entry written as "[10]" or "[13]".
[[nodiscard]] std::string FormatCharset(const SubstitutionTable& table);

// The path with ".charset" appended unless it already ends in it (any case).
[[nodiscard]] std::string WithCharsetExtension(const std::string& path);

// Applies the lines in order, each entry first and then its cell.
void ApplyCharsetLines(ProgramState& state, const std::vector<CharsetLine>& lines);

// The most that a charset is read from a FIFO, a pipe or a device: far more
// than any table holds, and the end of an endless stream such as /dev/zero.
inline constexpr std::uint64_t kMaxCharsetStreamBytes = std::uint64_t{64} << 20;

// Reads a charset file to its end, line by line, and then applies what it
// read to the table and to the cells of the codes it named; does not decode.
// On an error nothing is applied. Memory follows the longest line, not the
// file: about twice its length. A line longer than half the memory available
// is refused as LineTooLong with its number; a stream beyond
// kMaxCharsetStreamBytes as TooLarge.
[[nodiscard]] Status LoadCharset(ProgramState& state, InputFile& file);

// The window's load: a FIFO, device or socket is not read and changes nothing.
[[nodiscard]] Status LoadCharsetFile(ProgramState& state, const std::string& path);

// Writes the table into an output prepared for it and commits it.
[[nodiscard]] Status WriteCharset(const SubstitutionTable& table, OutputFile& out);

// Writes the table to exactly `path`, replacing it only once the whole table is
// on disk.
[[nodiscard]] Status SaveCharsetFile(const SubstitutionTable& table, const std::string& path,
                                     Blocking blocking = Blocking::Never);

}  // namespace runeshift
