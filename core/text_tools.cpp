// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_tools.hpp"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace runeshift {

std::optional<std::size_t> CutLength(std::size_t length, std::uint64_t width, std::size_t limit) {
    if (length > limit) return std::nullopt;
    // Counted from the length: a huge width is never used to size storage.
    const std::uint64_t pieces = length / width + (length % width != 0 ? 1 : 0);
    if (pieces > (limit - length) / 2) return std::nullopt;
    return length + 2 * static_cast<std::size_t>(pieces);
}

Text SplitByLength(std::string_view text, std::int32_t n) {
    if (n < 1) return Text(text);
    PieceCutter cutter(static_cast<std::uint64_t>(n));
    Text result(CutLength(text.size(), static_cast<std::uint64_t>(n)).value(), '\0');
    char* end = cutter.Put(text.data(), text.size(), result.data());
    end = cutter.End(end);
    result.resize(static_cast<std::size_t>(end - result.data()));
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

// Every byte to its capital.
ByteMap UpperCaseMap() {
    std::array<Text, 256> texts;
    for (std::size_t b = 0; b < 256; ++b) {
        texts[b] = Text(1, static_cast<char>(ToUpperByte(static_cast<unsigned char>(b))));
    }
    return ByteMap(texts);
}

// Into `capitals` (which holds the capital of each of the n lower-cased
// characters from `lowered` on), the lower-cased character wherever the one
// before it is not a space or it is one itself. lowered[-1] is the character
// before the first.
void KeepCapitalsAtWordStarts(const char* lowered, char* capitals, std::size_t n) {
    // Indexed, not lowered[i - 1]: i - 1 wraps at the first character.
    const char* const before = lowered - 1;
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen at a time, with no branch on the text: a word starts every
    // seven characters or so, too often for a loop over the starts.
    const __m128i space = _mm_set1_epi8(' ');
    for (; i + 16 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lowered + i));
        const __m128i previous = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + i));
        auto* const at = reinterpret_cast<__m128i*>(capitals + i);
        const __m128i start =
            _mm_andnot_si128(_mm_cmpeq_epi8(here, space), _mm_cmpeq_epi8(previous, space));
        const __m128i capital = _mm_loadu_si128(at);
        _mm_storeu_si128(
            at, _mm_or_si128(_mm_and_si128(start, capital), _mm_andnot_si128(start, here)));
    }
#endif
    for (; i < n; ++i) {
        if (before[i] != ' ' || lowered[i] == ' ') capitals[i] = lowered[i];
    }
}

}  // namespace

WordCapitaliser::WordCapitaliser()
    : lower_(LowerCaseMap()), capital_(UpperCaseMap()), dropSpaces_(SpaceDroppingMap()) {}

char* WordCapitaliser::Put(const char* text, std::size_t n, char* out) {
    // A block at a time, in buffers that stay in cache: lower-cased, and
    // capitalised; the capital kept where a word starts (after a space, or
    // the first character of all), the lower-case form elsewhere; then the
    // spaces dropped.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    if (lowered_.empty()) {
        lowered_.resize(1 + kBlock + ByteMap::kSlack);
        capitalised_.resize(kBlock + ByteMap::kSlack);
    }
    char* const lowered = lowered_.data() + 1;
    char* const capitalised = capitalised_.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    while (n > 0) {
        const std::size_t k = std::min(n, kBlock);
        lowered[-1] = capitaliseNext_ ? ' ' : 'a';
        lower_.Map(in, k, lowered);
        // From the lower-cased text: the map of capitals alone changes fewer
        // rows of the table than lower-casing and capitalising at once.
        capital_.Map(reinterpret_cast<const unsigned char*>(lowered), k, capitalised);
        KeepCapitalsAtWordStarts(lowered, capitalised, k);
        capitaliseNext_ = lowered[k - 1] == ' ';
        out = dropSpaces_.Map(reinterpret_cast<const unsigned char*>(capitalised), k, out);
        in += k;
        n -= k;
    }
    return out;
}

}  // namespace runeshift
