// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

namespace runeshift {

namespace {

// The word bytes, a bit per byte: "_", the digits, the Latin letters, and the
// letters of Windows-1251's upper half (the Cyrillic ones, and the micro sign).
constexpr std::array<std::uint64_t, 4> kWordBytes = {
    0x03ff000000000000,  // 0x00..0x3F: 0..9
    0x07fffffe87fffffe,  // 0x40..0x7F: A..Z, _, a..z
    0xf53c852ef401f40b,  // 0x80..0xBF: Ђ Ѓ ѓ Љ Њ Ќ Ћ Џ ђ љ њ ќ ћ џ Ў ў Ј Ґ Ё Є Ї І і ґ µ ё є ј Ѕ ѕ
                         // ї
    0xffffffffffffffff,  // 0xC0..0xFF: А..я
};

[[nodiscard]] bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What a gap grows by beyond what an edit needs: a share of the text, so that
// typing and pasting seldom move the bytes after it, between bounds that keep
// a small text small and cap what a large one gains.
constexpr std::size_t kLeastGap = std::size_t{4} << 10;
constexpr std::size_t kMostGap = std::size_t{16} << 20;

}  // namespace

bool IsWordByte(unsigned char byte) { return ((kWordBytes[byte >> 6] >> (byte & 63)) & 1) != 0; }

Status PaneText::Reset(Text text) {
    LineIndex lines;
    try {
        lines = std::move(spareLines_);
        lines.Rebuild(text);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, {}, ENOMEM};
    }
    buffer_ = std::move(text);
    size_ = buffer_.size();
    gapStart_ = size_;
    gapLength_ = 0;
    lines_ = std::move(lines);
    ClearHistory();
    lastChange_ = Change{0, 0, size_};
    return Ok();
}

Text PaneText::Take() {
    std::optional<LineIndex> none;
    try {
        none.emplace();
    } catch (const std::bad_alloc&) {
        return {};
    }
    CloseGap();
    Text text = std::move(buffer_);
    buffer_ = Text();
    size_ = gapStart_ = gapLength_ = 0;
    spareLines_ = std::move(lines_);
    lines_ = std::move(*none);
    ClearHistory();
    return text;
}

const Text& PaneText::Bytes() const {
    CloseGap();
    return buffer_;
}

std::pair<std::string_view, std::string_view> PaneText::Pieces(std::size_t from,
                                                               std::size_t to) const {
    from = std::min(from, size_);
    to = std::clamp(to, from, size_);
    const char* data = buffer_.data();
    if (to <= gapStart_) return {std::string_view(data + from, to - from), {}};
    if (from >= gapStart_) return {std::string_view(data + from + gapLength_, to - from), {}};
    return {std::string_view(data + from, gapStart_ - from),
            std::string_view(data + gapStart_ + gapLength_, to - gapStart_)};
}

Text PaneText::Copy(std::size_t from, std::size_t to) const {
    const auto [first, second] = Pieces(from, to);
    Text copy;
    copy.reserve(first.size() + second.size());
    copy.append(first).append(second);
    return copy;
}

void PaneText::MoveGap(std::size_t offset) const {
    if (gapLength_ != 0) {
        char* data = buffer_.data();
        if (offset < gapStart_) {
            std::memmove(data + offset + gapLength_, data + offset, gapStart_ - offset);
        } else if (offset > gapStart_) {
            std::memmove(data + gapStart_, data + gapStart_ + gapLength_, offset - gapStart_);
        }
    }
    gapStart_ = offset;
}

void PaneText::CloseGap() const {
    if (gapLength_ == 0) return;
    MoveGap(size_);
    // Shorter: the capacity stays for the next gap, and nothing is allocated.
    buffer_.resize(size_);
    gapLength_ = 0;
}

void PaneText::ClearHistory() {
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
}

