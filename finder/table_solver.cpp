// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_solver.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <random>

#include "code_pages.hpp"
#include "fivegram_model.hpp"
#include "language_model.hpp"
#include "ngram_sample.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

using namespace detail;

// At most this much of an input is solved over.
constexpr std::size_t kSolveSample = 8 * kSampleWindow;

// The solver reads five characters at a time.
using Fivegrams = Ngrams<5>;

Fivegrams CountFivegrams(std::span<const unsigned char> text) {
    constexpr std::uint64_t kMask = 0xFF'FFFF'FFFFu;
    Fivegrams result;
    result.length = text.size();
    std::vector<std::uint64_t> keys;
    keys.reserve(text.size());
    // The text is taken to follow spaces, as the models' own scoring does.
    std::uint64_t key = 0x20'2020'2020u;
    for (const unsigned char c : text) {
        ++result.histogram[c];
        key = ((key << 8) | c) & kMask;
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        std::array<std::uint8_t, 5> gram{};
        for (std::size_t k = 0; k < gram.size(); ++k) {
            gram[k] = static_cast<std::uint8_t>(keys[i] >> (8 * (gram.size() - 1 - k)));
        }
        result.bytes.push_back(gram);
        result.counts.push_back(static_cast<float>(j - i));
        i = j;
    }
    return result;
}

constexpr float kKept = std::numeric_limits<float>::infinity();

// What a byte may be besides a letter: with only the letters moved, "no
// letter" (a sign of the upper half, told apart by its neighbours later);
// with the whole range moved, any class of the model.
constexpr std::array<Token, 1> kLetterClasses = {kOtherToken};
constexpr std::array<Token, 6> kWholeRangeClasses = {kSpaceToken, kSentenceEndToken,
                                                     kPunctuationToken, kDigitToken,
                                                     kLatinToken, kOtherToken};

// How many bytes a class may hold: a letter is one byte, and a class of
// signs no more than its characters, so that the climb cannot read a text
// as runs of spaces and commas, which the model likes well enough.
int CapacityOf(Token token) {
    if (IsLetter(token)) return 1;
    switch (token) {
        case kSpaceToken:
            return 3;  // the space, CR and LF (or a tab)
        case kSentenceEndToken:
            return 4;
        case kPunctuationToken:
            return 16;
        case kDigitToken:
            return 10;
        case kLatinToken:
            return 52;
        default:
            return 256;
    }
}

// The model knows the classes of signs, not their characters: a byte given
// a class pays, at each occurrence, about what choosing its character within
// the class costs (one Latin letter of 26, one digit of 10...). Without it a
// run of "Latin letters" reads better than any Russian word.
float WithinClassCost(Token token) {
    switch (token) {
        case kSpaceToken:
            return -0.15f;
        case kSentenceEndToken:
            return -0.3f;
        case kPunctuationToken:
            return -1.2f;
        case kDigitToken:
            return -2.3f;
        case kLatinToken:
            return -3.0f;
        case kOtherToken:
            return -4.0f;
        default:
            return 0.0f;
    }
}

// What drawing and weighing a move of annealing costs besides its
// n-grams, in look-ups of a four-gram or trigram.
constexpr std::uint64_t kMoveWork = 8;
// A five-gram takes about twice as long to look up as a four-gram: its
// tables are larger and its context is looked up first.
constexpr std::uint64_t kFivegramWork = 2;

// How many of the rarest letter bytes the rotations of three are tried
// among: about 2,000 triples.
constexpr std::size_t kRotated = 24;
// The rotations may spend at most this part of a search's share.
constexpr std::uint64_t kRotationShare = 4;

// One way of reading the text: which bytes may move, to what, from where,
// and as which language.
struct Search {
    Language language = Language::Russian;
    std::vector<Token> letters;  // the language's own, the commonest first
    std::vector<int> variables;  // the commonest first
    std::span<const Token> classes;
    bool classCosts = false;
    TokenMap start{};
};

