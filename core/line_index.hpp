// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace runeshift {

// The program's one line-end rule: CR LF, a lone LF and a lone CR each end
// a line, so a file with any of the three line ends reads line by line. The
// panes, their index, the headless controls and the tests all count lines
// by these functions.

// Whether a byte is part of a line end.
[[nodiscard]] constexpr bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Whether a line starts at `offset` (0 < offset <= text.size()): after an LF,
// or after a CR that no LF follows.
[[nodiscard]] constexpr bool StartsLine(std::string_view text, std::size_t offset) {
    const char before = text[offset - 1];
    if (before == '\n') return true;
    return before == '\r' && (offset == text.size() || text[offset] != '\n');
}

// The lines a text shows: one more than its line ends.
[[nodiscard]] std::size_t CountLines(std::string_view text);

// Where the displayed lines of a byte text start, by the rule above. A text
// that ends with a line end has an empty last line after it.
//
// An edit costs what it touches, not what the text holds: the starts are
// kept in a vector with a gap at the place last edited, those before the gap
// as offsets from the start of the text and those after it as distances from
// its end, which an edit before them leaves as they are. The gap moves with
// the edits, converting the starts it passes; the lengths of the lines are
// counted by length, so that the longest is known after an edit too.
class LineIndex {
public:
    LineIndex();
    // One pass over the text; no allocation per line beyond the index itself.
    explicit LineIndex(std::string_view text);

    [[nodiscard]] std::size_t LineCount() const { return slots_.size() - gapLength_; }
    [[nodiscard]] std::size_t LineStart(std::size_t line) const {
        return line < gapLine_ ? slots_[line] : textSize_ - slots_[line + gapLength_];
    }
    // The line that holds byte `offset`; offsets at or past the end give the last line.
    [[nodiscard]] std::size_t LineOf(std::size_t offset) const;
    // The longest line in bytes, line end included.
    [[nodiscard]] std::size_t LongestLine() const { return longest_; }

    // The index of a new text, in the memory this one holds where that
    // suffices: an index of many megabytes written into fresh memory spends
    // much of its time in page faults.
    void Rebuild(std::string_view text);

    // Room for an edit whose inserted bytes hold `lineEnds` line ends, so
    // that the Update after it cannot fail for want of memory; `afterCr` for
    // an edit right after a CR, whose LF a byte put before it parts from it.
    // Throws std::bad_alloc.
    void Reserve(std::size_t lineEnds, bool afterCr = true);
    // Brings the index up to date after `removed` bytes at `offset` became
    // `inserted` bytes; `text` is the text after the edit. Only the lines
    // around the edit are read again. Throws std::bad_alloc, changing
    // nothing, unless a Reserve for the edit came first.
    void Update(std::string_view text, std::size_t offset, std::size_t removed,
                std::size_t inserted);
    // The same for a text that is not in one piece: `edited` holds its bytes
    // from max(offset, 1) - 1 up to offset + inserted, `after` the byte that
    // follows them (-1 at the end of the text), `textSize` its new size.
    void Update(std::string_view edited, int after, std::size_t textSize, std::size_t offset,
                std::size_t removed);

private:
    // Lines up to this many bytes long are counted in a table by length;
    // longer ones, which are few, in a sorted list.
    static constexpr std::size_t kShortLines = 4096;

    [[nodiscard]] std::size_t LineLength(std::size_t line) const {
        const std::size_t end = line + 1 < LineCount() ? LineStart(line + 1) : textSize_;
        return end - LineStart(line);
    }
    // The gap before line `line`.
    void MoveGap(std::size_t line);
    // A gap of at least `lines` slots, and room in the list of long lines
    // for `longLines` more.
    void MakeRoom(std::size_t lines, std::size_t longLines);
    void CountLength(std::size_t length);
    void UncountLength(std::size_t length);
    // The longest line of a new index, whose gap is at its end.
    void MeasureLongest();
    void CountAllLengths();

    // Line starts: [0, gapLine_) from the start, then gapLength_ unused
    // slots, then the rest as textSize_ - start.
    std::vector<std::size_t> slots_;
    std::size_t gapLine_ = 1;
    std::size_t gapLength_ = 0;
    std::size_t textSize_ = 0;
    std::vector<std::size_t> shortLengths_;  // lines by length, up to kShortLines
    std::vector<std::size_t> longLengths_;   // the lengths of longer lines, sorted
    std::size_t longest_ = 0;
    bool lengthsCounted_ = false;  // the table and the list above, once an edit needs them
};

// The end of a line's content: its start plus the bytes before its line end.
[[nodiscard]] std::size_t ContentEnd(std::string_view text, std::size_t start, std::size_t end);

}  // namespace runeshift
