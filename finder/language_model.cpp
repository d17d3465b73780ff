// SPDX-License-Identifier: GPL-3.0-or-later
#include "language_model.hpp"

#include <cstring>

#include "language_model_data.hpp"

namespace runeshift::finder {

namespace {

// а..я are U+0430..U+044F in order; ё is U+0451. Capitals are 0x20 below.
constexpr char32_t kSmallA = 0x0430;
constexpr char32_t kSmallYo = 0x0451;

// The case model's kinds of character: a small letter, a capital, a space,
// a sentence end, anything else.
int KindOf(Token token) {
    if (token < kFirstUpperToken) return 0;
    if (token < kSpaceToken) return 1;
    if (token == kSpaceToken) return 2;
    if (token == kSentenceEndToken) return 3;
    return 4;
}

// The model's class of a token: letters folded to their small form.
int ClassOf(Token token) {
    if (token < kFirstUpperToken) return token;
    if (token < kSpaceToken) return token - kFirstUpperToken;
    return model::kLetterCount + (token - kSpaceToken);
}

// The level of each character of kLevels; anything else is the lowest.
const std::array<std::uint8_t, 256>& Levels() {
    static const std::array<std::uint8_t, 256> levels = [] {
        std::array<std::uint8_t, 256> result;
        result.fill(63);
        for (std::uint8_t i = 0; model::kLevels[i] != '\0'; ++i) {
            result[static_cast<unsigned char>(model::kLevels[i])] = i;
        }
        return result;
    }();
    return levels;
}

int Level(char c) { return Levels()[static_cast<unsigned char>(c)]; }

}  // namespace

Token TokenOf(char32_t cp) {
    if (cp >= kSmallA && cp <= kSmallA + 31) return static_cast<Token>(cp - kSmallA);
    if (cp >= kSmallA - 0x20 && cp < kSmallA)
        return static_cast<Token>(kFirstUpperToken + cp - (kSmallA - 0x20));
    if (cp == kSmallYo) return 32;
    if (cp == 0x0401) return kFirstUpperToken + 32;
    switch (cp) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case '\f':
        case '\v':
        case 0x00A0:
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

char32_t LetterCodePoint(Token token) {
    const bool upper = token >= kFirstUpperToken;
    const int letter = upper ? token - kFirstUpperToken : token;
    const char32_t small = letter == 32 ? kSmallYo : kSmallA + static_cast<char32_t>(letter);
    return upper ? (letter == 32 ? char32_t{0x0401} : small - 0x20) : small;
}

LanguageModel::LanguageModel()
    : scores_(static_cast<std::size_t>(kTokenCount) * kTokenCount * kTokenCount) {
    constexpr int n = model::kClassCount;
    for (int a = 0; a < kTokenCount; ++a) {
        for (int b = 0; b < kTokenCount; ++b) {
            const char* row =
                model::kTrigrams +
                (ClassOf(static_cast<Token>(a)) * n + ClassOf(static_cast<Token>(b))) * n;
            for (int c = 0; c < kTokenCount; ++c) {
                const auto token = static_cast<Token>(c);
                float score = -model::kStep * static_cast<float>(Level(row[ClassOf(token)]));
                if (IsRussianLetter(token)) {
                    const int ka = KindOf(static_cast<Token>(a));
                    const int kb = KindOf(static_cast<Token>(b));
                    const int letter = ClassOf(token);
                    score += token >= kFirstUpperToken
                                 ? model::kUpperAfter[ka][kb] + model::kUpperLetter[letter]
                                 : model::kLowerAfter[ka][kb] + model::kLowerLetter[letter];
                }
                scores_[(static_cast<std::size_t>(a) * kTokenCount + b) * kTokenCount + c] = score;
            }
        }
    }
    for (int c = 0; c < kTokenCount; ++c) {
        const auto token = static_cast<Token>(c);
        const int cls = ClassOf(token);
        float score = model::kUnigram[cls];
        if (IsRussianLetter(token)) {
            score += token >= kFirstUpperToken ? model::kLogUpperShare + model::kUpperLetter[cls]
                                               : model::kLogLowerShare + model::kLowerLetter[cls];
        }
        unigram_[c] = score;
    }
}

const LanguageModel& LanguageModel::Instance() {
    static const LanguageModel model;
    return model;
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

bool LanguageModel::ReadsAsRussian(double meanScore, double letterShare, int distinctLetters) {
    // Russian prose scores about -2.1 nats a character, is two thirds letters
    // and uses some twenty letters in every hundred characters; text under a
    // wrong table scores below -3.5.
    return meanScore > -3.0 && letterShare > 0.4 && distinctLetters >= 8;
}

namespace {

constexpr std::size_t kClasses = model::kClassCount;

// A number written in `digits` characters of kLevels, most significant first.
std::size_t Decode(const char* text, int digits) {
    std::size_t value = 0;
    for (int i = 0; i < digits; ++i) value = value * 64 + static_cast<std::size_t>(Level(text[i]));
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

float CaseScore(int kindB, int kindC, Token d) {
    if (!IsRussianLetter(d)) return 0.0f;
    const int letter = ClassOf(d);
    return d >= kFirstUpperToken ? model::kUpperAfter[kindB][kindC] + model::kUpperLetter[letter]
                                 : model::kLowerAfter[kindB][kindC] + model::kLowerLetter[letter];
}

}  // namespace

QuadgramModel::QuadgramModel()
    : classes_(kClasses * kClasses * kClasses * kClasses),
      caseScores_(static_cast<std::size_t>(model::kKindCount) * model::kKindCount * kTokenCount) {
    // Every four-gram backs off to the trigram of its last three classes...
    std::vector<float> backoff(kClasses * kClasses * kClasses, 0.0f);
    ForEachEntry(model::kQuadContexts, 4, [&](const char* entry) {
        backoff[Decode(entry, 3)] = -model::kBackoffStep * static_cast<float>(Level(entry[3]));
    });
    for (std::size_t abc = 0; abc < backoff.size(); ++abc) {
        const std::size_t bc = abc % (kClasses * kClasses);
        for (std::size_t d = 0; d < kClasses; ++d) {
            classes_[abc * kClasses + d] =
                backoff[abc] -
                model::kStep * static_cast<float>(Level(model::kTrigrams[bc * kClasses + d]));
        }
    }
    // ...unless the training text showed it.
    ForEachEntry(model::kQuadgrams, 5, [&](const char* entry) {
        classes_[Decode(entry, 4)] = -model::kStep * static_cast<float>(Level(entry[4]));
    });
    for (int kb = 0; kb < model::kKindCount; ++kb) {
        for (int kc = 0; kc < model::kKindCount; ++kc) {
            for (int d = 0; d < kTokenCount; ++d) {
                caseScores_[(static_cast<std::size_t>(kb) * model::kKindCount + kc) * kTokenCount +
                            d] = CaseScore(kb, kc, static_cast<Token>(d));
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
        ((static_cast<std::size_t>(ClassOf(a)) * kClasses + ClassOf(b)) * kClasses + ClassOf(c)) *
            kClasses +
        ClassOf(d);
    return classes_[index] +
           caseScores_[(static_cast<std::size_t>(KindOf(b)) * model::kKindCount + KindOf(c)) *
                           kTokenCount +
                       d];
}

}  // namespace runeshift::finder
