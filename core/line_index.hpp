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
class LineIndex {
public:
    LineIndex() = default;
    // One pass over the text; no allocation per line beyond the index itself.
    explicit LineIndex(std::string_view text);

    [[nodiscard]] std::size_t LineCount() const { return starts_.size(); }
    [[nodiscard]] std::size_t LineStart(std::size_t line) const { return starts_[line]; }
    // The line that holds byte `offset`; offsets at or past the end give the last line.
    [[nodiscard]] std::size_t LineOf(std::size_t offset) const;
    // The longest line in bytes, line end included.
    [[nodiscard]] std::size_t LongestLine() const { return longest_; }

    // The index of a new text, in the memory this one holds where that
    // suffices: an index of many megabytes written into fresh memory spends
    // much of its time in page faults.
    void Rebuild(std::string_view text);

    // Room for this many more lines, so that a following Update cannot fail
    // for want of memory.
    void Reserve(std::size_t extraLines);
    // Brings the index up to date after `removed` bytes at `offset` became
    // `inserted` bytes; `text` is the text after the edit. Only the lines
    // around the edit are read again.
    void Update(std::string_view text, std::size_t offset, std::size_t removed,
                std::size_t inserted);

private:
    void MeasureLongest(std::size_t textSize);

    std::vector<std::size_t> starts_{0};
    std::size_t longest_ = 0;
};

// The end of a line's content: its start plus the bytes before its line end.
[[nodiscard]] std::size_t ContentEnd(std::string_view text, std::size_t start, std::size_t end);

}  // namespace runeshift
