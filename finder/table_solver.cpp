// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_solver.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "ngram_sample.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

using namespace detail;

// At most this much of an input is solved over.
constexpr std::size_t kSolveSample = 8 * kSampleWindow;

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
            if (IsLetter(tokens_[v])) used_[tokens_[v]] = true;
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
                if (IsLetter(tokens_[a])) improved |= TryMove(a, kOtherToken, -1, 0);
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
            if (IsLetter(oldA)) used_[oldA] = false;
            if (IsLetter(ta)) used_[ta] = true;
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
        } else if (IsLetter(best[b])) {
            solution.map[b] = LetterCodePoint(best[b]);
        } else {
            // A byte of the text that the model took for no letter: shown as
            // itself, unless that would be a letter that another byte holds.
            solution.map[b] = IsLetter(TokenOf(own)) ? kUndefinedCodePoint : own;
        }
    }
    solution.score = bestTotal / static_cast<double>(trigrams.length);
    if (!ReadsAsRussian(solution.score, trigrams, best)) {
        solution.refusal = Refusal::NotRussian;
    }
    return solution;
}

}  // namespace runeshift::finder
