// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chains.hpp"
#include "languages.hpp"

namespace runeshift::finder {

// Why no table is offered for an input.
enum class Refusal {
    None,
    Empty,    // no bytes at all
    Utf8,     // valid UTF-8 beyond ASCII: no single-byte table decodes it
    NotText,  // nothing that the tables give reads as text in any of the languages
    NotRussian = NotText,  // the name from when the finder knew Russian only
};

struct Candidate {
    Chain chain;
    std::string name;
    // Mean log-probability per character under the language it reads best
    // as, less what its wrong steps cost; higher is better.
    double score = 0.0;
    Language language = Language::Russian;
    // Bytes of the input (occurrences) the chain leaves without a character.
    std::size_t placeholders = 0;
};

struct Ranking {
    Refusal refusal = Refusal::None;
    std::vector<Candidate> candidates;  // best first
};

// The shipped pages and their chains of one and two wrong steps, each read
// as the language it reads best as, ranked: those that leave no byte of the
// input without a character first, then by score; of chains that give this
// input the same text, only the simplest. Only what reads as text in its
// language is offered; at most `limit`, best first. A large input is sampled.
[[nodiscard]] Ranking RankCandidates(std::span<const unsigned char> bytes, std::size_t limit = 10);

// How a text of Unicode characters reads: its best language, its score as
// a Candidate's (with no steps), and whether it reads as text at all. For
// candidates that are not tables, to rank them beside those that are.
struct TextScore {
    double score = 0.0;
    Language language = Language::Russian;
    bool readsAsText = false;
};
[[nodiscard]] TextScore ScoreText(std::u32string_view text);

// What a chain of `steps` wrong steps costs, in nats of the whole text, that
// a candidate's score has taken off: of two readings alike, the simpler one
// is the likelier story.
inline constexpr double kStepCost = 6.0;

// Text, even a table of box-drawing signs with a few words, scores above
// this a character (steps and placeholders counted); bytes that read as
// letters only here and there, among placeholders and signs, below. No
// candidate below it is offered.
inline constexpr double kLeastTextScore = -6.0;

// Whether the bytes are valid UTF-8 holding at least one character beyond
// ASCII; a sequence cut off by the end still counts, as a sample ends so.
[[nodiscard]] bool LooksLikeUtf8(std::span<const unsigned char> bytes);

}  // namespace runeshift::finder
