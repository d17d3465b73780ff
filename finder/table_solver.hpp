// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "chains.hpp"
#include "table_finder.hpp"

namespace runeshift::finder {

struct SolveOptions {
    std::uint64_t seed = 1;
    // Rounds of shaking the best table and climbing again; 0 chooses by the
    // length of the text, more for short texts, where each round is cheap
    // and the letters' evidence thin.
    int restarts = 0;
    // Called between rounds with the rounds done and their total; returning
    // false stops the search, which then gives what it found so far.
    std::function<bool(int done, int total)> progress;
};

struct Solution {
    Refusal refusal = Refusal::None;
    bool cancelled = false;
    CharMap map{};
    double score = 0.0;
};

// A one-to-one table that makes the input read as Russian: letters from byte
// frequencies, improved by swaps against the model over the bytes that occur.
// ASCII digits, punctuation and whitespace keep their meaning. The same input
// and seed always give the same table.
[[nodiscard]] Solution SolveTable(std::span<const unsigned char> bytes,
                                  const SolveOptions& options = {});

}  // namespace runeshift::finder
