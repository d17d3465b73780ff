// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "line_index.hpp"
#include "text.hpp"

namespace runeshift {

// The program's one word rule: the letters and digits of Windows-1251 and
// "_". A double click selects a run of them, and the word keys step over them.
[[nodiscard]] bool IsWordByte(unsigned char byte);

// The text of an editor pane, without its widget: the exact bytes, their
// line index, the caret positions and words they allow, and the user's edits
// with their undo history. Positions are byte offsets; the pane's widget
// keeps the caret, the layout, the painting and the input.
//
// The bytes are a gap buffer: one block holding the text with a run of
// unused bytes at the place last edited, so that an edit moves only the
// bytes between it and the one before, and typing moves none. Readers of a
// few bytes go through At, Copy and Pieces; Bytes gives the text in one
// piece, moving the gap to the end first, for those that read it whole.
class PaneText {
public:
    // Undo keeps at most this much text by default; the oldest steps go first.
    static constexpr std::size_t kUndoBudget = std::size_t{64} << 20;

    // A line of the text: its first byte, the first byte of its line end, and
    // the first byte of the next line.
    struct Span {
        std::size_t start = 0;
        std::size_t contentEnd = 0;
        std::size_t end = 0;
    };

    // The selection before an edit, which undoing it brings back.
    struct Selection {
        std::size_t anchor = 0;
        std::size_t caret = 0;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    // What an edit did to the text.
    struct Change {
        std::size_t offset = 0;    // where it happened
        std::size_t removed = 0;   // bytes taken out from there
        std::size_t inserted = 0;  // bytes put in there
        [[nodiscard]] bool Changed() const { return removed != 0 || inserted != 0; }
    };

    explicit PaneText(std::size_t undoBudget = kUndoBudget) : undoBudget_(undoBudget) {}

    // The whole text in one piece. After an edit this moves the bytes
    // after the gap (at most the whole text) once; the next edit there
    // moves them back. Not for anything done per keystroke or per frame,
    // nor while another thread reads the text: const as it is, it moves it.
    [[nodiscard]] const Text& Bytes() const;
    [[nodiscard]] std::size_t Size() const { return size_; }
    [[nodiscard]] bool Empty() const { return size_ == 0; }
    [[nodiscard]] const LineIndex& Lines() const { return lines_; }
    // Byte `offset` (< Size()).
    [[nodiscard]] char At(std::size_t offset) const {
        return buffer_[offset < gapStart_ ? offset : offset + gapLength_];
    }
    // The bytes in [from, to), clamped to the text, in the two runs that
    // the gap leaves of them (either may be empty); read in turn, they are
    // the range.
    [[nodiscard]] std::pair<std::string_view, std::string_view> Pieces(std::size_t from,
                                                                       std::size_t to) const;
    // A copy of the bytes in [from, to), clamped to the text. Throws std::bad_alloc.
    [[nodiscard]] Text Copy(std::size_t from, std::size_t to) const;

    // Replaces the text as the program's own write and starts a new history.
    // OutOfMemory keeps the old text.
    [[nodiscard]] Status Reset(Text text);
    // Gives the text away, leaving "" with a new history; its index's memory
    // is kept for the next Reset. Should memory run short even for that, the
    // text stays and "" is given.
    [[nodiscard]] Text Take();

    // The line that holds `line`'s bytes, 0-based.
    [[nodiscard]] Span LineSpan(std::size_t line) const;
    [[nodiscard]] Span LineSpanAt(std::size_t offset) const {
        return LineSpan(lines_.LineOf(offset));
    }

    // Caret positions: every offset but the one between the CR and the LF of
    // a line end; Normalised moves such an offset before the CR, and clamps
    // to the text.
    [[nodiscard]] std::size_t Normalised(std::size_t offset) const;
    // One step on or back; a CR LF is one step.
    [[nodiscard]] std::size_t NextPosition(std::size_t offset) const;
    [[nodiscard]] std::size_t PreviousPosition(std::size_t offset) const;
    // The word keys: to the start of the next word, past the blanks after the
    // word or run of punctuation the offset stands in; and back to the start
    // of the word before. A line end is a stop of its own.
    [[nodiscard]] std::size_t NextWord(std::size_t offset) const;
    [[nodiscard]] std::size_t PreviousWord(std::size_t offset) const;
    // The word around an offset, or the one position there when it holds no
    // word byte (a CR LF whole).
    [[nodiscard]] std::pair<std::size_t, std::size_t> WordAt(std::size_t offset) const;

    // The user's edit: [from, to) (clamped to the text) becomes `bytes`,
    // without its NUL bytes, since a text never holds byte 0. `before` is
    // the selection undo gives back. A typed character (`typing`) right after
    // the one typed before joins its step. OutOfMemory changes nothing.
    [[nodiscard]] Result<Change> Replace(std::size_t from, std::size_t to, std::string_view bytes,
                                         Selection before, bool typing = false);

    [[nodiscard]] bool CanUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool CanRedo() const { return !redo_.empty(); }
    // Take back the last step, or make it again, and give the selection to
    // show: for undo the one before the step, for redo the caret after what
    // it inserted. With no step to take, `now` comes back and nothing
    // changes; OutOfMemory keeps the text and the history as they were.
    [[nodiscard]] Result<Selection> Undo(Selection now);
    [[nodiscard]] Result<Selection> Redo(Selection now);

    // What the last edit, undo or redo did to the text, for a view that
    // keeps what it drew of the rest.
    [[nodiscard]] const Change& LastChange() const { return lastChange_; }

    // The bytes the undo steps hold, which the budget bounds, and their number.
    [[nodiscard]] std::size_t UndoBytes() const { return undoBytes_; }
    [[nodiscard]] std::size_t UndoSteps() const { return undo_.size(); }

private:
    struct Edit {
        std::size_t offset = 0;
        Text removed;
        Text inserted;
        Selection before;
        bool typing = false;  // one typed character, which may join the one after
        [[nodiscard]] std::size_t Bytes() const { return removed.size() + inserted.size(); }
    };

    // The memory that an edit of `removed` bytes at `offset` into `inserted`
    // and its step on `history` take, had in advance, with the gap moved
    // to the end of the bytes removed; throws std::bad_alloc.
    void ReserveFor(std::size_t offset, std::size_t removed, std::string_view inserted,
                    std::vector<Edit>& history);
    // The edit itself, which with the memory reserved cannot fail.
    void Apply(std::size_t offset, std::size_t removed, std::string_view inserted);
    // The gap to start at `offset`, the bytes between moving across it.
    void MoveGap(std::size_t offset) const;
    // The text in one piece with no gap; nothing in it moves.
    void CloseGap() const;
    void TrimUndo();
    void ClearHistory();
    // Whether the byte at `i` (< size) is a word byte.
    [[nodiscard]] bool IsWordAt(std::size_t i) const {
        return IsWordByte(static_cast<unsigned char>(At(i)));
    }

    // The text with the gap inside: [0, gapStart_) and, after gapLength_
    // unused bytes, the rest. Where the gap stands is no part of the text,
    // so a const reader that wants the text whole may move it.
    mutable Text buffer_;
    mutable std::size_t gapStart_ = 0;
    mutable std::size_t gapLength_ = 0;
    std::size_t size_ = 0;
    LineIndex lines_;
    // The index of a text given away, whose memory the next text's index
    // is built in.
    LineIndex spareLines_;
    std::size_t undoBudget_;
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    std::size_t undoBytes_ = 0;
    Change lastChange_;
};

}  // namespace runeshift
