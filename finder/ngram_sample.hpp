// SPDX-License-Identifier: GPL-3.0-or-later
// What the ranking and the solver share: the sample of an input they look
// at, its byte n-grams, and the tests every candidate table must pass.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "language_model.hpp"
#include "table_finder.hpp"

namespace runeshift::finder::detail {

using TokenMap = std::array<Token, 256>;

// At most this much of an input is looked at, in evenly spaced windows, so
// that the time does not grow with the file.
inline constexpr std::size_t kSampleWindow = 4096;

// The input if it fits the budget, else evenly spaced windows of it.
[[nodiscard]] std::vector<unsigned char> Sample(std::span<const unsigned char> bytes,
                                                std::size_t budget);

// The distinct byte n-grams of a text and how often each occurs.
template <std::size_t N>
struct Ngrams {
    std::vector<std::array<std::uint8_t, N>> bytes;
    std::vector<float> counts;
    std::array<std::uint32_t, 256> histogram{};
    std::size_t length = 0;
};
using Trigrams = Ngrams<3>;
using Quadgrams = Ngrams<4>;

// Sorts keys of `bytes` bytes, a byte a pass: linear, where a comparison
// sort of a large sample took longer than the scoring.
inline void RadixSort(std::vector<std::uint32_t>& keys, std::size_t bytes) {
    std::vector<std::uint32_t> other(keys.size());
    for (std::size_t pass = 0; pass < bytes; ++pass) {
        const unsigned shift = static_cast<unsigned>(8 * pass);
        std::array<std::size_t, 257> start{};
        for (const std::uint32_t k : keys) ++start[((k >> shift) & 0xFF) + 1];
        for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        for (const std::uint32_t k : keys) other[start[(k >> shift) & 0xFF]++] = k;
        keys.swap(other);
    }
}

template <std::size_t N>
Ngrams<N> CountNgrams(std::span<const unsigned char> text) {
    static_assert(N <= 4);
    Ngrams<N> result;
    result.length = text.size();
    std::vector<std::uint32_t> keys;
    keys.reserve(text.size());
    constexpr std::uint32_t kMask = N == 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * N)) - 1;
    // The text is taken to follow spaces, as the model's own scoring does.
    std::uint32_t key = 0x20202020u & kMask;
    for (const unsigned char c : text) {
        ++result.histogram[c];
        key = ((key << 8) | c) & kMask;
        keys.push_back(key);
    }
    RadixSort(keys, N);
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        std::array<std::uint8_t, N> gram{};
        for (std::size_t k = 0; k < N; ++k) {
            gram[k] = static_cast<std::uint8_t>(keys[i] >> (8 * (N - 1 - k)));
        }
        result.bytes.push_back(gram);
        result.counts.push_back(static_cast<float>(j - i));
        i = j;
    }
    return result;
}

// How the text of these n-grams reads as the language under the tokens,
// judged by its letters: each letter scored as LanguageModel::WordLetter
// scores it after the two characters before (an n-gram's last three bytes).
template <std::size_t N>
Reading ReadingOf(const Ngrams<N>& ngrams, const TokenMap& tokens, Language language) {
    static_assert(N >= 3);
    const LanguageModel& model = LanguageModel::Of(language);
    Reading reading;
    reading.language = language;
    double total = 0.0;
    double letters = 0.0;
    for (std::size_t t = 0; t < ngrams.bytes.size(); ++t) {
        const auto& g = ngrams.bytes[t];
        const Token c = tokens[g[N - 1]];
        const Token b = tokens[g[N - 2]];
        if ((IsLetter(c) && b == kLatinToken) || (c == kLatinToken && IsLetter(b))) {
            reading.mixed += static_cast<std::size_t>(ngrams.counts[t]);
        }
        if (!IsLetter(c)) continue;
        total += ngrams.counts[t] * model.WordLetter(tokens[g[N - 3]], tokens[g[N - 2]], c);
        letters += ngrams.counts[t];
    }
    std::array<bool, kLetterCount> seen{};
    for (int b = 0; b < 256; ++b) {
        if (ngrams.histogram[b] != 0 && IsLetter(tokens[b])) seen[Folded(tokens[b])] = true;
    }
    reading.letters = static_cast<std::size_t>(letters);
    reading.letterScore = letters > 0 ? total / letters : 0.0;
    reading.distinctLetters = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    return reading;
}

// Whether the text reads as Russian under the tokens, by ReadsAsText.
template <std::size_t N>
bool ReadsAsRussian(double /*meanScore*/, const Ngrams<N>& ngrams, const TokenMap& tokens) {
    return ReadsAsText(ReadingOf(ngrams, tokens, Language::Russian));
}

// What no table can decode, whatever the text says.
[[nodiscard]] Refusal RefusalOfInput(std::span<const unsigned char> bytes);

}  // namespace runeshift::finder::detail
