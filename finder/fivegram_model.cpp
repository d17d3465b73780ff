// SPDX-License-Identifier: GPL-3.0-or-later
#include "fivegram_model.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "language_model_data.hpp"
#include "model_tables.hpp"

namespace runeshift::finder {

// Unpacks the model's built-in data into lookup tables for scoring five characters in a row. The
// constructor gives the tokens their class and kind, fills the case scores, and takes these off
// the four-gram model's scores to get one byte for each run of four classes. Last it hashes the
// four-class contexts to their ranges in grams_. Later stages read what earlier ones filled, so
// their order matters.
static_assert(model::kClassCount == 39 && model::kKindCount == 5);

FivegramModel::FivegramModel() : caseScores_(kKinds * kKinds * kTokenCount, 0.0f) {
    for (int t = 0; t < kTokenCount; ++t) {
        class_[t] = static_cast<std::uint8_t>(QuadClassOf(static_cast<Token>(t)));
        kind_[t] = static_cast<std::uint8_t>(QuadKindOf(static_cast<Token>(t)));
    }
    for (std::size_t kc = 0; kc < kKinds; ++kc) {
        for (std::size_t kd = 0; kd < kKinds; ++kd) {
            for (int e = 0; e < kTokenCount; ++e) {
                caseScores_[(kc * kKinds + kd) * kTokenCount + static_cast<std::size_t>(e)] =
                    QuadCaseScore(static_cast<int>(kc), static_cast<int>(kd),
                                  static_cast<Token>(e));
            }
        }
    }
    // The four-grams' folded scores, read off the four-gram model through a
    // token of each class (a small letter for a letter), less their case.
    std::array<Token, kClasses> token{};
    // Runs downwards so that the lowest token left in a class is written last and stands for it.
    for (int t = kTokenCount - 1; t >= 0; --t) {
        if (t < kFirstUpperToken || t >= kSpaceToken) token[class_[t]] = static_cast<Token>(t);
    }
    const QuadgramModel& four = QuadgramModel::Instance();
    quad_.resize(std::size_t{kClasses} * kClasses * kClasses * kClasses);
    std::size_t index = 0;
    for (const Token b : token) {
        for (const Token c : token) {
            for (const Token d : token) {
                const std::size_t kinds = (std::size_t{kind_[c]} * kKinds + kind_[d]) * kTokenCount;
                for (const Token e : token) {
                    const float folded = four.Score(b, c, d, e) - caseScores_[kinds + e];
                    // Adding 0.5 before the cast rounds to the nearest step: a score of -2.6 steps
                    // gives 3.1, stored as 3. Scores above zero become 0, and those more than 255
                    // steps down stay at 255.
                    quad_[index++] = static_cast<std::uint8_t>(
                        std::clamp(-folded / kQuadStep + 0.5f, 0.0f, 255.0f));
                }
            }
        }
    }

    // The five-grams come sorted, so each context's lie together.
    std::vector<std::uint32_t> contextOf;
    ForEachModelEntry(model::kFivegrams, 6, [&](const char* entry) {
        const std::uint32_t key = DecodeModelNumber(entry, 5);
        contextOf.push_back(key / kClasses);
        grams_.push_back(Gram{static_cast<std::uint8_t>(key % kClasses),
                              static_cast<std::uint8_t>(DecodeModelNumber(entry + 5, 1))});
    });
    std::size_t contexts = 0;
    ForEachModelEntry(model::kFiveContexts, 5, [&](const char*) { ++contexts; });
    // A power of two lets a mask replace the modulo, and having more than twice as many slots as
    // contexts leaves empty ones to end a probe; 1000 contexts get 2048 slots.
    contexts_.assign(std::bit_ceil(2 * contexts + 1), kEmpty);
    std::size_t next = 0;  // the first five-gram not yet given a context
    // next only moves forward, so the contexts must come in rising order of key, as the five-grams
    // do. A context without five-grams gets a count of 0.
    ForEachModelEntry(model::kFiveContexts, 5, [&](const char* entry) {
        const std::uint32_t key = DecodeModelNumber(entry, 4);
        while (next < contextOf.size() && contextOf[next] < key) ++next;
        const std::size_t first = next;
        while (next < contextOf.size() && contextOf[next] == key) ++next;
        const std::uint64_t slot =
            key | (std::uint64_t{first} << kFirstShift) |
            (std::uint64_t{next - first} << kCountShift) |
            (std::uint64_t{DecodeModelNumber(entry + 4, 1)} << kBackoffShift);
        const std::size_t mask = contexts_.size() - 1;
        std::size_t i = Hash(key) & mask;
        while (contexts_[i] != kEmpty) i = (i + 1) & mask;
        contexts_[i] = slot;
    });
}

const FivegramModel& FivegramModel::Instance() {
    static const FivegramModel model;
    return model;
}

}  // namespace runeshift::finder