// Hill climbing and annealing over the assignment of tokens to the bytes
// that may move, scored incrementally on the five-grams that a move
// touches, each token held by no more bytes than CapacityOf allows. Russian
// is scored by the four-gram or the five-gram model; the other languages by
// the trigrams of their own models (the last three characters of each
// four-gram).
template <std::size_t N>
class Solver {
    static_assert(N == 4 || N == 5);

public:
    Solver(const Ngrams<N>& grams, const Search& search)
        : grams_(grams),
          quad_(N == 4 && search.language == Language::Russian ? &QuadgramModel::Instance()
                                                               : nullptr),
          five_(N == 5 ? &FivegramModel::Instance() : nullptr),
          tri_(LanguageModel::Of(search.language)),
          letters_(search.letters),
          variables_(search.variables),
          classes_(search.classes),
          touching_(256),
          current_(grams.bytes.size()),
          stamp_(grams.bytes.size()) {
        const bool classCosts = search.classCosts;
        for (int t = 0; t < kTokenCount; ++t) {
            cost_[t] = classCosts ? WithinClassCost(static_cast<Token>(t)) : 0.0f;
        }
        for (std::size_t t = 0; t < grams_.bytes.size(); ++t) {
            const auto& b = grams_.bytes[t];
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
        held_.fill(0);
        for (const int v : variables_) ++held_[tokens_[v]];
        total_ = 0.0;
        for (std::size_t t = 0; t < current_.size(); ++t) {
            current_[t] = Value(static_cast<std::uint32_t>(t));
            total_ += current_[t];
        }
        for (const int v : variables_) total_ += Cost(v, tokens_[v]);
    }

    // Takes every improving move until none is left.
    // Takes every improving move until none is left, or until the work
    // reaches the limit: on bytes that are no text (every value, none
    // frequent) a climb could otherwise run for seconds.
    void Climb() {
        bool improved = true;
        while (improved && work_ < limit_) {
            improved = false;
            ForEachMove([&](int a, Token ta, int b, Token tb) {
                if (work_ < limit_ && Delta(a, ta, b, tb) > 1e-9) {
                    Apply(a, ta, b, tb);
                    improved = true;
                }
            });
        }
    }

    void SetLimit(std::uint64_t limit) { limit_ = limit; }

    // Tries every rotation of three letters among the rarest letter bytes
    // (each byte taking the next one's letter), taking each that improves,
    // until none does or the work reaches `until`. A swap cannot undo a
    // cycle of three wrong letters that stand together, as capitals in a
    // heading do, where every single swap reads worse. Returns whether any
    // rotation was taken.
    bool Rotate(std::uint64_t until) {
        std::vector<int> bytes;
        for (const int v : variables_) {
            if (IsLetter(tokens_[v])) bytes.push_back(v);
        }
        // The rarest first: their rotations are the cheapest to weigh, and
        // their letters the text backs least.
        std::stable_sort(bytes.begin(), bytes.end(), [&](int x, int y) {
            return touching_[x].size() < touching_[y].size();
        });
        if (bytes.size() > kRotated) bytes.resize(kRotated);
        bool any = false;
        bool improved = true;
        while (improved && work_ < until) {
            improved = false;
            for (std::size_t i = 0; i < bytes.size() && work_ < until; ++i) {
                for (std::size_t j = i + 1; j < bytes.size(); ++j) {
                    for (std::size_t k = j + 1; k < bytes.size(); ++k) {
                        for (const bool forward : {true, false}) {
                            const std::array<int, 3> cycle =
                                forward ? std::array{bytes[i], bytes[j], bytes[k]}
                                        : std::array{bytes[i], bytes[k], bytes[j]};
                            if (RotationDelta(cycle) > 1e-9) {
                                ApplyRotation(cycle);
                                improved = any = true;
                            }
                        }
                    }
                }
            }
        }
        return any;
    }

    void Shake(std::mt19937_64& random, int swaps) {
        if (variables_.size() < 2) return;
        std::uniform_int_distribution<std::size_t> pick(0, variables_.size() - 1);
        for (int s = 0; s < swaps; ++s) {
            const int a = variables_[pick(random)];
            const int b = variables_[pick(random)];
            std::swap(tokens_[a], tokens_[b]);
        }
        Reset(tokens_);
    }

    // Simulated annealing: random moves, a worse one taken with the chance
    // exp(delta / T), T falling from t0 to t1 as the work grows to `until`.
    // Every so many moves `goOn` hears how far it got and may stop it.
    template <typename G>
    bool Anneal(std::mt19937_64& random, std::uint64_t until, double t0, double t1, G&& goOn) {
        if (variables_.empty()) return true;
        const std::uint64_t from = work_;
        const double span = static_cast<double>(std::max<std::uint64_t>(until - from, 1));
        std::uniform_int_distribution<std::size_t> pickVariable(0, variables_.size() - 1);
        std::uniform_int_distribution<std::size_t> pickToken(0,
                                                             letters_.size() + classes_.size() - 1);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        double temperature = t0;
        for (std::uint64_t move = 0; work_ < until; ++move) {
            if (move % 1024 == 0) {
                const double part = static_cast<double>(work_ - from) / span;
                if (!goOn(part)) return false;
                temperature = t0 * std::pow(t1 / t0, part);
            }
            work_ += kMoveWork;
            const int a = variables_[pickVariable(random)];
            const std::size_t r = pickToken(random);
            const Token to = r < letters_.size() ? letters_[r] : classes_[r - letters_.size()];
            if (to == tokens_[a]) continue;
            int b = -1;
            if (IsLetter(to) && held_[to] != 0) {
                b = *std::find_if(variables_.begin(), variables_.end(),
                                  [&](int v) { return tokens_[v] == to; });
            } else if (!IsLetter(to) && held_[to] >= CapacityOf(to)) {
                continue;
            }
            const Token back = b >= 0 ? tokens_[a] : Token{0};
            const double delta = Delta(a, to, b, back);
            if (delta >= 0.0 || chance(random) < std::exp(delta / temperature)) {
                Apply(a, to, b, back);
            }
        }
        return true;
    }

    // What the best other move of each byte would cost, at a local optimum.
    [[nodiscard]] std::array<float, 256> Margins() {
        std::array<double, 256> best;
        best.fill(-std::numeric_limits<double>::infinity());
        ForEachMove([&](int a, Token ta, int b, Token tb) {
            const double delta = Delta(a, ta, b, tb);
            best[a] = std::max(best[a], delta);
            if (b >= 0) best[b] = std::max(best[b], delta);
        });
        std::array<float, 256> margins;
        margins.fill(kKept);
        for (const int v : variables_) {
            if (std::isfinite(best[v])) margins[v] = static_cast<float>(std::max(0.0, -best[v]));
        }
        return margins;
    }

    [[nodiscard]] const TokenMap& Tokens() const { return tokens_; }
    [[nodiscard]] double Total() const { return total_; }
    // The model scores looked up so far, a five-gram's counted as kFivegramWork.
    [[nodiscard]] std::uint64_t Work() const { return work_; }

private:
    [[nodiscard]] float Value(std::uint32_t t) {
        work_ += N == 5 ? kFivegramWork : 1;
        const auto& b = grams_.bytes[t];
        if constexpr (N == 5) {
            return grams_.counts[t] *
                   five_->Score(tokens_[b[0]], tokens_[b[1]], tokens_[b[2]], tokens_[b[3]], tokens_[b[4]]);
        } else {
            const Token c = tokens_[b[1]];
            const Token d = tokens_[b[2]];
            const Token e = tokens_[b[3]];
            return grams_.counts[t] *
                   (quad_ != nullptr ? quad_->Score(tokens_[b[0]], c, d, e) : tri_.Trigram(c, d, e));
        }
    }

    // Calls f(a, ta, b, tb) for every move from the current assignment: byte
    // a to token ta, and byte b (unless it is -1) to tb. The state may
    // change between calls.
    template <typename F>
    void ForEachMove(F&& f) {
        for (std::size_t i = 0; i < variables_.size(); ++i) {
            const int a = variables_[i];
            for (std::size_t j = i + 1; j < variables_.size(); ++j) {
                const int b = variables_[j];
                if (tokens_[a] != tokens_[b]) f(a, tokens_[b], b, tokens_[a]);
            }
            for (const Token letter : letters_) {
                if (held_[letter] == 0) f(a, letter, -1, Token{0});
            }
            for (const Token c : classes_) {
                if (tokens_[a] != c && held_[c] < CapacityOf(c)) f(a, c, -1, Token{0});
            }
        }
    }

    [[nodiscard]] double Cost(int b, Token t) const {
        return static_cast<double>(grams_.histogram[b]) * cost_[t];
    }

    // The change of the score that the move would make.
    double Delta(int a, Token ta, int b, Token tb) {
        const Token oldA = tokens_[a];
        const Token oldB = b >= 0 ? tokens_[b] : Token{0};
        double delta = Cost(a, ta) - Cost(a, oldA) + (b >= 0 ? Cost(b, tb) - Cost(b, oldB) : 0.0);
        tokens_[a] = ta;
        if (b >= 0) tokens_[b] = tb;
        ForTouched(a, b, [&](std::uint32_t t) { delta += Value(t) - current_[t]; });
        tokens_[a] = oldA;
        if (b >= 0) tokens_[b] = oldB;
        return delta;
    }

    void Apply(int a, Token ta, int b, Token tb) {
        const Token oldA = tokens_[a];
        total_ += Cost(a, ta) - Cost(a, oldA) + (b >= 0 ? Cost(b, tb) - Cost(b, tokens_[b]) : 0.0);
        tokens_[a] = ta;
        if (b >= 0) tokens_[b] = tb;
        ForTouched(a, b, [&](std::uint32_t t) {
            total_ += Value(t) - current_[t];
            current_[t] = Value(t);
        });
        if (b < 0) {
            --held_[oldA];
            ++held_[ta];
        }
    }

    // Calls f once for every n-gram that holds any of the bytes.
    template <typename F>
    void ForTouchedAny(std::span<const int> bytes, F&& f) {
        ++stampNow_;
        for (const int x : bytes) {
            for (const std::uint32_t t : touching_[x]) {
                if (stamp_[t] == stampNow_) continue;
                stamp_[t] = stampNow_;
                f(t);
            }
        }
    }

    // Sets the bytes of the cycle to the tokens of the bytes after them.
    void Rotated(const std::array<int, 3>& cycle) {
        const Token first = tokens_[cycle[0]];
        tokens_[cycle[0]] = tokens_[cycle[1]];
        tokens_[cycle[1]] = tokens_[cycle[2]];
        tokens_[cycle[2]] = first;
    }
    void RotatedBack(const std::array<int, 3>& cycle) {
        const Token last = tokens_[cycle[2]];
        tokens_[cycle[2]] = tokens_[cycle[1]];
        tokens_[cycle[1]] = tokens_[cycle[0]];
        tokens_[cycle[0]] = last;
    }

    // The change of the score that rotating the cycle would make; the
    // tokens change places, so no class holds more or fewer bytes.
    double RotationDelta(const std::array<int, 3>& cycle) {
        double delta = 0.0;
        for (const int x : cycle) delta -= Cost(x, tokens_[x]);
        Rotated(cycle);
        for (const int x : cycle) delta += Cost(x, tokens_[x]);
        ForTouchedAny(cycle, [&](std::uint32_t t) { delta += Value(t) - current_[t]; });
        RotatedBack(cycle);
        return delta;
    }

    void ApplyRotation(const std::array<int, 3>& cycle) {
        for (const int x : cycle) total_ -= Cost(x, tokens_[x]);
        Rotated(cycle);
        for (const int x : cycle) total_ += Cost(x, tokens_[x]);
        ForTouchedAny(cycle, [&](std::uint32_t t) {
            const float value = Value(t);
            total_ += value - current_[t];
            current_[t] = value;
        });
    }

    template <typename F>
    void ForTouched(int a, int b, F&& f) {
        for (const std::uint32_t t : touching_[a]) f(t);
        if (b < 0) return;
        for (const std::uint32_t t : touching_[b]) {
            const auto& bytes = grams_.bytes[t];
            if (std::find(bytes.begin(), bytes.end(), a) == bytes.end()) f(t);
        }
    }

    const Ngrams<N>& grams_;
    const QuadgramModel* quad_;
    const FivegramModel* five_;
    const LanguageModel& tri_;
    std::vector<Token> letters_;
    std::vector<int> variables_;
    std::span<const Token> classes_;
    std::array<float, kTokenCount> cost_{};
    std::vector<std::vector<std::uint32_t>> touching_;
    std::vector<float> current_;
    // Which n-grams ForTouchedAny has seen this time.
    std::vector<std::uint32_t> stamp_;
    std::uint32_t stampNow_ = 0;
    TokenMap tokens_{};
    std::array<int, kTokenCount> held_{};  // bytes of the variables by token
    double total_ = 0.0;
    std::uint64_t work_ = 0;
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
};

// What a search may spend: the model scores it looks up, which is
// about the same time for every length (a fifth of a second on one core),
// so that a short text gets many more moves than a long one.
constexpr std::uint64_t kWorkBudget = 10'000'000;
// Runs of annealing, and the swaps that shake the start table for each run
// after the first; then rounds of shaking and climbing, at least a few
// whatever the length.
constexpr int kRuns = 2;
constexpr int kMinRounds = 4;
constexpr int kMaxRounds = 3000;
constexpr int kRunShake = 12;
// The temperatures of annealing, in nats of the whole text: hot enough at
// first to undo a wrong pair of frequent letters, cold at the end.
constexpr double kHotTemperature = 8.0;
constexpr double kColdTemperature = 0.2;
// No search spends more than this many times the larger of its share and
// the whole budget, however its climbs go.
constexpr std::uint64_t kClimbLimit = 2;
// What annealing the capitals among themselves may spend.
constexpr std::uint64_t kCapitalsWork = kWorkBudget / 20;
// Progress is reported in these steps.
constexpr int kProgressSteps = 1000;

bool IsLatinLetter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The letter tokens of the language, small and capital, the commonest first.
std::vector<Token> LettersByFrequency(Language language) {
    const LanguageModel& model = LanguageModel::Of(language);
    std::vector<Token> letters;
    for (int t = 0; t < kSpaceToken; ++t) {
        if (IsLetterOf(language, static_cast<Token>(t))) letters.push_back(static_cast<Token>(t));
    }
    std::stable_sort(letters.begin(), letters.end(),
                     [&](Token x, Token y) { return model.Unigram(x) > model.Unigram(y); });
    return letters;
}

// Only the letters moved: the bytes of the upper half are solved, and the
// Latin letters too when the upper half holds (almost) none of the text, as
// in a seven-bit encoding; everything else reads as Windows-1251.
Search LettersSearch(const Quadgrams& grams) {
    std::size_t high = 0;
    std::size_t latin = 0;
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80) high += grams.histogram[b];
        if (IsLatinLetter(b)) latin += grams.histogram[b];
    }
    const bool latinMoves = high * 20 < high + latin;
    Search search;
    search.letters = LettersByFrequency(Language::Russian);
    search.classes = kLetterClasses;
    for (int b = 0; b < 256; ++b) search.start[b] = TokenOf(kWindows1251CodePoints[b]);
    for (int b = 0; b < 256; ++b) {
        if (grams.histogram[b] != 0 && (b >= 0x80 || (latinMoves && IsLatinLetter(b))))
            search.variables.push_back(b);
    }
    std::stable_sort(search.variables.begin(), search.variables.end(),
                     [&](int x, int y) { return grams.histogram[x] > grams.histogram[y]; });
    const std::vector<Token>& letters = search.letters;
    for (std::size_t i = 0; i < search.variables.size(); ++i) {
        search.start[search.variables[i]] = i < letters.size() ? letters[i] : kOtherToken;
    }
    return search;
}

