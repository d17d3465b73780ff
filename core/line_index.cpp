// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_index.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>

namespace runeshift {

namespace {

// Calls `visit` with each line start in [from, to] of `text` (from >= 1), in
// order. Every new text passes through here whole, so on x86-64 it looks at
// sixteen bytes at a time for CR and LF.
template <typename Visit>
void CollectStarts(std::string_view text, std::size_t from, std::size_t to, Visit&& visit) {
    const char* data = text.data();
    const std::size_t last = std::min(to, text.size());
    const auto atLineEnd = [&](std::size_t at) {
        if (StartsLine(text, at + 1)) visit(at + 1);
    };
    std::size_t i = from - 1;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= last; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        auto ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr))));
        while (ends != 0) {
            atLineEnd(i + static_cast<std::size_t>(std::countr_zero(ends)));
            ends &= ends - 1;
        }
    }
#endif
    for (; i < last; ++i) {
        if (IsLineBreak(data[i])) atLineEnd(i);
    }
}

}  // namespace

std::size_t CountLines(std::string_view text) {
    std::size_t lines = 1;
    if (!text.empty()) CollectStarts(text, 1, text.size(), [&](std::size_t) { ++lines; });
    return lines;
}

LineIndex::LineIndex(std::string_view text) {
    starts_.reserve(text.size() / 32 + 1);
    if (!text.empty())
        CollectStarts(text, 1, text.size(), [this](std::size_t s) { starts_.push_back(s); });
    starts_.shrink_to_fit();
    MeasureLongest(text.size());
}

void LineIndex::Rebuild(std::string_view text) {
    starts_.clear();
    // Short lines, as the constructor guesses; an index that holds enough
    // already keeps its memory.
    if (starts_.capacity() < text.size() / 64 + 1) starts_.reserve(text.size() / 32 + 1);
    starts_.push_back(0);
    if (!text.empty())
        CollectStarts(text, 1, text.size(), [this](std::size_t s) { starts_.push_back(s); });
    if (starts_.capacity() - starts_.size() > starts_.size() / 4) starts_.shrink_to_fit();
    MeasureLongest(text.size());
}

std::size_t LineIndex::LineOf(std::size_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

void LineIndex::MeasureLongest(std::size_t textSize) {
    longest_ = 0;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : textSize;
        longest_ = std::max(longest_, end - starts_[i]);
    }
}

void LineIndex::Reserve(std::size_t extraLines) {
    // By doubling, so that line after line typed does not copy the index each time.
    const std::size_t needed = starts_.size() + extraLines;
    if (needed > starts_.capacity()) starts_.reserve(std::max(needed, 2 * starts_.capacity()));
}

void LineIndex::Update(std::string_view text, std::size_t offset, std::size_t removed,
                       std::size_t inserted) {
    // A start s depends on the bytes at s - 1 and s, so the starts in
    // [offset, offset + removed] of the old text are read again from the new
    // one over [offset, offset + inserted]; those after move by the difference.
    // Counted first and written in place, so that a Reserve made beforehand
    // leaves nothing here to allocate.
    const std::size_t from = std::max<std::size_t>(offset, 1);
    const auto first = std::lower_bound(starts_.begin(), starts_.end(), from);
    const auto last = std::upper_bound(first, starts_.end(), offset + removed);
    std::size_t count = 0;
    if (!text.empty()) CollectStarts(text, from, offset + inserted, [&](std::size_t) { ++count; });
    const auto kept = static_cast<std::ptrdiff_t>(first - starts_.begin());
    starts_.erase(first, last);
    starts_.insert(starts_.begin() + kept, count, 0);
    auto out = starts_.begin() + kept;
    if (count != 0)
        CollectStarts(text, from, offset + inserted, [&](std::size_t s) { *out++ = s; });
    for (auto it = out; it != starts_.end(); ++it) *it = *it + inserted - removed;
    MeasureLongest(text.size());
}

std::size_t ContentEnd(std::string_view text, std::size_t start, std::size_t end) {
    if (end > start && text[end - 1] == '\n') --end;
    if (end > start && text[end - 1] == '\r') --end;
    return end;
}

}  // namespace runeshift
