// SPDX-License-Identifier: GPL-3.0-or-later
#include "fivegram_model.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "language_model_data.hpp"

namespace runeshift::finder {

namespace {

static_assert(model::kClassCount == 39 && model::kKindCount == 5);

// The four-gram model's class of a token: the 33 Russian letters folded,
// then the six kinds of other character; a letter of another alphabet is
// "other", and so is its case.
std::uint8_t ClassOf(Token token) {
    if (IsRussianLetter(token)) return Folded(token);
    if (IsLetter(token)) return model::kLetterCount + (kOtherToken - kSpaceToken);
    return static_cast<std::uint8_t>(model::kLetterCount + (token - kSpaceToken));
}

std::uint8_t KindOf(Token token) {
    if (IsLetter(token) && !IsRussianLetter(token)) return 4;
    return static_cast<std::uint8_t>(LanguageModel::KindOf(token));
}

// A number written in `digits` characters of model::kLevels, most
// significant first.
std::uint32_t Decode(const char* text, int digits) {
    static const std::array<std::uint8_t, 256> levels = [] {
        std::array<std::uint8_t, 256> result{};
        for (std::uint8_t i = 0; model::kLevels[i] != '\0'; ++i) {
            result[static_cast<unsigned char>(model::kLevels[i])] = i;
        }
        return result;
    }();
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i) value = value * 64 + levels[static_cast<unsigned char>(text[i])];
    return value;
}

// Calls `f` with each entry of `width` characters of a table given as lines.
template <typename F>
void ForEachEntry(const char* const* lines, std::size_t width, F&& f) {
    for (; *lines != nullptr; ++lines) {
        const std::size_t entries = std::strlen(*lines) / width;
        for (std::size_t i = 0; i < entries; ++i) f(*lines + width * i);
    }
}

}  // namespace

FivegramModel::FivegramModel() : caseScores_(kKinds * kKinds * kTokenCount, 0.0f) {
    for (int t = 0; t < kTokenCount; ++t) {
        class_[t] = ClassOf(static_cast<Token>(t));
        kind_[t] = KindOf(static_cast<Token>(t));
    }
    for (std::size_t kc = 0; kc < kKinds; ++kc) {
        for (std::size_t kd = 0; kd < kKinds; ++kd) {
            for (int e = 0; e < kTokenCount; ++e) {
                const auto token = static_cast<Token>(e);
                if (!IsRussianLetter(token)) continue;
                const std::uint8_t letter = class_[e];
                caseScores_[(kc * kKinds + kd) * kTokenCount + static_cast<std::size_t>(e)] =
                    token >= kFirstUpperToken
                        ? model::kUpperAfter[kc][kd] + model::kUpperLetter[letter]
                        : model::kLowerAfter[kc][kd] + model::kLowerLetter[letter];
            }
        }
    }
    // The four-grams' folded scores, read off the four-gram model through a
    // token of each class (a small letter for a letter), less their case.
    std::array<Token, kClasses> token{};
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
                    quad_[index++] = static_cast<std::uint8_t>(
                        std::clamp(-folded / kQuadStep + 0.5f, 0.0f, 255.0f));
                }
            }
        }
    }

    // The five-grams come sorted, so each context's lie together.
    std::vector<std::uint32_t> contextOf;
    ForEachEntry(model::kFivegrams, 6, [&](const char* entry) {
        const std::uint32_t key = Decode(entry, 5);
        contextOf.push_back(key / kClasses);
        grams_.push_back(Gram{static_cast<std::uint8_t>(key % kClasses),
                              static_cast<std::uint8_t>(Decode(entry + 5, 1))});
    });
    std::size_t contexts = 0;
    ForEachEntry(model::kFiveContexts, 5, [&](const char*) { ++contexts; });
    contexts_.assign(std::bit_ceil(2 * contexts + 1), kEmpty);
    std::size_t next = 0;  // the first five-gram not yet given a context
    ForEachEntry(model::kFiveContexts, 5, [&](const char* entry) {
        const std::uint32_t key = Decode(entry, 4);
        while (next < contextOf.size() && contextOf[next] < key) ++next;
        const std::size_t first = next;
        while (next < contextOf.size() && contextOf[next] == key) ++next;
        const std::uint64_t slot = key | (std::uint64_t{first} << kFirstShift) |
                                   (std::uint64_t{next - first} << kCountShift) |
                                   (std::uint64_t{Decode(entry + 4, 1)} << kBackoffShift);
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
