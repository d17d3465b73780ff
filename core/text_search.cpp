// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runeshift {

namespace {

using FoldTable = std::array<unsigned char, 256>;

FoldTable MakeFold(SearchCase letterCase) {
    FoldTable fold{};
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        fold[static_cast<std::size_t>(b)] = letterCase == SearchCase::Ignore ? ToLowerByte(byte) : byte;
    }
    return fold;
}

// The two bytes that a needle's byte matches: its small letter and its
// capital, or itself twice.
struct Variants {
    unsigned char a;
    unsigned char b;
};

Variants VariantsOf(unsigned char byte, SearchCase letterCase) {
    if (letterCase == SearchCase::Match) return {byte, byte};
    const unsigned char small = ToLowerByte(byte);
    return {small, ToUpperByte(small)};
}

bool SameFolded(const unsigned char* text, const unsigned char* needle, std::size_t n,
                const FoldTable& fold) {
    for (std::size_t i = 0; i < n; ++i) {
        if (fold[text[i]] != fold[needle[i]]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::size_t> FindTextIn(std::string_view text, std::string_view needle,
                                      std::size_t begin, std::size_t end, SearchCase letterCase) {
    const std::size_t n = needle.size();
    end = std::min(end, text.size());
    if (n == 0 || begin > end || end - begin < n) return std::nullopt;
    const FoldTable fold = MakeFold(letterCase);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const auto* pattern = reinterpret_cast<const unsigned char*>(needle.data());
    const Variants first = VariantsOf(pattern[0], letterCase);
    const Variants last = VariantsOf(pattern[n - 1], letterCase);
    // The last start at which the whole needle fits before `end`.
    const std::size_t lastStart = end - n;
    std::size_t at = begin;
#if defined(__SSE2__)
    // Sixteen starts at a time: a start is a candidate where its first byte
    // matches the needle's first and the byte n - 1 on matches its last; only
    // the candidates are compared in full.
    const __m128i firstA = _mm_set1_epi8(static_cast<char>(first.a));
    const __m128i firstB = _mm_set1_epi8(static_cast<char>(first.b));
    const __m128i lastA = _mm_set1_epi8(static_cast<char>(last.a));
    const __m128i lastB = _mm_set1_epi8(static_cast<char>(last.b));
    while (at + 16 <= lastStart + 1) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + n - 1));
        const __m128i heads =
            _mm_or_si128(_mm_cmpeq_epi8(head, firstA), _mm_cmpeq_epi8(head, firstB));
        const __m128i tails = _mm_or_si128(_mm_cmpeq_epi8(tail, lastA), _mm_cmpeq_epi8(tail, lastB));
        auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(heads, tails)));
        while (mask != 0) {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (SameFolded(data + start, pattern, n, fold)) return start;
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    for (; at <= lastStart; ++at) {
        const unsigned char c = data[at];
        if ((c == first.a || c == first.b) && SameFolded(data + at, pattern, n, fold)) return at;
    }
    return std::nullopt;
}

std::optional<std::size_t> FindText(std::string_view text, std::string_view needle,
                                    std::size_t from, SearchCase letterCase) {
    if (needle.empty()) return std::nullopt;
    from = std::min(from, text.size());
    if (auto found = FindTextIn(text, needle, from, text.size(), letterCase)) return found;
    // From the start again, up to the starts already looked at.
    const std::size_t wrapEnd = std::min(text.size(), from + needle.size() - 1);
    return FindTextIn(text, needle, 0, wrapEnd, letterCase);
}

}  // namespace runeshift
