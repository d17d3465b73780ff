// SPDX-License-Identifier: GPL-3.0-or-later
// Number parsing, the split length, the split and the capitalisations.
//
// Input: a byte choosing the split length (small, huge, around the text's
// length, or below 1), a byte for the small one; the rest is the text, which
// is also the answer for ParseNumber and ParseSplitLength.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "text.hpp"
#include "text_tools.hpp"

namespace runeshift {
namespace {

constexpr std::size_t kMaxText = 4096;

bool IsDigitOf(char c, int base) {
    if (base == 2) return c == '0' || c == '1';
    if (base == 10) return c >= '0' && c <= '9';
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What ParseNumber must give when its digits fit in 63 bits, worked out with
// std::from_chars; nullopt for longer runs of digits.
std::optional<std::int64_t> ShortNumber(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    std::size_t end = i;
    while (end < text.size() && IsDigitOf(text[end], base)) ++end;
    const std::string_view digits = text.substr(i, end - i);
    if (digits.empty()) return 0;
    const std::size_t start = digits.find_first_not_of('0');
    if (start == std::string_view::npos) return 0;
    const std::size_t significant = digits.size() - start;
    const std::size_t fits = base == 16 ? 15 : base == 2 ? 63 : 18;
    if (significant > fits) return std::nullopt;
    std::int64_t value = 0;
    const auto [last, error] =
        std::from_chars(digits.data() + start, digits.data() + digits.size(), value, base);
    FUZZ_CHECK(error == std::errc() && last == digits.data() + digits.size());
    return negative ? -value : value;
}

std::int64_t Negated(std::int64_t value) {
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(value));
}

void CheckNumber(std::string_view text) {
    const std::int64_t value = ParseNumber(text);
    if (const std::optional<std::int64_t> expected = ShortNumber(text)) {
        FUZZ_CHECK_EQ(value, *expected);
    }
    // Leading blanks are passed over, and a sign in front negates (modulo 2^64)
    // whatever follows.
    FUZZ_CHECK_EQ(ParseNumber(" \t " + std::string(text)), value);
    if (text.empty() || text.find_first_of(" \t+-") != 0) {
        FUZZ_CHECK_EQ(ParseNumber(std::string(1, '+').append(text)), value);
        FUZZ_CHECK_EQ(ParseNumber(std::string(1, '-').append(text)), Negated(value));
    }

    const std::optional<std::int32_t> length = ParseSplitLength(text);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (text.empty() || low < 1) {
        FUZZ_CHECK_MSG(!length, "split length " + std::to_string(length.value_or(0)));
    } else {
        FUZZ_CHECK_EQ(length.value_or(0), low);
    }
}

void CheckSplit(std::string_view text, std::int32_t n) {
    const Text split = SplitByLength(text, n);
    if (n < 1) {
        FUZZ_CHECK_EQ(split, text);
    } else {
        fuzz::CheckCutIntoLines(text, split, static_cast<std::uint64_t>(n));
    }
}

// Whether a sentence starts at `i`: only spaces lie between it and the text's
// start or the last "." or "!" before it. Looked for backwards, unlike the
// forward pass under test.
bool StartsSentence(std::string_view text, std::size_t i) {
    while (i > 0 && text[i - 1] == ' ') --i;
    return i == 0 || text[i - 1] == '.' || text[i - 1] == '!';
}

unsigned char Capital(char c) { return ToUpperByte(ToLowerByte(static_cast<unsigned char>(c))); }

void CheckCapitalisation(std::string_view text) {
    const Text sentences = CapitaliseSentences(text);
    FUZZ_CHECK_EQ(sentences.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char expected = StartsSentence(text, i)
                                           ? Capital(text[i])
                                           : ToLowerByte(static_cast<unsigned char>(text[i]));
        FUZZ_CHECK_MSG(static_cast<unsigned char>(sentences[i]) == expected,
                       "at " + std::to_string(i) + " of " + fuzz::Describe(sentences));
    }
    // Where the sentences start depends on "." "!" and spaces only, which have
    // no case: a second pass changes nothing.
    FUZZ_CHECK_EQ(CapitaliseSentences(sentences), sentences);

    // A word starts after a space or at the start; the spaces go.
    Text words;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const bool starts = i == 0 || text[i - 1] == ' ';
        words += static_cast<char>(starts ? Capital(text[i])
                                          : ToLowerByte(static_cast<unsigned char>(text[i])));
    }
    FUZZ_CHECK_EQ(CapitaliseWords(text), words);
}

// The streamed tools over the text cut into parts of `part` bytes give what
// the whole-text functions give; each part gets exactly the room promised.
void CheckStreamed(std::string_view text, std::int32_t n, std::size_t part) {
    const auto streamed = [&](auto&& put, auto&& room) {
        Text result;
        for (std::size_t at = 0; at < text.size(); at += part) {
            const std::size_t k = std::min(part, text.size() - at);
            std::vector<char> out(room(k));
            const char* end = put(text.data() + at, k, out.data());
            result.append(out.data(), static_cast<std::size_t>(end - out.data()));
        }
        return result;
    };
    const auto capitaliserRoom = [](std::size_t k) { return k + kCapitaliserSlack; };
    if (n >= 1) {
        PieceCutter cutter(static_cast<std::uint64_t>(n));
        Text split =
            streamed([&](const char* p, std::size_t k, char* out) { return cutter.Put(p, k, out); },
                     [&](std::size_t k) { return cutter.Room(k); });
        char end[2];
        split.append(end, static_cast<std::size_t>(cutter.End(end) - end));
        FUZZ_CHECK_EQ(split, SplitByLength(text, n));
    }
    SentenceCapitaliser sentences;
    FUZZ_CHECK_EQ(
        streamed([&](const char* p, std::size_t k, char* out) { return sentences.Put(p, k, out); },
                 capitaliserRoom),
        CapitaliseSentences(text));
    WordCapitaliser words;
    FUZZ_CHECK_EQ(
        streamed([&](const char* p, std::size_t k, char* out) { return words.Put(p, k, out); },
                 capitaliserRoom),
        CapitaliseWords(text));
}

}  // namespace
}  // namespace runeshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    fuzz::InputReader input(data, size);
    const std::uint8_t choice = input.Byte();
    const std::uint8_t small = input.Byte();
    const std::string_view text = input.Rest(kMaxText);

    CheckNumber(text);
    const auto length = static_cast<std::int32_t>(text.size());
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::array<std::int32_t, 8> lengths{
        1 + small % 16, kMax, length, length + 1, std::max(length - 1, 1), 0, -(small % 4), kMin};
    CheckSplit(text, lengths[choice % lengths.size()]);
    // The split length as a user would type it.
    if (const std::optional<std::int32_t> n = ParseSplitLength(text.substr(0, 12))) {
        CheckSplit(text, std::min(*n, kMax));
    }
    CheckCapitalisation(text);
    CheckStreamed(text, lengths[choice % lengths.size()], 1 + small % 97);
    return 0;
}
