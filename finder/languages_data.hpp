// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trained numbers of one language's character model, as
// scripts/gen-languages.py writes them (finder/languages_XX.cpp);
// language_model.hpp gives their meaning. Constant data, used where it lies.
namespace runeshift::finder::data {

inline constexpr int kLetterCount = 47;
inline constexpr int kClassCount = kLetterCount + 6;
inline constexpr int kKindCount = 5;
inline constexpr float kStep = 0.25f;
// Each level of kTrigrams is written as this character plus the level.
inline constexpr char kLevelBase = '@';

struct LanguageData {
    float unigram[kClassCount];
    float upperAfter[kKindCount][kKindCount];
    float lowerAfter[kKindCount][kKindCount];
    float upperLetter[kLetterCount];
    float lowerLetter[kLetterCount];
    float logUpperShare;
    float logLowerShare;
    // The mean folded score of a letter in held-out text.
    float letterScore;
    char trigrams[kClassCount * kClassCount * kClassCount + 1];
};

extern const LanguageData kRussian;
extern const LanguageData kUkrainian;
extern const LanguageData kBelarusian;
extern const LanguageData kBulgarian;
extern const LanguageData kSerbian;
extern const LanguageData kMacedonian;

}  // namespace runeshift::finder::data
