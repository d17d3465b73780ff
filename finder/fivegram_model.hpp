// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "language_model.hpp"
#include "language_model_data.hpp"

namespace runeshift::finder {

// The Russian four-gram model sharpened by the five-grams of its training
// text, for the solver: a short text tells its rare letters apart by the
// words they stand in, and five characters see much more of a word than
// four (a fifth of a nat a letter on held-out prose). A five-gram the
// training text never showed falls back on its four-gram, less the share
// that its context gave to what it did show.
//
// The solver looks up tens of millions of five-grams, most of them where
// no cache holds them: the tables are packed small (a context in 8 bytes,
// a five-gram in 2, a four-gram in 1) to keep the misses few.
class FivegramModel {
public:
    [[nodiscard]] static const FivegramModel& Instance();

    // log P(e | a b c d) in nats, capitals included.
    [[nodiscard]] float Score(Token a, Token b, Token c, Token d, Token e) const {
        const std::uint32_t key =
            ((std::uint32_t{class_[a]} * kClasses + class_[b]) * kClasses + class_[c]) * kClasses +
            class_[d];
        const std::uint8_t last = class_[e];
        const float caseScore = caseScores_[(std::size_t{kind_[c]} * kKinds + kind_[d]) * kTokenCount + e];
        // Looked up only where the five-grams do not say it all.
        const auto four = [&] {
            return -kQuadStep * static_cast<float>(
                                    quad_[(key % (kClasses * kClasses * kClasses)) * kClasses + last]);
        };
        const std::size_t mask = contexts_.size() - 1;
        for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = contexts_[i];
            if (slot == kEmpty) return four() + caseScore;
            if ((slot & kKeyMask) != key) continue;
            // The context's five-grams lie together, few of them.
            const auto first = static_cast<std::uint32_t>((slot >> kFirstShift) & kFirstMask);
            const auto count = static_cast<std::uint32_t>((slot >> kCountShift) & 63);
            for (std::uint32_t g = first; g < first + count; ++g) {
                if (grams_[g].last == last) {
                    return -model::kStep * static_cast<float>(grams_[g].level) + caseScore;
                }
            }
            return -model::kBackoffStep * static_cast<float>(slot >> kBackoffShift) + four() + caseScore;
        }
    }

private:
    FivegramModel();

    struct Gram {
        std::uint8_t last;   // the class of the fifth character
        std::uint8_t level;  // -log P in steps of model::kStep
    };
    static constexpr std::uint32_t kClasses = 39;  // the four-gram model's classes
    static constexpr std::size_t kKinds = 5;
    // A context's slot: its key (the four classes), where its five-grams
    // start and how many there are, and the log of the share it leaves to
    // the four-grams, negated, in steps of model::kBackoffStep.
    static constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << 22) - 1;
    static constexpr int kFirstShift = 22;
    static constexpr std::uint64_t kFirstMask = (std::uint64_t{1} << 20) - 1;
    static constexpr int kCountShift = 42;
    static constexpr int kBackoffShift = 48;
    static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
    // The four-grams' folded scores are whole steps of this.
    static constexpr float kQuadStep = model::kBackoffStep;

    [[nodiscard]] static std::size_t Hash(std::uint32_t key) {
        return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15u) >> 32);
    }

    // Open addressing over a power of two of slots, at most half of them full.
    std::vector<std::uint64_t> contexts_;
    std::vector<Gram> grams_;
    // Each four-gram's folded score, -log P(e | b c d) in steps of kQuadStep.
    std::vector<std::uint8_t> quad_;
    std::array<std::uint8_t, kTokenCount> class_{};
    std::array<std::uint8_t, kTokenCount> kind_{};
    // The capitals' share of the score of e, by the kinds of c and d and by e.
    std::vector<float> caseScores_;
};

}  // namespace runeshift::finder