// Every byte may have moved: the commonest starts as the space, the next
// ones as letters by frequency, and the climb sorts out the signs. A zero
// byte is no character of any table (the program shows it as "{0}").
Search WholeRangeSearch(const Quadgrams& grams) {
    Search search;
    search.letters = LettersByFrequency(Language::Russian);
    search.classes = kWholeRangeClasses;
    search.classCosts = true;
    search.start.fill(kOtherToken);
    for (int b = 1; b < 256; ++b) {
        if (grams.histogram[b] != 0) search.variables.push_back(b);
    }
    std::stable_sort(search.variables.begin(), search.variables.end(),
                     [&](int x, int y) { return grams.histogram[x] > grams.histogram[y]; });
    const std::vector<Token>& letters = search.letters;
    for (std::size_t i = 0; i < search.variables.size(); ++i) {
        search.start[search.variables[i]] =
            i == 0 ? kSpaceToken : i - 1 < letters.size() ? letters[i - 1] : kOtherToken;
    }
    return search;
}

struct Found {
    TokenMap tokens{};
    double total = -std::numeric_limits<double>::infinity();
    bool cancelled = false;
};

// How much of the whole solve a search may spend, and which stretch of the
// progress it reports.
struct Share {
    int runs = 1;
    std::uint64_t work = 0;
    int progressFrom = 0;
    int progressTo = kProgressSteps;
    // What its climbs may spend at most; 0 for kClimbLimit times the larger
    // of its share and the whole budget.
    std::uint64_t climbLimit = 0;
    // Whether it ends with the rotations of three: a search that gives the
    // table, rather than one that only weighs a language.
    bool rotate = false;
};