PaneText::Span PaneText::LineSpan(std::size_t line) const {
    Span span;
    span.start = lines_.LineStart(line);
    span.end = line + 1 < lines_.LineCount() ? lines_.LineStart(line + 1) : size_;
    span.contentEnd = span.end;
    if (span.contentEnd > span.start && At(span.contentEnd - 1) == '\n') --span.contentEnd;
    if (span.contentEnd > span.start && At(span.contentEnd - 1) == '\r') --span.contentEnd;
    return span;
}

std::size_t PaneText::Normalised(std::size_t offset) const {
    offset = std::min(offset, size_);
    if (offset > 0 && offset < size_ && At(offset - 1) == '\r' && At(offset) == '\n') --offset;
    return offset;
}

std::size_t PaneText::NextPosition(std::size_t offset) const {
    if (offset >= size_) return size_;
    if (At(offset) == '\r' && offset + 1 < size_ && At(offset + 1) == '\n') return offset + 2;
    return offset + 1;
}

std::size_t PaneText::PreviousPosition(std::size_t offset) const {
    offset = std::min(offset, size_);
    if (offset == 0) return 0;
    if (offset >= 2 && At(offset - 1) == '\n' && At(offset - 2) == '\r') return offset - 2;
    return offset - 1;
}

std::size_t PaneText::NextWord(std::size_t offset) const {
    const std::size_t size = size_;
    std::size_t p = offset;
    if (p >= size) return size;
    if (IsLineBreak(At(p))) return NextPosition(p);
    if (IsWordAt(p)) {
        while (p < size && IsWordAt(p)) ++p;
    } else {
        while (p < size && !IsWordAt(p) && !IsBlank(At(p)) && !IsLineBreak(At(p))) ++p;
    }
    while (p < size && IsBlank(At(p))) ++p;
    return p;
}

std::size_t PaneText::PreviousWord(std::size_t offset) const {
    offset = std::min(offset, size_);
    std::size_t p = offset;
    while (p > 0 && IsBlank(At(p - 1))) --p;
    if (p == 0) return 0;
    if (IsLineBreak(At(p - 1))) return p == offset ? PreviousPosition(p) : p;
    if (IsWordAt(p - 1)) {
        while (p > 0 && IsWordAt(p - 1)) --p;
    } else {
        while (p > 0 && !IsWordAt(p - 1) && !IsBlank(At(p - 1)) && !IsLineBreak(At(p - 1))) --p;
    }
    return p;
}

std::pair<std::size_t, std::size_t> PaneText::WordAt(std::size_t offset) const {
    std::size_t start = Normalised(offset);
    std::size_t end = start;
    if (start < size_ && IsWordAt(start)) {
        while (start > 0 && IsWordAt(start - 1)) --start;
        while (end < size_ && IsWordAt(end)) ++end;
    } else {
        end = NextPosition(start);
    }
    return {start, end};
}

void PaneText::ReserveFor(std::size_t offset, std::size_t removed, std::string_view inserted,
                          std::vector<Edit>& history) {
    const auto breaks =
        static_cast<std::size_t>(std::count_if(inserted.begin(), inserted.end(), IsLineBreak));
    lines_.Reserve(breaks, offset > 0 && At(offset - 1) == '\r');
    if (history.size() == history.capacity())
        history.reserve(std::max<std::size_t>(16, 2 * history.size()));
    if (const std::size_t needed = inserted.size() > removed ? inserted.size() - removed : 0;
        gapLength_ < needed) {
        // Grown where it stands: the bytes after it move up by the growth.
        // Within the room the block has where that is enough: a text just
        // read has a little, and copying the whole text into fresh memory
        // costs about as long as reading it did.
        const std::size_t least = needed - gapLength_;
        const std::size_t length = buffer_.size();
        const std::size_t room = buffer_.capacity() - length;
        std::size_t grow = least + std::clamp(size_ / 64, kLeastGap, kMostGap);
        if (room >= least) grow = std::min(grow, room);
        buffer_.resize(length + grow);
        char* data = buffer_.data();
        const std::size_t after = gapStart_ + gapLength_;
        std::memmove(data + after + grow, data + after, length - after);
        gapLength_ += grow;
    }
    MoveGap(offset + removed);
}

