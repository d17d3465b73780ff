// SPDX-License-Identifier: GPL-3.0-or-later
#include "charset_file.hpp"

#include <array>
#include <cerrno>
#include <new>

#include "controls.hpp"

namespace runeshift {

namespace {

constexpr std::string_view kEscapedLineFeed = "[10]";
constexpr std::string_view kEscapedCarriageReturn = "[13]";
constexpr std::string_view kLineEnds("\r\n\0", 3);

}  // namespace

void CharsetLineSplitter::Feed(std::string_view piece, const LineHandler& line) {
    std::size_t pos = 0;
    // A CR at the end of the previous piece takes an LF at the start of this one.
    if (afterCarriageReturn_ && !piece.empty()) {
        afterCarriageReturn_ = false;
        if (piece[0] == '\n') pos = 1;
    }
    while (pos < piece.size()) {
        const std::size_t end = piece.find_first_of(kLineEnds, pos);
        if (end == std::string_view::npos) {
            line_.append(piece.substr(pos));
            return;
        }
        if (line_.empty()) {
            line(piece.substr(pos, end - pos));
        } else {
            line_.append(piece.substr(pos, end - pos));
            line(line_);
            line_.clear();
        }
        pos = end + 1;
        if (piece[end] == '\r') {
            if (pos == piece.size()) {
                afterCarriageReturn_ = true;
            } else if (piece[pos] == '\n') {
                ++pos;
            }
        }
    }
}

void CharsetLineSplitter::Finish(const LineHandler& line) {
    if (!line_.empty()) line(line_);
    line_.clear();
    afterCarriageReturn_ = false;
}

std::vector<std::string> SplitCharsetLines(std::string_view bytes) {
    std::vector<std::string> lines;
    const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
    CharsetLineSplitter splitter;
    splitter.Feed(bytes, keep);
    splitter.Finish(keep);
    return lines;
}

std::optional<CharsetLine> ParseCharsetLine(std::string_view line) {
    const std::int64_t code = ParseNumber(line.substr(0, 3));
    if (code < 0 || code > 255) return std::nullopt;
    Text entry(line.size() > 4 ? line.substr(4) : std::string_view());
    if (code == '\n' && entry == kEscapedLineFeed) entry = "\n";
    if (code == '\r' && entry == kEscapedCarriageReturn) entry = "\r";
    return CharsetLine{static_cast<int>(code), std::move(entry)};
}

std::vector<CharsetLine> ParseCharset(std::string_view bytes) {
    std::vector<CharsetLine> result;
    const auto keep = [&](std::string_view line) {
        if (auto parsed = ParseCharsetLine(line)) result.push_back(std::move(*parsed));
    };
    CharsetLineSplitter splitter;
    splitter.Feed(bytes, keep);
    splitter.Finish(keep);
    return result;
}

std::string FormatCharset(const SubstitutionTable& table) {
    std::string out;
    for (int code = 0; code < 256; ++code) {
        const Text& entry = table[static_cast<std::size_t>(code)];
        out += PadLeft(std::to_string(code), 3, '0');
        out += '=';
        if (entry == "\n") {
            out += kEscapedLineFeed;
        } else if (entry == "\r") {
            out += kEscapedCarriageReturn;
        } else {
            out += entry;
        }
        out += "\r\n";
    }
    return out;
}

std::string WithCharsetExtension(const std::string& path) {
    const auto n = static_cast<std::int64_t>(path.size());
    if (ToLower(Substring(path, n - 7)) == ".charset") return path;
    return path + ".charset";
}

void ApplyCharsetLines(ProgramState& state, const std::vector<CharsetLine>& lines) {
    for (const CharsetLine& line : lines) {
        state.table[static_cast<std::size_t>(line.code)] = line.entry;
        state.controls.SetText(CellControl(line.code), line.entry);
    }
}

Status LoadCharset(ProgramState& state, InputFile& file) {
    // Later lines for a code overwrite earlier ones, so only the last entry
    // of each code is kept: a file of millions of lines costs no more memory
    // than its longest line, and each cell is written once.
    SubstitutionTable entries;
    std::array<bool, 256> named{};
    try {
        CharsetLineSplitter splitter;
        const auto take = [&](std::string_view line) {
            std::optional<CharsetLine> parsed = ParseCharsetLine(line);
            if (!parsed) return;
            const auto k = static_cast<std::size_t>(parsed->code);
            entries[k] = std::move(parsed->entry);
            named[k] = true;
        };
        const Status read = ReadPieces(file, [&](std::string_view piece) {
            splitter.Feed(piece, take);
            return true;
        });
        if (!read) return read;
        splitter.Finish(take);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, file.path, ENOMEM};
    }
    // The whole file has been read: only now does anything change.
    for (std::size_t k = 0; k < 256; ++k) {
        if (!named[k]) continue;
        state.table[k] = std::move(entries[k]);
        state.controls.SetText(CellControl(static_cast<int>(k)), state.table[k]);
    }
    return Ok();
}

Status LoadCharsetFile(ProgramState& state, const std::string& path) {
    Result<InputFile> file = OpenInput(path, Blocking::Never);
    if (!file) return file.error();
    if (!file.value().regular) return Ok();
    return LoadCharset(state, file.value());
}

Status WriteCharset(const SubstitutionTable& table, OutputFile& out) {
    std::string bytes;
    try {
        bytes = FormatCharset(table);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, out.Path(), ENOMEM};
    }
    if (const int error = WriteAll(out.Descriptor(), bytes.data(), bytes.size()); error != 0)
        return Error{ErrorKind::WriteFailed, out.Path(), error};
    return out.Commit();
}

Status SaveCharsetFile(const SubstitutionTable& table, const std::string& path, Blocking blocking,
                       Destination destination) {
    std::string bytes;
    try {
        bytes = FormatCharset(table);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, path, ENOMEM};
    }
    return WriteFileAtomically(path, bytes, blocking, destination);
}

}  // namespace runeshift