// Anneals from the start table in runs, each ended by a climb to the top
// of its hill, the runs after the first from the start table shaken; then
// shakes the best table found and climbs again, round after round, for the
// rest of the share. Annealing finds the right valley where a text repeats
// itself (names, refrains); the rounds find the last few letters.
template <std::size_t N>
Found Run(const Ngrams<N>& grams, const Search& search, const Share& share,
          const SolveOptions& options) {
    Found found;
    Solver solver(grams, search);
    solver.SetLimit(share.climbLimit != 0 ? share.climbLimit
                                          : kClimbLimit * std::max(share.work, kWorkBudget));
    std::mt19937_64 random(options.seed);
    const auto report = [&](double part) {
        const int done = share.progressFrom +
                         static_cast<int>(std::clamp(part, 0.0, 1.0) *
                                          (share.progressTo - share.progressFrom - 1));
        return !options.progress || options.progress(done, kProgressSteps);
    };
    const auto keep = [&] {
        if (solver.Total() > found.total + 1e-9) {
            found.total = solver.Total();
            found.tokens = solver.Tokens();
        }
    };
    // Without runs of annealing, the search climbs from the start table
    // (a solution as another language) and shakes it.
    if (share.runs == 0) {
        solver.Reset(search.start);
        solver.Climb();
        keep();
    }
    const std::uint64_t annealing = share.runs > 0 ? share.work / 2 : 0;
    const std::uint64_t perRun = annealing / static_cast<std::uint64_t>(std::max(share.runs, 1));
    for (int run = 0; run < share.runs && !found.cancelled; ++run) {
        solver.Reset(search.start);
        if (run > 0) solver.Shake(random, kRunShake);
        found.cancelled = !solver.Anneal(random, solver.Work() + perRun, kHotTemperature,
                                         kColdTemperature, [&](double part) {
                                             return report((run + std::min(part, 1.0)) / 2.0 /
                                                           share.runs);
                                         });
        solver.Climb();
        keep();
    }
    // A search from another language's table needs no more than its share;
    // one from scratch gets a few rounds whatever the length.
    const int minRounds = share.runs > 0 ? kMinRounds : 0;
    for (int round = 0; !found.cancelled && round < kMaxRounds &&
                        (round < minRounds || solver.Work() < share.work);
         ++round) {
        found.cancelled =
            !report(static_cast<double>(solver.Work()) / static_cast<double>(share.work));
        if (found.cancelled) break;
        solver.Reset(found.tokens);
        solver.Shake(random, 2 + round % 6);
        solver.Climb();
        keep();
    }
    // Last, the cycles of three that no swap undoes, and a climb after any.
    if (share.rotate && !found.cancelled) {
        solver.Reset(found.tokens);
        if (solver.Rotate(solver.Work() + share.work / kRotationShare)) {
            solver.Climb();
            keep();
        }
    }
    return found;
}

// The capitals of a table found, annealed among themselves with every
// other byte kept. Capitals are rare, and where they stand together (the
// headings of a manual) a wrong cycle of them is a valley that no swap
// leaves and the search as a whole seldom shakes; alone they are cheap to
// anneal. Gives the tokens back as they were unless that reads better.
template <std::size_t N>
TokenMap AnnealCapitals(const Ngrams<N>& grams, const Search& search, const TokenMap& tokens,
                        const SolveOptions& options, bool& cancelled) {
    Search capitals = search;
    std::erase_if(capitals.variables, [&](int v) {
        return !IsLetter(tokens[v]) || tokens[v] < kFirstUpperToken;
    });
    std::erase_if(capitals.letters, [](Token t) { return t < kFirstUpperToken; });
    capitals.classes = {};
    if (capitals.variables.size() < 2) return tokens;
    Solver solver(grams, capitals);
    solver.SetLimit(kClimbLimit * kWorkBudget);
    solver.Reset(tokens);
    const double before = solver.Total();
    std::mt19937_64 random(options.seed);
    cancelled = !solver.Anneal(random, solver.Work() + kCapitalsWork, kHotTemperature,
                               kColdTemperature, [&](double) {
                                   return !options.progress ||
                                          options.progress(kProgressSteps - 1, kProgressSteps);
                               });
    solver.Climb();
    return solver.Total() > before + 1e-9 ? solver.Tokens() : tokens;
}

// What the best other move of each byte would cost under the search's
// language, at the table found.
template <std::size_t N>
std::array<float, 256> MarginsOf(const Ngrams<N>& grams, const Search& search,
                                 const TokenMap& tokens) {
    Solver solver(grams, search);
    solver.Reset(tokens);
    return solver.Margins();
}

// Which character of a class each byte of that class stands for, told by
// how often the byte occurs and by what stands before and after it.
struct Sign {
    char32_t character;
    float share;  // of all characters of Russian prose
    // The chances that a letter, a space, a sign or a digit stands before
    // and after it.
    std::array<float, 4> before;
    std::array<float, 4> after;
};

