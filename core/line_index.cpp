// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_index.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>

namespace runeshift {

namespace {

// Calls `visit(base + i + 1)` for each byte i of `bytes` after which a line
// starts: an LF, or a CR whose next byte (the one after `bytes` being
// `after`, -1 for none) is no LF; in order. Every new text passes through
// here whole, so on x86-64 it looks at sixteen bytes at a time for CR and LF.
template <typename Visit>
void CollectStarts(std::string_view bytes, std::size_t base, int after, Visit&& visit) {
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    const auto atLineEnd = [&](std::size_t at) {
        if (data[at] == '\r') {
            const int next = at + 1 < size ? data[at + 1] : after;
            if (next == '\n') return;
        }
        visit(base + at + 1);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        while (ends != 0) {
            atLineEnd(i + static_cast<std::size_t>(std::countr_zero(ends)));
            ends &= ends - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if (IsLineBreak(data[i])) atLineEnd(i);
    }
}

}  // namespace

std::size_t CountLines(std::string_view text) {
    std::size_t lines = 1;
    CollectStarts(text, 0, -1, [&](std::size_t) { ++lines; });
    return lines;
}

LineIndex::LineIndex() : slots_{0} {}

LineIndex::LineIndex(std::string_view text) {
    slots_.reserve(text.size() / 32 + 1);
    slots_.push_back(0);
    CollectStarts(text, 0, -1, [this](std::size_t s) { slots_.push_back(s); });
    slots_.shrink_to_fit();
    gapLine_ = slots_.size();
    textSize_ = text.size();
    MeasureLongest();
}

void LineIndex::Rebuild(std::string_view text) {
    slots_.clear();
    // Short lines, as the constructor guesses; an index that holds enough
    // already keeps its memory.
    if (slots_.capacity() < text.size() / 64 + 1) slots_.reserve(text.size() / 32 + 1);
    slots_.push_back(0);
    CollectStarts(text, 0, -1, [this](std::size_t s) { slots_.push_back(s); });
    if (slots_.capacity() - slots_.size() > slots_.size() / 4) slots_.shrink_to_fit();
    gapLine_ = slots_.size();
    gapLength_ = 0;
    textSize_ = text.size();
    MeasureLongest();
}

void LineIndex::MeasureLongest() {
    // The lengths are counted only once an edit needs them: most texts are
    // never edited, and counting them would make every new index a sixth
    // slower to build.
    lengthsCounted_ = false;
    longest_ = 0;
    const std::size_t* starts = slots_.data();
    const std::size_t last = slots_.size() - 1;
    for (std::size_t line = 0; line < last; ++line)
        longest_ = std::max(longest_, starts[line + 1] - starts[line]);
    longest_ = std::max(longest_, textSize_ - starts[last]);
}

std::size_t LineIndex::LineOf(std::size_t offset) const {
    offset = std::min(offset, textSize_);
    const auto before = slots_.begin() + static_cast<std::ptrdiff_t>(gapLine_);
    if (gapLine_ == LineCount() || offset < LineStart(gapLine_)) {
        return static_cast<std::size_t>(std::upper_bound(slots_.begin(), before, offset) -
                                        slots_.begin()) -
               1;
    }
    // After the gap the distances from the end fall: the lines that start at
    // or before `offset` are those at least this far from the end.
    const std::size_t distance = textSize_ - offset;
    const auto after = before + static_cast<std::ptrdiff_t>(gapLength_);
    const auto past = std::partition_point(after, slots_.end(),
                                           [distance](std::size_t d) { return d >= distance; });
    return gapLine_ + static_cast<std::size_t>(past - after) - 1;
}

void LineIndex::MoveGap(std::size_t line) {
    while (gapLine_ > line) {
        --gapLine_;
        slots_[gapLine_ + gapLength_] = textSize_ - slots_[gapLine_];
    }
    while (gapLine_ < line) {
        slots_[gapLine_] = textSize_ - slots_[gapLine_ + gapLength_];
        ++gapLine_;
    }
}

void LineIndex::CountLength(std::size_t length) {
    if (length <= kShortLines) {
        ++shortLengths_[length];
    } else {
        longLengths_.insert(std::upper_bound(longLengths_.begin(), longLengths_.end(), length),
                            length);
    }
    longest_ = std::max(longest_, length);
}

void LineIndex::UncountLength(std::size_t length) {
    if (length <= kShortLines) {
        --shortLengths_[length];
    } else {
        longLengths_.erase(std::lower_bound(longLengths_.begin(), longLengths_.end(), length));
    }
    if (length != longest_) return;
    if (!longLengths_.empty()) {
        longest_ = longLengths_.back();
        return;
    }
    // At most the table's length to look down: a few microseconds.
    longest_ = std::min(longest_, kShortLines);
    while (longest_ > 0 && shortLengths_[longest_] == 0) --longest_;
}

void LineIndex::CountAllLengths() {
    // An index whose memory was moved away has no table left.
    shortLengths_.resize(kShortLines + 1);
    std::fill(shortLengths_.begin(), shortLengths_.end(), 0);
    longLengths_.clear();
    // The longest line is known already; a count cut short by memory leaves
    // it, and is made again from the start.
    // The gap has stayed at the end since the index was built: the starts
    // lie in order, each line ending where the next begins.
    MoveGap(LineCount());
    const std::size_t* starts = slots_.data();
    const std::size_t lines = LineCount();
    for (std::size_t line = 0; line < lines; ++line) {
        const std::size_t length = (line + 1 < lines ? starts[line + 1] : textSize_) - starts[line];
        if (length <= kShortLines) {
            ++shortLengths_[length];
        } else {
            longLengths_.push_back(length);
        }
    }
    std::sort(longLengths_.begin(), longLengths_.end());
    lengthsCounted_ = true;
}

void LineIndex::Reserve(std::size_t lineEnds, bool afterCr) {
    // An edit adds a line for each line end it inserts, and one more where
    // it parts a CR from its LF; of the lines it leaves, one more than those
    // its line ends start may be long: the one before them.
    MakeRoom(lineEnds + (afterCr ? 1 : 0), lineEnds + 2);
}

void LineIndex::MakeRoom(std::size_t lines, std::size_t longLines) {
    if (!lengthsCounted_) CountAllLengths();
    const std::size_t longNeeded = longLengths_.size() + longLines;
    if (longNeeded > longLengths_.capacity())
        longLengths_.reserve(std::max(longNeeded, 2 * longLengths_.capacity()));
    if (gapLength_ >= lines) return;
    // The gap grows by a share of the index, so that line after line typed
    // does not move the starts after it each time.
    const std::size_t grow = std::max(lines - gapLength_, LineCount() / 64 + 64);
    const std::size_t needed = slots_.size() + grow;
    if (needed > slots_.capacity()) slots_.reserve(std::max(needed, 2 * slots_.capacity()));
    const std::size_t oldSize = slots_.size();
    slots_.resize(needed);
    const auto after = slots_.begin() + static_cast<std::ptrdiff_t>(gapLine_ + gapLength_);
    std::move_backward(after, slots_.begin() + static_cast<std::ptrdiff_t>(oldSize), slots_.end());
    gapLength_ += grow;
}

void LineIndex::Update(std::string_view text, std::size_t offset, std::size_t removed,
                       std::size_t inserted) {
    const std::size_t from = std::max<std::size_t>(offset, 1) - 1;
    const std::size_t end = std::min(offset + inserted, text.size());
    const std::string_view edited = from < end ? text.substr(from, end - from) : std::string_view();
    const int after = end < text.size() ? text[end] : -1;
    Update(edited, after, text.size(), offset, removed);
}

void LineIndex::Update(std::string_view edited, int after, std::size_t textSize, std::size_t offset,
                       std::size_t removed) {
    // A start s depends on the bytes at s - 1 and s, so the starts in
    // [from, offset + removed] of the old text are read again from the new
    // one over [from, offset + inserted]; those after move by the
    // difference, which their distances from the end already are. Counted
    // first and written into the gap, so that a Reserve made beforehand
    // leaves nothing here to allocate.
    const std::size_t from = std::max<std::size_t>(offset, 1);
    std::size_t count = 0;
    CollectStarts(edited, from - 1, after, [&](std::size_t) { ++count; });
    // The first line starting at or after `from`, and the first after the
    // removed bytes: line 0 starts before `from`, so first >= 1.
    const std::size_t first = LineOf(from - 1) + 1;
    const std::size_t last = LineOf(offset + removed) + 1;
    // The starts read again take the slots of those they replace first.
    MakeRoom(count > last - first ? count - (last - first) : 0, count + 1);
    // The lines that change: the one before the first start read again, and
    // those that start in the edit.
    for (std::size_t line = first - 1; line < last; ++line) UncountLength(LineLength(line));
    MoveGap(first);
    gapLength_ += last - first;
    auto out = slots_.begin() + static_cast<std::ptrdiff_t>(gapLine_);
    CollectStarts(edited, from - 1, after, [&](std::size_t s) { *out++ = s; });
    gapLine_ += count;
    gapLength_ -= count;
    textSize_ = textSize;
    for (std::size_t line = first - 1; line < first + count; ++line) CountLength(LineLength(line));
}

std::size_t ContentEnd(std::string_view text, std::size_t start, std::size_t end) {
    if (end > start && text[end - 1] == '\n') --end;
    if (end > start && text[end - 1] == '\r') --end;
    return end;
}

}  // namespace runeshift