void PaneText::Apply(std::size_t offset, std::size_t removed, std::string_view inserted) {
    // The gap starts after the bytes removed (ReserveFor): they join it, and
    // the bytes inserted fill it from its start, so it stands after them,
    // where typing goes on.
    gapStart_ = offset;
    gapLength_ += removed;
    if (!inserted.empty()) std::memcpy(buffer_.data() + offset, inserted.data(), inserted.size());
    gapStart_ += inserted.size();
    gapLength_ -= inserted.size();
    size_ = size_ - removed + inserted.size();
    lastChange_ = Change{offset, removed, inserted.size()};
    // The index reads the bytes from the one before the edit to its end,
    // all before the gap, and the one after the gap.
    const std::size_t from = std::max<std::size_t>(offset, 1) - 1;
    const std::size_t end = gapStart_;
    const std::string_view edited =
        from < end ? std::string_view(buffer_.data() + from, end - from) : std::string_view();
    const int after = end < size_ ? At(end) : -1;
    lines_.Update(edited, after, size_, offset, removed);
}

void PaneText::TrimUndo() {
    // The last step stays, however large: the edit just made can always be
    // taken back.
    std::size_t dropped = 0;
    while (undoBytes_ > undoBudget_ && undo_.size() - dropped > 1) {
        undoBytes_ -= undo_[dropped].Bytes();
        ++dropped;
    }
    undo_.erase(undo_.begin(), undo_.begin() + static_cast<std::ptrdiff_t>(dropped));
}

Result<PaneText::Change> PaneText::Replace(std::size_t from, std::size_t to, std::string_view bytes,
                                           Selection before, bool typing) {
    from = std::min(from, size_);
    to = std::clamp(to, from, size_);
    Edit edit{from, {}, {}, before, typing};
    Edit* last = nullptr;
    bool joins = false;
    // Everything the edit needs is had before the text changes, so that an
    // edit made is an edit recorded, and one refused changes nothing.
    try {
        edit.inserted = Text(bytes);
        std::erase(edit.inserted, '\0');
        if (from == to && edit.inserted.empty()) return Change{from, 0, 0};
        edit.removed = Copy(from, to);
        ReserveFor(from, to - from, edit.inserted, undo_);
        last = undo_.empty() ? nullptr : &undo_.back();
        joins = typing && last != nullptr && last->typing && edit.removed.empty() &&
                last->offset + last->inserted.size() == from;
        if (joins) last->inserted.reserve(last->inserted.size() + edit.inserted.size());
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, {}, ENOMEM};
    }
    Apply(from, to - from, edit.inserted);
    const Change change{from, to - from, edit.inserted.size()};
    redo_.clear();
    undoBytes_ += edit.Bytes();
    if (joins) {
        last->inserted += edit.inserted;
    } else {
        undo_.push_back(std::move(edit));
    }
    TrimUndo();
    return change;
}

Result<PaneText::Selection> PaneText::Undo(Selection now) {
    if (undo_.empty()) return now;
    Edit& edit = undo_.back();
    try {
        ReserveFor(edit.offset, edit.inserted.size(), edit.removed, redo_);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, {}, ENOMEM};
    }
    Apply(edit.offset, edit.inserted.size(), edit.removed);
    const Selection before = edit.before;
    undoBytes_ -= edit.Bytes();
    edit.typing = false;
    redo_.push_back(std::move(edit));
    undo_.pop_back();
    return before;
}

Result<PaneText::Selection> PaneText::Redo(Selection now) {
    if (redo_.empty()) return now;
    Edit& edit = redo_.back();
    try {
        ReserveFor(edit.offset, edit.removed.size(), edit.inserted, undo_);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, {}, ENOMEM};
    }
    Apply(edit.offset, edit.removed.size(), edit.inserted);
    const std::size_t caret = edit.offset + edit.inserted.size();
    undoBytes_ += edit.Bytes();
    undo_.push_back(std::move(edit));
    redo_.pop_back();
    TrimUndo();
    return Selection{caret, caret};
}

}  // namespace runeshift