// Measured on the training text of the model (the dashes and guillemets,
// which it writes as '-' and '"', as in typeset prose).
constexpr Sign kPunctuation[] = {
    {U',', 0.0137f, {0.99f, 0.00f, 0.01f, 0.00f}, {0.00f, 1.00f, 0.00f, 0.00f}},
    {U'-', 0.0100f, {0.30f, 0.50f, 0.20f, 0.00f}, {0.30f, 0.50f, 0.20f, 0.00f}},
    {U'\u2014', 0.0020f, {0.00f, 0.95f, 0.05f, 0.00f}, {0.00f, 0.95f, 0.05f, 0.00f}},
    {U'"', 0.0016f, {0.40f, 0.48f, 0.12f, 0.00f}, {0.50f, 0.25f, 0.25f, 0.00f}},
    {U':', 0.0011f, {0.97f, 0.00f, 0.01f, 0.02f}, {0.00f, 0.97f, 0.03f, 0.00f}},
    {U';', 0.0005f, {0.98f, 0.00f, 0.01f, 0.00f}, {0.00f, 1.00f, 0.00f, 0.00f}},
    {U'\u00AB', 0.0005f, {0.02f, 0.90f, 0.08f, 0.00f}, {0.95f, 0.00f, 0.05f, 0.00f}},
    {U'\u00BB', 0.0005f, {0.85f, 0.00f, 0.15f, 0.00f}, {0.00f, 0.60f, 0.40f, 0.00f}},
    {U'(', 0.0001f, {0.02f, 0.97f, 0.02f, 0.00f}, {0.90f, 0.02f, 0.05f, 0.02f}},
    {U')', 0.0001f, {0.75f, 0.01f, 0.19f, 0.05f}, {0.04f, 0.63f, 0.34f, 0.00f}},
    {U'\'', 0.00003f, {0.88f, 0.11f, 0.02f, 0.00f}, {0.80f, 0.05f, 0.03f, 0.12f}},
    {U'/', 0.00003f, {0.65f, 0.06f, 0.10f, 0.19f}, {0.71f, 0.04f, 0.06f, 0.19f}},
    {U'*', 0.00001f, {0.18f, 0.45f, 0.27f, 0.09f}, {0.27f, 0.27f, 0.45f, 0.00f}},
    {U'[', 0.00001f, {0.00f, 1.00f, 0.00f, 0.00f}, {0.60f, 0.15f, 0.00f, 0.25f}},
    {U']', 0.00001f, {0.60f, 0.15f, 0.00f, 0.25f}, {0.00f, 0.60f, 0.40f, 0.00f}},
};
constexpr Sign kSentenceEnds[] = {
    {U'.', 0.0167f, {0.87f, 0.00f, 0.12f, 0.01f}, {0.16f, 0.73f, 0.11f, 0.00f}},
    {U'!', 0.0011f, {0.84f, 0.01f, 0.14f, 0.00f}, {0.00f, 0.80f, 0.20f, 0.00f}},
    {U'?', 0.0009f, {0.94f, 0.02f, 0.03f, 0.00f}, {0.00f, 0.89f, 0.11f, 0.00f}},
    {U'\u2026', 0.0003f, {0.90f, 0.00f, 0.10f, 0.00f}, {0.00f, 0.90f, 0.10f, 0.00f}},
};
// Digits and Latin letters stand alike: only their frequency tells them apart.
constexpr std::array<float, 4> kAnyNeighbour = {0.25f, 0.25f, 0.25f, 0.25f};
constexpr Sign kDigits[] = {
    {U'0', 0.00018f, kAnyNeighbour, kAnyNeighbour}, {U'1', 0.00015f, kAnyNeighbour, kAnyNeighbour},
    {U'9', 0.00011f, kAnyNeighbour, kAnyNeighbour}, {U'2', 0.00011f, kAnyNeighbour, kAnyNeighbour},
    {U'5', 0.00008f, kAnyNeighbour, kAnyNeighbour}, {U'3', 0.00008f, kAnyNeighbour, kAnyNeighbour},
    {U'8', 0.00007f, kAnyNeighbour, kAnyNeighbour}, {U'4', 0.00004f, kAnyNeighbour, kAnyNeighbour},
    {U'6', 0.00004f, kAnyNeighbour, kAnyNeighbour}, {U'7', 0.00002f, kAnyNeighbour, kAnyNeighbour},
};
// The signs of the upper half of Windows-1251, for a table that moved only
// that half: typeset dashes and quotes (measured profiles where the training
// text has the sign, its ASCII cousin's otherwise).
constexpr Sign kHighSigns[] = {
    {U'\u2014', 0.0020f, {0.00f, 0.95f, 0.05f, 0.00f}, {0.00f, 0.95f, 0.05f, 0.00f}},
    {U'\u00AB', 0.0005f, {0.02f, 0.90f, 0.08f, 0.00f}, {0.95f, 0.00f, 0.05f, 0.00f}},
    {U'\u00BB', 0.0005f, {0.85f, 0.00f, 0.15f, 0.00f}, {0.00f, 0.60f, 0.40f, 0.00f}},
    {U'\u2019', 0.0004f, {0.95f, 0.02f, 0.03f, 0.00f}, {0.90f, 0.07f, 0.03f, 0.00f}},
    {U'\u2013', 0.0003f, {0.05f, 0.85f, 0.05f, 0.05f}, {0.05f, 0.85f, 0.05f, 0.05f}},
    {U'\u201E', 0.0002f, {0.02f, 0.90f, 0.08f, 0.00f}, {0.95f, 0.00f, 0.05f, 0.00f}},
    {U'\u201C', 0.0002f, {0.40f, 0.48f, 0.12f, 0.00f}, {0.50f, 0.25f, 0.25f, 0.00f}},
    {U'\u201D', 0.0002f, {0.85f, 0.00f, 0.15f, 0.00f}, {0.00f, 0.60f, 0.40f, 0.00f}},
    {U'\u2018', 0.0001f, {0.10f, 0.80f, 0.10f, 0.00f}, {0.90f, 0.05f, 0.05f, 0.00f}},
    {U'\u2026', 0.0003f, {0.90f, 0.00f, 0.10f, 0.00f}, {0.00f, 0.90f, 0.10f, 0.00f}},
};

// What a byte's own character is worth over an equally likely other, in
// nats: a table that moved some signs likely kept the rest.
constexpr double kOwnSignBonus = 4.0;
// English letter frequencies.
constexpr char kLatinByFrequency[] = "etaoinshrdlcumwfgypbvkjxqz";
// Signs the model does not tell apart at all.
constexpr char32_t kOtherSigns[] = {U'%', U'\u2116', U'_', U'+', U'=', U'#', U'&', U'@',
                                    U'$', U'<',      U'>', U'|', U'~', U'^', U'`', U'\\',
                                    U'{', U'}',      U'\u00A7', U'\u00B0'};

// What stands beside a byte, in the four kinds of Sign.
int NeighbourKind(Token token) {
    if (IsLetter(token) || token == kLatinToken) return 0;
    if (token == kSpaceToken) return 1;
    if (token == kDigitToken) return 3;
    return 2;
}

struct Neighbours {
    std::array<std::array<std::uint32_t, 4>, 256> before{};
    std::array<std::array<std::uint32_t, 4>, 256> after{};
    // The byte that most often follows each byte, and how often.
    std::array<int, 256> mostFollowedBy{};
    std::array<std::uint32_t, 256> followedCount{};
};

