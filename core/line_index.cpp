// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_index.hpp"

#include <algorithm>
#include <cstring>

namespace runeshift {

namespace {

// Whether a line starts at `offset` (> 0): after an LF, or after a CR that no
// LF follows.
bool StartsLine(std::string_view text, std::size_t offset) {
    const char before = text[offset - 1];
    if (before == '\n') return true;
    return before == '\r' && (offset == text.size() || text[offset] != '\n');
}

// Appends the line starts in [from, to] of `text` (from >= 1). The whole text
// passes through here for every new text, so it jumps from line end to line
// end with memchr, keeping the next CR and the next LF found so far.
template <typename Visit>
void CollectStarts(std::string_view text, std::size_t from, std::size_t to, Visit&& visit) {
    const char* data = text.data();
    const std::size_t last = std::min(to, text.size());
    const auto find = [&](char c, std::size_t at) {
        const void* hit = std::memchr(data + at, c, last - at);
        return hit == nullptr ? last
                              : static_cast<std::size_t>(static_cast<const char*>(hit) - data);
    };
    std::size_t i = from - 1;
    if (i >= last) return;
    std::size_t nextLf = find('\n', i);
    std::size_t nextCr = find('\r', i);
    while (true) {
        i = std::min(nextLf, nextCr);
        if (i >= last) break;
        if (StartsLine(text, i + 1)) visit(i + 1);
        if (i == nextLf) nextLf = i + 1 < last ? find('\n', i + 1) : last;
        if (i == nextCr) nextCr = i + 1 < last ? find('\r', i + 1) : last;
    }
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
    starts_.reserve(text.size() / 32 + 1);
    if (!text.empty())
        CollectStarts(text, 1, text.size(), [this](std::size_t s) { starts_.push_back(s); });
    starts_.shrink_to_fit();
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

void LineIndex::Reserve(std::size_t extraLines) { starts_.reserve(starts_.size() + extraLines); }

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
