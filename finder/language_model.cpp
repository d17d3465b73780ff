// SPDX-License-Identifier: GPL-3.0-or-later
#include "language_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "language_model_data.hpp"
#include "model_tables.hpp"

namespace runeshift::finder {

namespace {

// The small letters in token order: а..я, then the letters of the other
// five alphabets.
constexpr std::u32string_view kSmallLetters = U"абвгдежзийклмнопрстуфхцчшщъыьэюяёђѓєѕіїјљњћќўџґ";
static_assert(kSmallLetters.size() == kLetterCount);

// The token of every code point of U+0400..U+045F, and of Ґ ґ beyond.
constexpr std::array<Token, 0x60> kCyrillicTokens = [] {
    std::array<Token, 0x60> tokens{};
    tokens.fill(kOtherToken);
    for (std::size_t i = 0; i < kSmallLetters.size(); ++i) {
        const char32_t small = kSmallLetters[i];
        if (small >= 0x0490) continue;
        const char32_t capital = small >= 0x0450 ? small - 0x50 : small - 0x20;
        tokens[small - 0x0400] = static_cast<Token>(i);
        tokens[capital - 0x0400] = static_cast<Token>(kFirstUpperToken + i);
    }
    return tokens;
}();

constexpr Token kSmallGhe = kLetterCount - 1;  // ґ, the last letter

// Which letter tokens belong to Russian.
constexpr std::array<bool, kSpaceToken> kRussian = [] {
    std::array<bool, kSpaceToken> russian{};
    for (int i = 0; i <= 32; ++i) {  // а..я, then ё
        russian[i] = true;
        russian[kFirstUpperToken + i] = true;
    }
    return russian;
}();

}  // namespace

Token TokenOf(char32_t cp) {
    if (cp >= 0x0400 && cp < 0x0460) return kCyrillicTokens[cp - 0x0400];
    if (cp == 0x0491) return kSmallGhe;
    if (cp == 0x0490) return kFirstUpperToken + kSmallGhe;
    switch (cp) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '\f':
        case '\v':
            return kSpaceToken;
        case '.':
        case '!':
        case '?':
        case 0x2026:
            return kSentenceEndToken;
        case ',':
        case ';':
        case ':':
        case '-':
        case '"':
        case '\'':
        case '(':
        case ')':
        case '[':
        case ']':
        case 0x00AB:
        case 0x00BB:
        case 0x2013:
        case 0x2014:
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2018:
        case 0x2019:
        case '/':
        case '*':
            return kPunctuationToken;
        default:
            break;
    }
    if (cp >= '0' && cp <= '9') return kDigitToken;
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return kLatinToken;
    return kOtherToken;
}

bool IsRussianLetter(Token token) { return IsLetter(token) && kRussian[token]; }

char32_t LetterCodePoint(Token token) {
    const bool upper = token >= kFirstUpperToken;
    const char32_t small = kSmallLetters[upper ? token - kFirstUpperToken : token];
    if (!upper) return small;
    return small >= 0x0490 ? small - 1 : small >= 0x0450 ? small - 0x50 : small - 0x20;
}

float LanguageModel::Unigram(Token c) const {
    const int cls = ClassOf(c);
    float score = data_.unigram[cls];
    if (IsLetter(c)) {
        score += c >= kFirstUpperToken ? data_.logUpperShare + data_.upperLetter[cls]
                                       : data_.logLowerShare + data_.lowerLetter[cls];
    }
    return score;
}

double LanguageModel::MeanScore(std::span<const Token> tokens) const {
    if (tokens.empty()) return 0.0;
    double total = 0.0;
    Token a = kSpaceToken;
    Token b = kSpaceToken;
    for (const Token c : tokens) {
        total += Trigram(a, b, c);
        a = b;
        b = c;
    }
    return total / static_cast<double>(tokens.size());
}

bool ReadsAsText(const Reading& reading) {
    // Text in a language has its letters score about as in held-out text of
    // it (-1.6 to -2.3 nats a letter), text of another kind than the model
    // was trained on a nat or so lower; under a wrong table, or for bytes
    // that are no text, they score below -5. The fewer the letters, the
    // more their mean strays. A few letters say too little, one or two
    // letters repeated are no text, and neither are letters that mostly
    // stand inside Latin words.
    constexpr std::size_t kMinLetters = 8;
    constexpr int kMinDistinctLetters = 5;
    constexpr double kMargin = 1.6;
    constexpr double kStray = 5.0;
    if (reading.letters < kMinLetters || reading.distinctLetters < kMinDistinctLetters) return false;
    if (reading.mixed * 4 > reading.letters) return false;
    const double expected = LanguageModel::Of(reading.language).LetterScore();
    return reading.letterScore >
           expected - kMargin - kStray / std::sqrt(static_cast<double>(reading.letters));
}

