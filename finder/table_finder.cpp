// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_finder.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <unordered_set>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

using TokenMap = std::array<Token, 256>;

// At most this much of an input is looked at, in evenly spaced windows, so
// that the time does not grow with the file.
constexpr std::size_t kSampleWindow = 4096;
constexpr std::size_t kRankSample = 16 * kSampleWindow;
constexpr std::size_t kSolveSample = 8 * kSampleWindow;
// How many candidates the cheap letter-frequency score passes on to the
// trigram score.
constexpr std::size_t kShortList = 256;
// What each wrong step of a chain costs, in nats of the whole sample: of two
// chains that read a short text alike, the simpler one is the likelier story.
constexpr double kStepCost = 6.0;
// Chains that keep fewer of the 66 letters apart are not offered.
constexpr int kMinLettersKept = 60;

std::vector<unsigned char> Sample(std::span<const unsigned char> bytes, std::size_t budget) {
    if (bytes.size() <= budget) return {bytes.begin(), bytes.end()};
    std::vector<unsigned char> sample;
    sample.reserve(budget);
    const std::size_t windows = budget / kSampleWindow;
    const std::size_t stride = (bytes.size() - kSampleWindow) / (windows - 1);
    for (std::size_t w = 0; w < windows; ++w) {
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(w * stride);
        sample.insert(sample.end(), start, start + kSampleWindow);
    }
    return sample;
}

// The distinct byte n-grams of a text and how often each occurs.
template <std::size_t N>
struct Ngrams {
    std::vector<std::array<std::uint8_t, N>> bytes;
    std::vector<float> counts;
    std::array<std::uint32_t, 256> histogram{};
    std::size_t length = 0;
};
using Trigrams = Ngrams<3>;
using Quadgrams = Ngrams<4>;

template <std::size_t N>
Ngrams<N> CountNgrams(std::span<const unsigned char> text) {
    static_assert(N <= 4);
    Ngrams<N> result;
    result.length = text.size();
    std::vector<std::uint32_t> keys;
    keys.reserve(text.size());
    constexpr std::uint32_t kMask = N == 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * N)) - 1;
    // The text is taken to follow spaces, as the model's own scoring does.
    std::uint32_t key = 0x20202020u & kMask;
    for (const unsigned char c : text) {
        ++result.histogram[c];
        key = ((key << 8) | c) & kMask;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        std::array<std::uint8_t, N> gram{};
        for (std::size_t k = 0; k < N; ++k) {
            gram[k] = static_cast<std::uint8_t>(keys[i] >> (8 * (N - 1 - k)));
        }
        result.bytes.push_back(gram);
        result.counts.push_back(static_cast<float>(j - i));
        i = j;
    }
    return result;
}

double TotalScore(const Trigrams& trigrams, const TokenMap& tokens) {
    const LanguageModel& model = LanguageModel::Instance();
    double total = 0.0;
    for (std::size_t t = 0; t < trigrams.bytes.size(); ++t) {
        const auto& b = trigrams.bytes[t];
        total += trigrams.counts[t] * model.Trigram(tokens[b[0]], tokens[b[1]], tokens[b[2]]);
    }
    return total;
}

template <std::size_t N>
bool ReadsAsRussian(double meanScore, const Ngrams<N>& trigrams, const TokenMap& tokens) {
    std::size_t letters = 0;
    std::array<bool, kSpaceToken> seen{};
    for (int b = 0; b < 256; ++b) {
        if (IsRussianLetter(tokens[b]) && trigrams.histogram[b] != 0) {
            letters += trigrams.histogram[b];
            seen[tokens[b]] = true;
        }
    }
    const double share = trigrams.length == 0
                             ? 0.0
                             : static_cast<double>(letters) / static_cast<double>(trigrams.length);
    return LanguageModel::ReadsAsRussian(
        meanScore, share, static_cast<int>(std::count(seen.begin(), seen.end(), true)));
}

// Every shipped page, and every chain of one or two wrong steps from a page
// that can hold Russian, each with a table of its own (chains that give the
// same table as a shorter one are left out).
struct Catalogue {
    std::vector<Chain> chains;
    std::vector<TokenMap> tokens;
};

std::uint64_t Hash(std::span<const char32_t> values) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char32_t v : values) hash = (hash ^ v) * 1099511628211ull;
    return hash;
}