Neighbours CountNeighbours(std::span<const unsigned char> sample, const TokenMap& tokens) {
    Neighbours n;
    std::vector<std::array<std::uint32_t, 256>> pairs(256);
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const unsigned char b = sample[i];
        if (i > 0) ++n.before[b][NeighbourKind(tokens[sample[i - 1]])];
        if (i + 1 < sample.size()) {
            ++n.after[b][NeighbourKind(tokens[sample[i + 1]])];
            ++pairs[b][sample[i + 1]];
        }
    }
    for (int b = 0; b < 256; ++b) {
        const auto& counts = pairs[static_cast<std::size_t>(b)];
        const auto top = std::max_element(counts.begin(), counts.end());
        n.mostFollowedBy[b] = *top == 0 ? -1 : static_cast<int>(top - counts.begin());
        n.followedCount[b] = *top;
    }
    return n;
}

// CR LF: two bytes, no letters, that only ever stand together and in that
// order, however the model took them (in a text of few lines, a pair after
// every sentence end may read as signs as well).
std::optional<std::pair<int, int>> CarriageReturnLineFeed(const Quadgrams& grams,
                                                          const TokenMap& tokens,
                                                          const Neighbours& n) {
    std::optional<std::pair<int, int>> found;
    for (int cr = 1; cr < 256; ++cr) {
        const int lf = n.mostFollowedBy[cr];
        const std::uint32_t count = grams.histogram[cr];
        if (lf <= 0 || lf == cr || count < 2 || IsLetter(tokens[cr]) ||
            IsLetter(tokens[lf]) || n.followedCount[cr] != count ||
            grams.histogram[lf] != count) {
            continue;
        }
        if (!found || count > grams.histogram[found->first]) found = std::pair{cr, lf};
    }
    return found;
}

// The log-likelihood that a byte seen `count` times in `length`, with those
// neighbours, is the sign.
double SignLikelihood(const Sign& sign, int b, std::uint32_t count, std::size_t length,
                      const Neighbours& n) {
    double ll = 0.0;
    for (int k = 0; k < 4; ++k) {
        ll += static_cast<double>(n.before[b][k]) * std::log(std::max(sign.before[k], 0.01f));
        ll += static_cast<double>(n.after[b][k]) * std::log(std::max(sign.after[k], 0.01f));
    }
    const double expected = static_cast<double>(sign.share) * static_cast<double>(length);
    return ll + count * std::log(expected) - expected;
}

// Gives the bytes of one class their characters, the commonest byte first,
// each the likeliest character still free; a byte's margin is at most what
// its character wins over the next likeliest.
void AssignSigns(std::span<const Sign> signs, const std::vector<int>& bytes,
                 const std::array<std::uint32_t, 256>& histogram, std::size_t length,
                 const Neighbours& n, std::vector<bool>& taken, CharMap& map,
                 std::array<float, 256>& margins, bool preferOwn = false) {
    std::vector<bool> usedSign(signs.size());
    for (const int b : bytes) {
        double best = -std::numeric_limits<double>::infinity();
        double second = best;
        std::size_t chosen = signs.size();
        for (std::size_t s = 0; s < signs.size(); ++s) {
            if (usedSign[s]) continue;
            const double ll = SignLikelihood(signs[s], b, histogram[b], length, n) +
                              (preferOwn && signs[s].character == kWindows1251CodePoints[b]
                                   ? kOwnSignBonus
                                   : 0.0);
            if (ll > best) {
                second = best;
                best = ll;
                chosen = s;
            } else if (ll > second) {
                second = ll;
            }
        }
        if (chosen == signs.size()) continue;  // more bytes than signs: left to the caller
        usedSign[chosen] = true;
        map[b] = signs[chosen].character;
        taken[b] = true;
        margins[b] = std::min(margins[b], static_cast<float>(best - second));
    }
}

// A character of Windows-1251 that no byte has yet, for a byte the model
// cannot place: a text keeps its length with it.
char32_t FreeSign(const CharMap& map, std::span<const int> bytes) {
    for (const char32_t c : kOtherSigns) {
        if (std::none_of(bytes.begin(), bytes.end(), [&](int b) { return map[b] == c; })) return c;
    }
    return U'?';
}

bool IsOwnClass(int b, Token token) { return TokenOf(kWindows1251CodePoints[b]) == token; }

// The characters of a table whose classes were solved over the whole range.
// Where the space stayed at 0x20, every byte whose own character is of the
// class found keeps it, so that a table that moved only some of the signs
// keeps the others.
void ConcreteWholeRange(std::span<const unsigned char> sample, const Quadgrams& grams,
                        TokenMap tokens, CharMap& map, std::array<float, 256>& margins) {
    if (const auto pair = CarriageReturnLineFeed(grams, tokens, CountNeighbours(sample, tokens))) {
        tokens[pair->first] = tokens[pair->second] = kSpaceToken;
    }
    const Neighbours n = CountNeighbours(sample, tokens);
    // 0x20 is the space only if it is the commonest byte read as one.
    bool keepOwn = grams.histogram[0x20] != 0 && tokens[0x20] == kSpaceToken;
    for (int b = 0; b < 256; ++b) {
        if (tokens[b] == kSpaceToken && grams.histogram[b] > grams.histogram[0x20]) keepOwn = false;
    }
    std::vector<int> present;
    for (int b = 1; b < 256; ++b) {
        if (grams.histogram[b] != 0) present.push_back(b);
    }
    std::stable_sort(present.begin(), present.end(),
                     [&](int x, int y) { return grams.histogram[x] > grams.histogram[y]; });
    std::vector<bool> taken(256);
    for (const int b : present) {
        if (IsLetter(tokens[b])) {
            map[b] = LetterCodePoint(tokens[b]);
            taken[b] = true;
        } else if (keepOwn && IsOwnClass(b, tokens[b])) {
            map[b] = kWindows1251CodePoints[b];
            taken[b] = true;
        }
    }
    const auto ofClass = [&](Token token) {
        std::vector<int> bytes;
        for (const int b : present) {
            if (!taken[b] && tokens[b] == token) bytes.push_back(b);
        }
        return bytes;
    };
    const auto held = [&](char32_t c) {
        return std::any_of(present.begin(), present.end(),
                           [&](int b) { return taken[b] && map[b] == c; });
    };

    // The space is the commonest; of the others, a byte nearly always
    // followed by one same other byte of the class is a CR before an LF.
    std::vector<int> spaces = ofClass(kSpaceToken);
    for (const int b : spaces) {
        if (!taken[b] && !held(U' ')) {
            map[b] = U' ';
            taken[b] = true;
        }
    }
    for (const int b : spaces) {
        if (taken[b]) continue;
        const int next = n.mostFollowedBy[b];
        if (next >= 0 && next != b && !taken[next] && tokens[next] == kSpaceToken &&
            n.followedCount[b] * 10 >= grams.histogram[b] * 9 && !held(U'\r')) {
            map[b] = U'\r';
            map[next] = U'\n';
            taken[b] = taken[next] = true;
        }
    }
    // Of the others, the line break is the one that follows letters and
    // signs, where a tab or an indent follows a line break.
    const auto afterText = [&](int b) {
        return 1.0 - static_cast<double>(n.before[b][1]) / std::max<double>(grams.histogram[b], 1);
    };
    int lineBreak = -1;
    for (const int b : spaces) {
        if (!taken[b] && (lineBreak < 0 || afterText(b) > afterText(lineBreak))) lineBreak = b;
    }
    for (const int b : spaces) {
        if (taken[b]) continue;
        const char32_t choice = b == lineBreak && !held(U'\n') ? U'\n'
                                : !held(U'\t')                 ? U'\t'
                                                               : U'\u00A0';
        if (choice == U'\t' || choice == U'\u00A0') margins[b] = 0.0f;
        map[b] = choice;
        taken[b] = true;
    }

    const std::size_t length = grams.length;
    AssignSigns(kSentenceEnds, ofClass(kSentenceEndToken), grams.histogram, length, n, taken, map,
                margins);
    AssignSigns(kPunctuation, ofClass(kPunctuationToken), grams.histogram, length, n, taken, map,
                margins);
    AssignSigns(kDigits, ofClass(kDigitToken), grams.histogram, length, n, taken, map, margins);
    std::vector<int> latin = ofClass(kLatinToken);
    for (std::size_t i = 0; i < latin.size() && i + 1 < sizeof kLatinByFrequency; ++i) {
        map[latin[i]] = static_cast<char32_t>(kLatinByFrequency[i]);
        margins[latin[i]] = 0.0f;
        taken[latin[i]] = true;
    }
    // What is left (other signs, and any byte beyond a class's characters).
    for (const int b : present) {
        if (taken[b]) continue;
        map[b] = FreeSign(map, present);
        margins[b] = 0.0f;
        taken[b] = true;
    }
}