// The quadgram data's own classes: the 33 Russian letters folded, then the
// six kinds of other character; a letter of another alphabet is "other".
constexpr int kQuadLetters = model::kLetterCount;

int QuadClassOf(Token token) {
    if (IsRussianLetter(token)) return Folded(token);
    if (IsLetter(token)) return kQuadLetters + (kOtherToken - kSpaceToken);
    return kQuadLetters + (token - kSpaceToken);
}

int QuadKindOf(Token token) {
    if (IsLetter(token) && !IsRussianLetter(token)) return 4;
    return LanguageModel::KindOf(token);
}

int ModelLevel(char c) {
    static const std::array<std::uint8_t, 256> levels = [] {
        std::array<std::uint8_t, 256> result;
        result.fill(63);
        for (std::uint8_t i = 0; model::kLevels[i] != '\0'; ++i) {
            result[static_cast<unsigned char>(model::kLevels[i])] = i;
        }
        return result;
    }();
    return levels[static_cast<unsigned char>(c)];
}

std::uint32_t DecodeModelNumber(const char* text, int digits) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 64 + static_cast<std::uint32_t>(ModelLevel(text[i]));
    return value;
}

float QuadCaseScore(int kindB, int kindC, Token d) {
    if (!IsRussianLetter(d)) return 0.0f;
    const int letter = QuadClassOf(d);
    return d >= kFirstUpperToken ? model::kUpperAfter[kindB][kindC] + model::kUpperLetter[letter]
                                 : model::kLowerAfter[kindB][kindC] + model::kLowerLetter[letter];
}

constexpr std::size_t kClasses = model::kClassCount;

QuadgramModel::QuadgramModel()
    : classes_(kClasses * kClasses * kClasses * kClasses),
      caseScores_(static_cast<std::size_t>(model::kKindCount) * model::kKindCount * kTokenCount) {
    // Every four-gram backs off to the trigram of its last three classes...
    std::vector<float> backoff(kClasses * kClasses * kClasses, 0.0f);
    ForEachModelEntry(model::kQuadContexts, 4, [&](const char* entry) {
        backoff[DecodeModelNumber(entry, 3)] =
            -model::kBackoffStep * static_cast<float>(ModelLevel(entry[3]));
    });
    for (std::size_t abc = 0; abc < backoff.size(); ++abc) {
        const std::size_t bc = abc % (kClasses * kClasses);
        for (std::size_t d = 0; d < kClasses; ++d) {
            classes_[abc * kClasses + d] =
                backoff[abc] -
                model::kStep * static_cast<float>(ModelLevel(model::kTrigrams[bc * kClasses + d]));
        }
    }
    // ...unless the training text showed it.
    ForEachModelEntry(model::kQuadgrams, 5, [&](const char* entry) {
        classes_[DecodeModelNumber(entry, 4)] =
            -model::kStep * static_cast<float>(ModelLevel(entry[4]));
    });
    for (int t = 0; t < kTokenCount; ++t) {
        quadClass_[t] = static_cast<std::uint8_t>(QuadClassOf(static_cast<Token>(t)));
        quadKind_[t] = static_cast<std::uint8_t>(QuadKindOf(static_cast<Token>(t)));
    }
    for (int kb = 0; kb < model::kKindCount; ++kb) {
        for (int kc = 0; kc < model::kKindCount; ++kc) {
            for (int d = 0; d < kTokenCount; ++d) {
                caseScores_[(static_cast<std::size_t>(kb) * model::kKindCount + kc) * kTokenCount +
                            d] = QuadCaseScore(kb, kc, static_cast<Token>(d));
            }
        }
    }
}

const QuadgramModel& QuadgramModel::Instance() {
    static const QuadgramModel model;
    return model;
}

float QuadgramModel::Score(Token a, Token b, Token c, Token d) const {
    const std::size_t index =
        ((static_cast<std::size_t>(quadClass_[a]) * kClasses + quadClass_[b]) * kClasses +
         quadClass_[c]) *
            kClasses +
        quadClass_[d];
    return classes_[index] +
           caseScores_[(static_cast<std::size_t>(quadKind_[b]) * model::kKindCount +
                        quadKind_[c]) *
                           kTokenCount +
                       d];
}

}  // namespace runeshift::finder
