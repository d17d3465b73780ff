// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_tools.hpp"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace runeshift {

Text SplitByLength(std::string_view text, std::int32_t n) {
    if (n < 1) return Text(text);
    const auto width = static_cast<std::size_t>(n);
    Text result;
    // N is never used to size storage: a huge N gives a single piece.
    result.reserve(text.size() + 2 * (text.size() / width + 1));
    for (std::size_t p = 0; p < text.size(); p += width) {
        result.append(text.substr(p, width));
        result.append("\r\n");
    }
    return result;
}

std::optional<std::int32_t> ParseSplitLength(std::string_view answer) {
    if (answer.empty()) return std::nullopt;
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ParseNumber(answer)));
    const auto n = static_cast<std::int32_t>(low);
    if (n < 1) return std::nullopt;
    return n;
}

Text CapitaliseSentences(std::string_view text) {
    Text result = ToLower(text);
    bool capitaliseNext = true;
    for (char& c : result) {
        if (capitaliseNext && c != ' ') {
            c = static_cast<char>(ToUpperByte(static_cast<unsigned char>(c)));
            capitaliseNext = false;
        }
        if (c == '.' || c == '!') capitaliseNext = true;
    }
    return result;
}

Text CapitaliseWords(std::string_view text) {
    const Text lower = ToLower(text);
    Text result;
    result.reserve(lower.size());
    bool capitaliseNext = true;
    for (const char c : lower) {
        if (c == ' ') {
            capitaliseNext = true;
            continue;
        }
        result +=
            capitaliseNext ? static_cast<char>(ToUpperByte(static_cast<unsigned char>(c))) : c;
        capitaliseNext = false;
    }
    return result;
}

}  // namespace runeshift

namespace runeshift {

namespace {

ByteMap LowerCaseMap() {
    std::array<Text, 256> texts;
    for (std::size_t b = 0; b < 256; ++b) {
        texts[b] = Text(1, static_cast<char>(ToLowerByte(static_cast<unsigned char>(b))));
    }
    return ByteMap(texts);
}

// The offset of the first `a` or `b` in the n bytes from p on, or n.
std::size_t FindEither(const char* p, std::size_t n, char a, char b) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i aa = _mm_set1_epi8(a);
    const __m128i bb = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, aa), _mm_cmpeq_epi8(v, bb)));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == a || p[i] == b) return i;
    }
    return n;
}

}  // namespace

char* PieceCutter::Put(const char* text, std::size_t n, char* out) {
    while (n > 0) {
        const std::uint64_t rest = width_ - column_;
        const std::size_t take = rest < n ? static_cast<std::size_t>(rest) : n;
        std::memcpy(out, text, take);
        out += take;
        text += take;
        n -= take;
        column_ += take;
        if (column_ == width_) {
            *out++ = '\r';
            *out++ = '\n';
            column_ = 0;
        }
    }
    return out;
}

char* PieceCutter::End(char* out) {
    if (column_ != 0) {
        *out++ = '\r';
        *out++ = '\n';
    }
    column_ = 0;
    return out;
}

SentenceCapitaliser::SentenceCapitaliser() : lower_(LowerCaseMap()) {}

char* SentenceCapitaliser::Put(const char* text, std::size_t n, char* out) {
    lower_.Map(reinterpret_cast<const unsigned char*>(text), n, out);
    // Only the characters after a "." or "!" change, so the lower-cased text
    // is searched for them and mended in place.
    std::size_t i = 0;
    while (i < n) {
        if (capitaliseNext_) {
            while (i < n && out[i] == ' ') ++i;
            if (i == n) break;
            out[i] = static_cast<char>(ToUpperByte(static_cast<unsigned char>(out[i])));
            capitaliseNext_ = false;
        }
        i += FindEither(out + i, n - i, '.', '!');
        if (i < n) {
            capitaliseNext_ = true;
            ++i;
        }
    }
    return out + n;
}

namespace {

// Every byte as itself, but the space, which is dropped.
ByteMap SpaceDroppingMap() {
    std::array<Text, 256> texts;
    for (std::size_t b = 0; b < 256; ++b) {
        if (b != ' ') texts[b] = Text(1, static_cast<char>(b));
    }
    return ByteMap(texts);
}

// A bit for each of the 64 bytes from p on that is a space.
std::uint64_t SpaceBits(const char* p) {
#ifdef __SSE2__
    const __m128i spaces = _mm_set1_epi8(' ');
    std::uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spaces)));
        bits |= static_cast<std::uint64_t>(mask) << (16 * k);
    }
    return bits;
#else
    std::uint64_t bits = 0;
    for (int k = 0; k < 64; ++k) bits |= static_cast<std::uint64_t>(p[k] == ' ') << k;
    return bits;
#endif
}

}  // namespace

WordCapitaliser::WordCapitaliser() : lower_(LowerCaseMap()), dropSpaces_(SpaceDroppingMap()) {}

char* WordCapitaliser::Put(const char* text, std::size_t n, char* out) {
    // A block at a time, in a buffer that stays in cache: lower-cased, then
    // the first character of each word capitalised (the one after a space,
    // or the first of all), then the spaces dropped.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    if (lowered_.empty()) lowered_.resize(kBlock + ByteMap::kSlack);
    char* const lowered = lowered_.data();
    const auto upper = [&](std::size_t at) {
        lowered[at] = static_cast<char>(ToUpperByte(static_cast<unsigned char>(lowered[at])));
    };
    while (n > 0) {
        const std::size_t k = std::min(n, kBlock);
        lower_.Map(reinterpret_cast<const unsigned char*>(text), k, lowered);
        // A character starts a word when the one before it is a space; the
        // last of a block hands that on to the next.
        std::uint64_t carry = capitaliseNext_ ? 1 : 0;
        std::size_t i = 0;
        for (; i + 64 <= k; i += 64) {
            const std::uint64_t spaces = SpaceBits(lowered + i);
            std::uint64_t starts = ((spaces << 1) | carry) & ~spaces;
            carry = spaces >> 63;
            while (starts != 0) {
                upper(i + static_cast<std::size_t>(__builtin_ctzll(starts)));
                starts &= starts - 1;
            }
        }
        for (; i < k; ++i) {
            const bool space = lowered[i] == ' ';
            if (carry != 0 && !space) upper(i);
            carry = space ? 1 : 0;
        }
        capitaliseNext_ = carry != 0;
        out = dropSpaces_.Map(reinterpret_cast<const unsigned char*>(lowered), k, out);
        text += k;
        n -= k;
    }
    return out;
}

}  // namespace runeshift
