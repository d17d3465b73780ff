// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "chains.hpp"

namespace runeshift::finder {

// Why no table is offered for an input.
enum class Refusal {
    None,
    Empty,       // no bytes at all
    Utf8,        // valid UTF-8 beyond ASCII: no single-byte table decodes it
    NotRussian,  // nothing that the tables give reads as Russian
};

struct Candidate {
    Chain chain;
    std::string name;
    double score = 0.0;  // mean log-probability per character, higher is better
};

struct Ranking {
    Refusal refusal = Refusal::None;
    std::vector<Candidate> candidates;  // best first
};

// The shipped pages and their chains of one and two wrong steps, ranked by
// how much the input reads like Russian under each; at most `limit`, best
// first. A large input is sampled.
[[nodiscard]] Ranking RankCandidates(std::span<const unsigned char> bytes, std::size_t limit = 10);

// Whether the bytes are valid UTF-8 holding at least one character beyond
// ASCII; a sequence cut off by the end still counts, as a sample ends so.
[[nodiscard]] bool LooksLikeUtf8(std::span<const unsigned char> bytes);

}  // namespace runeshift::finder
