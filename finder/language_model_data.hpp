// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The trained numbers of the character model (generated, see
// scripts/gen-language-model.py); language_model.hpp gives their meaning.
namespace runeshift::finder::model {

inline constexpr int kLetterCount = 33;  // а..я, then ё
inline constexpr int kClassCount = kLetterCount + 6;
inline constexpr int kKindCount = 5;
inline constexpr float kStep = 0.25f;
inline constexpr float kBackoffStep = 0.125f;
inline constexpr char kLevels[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

extern const float kUnigram[kClassCount];
extern const float kUpperAfter[kKindCount][kKindCount];
extern const float kLowerAfter[kKindCount][kKindCount];
extern const float kLogUpperShare;
extern const float kLogLowerShare;
extern const float kUpperLetter[kLetterCount];
extern const float kLowerLetter[kLetterCount];
extern const char kTrigrams[];
// Lines of entries, each line a string literal of its own (compilers need
// support no literal over 64 KiB), ended by a null pointer.
extern const char* const kQuadContexts[];
extern const char* const kQuadgrams[];
// The five-grams, for the solver: the seen contexts with the share they
// leave to the four-grams, and the seen five-grams.
extern const char* const kFiveContexts[];
extern const char* const kFivegrams[];

}  // namespace runeshift::finder::model
