// SPDX-License-Identifier: GPL-3.0-or-later
#include "charset_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>

#include "controls.hpp"
#include "memory_budget.hpp"

namespace runeshift {

namespace {

// Reads and writes charset text, where a line holds a three-digit code, one separator character
// and the entry for that code. When loading, pieces of the file go through the line splitter,
// which hands complete lines to a handler; the entries collect in a local table and reach the
// program state only after the whole read has succeeded. The splitter must get its pieces in order
// and then one Finish, which delivers a last line that has no line end. Saving formats the whole
// table in memory before it writes anything.
constexpr std::string_view kEscapedLineFeed = "[10]";
constexpr std::string_view kEscapedCarriageReturn = "[13]";
// The explicit length keeps the zero byte in the set; without it the view would end before that
// byte.
constexpr std::string_view kLineEnds("\r\n\0", 3);

}  // namespace

// Keeps the unfinished line until its end arrives. Later blocks are reserved in full and never
// outgrow that, so a long line is not copied again and again as it grows.
void CharsetLineSplitter::Gather(std::string_view part) {
    pending_ += part.size();
    while (!part.empty()) {
        // The first block grows as a string does; the next are full blocks.
        if (blocks_.empty() || (blocks_.back().size() >= kBlock)) {
            blocks_.emplace_back();
            if (blocks_.size() > 1) blocks_.back().reserve(kBlock);
        }
        std::string& block = blocks_.back();
        // The first block takes the whole part whatever its size, so it may pass kBlock; only
        // later blocks are cut to fit.
        const std::size_t room =
            blocks_.size() == 1 ? part.size() : std::min(part.size(), kBlock - block.size());
        block.append(part.substr(0, room));
        part.remove_prefix(room);
    }
}

// The handler gets a view that holds only during the call, since the blocks are cleared
// afterwards. A line that lies within one piece is passed on without a copy.
void CharsetLineSplitter::Deliver(std::string_view part, const LineHandler& line) {
    ++lines_;
    if (blocks_.empty()) {
        line(part);
        return;
    }
    if (blocks_.size() == 1) {
        blocks_.front().append(part);
        line(blocks_.front());
    } else {
        // Joined block by block, each freed once copied.
        std::string whole;
        whole.reserve(pending_ + part.size());
        for (std::string& block : blocks_) {
            whole.append(block);
            std::string().swap(block);
        }
        whole.append(part);
        line(whole);
    }
    blocks_.clear();
    pending_ = 0;
}

// Gives false once a line is longer than longest_, and on every later call. CR, LF, CR LF and the
// zero byte each end a line: "a\r" followed by "\nb" delivers "a", skips the LF and keeps "b"
// pending.
bool CharsetLineSplitter::Feed(std::string_view piece, const LineHandler& line) {
    if (stopped_) return false;
    std::size_t pos = 0;
    // A CR at the end of the previous piece takes an LF at the start of this one.
    if (afterCarriageReturn_ && !piece.empty()) {
        // An empty piece leaves the flag set, so the check waits for the next actual byte.
        afterCarriageReturn_ = false;
        if (piece[0] == '\n') pos = 1;
    }
    while (pos < piece.size()) {
        const std::size_t end = piece.find_first_of(kLineEnds, pos);
        const std::size_t length = (end == std::string_view::npos ? piece.size() : end) - pos;
        // Tested before the bytes are gathered, so the pending line never grows past the limit; a
        // line of exactly that length passes.
        if (pending_ + length > longest_) {
            stopped_ = true;
            blocks_.clear();
            pending_ = 0;
            return false;
        }
        if (end == std::string_view::npos) {
            Gather(piece.substr(pos));
            return true;
        }
        Deliver(piece.substr(pos, length), line);
        pos = end + 1;
        if (piece[end] == '\r') {
            // The byte after this CR is not known yet, so the decision is left to the next call.
            if (pos == piece.size()) {
                afterCarriageReturn_ = true;
            } else if (piece[pos] == '\n') {
                ++pos;
            }
        }
    }
    return true;
}

void CharsetLineSplitter::Finish(const LineHandler& line) {
    // Text that ends with a line end leaves nothing pending and so gives no extra empty line.
    if (!stopped_ && pending_ > 0) Deliver({}, line);
    blocks_.clear();
    pending_ = 0;
    afterCarriageReturn_ = false;
}

namespace {

// The code at the start of a line, or nullopt when it lies outside 0..255.
std::optional<int> LineCode(std::string_view line) {
    const std::int64_t code = ParseNumber(line.substr(0, 3));
    // Callers index 256-entry tables with the code, so nothing outside the range may pass.
    if (code < 0 || code > 255) return std::nullopt;
    return static_cast<int>(code);
}

// Each escape counts only under its own code: "010=[10]" gives a line feed, while "065=[10]" keeps
// the four characters.
void Unescape(int code, Text& entry) {
    if (code == '\n' && entry == kEscapedLineFeed) entry = "\n";
    if (code == '\r' && entry == kEscapedCarriageReturn) entry = "\r";
}

// The fourth character is skipped without a look at what it is. "065=A" gives "A"; "065=" or
// anything shorter gives the empty entry.
std::string_view EntryOf(std::string_view line) {
    return line.size() > 4 ? line.substr(4) : std::string_view();
}

}  // namespace

std::optional<CharsetLine> ParseCharsetLine(std::string_view line) {
    const std::optional<int> code = LineCode(line);
    if (!code) return std::nullopt;
    Text entry(EntryOf(line));
    Unescape(*code, entry);
    return CharsetLine{*code, std::move(entry)};
}

std::string FormatCharset(const SubstitutionTable& table) {
    std::string out;
    for (int code = 0; code < 256; ++code) {
        const Text& entry = table[static_cast<std::size_t>(code)];
        // The padding keeps every entry at index 4, where EntryOf looks for it.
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
    // Signed, because n - 7 falls below zero for a very short path, where an unsigned value would
    // wrap round.
    const auto n = static_cast<std::int64_t>(path.size());
    if (ToLower(Substring(path, n - 7)) == ".charset") return path;
    return path + ".charset";
}

// Lines apply in order, so the last one for a code wins. Codes must lie in 0..255, as
// ParseCharsetLine ensures.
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
    // An empty entry is a valid one, so a flag is needed to tell "065=" from a code that no line
    // names.
    std::array<bool, 256> named{};
    // A line is held once as it is read and once as its entry.
    const std::optional<std::uint64_t> available = AvailableMemory();
    // With 1 GiB available the limit is 512 MiB. The cap at SIZE_MAX keeps the cast from cutting
    // the value where size_t is narrower than 64 bits.
    const std::size_t longest =
        available ? static_cast<std::size_t>(std::min<std::uint64_t>(*available / 2, SIZE_MAX))
                  : SIZE_MAX;
    const Status read = CatchingOutOfMemory(file.path, [&]() -> Status {
        CharsetLineSplitter splitter(longest);
        const auto take = [&](std::string_view line) {
            const std::optional<int> code = LineCode(line);
            if (!code) return;
            const auto k = static_cast<std::size_t>(*code);
            // The old entry goes before the new one is made.
            std::string().swap(entries[k]);
            entries[k].assign(EntryOf(line));
            Unescape(*code, entries[k]);
            named[k] = true;
        };
        std::uint64_t total = 0;
        bool endless = false;
        bool tooLong = false;
        const Status pieces = ReadPieces(file, [&](std::string_view piece) {
            total += piece.size();
            // A regular file has an end, but a stream may not, so only the latter is capped,
            // before the piece that crosses the limit is used.
            if (!file.regular && total > kMaxCharsetStreamBytes) {
                endless = true;
                return false;
            }
            tooLong = !splitter.Feed(piece, take);
            return !tooLong;
        });
        if (!pieces) return pieces;
        if (endless) return Error{ErrorKind::TooLarge, file.path, 0};
        if (tooLong) {
            return Error{ErrorKind::LineTooLong, file.path,
                         static_cast<int>(std::min<std::uint64_t>(splitter.Lines() + 1, INT_MAX))};
        }
        splitter.Finish(take);
        return Ok();
    });
    if (!read) return read;
    // The whole file has been read: only now does anything change.
    for (std::size_t k = 0; k < 256; ++k) {
        // Codes the file does not name keep their present entries.
        if (!named[k]) continue;
        state.table[k] = std::move(entries[k]);
        // Reads the entry from the state, since the local one has just been moved from.
        state.controls.SetText(CellControl(static_cast<int>(k)), state.table[k]);
    }
    return Ok();
}

Status LoadCharsetFile(ProgramState& state, const std::string& path) {
    Result<InputFile> file = OpenInput(path, Blocking::Never);
    if (!file) return file.error();
    // A path that is not a regular file counts as success and leaves the state as it was.
    if (!file.value().regular) return Ok();
    return LoadCharset(state, file.value());
}

Status WriteCharset(const SubstitutionTable& table, OutputFile& out) {
    const Result<std::string> formatted = CatchingOutOfMemory(
        out.Path(), [&]() -> Result<std::string> { return FormatCharset(table); });
    if (!formatted) return formatted.error();
    const std::string& bytes = formatted.value();
    if (const int error = WriteAll(out.Descriptor(), bytes.data(), bytes.size()); error != 0)
        return Error{ErrorKind::WriteFailed, out.Path(), error};
    // Reached only when every byte was written; the earlier returns leave the output uncommitted.
    return out.Commit();
}

Status SaveCharsetFile(const SubstitutionTable& table, const std::string& path, Blocking blocking) {
    const Result<std::string> formatted =
        CatchingOutOfMemory(path, [&]() -> Result<std::string> { return FormatCharset(table); });
    if (!formatted) return formatted.error();
    return WriteFileAtomically(path, formatted.value(), blocking);
}

}  // namespace runeshift