const Catalogue& TheCatalogue() {
    static const Catalogue catalogue = [] {
        using Bytes = std::array<std::uint8_t, 256>;
        Catalogue result;
        std::unordered_set<std::uint64_t> seen;
        // The model's token of every byte of every page.
        std::array<std::array<Token, 256>, kCodePageCount> pageTokens{};
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
            for (int x = 0; x < 256; ++x)
                pageTokens[p][x] = TokenOf((*kCodePages[p].codePoints)[x]);
        }
        const auto add = [&](const Chain& chain, const Bytes& forward) {
            const std::size_t written = chain.pages.front();
            const std::array<int, 256> source = SourceBytes(written, forward);
            TokenMap tokens;
            int letters = 0;
            for (int y = 0; y < 256; ++y) {
                tokens[y] = source[y] < 0 ? kOtherToken : pageTokens[written][source[y]];
                letters += IsRussianLetter(tokens[y]);
            }
            // A chain that lost most letters to '?' leaves nothing to read.
            if (chain.pages.size() > 1 && letters < kMinLettersKept) return;
            // Tables that differ only where the model sees no difference (one
            // sign for another) are one candidate, under the simpler name.
            std::uint64_t hash = 1469598103934665603ull;
            for (const Token t : tokens) hash = (hash ^ t) * 1099511628211ull;
            if (!seen.insert(hash).second) return;
            result.chains.push_back(chain);
            result.tokens.push_back(tokens);
        };
        struct Step {
            std::uint8_t readAs;
            std::uint8_t savedAs;
            Bytes bytes;
        };
        std::vector<Step> steps;
        for (std::size_t b = 0; b < kCodePageCount; ++b) {
            for (std::size_t c = 0; c < kCodePageCount; ++c) {
                if (b != c) {
                    steps.push_back({static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
                                     StepBytes(b, c)});
                }
            }
        }
        Bytes same{};
        for (int x = 0; x < 256; ++x) same[x] = static_cast<std::uint8_t>(x);
        for (std::size_t a = 0; a < kCodePageCount; ++a)
            add(Chain{{static_cast<std::uint8_t>(a)}}, same);
        // Shorter chains first, so that a table two chains share keeps the simpler name.
        for (int length = 1; length <= 2; ++length) {
            for (std::size_t a = 0; a < kCodePageCount; ++a) {
                if (!HoldsRussian(kCodePages[a])) continue;
                const Chain start{{static_cast<std::uint8_t>(a)}};
                for (const Step& first : steps) {
                    Chain one = start;
                    one.pages.insert(one.pages.end(), {first.readAs, first.savedAs});
                    if (length == 1) {
                        add(one, first.bytes);
                        continue;
                    }
                    for (const Step& second : steps) {
                        Bytes forward;
                        for (int x = 0; x < 256; ++x) forward[x] = second.bytes[first.bytes[x]];
                        Chain two = one;
                        two.pages.insert(two.pages.end(), {second.readAs, second.savedAs});
                        add(two, forward);
                    }
                }
            }
        }
        return result;
    }();
    return catalogue;
}

}  // namespace

bool LooksLikeUtf8(std::span<const unsigned char> bytes) {
    bool beyondAscii = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char lead = bytes[i];
        std::size_t extra = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3;
        else
            return false;
        // A sequence cut off by the end is a sample's end, not a fault.
        if (i + extra >= bytes.size()) return beyondAscii;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        beyondAscii = true;
        i += extra + 1;
    }
    return beyondAscii;
}

namespace {

// What no table can decode, whatever the text says.
Refusal RefusalOfInput(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return Refusal::Empty;
    if (LooksLikeUtf8(bytes)) return Refusal::Utf8;
    return Refusal::None;
}

}  // namespace

Ranking RankCandidates(std::span<const unsigned char> bytes, std::size_t limit) {
    Ranking ranking;
    ranking.refusal = RefusalOfInput(bytes);
    if (ranking.refusal != Refusal::None) return ranking;
    const std::vector<unsigned char> sample = Sample(bytes, kRankSample);
    const Trigrams trigrams = CountNgrams<3>(sample);
    std::vector<int> present;
    for (int b = 0; b < 256; ++b) {
        if (trigrams.histogram[b] != 0) present.push_back(b);
    }

    // Candidates that read the sample alike count once, under the first name.
    const Catalogue& catalogue = TheCatalogue();
    const LanguageModel& model = LanguageModel::Instance();
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::pair<double, std::size_t>> rough;
    std::vector<char32_t> key(present.size());
    for (std::size_t i = 0; i < catalogue.chains.size(); ++i) {
        const TokenMap& tokens = catalogue.tokens[i];
        double score = 0.0;
        for (std::size_t k = 0; k < present.size(); ++k) {
            key[k] = tokens[present[k]];
            score += static_cast<double>(trigrams.histogram[present[k]]) *
                     model.Unigram(tokens[present[k]]);
        }
        if (seen.insert(Hash(key)).second) rough.emplace_back(score, i);
    }
    const std::size_t shortList = std::min(kShortList, rough.size());
    std::partial_sort(rough.begin(), rough.begin() + static_cast<std::ptrdiff_t>(shortList),
                      rough.end(), [](const auto& x, const auto& y) {
                          return x.first > y.first || (x.first == y.first && x.second < y.second);
                      });

    std::vector<std::pair<double, std::size_t>> fine;
    for (std::size_t r = 0; r < shortList; ++r) {
        const std::size_t i = rough[r].second;
        const double steps = static_cast<double>(catalogue.chains[i].pages.size() / 2);
        fine.emplace_back((TotalScore(trigrams, catalogue.tokens[i]) - kStepCost * steps) /
                              static_cast<double>(trigrams.length),
                          i);
    }
    std::stable_sort(fine.begin(), fine.end(), [](const auto& x, const auto& y) {
        return x.first > y.first || (x.first == y.first && x.second < y.second);
    });
    // Only what reads as Russian is offered: text of symbols and Latin
    // letters can score well without being the text.
    std::erase_if(fine, [&](const auto& candidate) {
        return !ReadsAsRussian(candidate.first, trigrams, catalogue.tokens[candidate.second]);
    });
    if (fine.empty()) {
        ranking.refusal = Refusal::NotRussian;
        return ranking;
    }
    for (std::size_t r = 0; r < std::min(limit, fine.size()); ++r) {
        const Chain& chain = catalogue.chains[fine[r].second];
        ranking.candidates.push_back({chain, ChainName(chain), fine[r].first});
    }
    return ranking;
}

