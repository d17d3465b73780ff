// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "languages.hpp"
#include "languages_data.hpp"

namespace runeshift::finder {

// What the models tell characters apart by: the 47 Cyrillic letters of the
// six languages in small and capital form, then whitespace, sentence ends,
// other punctuation, digits, Latin letters and everything else. Every model
// has all letters; a letter foreign to a language is rare in its model.
using Token = std::uint8_t;
inline constexpr int kLetterCount = data::kLetterCount;
inline constexpr Token kFirstUpperToken = kLetterCount;
inline constexpr Token kSpaceToken = 2 * kLetterCount;
inline constexpr Token kSentenceEndToken = kSpaceToken + 1;
inline constexpr Token kPunctuationToken = kSpaceToken + 2;
inline constexpr Token kDigitToken = kSpaceToken + 3;
inline constexpr Token kLatinToken = kSpaceToken + 4;
inline constexpr Token kOtherToken = kSpaceToken + 5;
inline constexpr int kTokenCount = kOtherToken + 1;

[[nodiscard]] Token TokenOf(char32_t codePoint);
// Whether the token is one of the 94 Cyrillic letters.
[[nodiscard]] constexpr bool IsLetter(Token token) { return token < kSpaceToken; }
// Whether the token is a letter of the Russian alphabet (а..я, ё and capitals).
[[nodiscard]] bool IsRussianLetter(Token token);
// Whether the letter token belongs to the language's own alphabet.
[[nodiscard]] bool IsLetterOf(Language language, Token token);
// The Unicode letter of a letter token.
[[nodiscard]] char32_t LetterCodePoint(Token token);
// The token's letter folded to small, or the token itself.
[[nodiscard]] constexpr Token Folded(Token token) {
    return token >= kFirstUpperToken && token < kSpaceToken
               ? static_cast<Token>(token - kFirstUpperToken)
               : token;
}

// Smoothed log-probabilities of character trigrams of one language, over
// letters folded to small, with a model of where capitals stand. Higher
// scores read more like the language. The numbers are compiled in and read
// where they lie: nothing is built at start-up.
class LanguageModel {
public:
    // The model of a language (safe from any thread).
    [[nodiscard]] static const LanguageModel& Of(Language language);
    // The Russian model.
    [[nodiscard]] static const LanguageModel& Instance() { return Of(Language::Russian); }

    [[nodiscard]] Language Lang() const { return language_; }

    // log P(c | a b) in nats, capitals included.
    [[nodiscard]] float Trigram(Token a, Token b, Token c) const {
        return Folded3(a, b, c) + (IsLetter(c) ? CaseScore(a, b, c) : 0.0f);
    }
    // The letters-folded part of Trigram: log P(class c | class a, class b).
    [[nodiscard]] float Folded3(Token a, Token b, Token c) const {
        return -data::kStep * static_cast<float>(Level(ClassOf(a), ClassOf(b), ClassOf(c)));
    }
    // A letter as a letter of a word, whatever joins the words: the folded
    // score of c after a and b, where what is no letter counts as a space,
    // so that words joined by '_', '.' or '-', or standing among Latin words
    // and digits, read as they read in prose.
    [[nodiscard]] float WordLetter(Token a, Token b, Token c) const {
        return Folded3(IsLetter(a) ? a : kSpaceToken, IsLetter(b) ? b : kSpaceToken, c);
    }
    // The trigram level by classes, in steps of data::kStep nats.
    [[nodiscard]] int Level(int a, int b, int c) const { return LevelAt(LevelIndex(a, b, c)); }
    // The same in two halves, for scoring one trigram in every language.
    [[nodiscard]] static int LevelIndex(int a, int b, int c) {
        return (a * data::kClassCount + b) * data::kClassCount + c;
    }
    [[nodiscard]] int LevelAt(int index) const { return data_.trigrams[index] - data::kLevelBase; }
    // The capitals' share of the score of letter c after a and b: a part
    // for the kinds of character before it, and one for the letter itself.
    [[nodiscard]] float CaseScore(Token a, Token b, Token c) const {
        return CaseAfter(KindOf(a), KindOf(b), c >= kFirstUpperToken) + CaseLetter(c);
    }
    [[nodiscard]] float CaseAfter(int kindA, int kindB, bool upper) const {
        return upper ? data_.upperAfter[kindA][kindB] : data_.lowerAfter[kindA][kindB];
    }
    [[nodiscard]] float CaseLetter(Token c) const {
        const int letter = ClassOf(c);
        return c >= kFirstUpperToken ? data_.upperLetter[letter] : data_.lowerLetter[letter];
    }
    // log P(c) in nats, with no context.
    [[nodiscard]] float Unigram(Token c) const;
    // The mean folded score of a letter in held-out text of the language.
    [[nodiscard]] float LetterScore() const { return data_.letterScore; }

    // The mean trigram score per character; the text is taken to follow a space.
    [[nodiscard]] double MeanScore(std::span<const Token> tokens) const;

    // The model's class of a token: letters folded to small, then the
    // six kinds of other character.
    [[nodiscard]] static int ClassOf(Token token) {
        return token < kFirstUpperToken ? token
               : token < kSpaceToken    ? token - kFirstUpperToken
                                        : token - kLetterCount;
    }
    // The case model's kinds: a small letter, a capital, a space, a sentence
    // end, anything else.
    [[nodiscard]] static int KindOf(Token token) {
        return token < kFirstUpperToken ? 0
               : token < kSpaceToken    ? 1
               : token == kSpaceToken   ? 2
               : token == kSentenceEndToken ? 3
                                            : 4;
    }

    constexpr LanguageModel(Language language, const data::LanguageData& data)
        : language_(language), data_(data) {}

private:
    Language language_;
    const data::LanguageData& data_;
};

// How a text reads as a language, judged by its letters alone: their
// number, how many different ones, and their mean folded trigram score, so
// that Latin words, digits, signs and capitals around them change nothing.
struct Reading {
    Language language = Language::Russian;
    double letterScore = 0.0;  // mean over the letters, in nats
    std::size_t letters = 0;
    int distinctLetters = 0;
    // Letters that touch a Latin letter, as in "Ð©" where UTF-8 was read as
    // a Cyrillic page: words of text are of one alphabet.
    std::size_t mixed = 0;
};

// Whether a text of that reading is text in its language.
[[nodiscard]] bool ReadsAsText(const Reading& reading);

// The same text seen four characters at a time: sharper, for the solver,
// which can afford its 9 MB. Trained on Russian only, over the 33 Russian
// letters; other letters count as other characters. Four-grams the training
// text never showed fall back on its trigrams.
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
    // Each token's class and case kind, looked up rather than worked out:
    // the solver scores millions of four-grams.
    std::array<std::uint8_t, kTokenCount> quadClass_{};
    std::array<std::uint8_t, kTokenCount> quadKind_{};
};

}  // namespace runeshift::finder
