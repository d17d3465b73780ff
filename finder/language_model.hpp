// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace runeshift::finder {

// What the model tells characters apart by: the 66 Russian letters, then
// whitespace, sentence ends, other punctuation, digits, Latin letters and
// everything else.
using Token = std::uint8_t;
inline constexpr int kRussianLetterCount = 33;
inline constexpr Token kFirstUpperToken = kRussianLetterCount;
inline constexpr Token kSpaceToken = 2 * kRussianLetterCount;
inline constexpr Token kSentenceEndToken = kSpaceToken + 1;
inline constexpr Token kPunctuationToken = kSpaceToken + 2;
inline constexpr Token kDigitToken = kSpaceToken + 3;
inline constexpr Token kLatinToken = kSpaceToken + 4;
inline constexpr Token kOtherToken = kSpaceToken + 5;
inline constexpr int kTokenCount = kOtherToken + 1;

[[nodiscard]] Token TokenOf(char32_t codePoint);
[[nodiscard]] constexpr bool IsRussianLetter(Token token) { return token < kSpaceToken; }
// The Unicode letter of a letter token (а..я, ё, then А..Я, Ё).
[[nodiscard]] char32_t LetterCodePoint(Token token);

// Smoothed log-probabilities of character trigrams, with a model of where
// capitals stand, trained on Russian prose. Higher scores read more like it.
class LanguageModel {
public:
    // The one model, built from the compiled-in tables on first use (safe
    // from any thread).
    [[nodiscard]] static const LanguageModel& Instance();

    // log P(c | a b) in nats, capitals included.
    [[nodiscard]] float Trigram(Token a, Token b, Token c) const {
        return scores_[(static_cast<std::size_t>(a) * kTokenCount + b) * kTokenCount + c];
    }
    // log P(c) in nats, with no context.
    [[nodiscard]] float Unigram(Token c) const { return unigram_[c]; }

    // The mean trigram score per character; the text is taken to follow a space.
    [[nodiscard]] double MeanScore(std::span<const Token> tokens) const;

    // Whether a text of this mean score, share of Russian letters and number
    // of different letters reads as Russian.
    [[nodiscard]] static bool ReadsAsRussian(double meanScore, double letterShare,
                                             int distinctLetters);

private:
    LanguageModel();
    std::vector<float> scores_;
    std::array<float, kTokenCount> unigram_{};
};

// The same text seen four characters at a time: sharper, for the solver,
// which can afford its 9 MB. Four-grams the training text never showed fall
// back on the trigrams.
class QuadgramModel {
public:
    [[nodiscard]] static const QuadgramModel& Instance();

    // log P(d | a b c) in nats, capitals included.
    [[nodiscard]] float Score(Token a, Token b, Token c, Token d) const;

private:
    QuadgramModel();
    std::vector<float> classes_;  // by the four classes, letters folded
    // The capitals' share of the score, by the kinds of b and c and by d.
    std::vector<float> caseScores_;
};

}  // namespace runeshift::finder