namespace {

// Hill climbing over the assignment of letters to the bytes that may be
// letters, scored incrementally on the four-grams that a move touches.
class Solver {
public:
    Solver(const Quadgrams& trigrams, std::vector<int> variables)
        : trigrams_(trigrams),
          model_(QuadgramModel::Instance()),
          variables_(std::move(variables)),
          touching_(256),
          current_(trigrams.bytes.size()) {
        for (std::size_t t = 0; t < trigrams_.bytes.size(); ++t) {
            const auto& b = trigrams_.bytes[t];
            for (std::size_t k = 0; k < b.size(); ++k) {
                if (std::find(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k), b[k]) ==
                    b.begin() + static_cast<std::ptrdiff_t>(k)) {
                    touching_[b[k]].push_back(static_cast<std::uint32_t>(t));
                }
            }
        }
    }

    void Reset(const TokenMap& tokens) {
        tokens_ = tokens;
        used_.fill(false);
        for (const int v : variables_) {
            if (IsRussianLetter(tokens_[v])) used_[tokens_[v]] = true;
        }
        total_ = 0.0;
        for (std::size_t t = 0; t < current_.size(); ++t) {
            current_[t] = Value(static_cast<std::uint32_t>(t));
            total_ += current_[t];
        }
    }

    // Takes every improving move until none is left.
    void Climb() {
        bool improved = true;
        while (improved) {
            improved = false;
            for (std::size_t i = 0; i < variables_.size(); ++i) {
                const int a = variables_[i];
                for (std::size_t j = i + 1; j < variables_.size(); ++j) {
                    const int b = variables_[j];
                    if (tokens_[a] == tokens_[b]) continue;
                    improved |= TryMove(a, tokens_[b], b, tokens_[a]);
                }
                for (int letter = 0; letter < kSpaceToken; ++letter) {
                    if (!used_[letter]) improved |= TryMove(a, static_cast<Token>(letter), -1, 0);
                }
                if (IsRussianLetter(tokens_[a])) improved |= TryMove(a, kOtherToken, -1, 0);
            }
        }
    }

    void Shake(std::mt19937_64& random, int swaps) {
        if (variables_.size() < 2) return;
        std::uniform_int_distribution<std::size_t> pick(0, variables_.size() - 1);
        for (int s = 0; s < swaps; ++s) {
            const int a = variables_[pick(random)];
            const int b = variables_[pick(random)];
            if (tokens_[a] == tokens_[b]) continue;
            const Token ta = tokens_[a];
            tokens_[a] = tokens_[b];
            tokens_[b] = ta;
        }
        Reset(tokens_);
    }

    [[nodiscard]] const TokenMap& Tokens() const { return tokens_; }
    [[nodiscard]] double Total() const { return total_; }

private:
    [[nodiscard]] float Value(std::uint32_t t) const {
        const auto& b = trigrams_.bytes[t];
        return trigrams_.counts[t] *
               model_.Score(tokens_[b[0]], tokens_[b[1]], tokens_[b[2]], tokens_[b[3]]);
    }

