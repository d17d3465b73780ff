// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_tools.hpp"

#include <algorithm>
#include <cstring>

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
    // Eight bytes a test: a byte equal to `a` or `b` leaves a zero byte in
    // one of the XORs, which the usual carry trick finds.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const std::uint64_t aa = kOnes * static_cast<unsigned char>(a);
    const std::uint64_t bb = kOnes * static_cast<unsigned char>(b);
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        const std::uint64_t xa = word ^ aa;
        const std::uint64_t xb = word ^ bb;
        if ((((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs) break;
    }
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

WordCapitaliser::WordCapitaliser() : lower_(LowerCaseMap()) {}

char* WordCapitaliser::Put(const char* text, std::size_t n, char* out) {
    // Lower-cased a block at a time into a buffer that stays in cache.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    if (lowered_.empty()) lowered_.resize(kBlock + ByteMap::kSlack);
    while (n > 0) {
        const std::size_t k = std::min(n, kBlock);
        const char* const lowered = lowered_.data();
        lower_.Map(reinterpret_cast<const unsigned char*>(text), k, lowered_.data());
        std::size_t i = 0;
        while (i < k) {
            if (capitaliseNext_) {
                // The character after a space, or the first of all, is
                // capitalised (a space stays a space) and the spaces dropped.
                const char c = lowered[i++];
                if (c == ' ') continue;
                *out++ = static_cast<char>(ToUpperByte(static_cast<unsigned char>(c)));
                capitaliseNext_ = false;
                continue;
            }
            const void* space = std::memchr(lowered + i, ' ', k - i);
            const std::size_t run =
                space == nullptr
                    ? k - i
                    : static_cast<std::size_t>(static_cast<const char*>(space) - (lowered + i));
            std::memcpy(out, lowered + i, run);
            out += run;
            i += run;
            if (i < k) {
                capitaliseNext_ = true;
                ++i;
            }
        }
        text += k;
        n -= k;
    }
    return out;
}

}  // namespace runeshift