// The characters of a table where only the letters moved.
// The characters of a table where only the letters (the upper half)
// moved: the signs found there by their profiles, a byte's own sign
// preferred; what the model cannot place gets a free sign.
void ConcreteLetters(std::span<const unsigned char> sample, const Quadgrams& grams,
                     const Search& search, const TokenMap& tokens, CharMap& map,
                     std::array<float, 256>& margins) {
    for (int b = 0; b < 256; ++b) map[b] = kWindows1251CodePoints[b];
    std::vector<bool> taken(256);
    for (int b = 0; b < 256; ++b) taken[b] = grams.histogram[b] == 0;
    const auto ofClass = [&](Token token) {
        std::vector<int> bytes;
        for (const int b : search.variables) {
            if (tokens[b] == token) bytes.push_back(b);
        }
        return bytes;
    };
    for (const int b : search.variables) {
        taken[b] = IsLetter(tokens[b]);
        if (taken[b]) map[b] = LetterCodePoint(tokens[b]);
    }
    for (int b = 0; b < 256; ++b) {
        if (!taken[b] && std::find(search.variables.begin(), search.variables.end(), b) ==
                             search.variables.end()) {
            taken[b] = true;  // kept as it is
        }
    }
    const Neighbours n = CountNeighbours(sample, tokens);
    AssignSigns(kHighSigns, ofClass(kOtherToken), grams.histogram, grams.length, n, taken, map,
                margins, true);
    for (const int b : search.variables) {
        if (taken[b]) continue;
        // A sign of its own the byte keeps; one that would be a letter,
        // which another byte holds, or that is spent, gives way.
        const char32_t own = kWindows1251CodePoints[b];
        const bool ownFree = !IsLetter(TokenOf(own)) &&
                             std::none_of(search.variables.begin(), search.variables.end(),
                                          [&](int v) { return v != b && taken[v] && map[v] == own; });
        map[b] = ownFree ? own : FreeSign(map, search.variables);
        margins[b] = 0.0f;
        taken[b] = true;
    }
}

// A byte of the whole range lost to a letter-only reading costs at least
// this much a character before the whole-range reading is believed.
constexpr double kWholeRangeMargin = 0.05;

// What the five-grams' polish of the Russian table may spend.
constexpr std::uint64_t kPolishWork = kWorkBudget / 8;

// What trying each language beside Russian may spend, and how much better
// (in nats of the whole text) another language must read to be chosen.
constexpr std::uint64_t kLanguageWork = kWorkBudget / 10;
constexpr double kLanguageMargin = 2.0;
// How far below held-out Russian text, in nats a letter, a reading as
// Russian may be for another language to be worth trying.
constexpr double kNearTextMargin = 2.5;

// How well the language's own trigram model reads the text under the
// tokens, with what choosing a sign within its class costs: comparable
// between languages, as all models share the tokens.
double LanguageTotal(const Quadgrams& grams, const TokenMap& tokens, Language language) {
    const LanguageModel& model = LanguageModel::Of(language);
    double total = 0.0;
    for (std::size_t t = 0; t < grams.bytes.size(); ++t) {
        const auto& g = grams.bytes[t];
        total += grams.counts[t] * (model.Trigram(tokens[g[1]], tokens[g[2]], tokens[g[3]]) +
                                    WithinClassCost(tokens[g[3]]));
    }
    return total;
}

// The search as another language, from a table found as Russian: the
// letters the language lacks go to its own letters that no byte holds, the
// commonest first.
Search AsLanguage(const Search& russian, const TokenMap& tokens, Language language) {
    Search search = russian;
    search.language = language;
    search.letters = LettersByFrequency(language);
    search.start = tokens;
    std::vector<bool> held(kTokenCount);
    for (const int v : search.variables) held[tokens[v]] = true;
    std::size_t next = 0;
    for (const int v : search.variables) {
        if (!IsLetter(tokens[v]) || IsLetterOf(language, tokens[v])) continue;
        while (next < search.letters.size() && held[search.letters[next]]) ++next;
        search.start[v] = next < search.letters.size() ? search.letters[next++] : kOtherToken;
    }
    return search;
}

}  // namespace