    // Gives byte a the token ta (and byte b, unless it is -1, the token tb);
    // keeps the change if it raises the score.
    bool TryMove(int a, Token ta, int b, Token tb) {
        const Token oldA = tokens_[a];
        const Token oldB = b >= 0 ? tokens_[b] : Token{0};
        tokens_[a] = ta;
        if (b >= 0) tokens_[b] = tb;
        double delta = 0.0;
        ForTouched(a, b, [&](std::uint32_t t) { delta += Value(t) - current_[t]; });
        if (delta <= 1e-9) {
            tokens_[a] = oldA;
            if (b >= 0) tokens_[b] = oldB;
            return false;
        }
        ForTouched(a, b, [&](std::uint32_t t) { current_[t] = Value(t); });
        total_ += delta;
        if (b < 0) {
            if (IsRussianLetter(oldA)) used_[oldA] = false;
            if (IsRussianLetter(ta)) used_[ta] = true;
        }
        return true;
    }

    template <typename F>
    void ForTouched(int a, int b, F&& f) const {
        for (const std::uint32_t t : touching_[a]) f(t);
        if (b < 0) return;
        for (const std::uint32_t t : touching_[b]) {
            const auto& bytes = trigrams_.bytes[t];
            if (std::find(bytes.begin(), bytes.end(), a) == bytes.end()) f(t);
        }
    }

    const Quadgrams& trigrams_;
    const QuadgramModel& model_;
    std::vector<int> variables_;
    std::vector<std::vector<std::uint32_t>> touching_;
    std::vector<float> current_;
    TokenMap tokens_{};
    std::array<bool, kSpaceToken> used_{};
    double total_ = 0.0;
};

// About the same time for every length up to 5,000 characters, and no more
// rounds than help.
int RestartsFor(std::size_t length) {
    constexpr std::size_t kRoundsAt5000 = 20;
    const std::size_t rounds = kRoundsAt5000 * 5000 / std::max<std::size_t>(length, 1);
    return static_cast<int>(std::clamp<std::size_t>(rounds, kRoundsAt5000, 200));
}

bool MayBeLetter(int b) { return b >= 0x80 || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

}  // namespace

Solution SolveTable(std::span<const unsigned char> bytes, const SolveOptions& options) {
    Solution solution;
    solution.refusal = RefusalOfInput(bytes);
    if (solution.refusal != Refusal::None) return solution;
    const std::vector<unsigned char> sample = Sample(bytes, kSolveSample);
    const Quadgrams trigrams = CountNgrams<4>(sample);
    const LanguageModel& model = LanguageModel::Instance();

    // Bytes that stay as they are read as Windows-1251 ASCII; the others
    // start as letters by frequency, the most common byte as the most
    // common letter.
    TokenMap start;
    for (int b = 0; b < 256; ++b) start[b] = TokenOf(kWindows1251CodePoints[b]);
    std::vector<int> variables;
    for (int b = 0; b < 256; ++b) {
        if (trigrams.histogram[b] != 0 && MayBeLetter(b)) variables.push_back(b);
    }
    std::stable_sort(variables.begin(), variables.end(),
                     [&](int x, int y) { return trigrams.histogram[x] > trigrams.histogram[y]; });
    std::vector<Token> letters(kSpaceToken);
    std::iota(letters.begin(), letters.end(), Token{0});
    std::stable_sort(letters.begin(), letters.end(),
                     [&](Token x, Token y) { return model.Unigram(x) > model.Unigram(y); });
    for (std::size_t i = 0; i < variables.size(); ++i) {
        start[variables[i]] = i < letters.size() ? letters[i] : kOtherToken;
    }

    Solver solver(trigrams, variables);
    solver.Reset(start);
    solver.Climb();
    TokenMap best = solver.Tokens();
    double bestTotal = solver.Total();
    std::mt19937_64 random(options.seed);
    const int restarts = options.restarts > 0 ? options.restarts : RestartsFor(sample.size());
    for (int round = 0; round < restarts; ++round) {
        if (options.progress && !options.progress(round, restarts)) {
            solution.cancelled = true;
            break;
        }
        solver.Reset(best);
        solver.Shake(random, 2 + round % 6);
        solver.Climb();
        if (solver.Total() > bestTotal + 1e-9) {
            bestTotal = solver.Total();
            best = solver.Tokens();
        }
    }
    if (options.progress && !solution.cancelled) (void)options.progress(restarts, restarts);

    for (int b = 0; b < 256; ++b) {
        const char32_t own = kWindows1251CodePoints[b];
        if (!MayBeLetter(b) || trigrams.histogram[b] == 0) {
            solution.map[b] = own;
        } else if (IsRussianLetter(best[b])) {
            solution.map[b] = LetterCodePoint(best[b]);
        } else {
            // A byte of the text that the model took for no letter: shown as
            // itself, unless that would be a letter that another byte holds.
            solution.map[b] = IsRussianLetter(TokenOf(own)) ? kUndefinedCodePoint : own;
        }
    }
    solution.score = bestTotal / static_cast<double>(trigrams.length);
    if (!ReadsAsRussian(solution.score, trigrams, best)) {
        solution.refusal = Refusal::NotRussian;
    }
    return solution;
}

}  // namespace runeshift::finder
