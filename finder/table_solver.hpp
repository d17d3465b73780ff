// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "chains.hpp"
#include "languages.hpp"
#include "table_finder.hpp"

namespace runeshift::finder {

struct SolveOptions {
    std::uint64_t seed = 1;
    // Runs of annealing from the start table; 0 for the default. The search
    // spends about the same time at every length, so a short text, where
    // each move is cheap and the letters' evidence thin, gets more moves.
    int restarts = 0;
    // Called often during the search with the steps done and their total;
    // returning false stops it, which then gives what it found so far.
    std::function<bool(int done, int total)> progress;
};

// How far the text backs a byte's character: below this many nats, the
// user had better check the cell (about 20 to 1 against the next choice).
inline constexpr float kUnsureMargin = 3.0f;

struct Solution {
    Refusal refusal = Refusal::None;
    bool cancelled = false;
    CharMap map{};
    // The language the table makes the text read best as.
    Language language = Language::Russian;
    double score = 0.0;  // the mean log-probability per character as that language
    // Whether the space, the line breaks and the signs had moved and were
    // solved as well, rather than kept as the bytes' own characters.
    bool wholeRange = false;
    // For every byte, how strongly the text backs its character: the score,
    // in nats over the whole text, that the best other choice would lose.
    // Infinite for a byte kept as it is and for one the text does not hold;
    // near 0 where the text cannot tell (which of the digits, which of two
    // signs that stand alike).
    std::array<float, 256> margin{};
};

// A table of one character for every byte that makes the input read as one
// of the finder's languages, found by swaps against the models over the
// bytes that occur: as Russian first, then from that as each other language.
// Letters are solved when their bytes moved; the space, line breaks, signs
// and digits too when the text shows that they moved (the space byte is not
// the commonest), else they keep their meaning, as Latin letters do beside
// Cyrillic ones. The same input and seed always give the same table.
[[nodiscard]] Solution SolveTable(std::span<const unsigned char> bytes,
                                  const SolveOptions& options = {});

// The bytes of the text whose character the text backs by less than
// kUnsureMargin, in ascending order.
[[nodiscard]] std::vector<int> UnsureBytes(const Solution& solution);

}  // namespace runeshift::finder
