// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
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
    text_ = std::move(text);
    lines_ = std::move(lines);
    ClearHistory();
    return Ok();
}

Text PaneText::Take() {
    std::optional<LineIndex> none;
    try {
        none.emplace();
    } catch (const std::bad_alloc&) {
        return {};
    }
    Text text = std::move(text_);
    text_ = Text();
    spareLines_ = std::move(lines_);
    lines_ = std::move(*none);
    ClearHistory();
    return text;
}

void PaneText::ClearHistory() {
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
}

PaneText::Span PaneText::LineSpan(std::size_t line) const {
    Span span;
    span.start = lines_.LineStart(line);
    span.end = line + 1 < lines_.LineCount() ? lines_.LineStart(line + 1) : text_.size();
    span.contentEnd = ContentEnd(text_, span.start, span.end);
    return span;
}

std::size_t PaneText::Normalised(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    if (offset > 0 && offset < text_.size() && text_[offset - 1] == '\r' && text_[offset] == '\n')
        --offset;
    return offset;
}

std::size_t PaneText::NextPosition(std::size_t offset) const {
    if (offset >= text_.size()) return text_.size();
    if (text_[offset] == '\r' && offset + 1 < text_.size() && text_[offset + 1] == '\n')
        return offset + 2;
    return offset + 1;
}

std::size_t PaneText::PreviousPosition(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    if (offset == 0) return 0;
    if (offset >= 2 && text_[offset - 1] == '\n' && text_[offset - 2] == '\r') return offset - 2;
    return offset - 1;
}

std::size_t PaneText::NextWord(std::size_t offset) const {
    const std::size_t size = text_.size();
    std::size_t p = offset;
    if (p >= size) return size;
    if (IsLineBreak(text_[p])) return NextPosition(p);
    if (IsWordAt(p)) {
        while (p < size && IsWordAt(p)) ++p;
    } else {
        while (p < size && !IsWordAt(p) && !IsBlank(text_[p]) && !IsLineBreak(text_[p])) ++p;
    }
    while (p < size && IsBlank(text_[p])) ++p;
    return p;
}

std::size_t PaneText::PreviousWord(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    std::size_t p = offset;
    while (p > 0 && IsBlank(text_[p - 1])) --p;
    if (p == 0) return 0;
    if (IsLineBreak(text_[p - 1])) return p == offset ? PreviousPosition(p) : p;
    if (IsWordAt(p - 1)) {
        while (p > 0 && IsWordAt(p - 1)) --p;
    } else {
        while (p > 0 && !IsWordAt(p - 1) && !IsBlank(text_[p - 1]) && !IsLineBreak(text_[p - 1]))
            --p;
    }
    return p;
}

std::pair<std::size_t, std::size_t> PaneText::WordAt(std::size_t offset) const {
    std::size_t start = Normalised(offset);
    std::size_t end = start;
    if (start < text_.size() && IsWordAt(start)) {
        while (start > 0 && IsWordAt(start - 1)) --start;
        while (end < text_.size() && IsWordAt(end)) ++end;
    } else {
        end = NextPosition(start);
    }
    return {start, end};
}

void PaneText::ReserveFor(std::size_t removed, std::string_view inserted,
                          std::vector<Edit>& history) {
    const auto breaks =
        static_cast<std::size_t>(std::count_if(inserted.begin(), inserted.end(), IsLineBreak));
    lines_.Reserve(breaks + 1);
    // The string grows by doubling on its own; the history is made to.
    text_.reserve(text_.size() - removed + inserted.size());
    if (history.size() == history.capacity())
        history.reserve(std::max<std::size_t>(16, 2 * history.size()));
}

void PaneText::Apply(std::size_t offset, std::size_t removed, std::string_view inserted) {
    text_.replace(offset, removed, inserted);
    lines_.Update(text_, offset, removed, inserted.size());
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
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    Edit edit{from, {}, {}, before, typing};
    Edit* last = nullptr;
    bool joins = false;
    // Everything the edit needs is had before the text changes, so that an
    // edit made is an edit recorded, and one refused changes nothing.
    try {
        edit.inserted = Text(bytes);
        std::erase(edit.inserted, '\0');
        if (from == to && edit.inserted.empty()) return Change{from, 0, 0};
        edit.removed = text_.substr(from, to - from);
        ReserveFor(to - from, edit.inserted, undo_);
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
        ReserveFor(edit.inserted.size(), edit.removed, redo_);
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
        ReserveFor(edit.removed.size(), edit.inserted, undo_);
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