Solution SolveTable(std::span<const unsigned char> bytes, const SolveOptions& options) {
    Solution solution;
    solution.margin.fill(kKept);
    solution.refusal = RefusalOfInput(bytes);
    if (solution.refusal != Refusal::None) return solution;
    const std::vector<unsigned char> sample = Sample(bytes, kSolveSample);
    const Quadgrams grams = CountNgrams<4>(sample);

    // The space is the commonest character of prose: where byte 0x20 is not
    // the commonest, the space, and so every sign, may have moved; where it
    // is not even half as common, it surely did.
    const std::uint32_t top = *std::max_element(grams.histogram.begin(), grams.histogram.end());
    const std::uint32_t spaces = grams.histogram[0x20];
    const bool tryLetters = 2 * spaces >= top;
    const bool tryWhole = spaces != top;

    // Russian first, with the four-grams, over most of the progress; then
    // the other languages, and last a polish of the table chosen.
    constexpr int kRussianProgress = kProgressSteps * 6 / 10;
    constexpr int kLanguagesProgress = kProgressSteps * 9 / 10;
    Share letterShare{options.restarts > 0 ? options.restarts : kRuns, kWorkBudget, 0,
                      kRussianProgress};
    Share wholeShare = letterShare;
    if (tryLetters && tryWhole) {
        // The letters' reading is here the cheaper check: the whole range
        // has the more to find.
        letterShare.work = kWorkBudget / 4;
        wholeShare.work = kWorkBudget - letterShare.work;
        letterShare.progressTo = wholeShare.progressFrom = kRussianProgress / 4;
    }
    Search search = LettersSearch(grams);
    Found found;
    if (tryLetters) found = Run(grams, search, letterShare, options);
    if (tryWhole && !found.cancelled) {
        Search whole = WholeRangeSearch(grams);
        Found wholeFound = Run(grams, whole, wholeShare, options);
        if (!tryLetters || wholeFound.cancelled ||
            wholeFound.total >
                found.total + kWholeRangeMargin * static_cast<double>(grams.length)) {
            found = wholeFound;
            search = std::move(whole);
            solution.wholeRange = true;
        }
    }

    // Then each other language from the Russian table, its letters given
    // to the bytes of letters that language lacks; the language whose
    // model reads the result best wins.
    Language language = Language::Russian;
    double best = LanguageTotal(grams, found.tokens, language);
    const Found russian = found;
    const Search russianSearch = search;
    // Bytes whose Russian reading is nowhere near text (random bytes, one
    // repeated byte) are no text in the other languages either.
    const Reading russianReading = ReadingOf(grams, found.tokens, Language::Russian);
    const bool nearText = russianReading.letters >= 8 &&
                          russianReading.letterScore >
                              LanguageModel::Of(Language::Russian).LetterScore() - kNearTextMargin;
    for (std::size_t l = 1; l < kLanguageCount && nearText && !found.cancelled; ++l) {
        Search other = AsLanguage(russianSearch, russian.tokens, kLanguages[l]);
        const int from = kRussianProgress + static_cast<int>(l - 1) *
                                                (kLanguagesProgress - kRussianProgress) /
                                                static_cast<int>(kLanguageCount - 1);
        const int to = kRussianProgress + static_cast<int>(l) *
                                              (kLanguagesProgress - kRussianProgress) /
                                              static_cast<int>(kLanguageCount - 1);
        Found tried = Run(grams, other, Share{0, kLanguageWork, from, to}, options);
        if (tried.cancelled) {
            found.cancelled = true;
            break;
        }
        const double total = LanguageTotal(grams, tried.tokens, kLanguages[l]);
        if (total > best + kLanguageMargin) {
            best = total;
            language = kLanguages[l];
            found = tried;
            search = std::move(other);
        }
    }
    // The language chosen gets the search a solve from scratch would have
    // had: its trigrams are a weaker guide than the Russian four-grams, and
    // a trigram is cheap to look up.
    if (language != Language::Russian && !found.cancelled) {
        search.start = found.tokens;
        Found refined = Run(grams, search,
                            Share{0, kWorkBudget, kLanguagesProgress, kProgressSteps, 0, true},
                            options);
        found.cancelled = refined.cancelled;
        if (refined.total > found.total) {
            found = refined;
            best = LanguageTotal(grams, found.tokens, language);
        }
    }
    // A language that wins by its score but whose letters do not read as
    // text gives way to Russian, if that reads.
    if (language != Language::Russian && !ReadsAsText(ReadingOf(grams, found.tokens, language)) &&
        ReadsAsText(ReadingOf(grams, russian.tokens, Language::Russian))) {
        language = Language::Russian;
        found.tokens = russian.tokens;
        search = russianSearch;
        best = LanguageTotal(grams, found.tokens, language);
    }
    // A Russian table, found by the four-grams, is polished by the
    // five-grams, which see more of a word and so tell apart rare letters
    // that four characters cannot. Only the letters move among themselves:
    // which bytes are letters and which signs the search settled, and the
    // other languages were tried from its table as it was.
    std::optional<Fivegrams> fives;
    if (language == Language::Russian && !found.cancelled) {
        fives = CountFivegrams(sample);
        Search fine = search;
        fine.start = found.tokens;
        fine.classes = {};
        std::erase_if(fine.variables, [&](int v) { return !IsLetter(found.tokens[v]); });
        const Found polished =
            Run(*fives, fine,
                Share{0, kPolishWork, kLanguagesProgress, kProgressSteps, kClimbLimit * kPolishWork,
                      true},
                options);
        found.cancelled = polished.cancelled;
        found.tokens = polished.tokens;
        best = LanguageTotal(grams, found.tokens, language);
    }
    if (!found.cancelled && nearText) {
        found.tokens = fives ? AnnealCapitals(*fives, search, found.tokens, options, found.cancelled)
                             : AnnealCapitals(grams, search, found.tokens, options, found.cancelled);
        best = LanguageTotal(grams, found.tokens, language);
    }
    solution.language = language;
    solution.cancelled = found.cancelled;
    if (options.progress && !solution.cancelled) (void)options.progress(kProgressSteps, kProgressSteps);

    // Weighed by the four-grams, which cost half as much: where they would
    // rather move a letter that the five-grams placed, the byte is unsure.
    const std::array<float, 256> margins = MarginsOf(grams, search, found.tokens);
    for (int b = 0; b < 256; ++b) {
        if (grams.histogram[b] != 0) solution.margin[b] = margins[b];
    }
    if (solution.wholeRange) {
        for (int b = 0; b < 256; ++b) solution.map[b] = kWindows1251CodePoints[b];
        ConcreteWholeRange(sample, grams, found.tokens, solution.map, solution.margin);
    } else {
        ConcreteLetters(sample, grams, search, found.tokens, solution.map, solution.margin);
    }
    solution.score = best / static_cast<double>(grams.length);
    if (!ReadsAsText(ReadingOf(grams, found.tokens, language))) solution.refusal = Refusal::NotText;
    return solution;
}

std::vector<int> UnsureBytes(const Solution& solution) {
    std::vector<int> unsure;
    for (int b = 0; b < 256; ++b) {
        if (solution.margin[b] < kUnsureMargin) unsure.push_back(b);
    }
    return unsure;
}

}  // namespace runeshift::finder
