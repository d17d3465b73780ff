// SPDX-License-Identifier: GPL-3.0-or-later
// How often the finder finds the right table, on samples cut from Russian
// text that the model was not trained on. Prints a Markdown table.
//
//     finder_accuracy [SAMPLES]
//
// Four kinds of damage: the text simply in another Cyrillic page (one wrong
// step: a reader took it for Windows-1251); written in one page, read as
// another and saved in a third (two wrong steps); that once more (three);
// and a table of its own (a random one-to-one mapping of the 66 letters
// onto the bytes 0x80..0xFF).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "code_pages.hpp"
#include "finder_corpus.hpp"
#include "language_model.hpp"
#include "table_finder.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace {

using namespace runeshift::finder;

using runeshift::bench::Encode;

// The text as the page gives it back: what a perfect table must show.
std::u32string RoundTrip(const std::u32string& text, std::size_t page) {
    std::u32string result;
    for (const unsigned char b : Encode(text, page)) result += (*kCodePages[page].codePoints)[b];
    return result;
}

// The share of Russian letters of `expected` that the map gives back.
double LettersRight(const std::vector<unsigned char>& bytes, const CharMap& map,
                    const std::u32string& expected) {
    std::size_t letters = 0;
    std::size_t right = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!IsRussianLetter(TokenOf(expected[i]))) continue;
        ++letters;
        right += map[bytes[i]] == expected[i];
    }
    return letters == 0 ? 1.0 : static_cast<double>(right) / static_cast<double>(letters);
}

std::vector<std::size_t> CyrillicPages() {
    std::vector<std::size_t> pages;
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
        if (HoldsRussian(kCodePages[p])) pages.push_back(p);
    }
    return pages;
}

// A chain of `steps` conversions (two or three wrong steps) that keeps every
// Russian letter apart, so that a table can undo it.
Chain RandomChain(std::mt19937& random, int steps) {
    const auto cyrillic = CyrillicPages();
    while (true) {
        const std::size_t a = cyrillic[random() % cyrillic.size()];
        Chain chain{{static_cast<std::uint8_t>(a)}};
        // Where each letter of the first page stands after the steps so far.
        std::vector<int> letters;
        for (int x = 0; x < 256; ++x) {
            if (IsRussianLetter(TokenOf((*kCodePages[a].codePoints)[x]))) letters.push_back(x);
        }
        bool lossless = true;
        for (int s = 0; s < steps && lossless; ++s) {
            const std::size_t b = random() % kCodePageCount;
            const std::size_t c = random() % kCodePageCount;
            if (b == c) {
                lossless = false;
                break;
            }
            const auto step = StepBytes(b, c);
            std::vector<bool> hit(256);
            for (int& x : letters) {
                x = step[x];
                if (hit[x] || x < 0x80) lossless = false;
                hit[x] = true;
            }
            chain.pages.push_back(static_cast<std::uint8_t>(b));
            chain.pages.push_back(static_cast<std::uint8_t>(c));
        }
        if (lossless) return chain;
    }
}

std::vector<unsigned char> Apply(const Chain& chain, const std::u32string& text) {
    auto bytes = Encode(text, chain.pages[0]);
    for (std::size_t i = 1; i + 1 < chain.pages.size(); i += 2) {
        const auto step = StepBytes(chain.pages[i], chain.pages[i + 1]);
        for (auto& b : bytes) b = step[b];
    }
    return bytes;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::u32string corpus = runeshift::bench::HeldOutText();
    if (corpus.empty()) {
        std::fprintf(stderr,
                     "finder_accuracy: no held-out text in %s (apt-get install fortunes-ru)\n",
                     runeshift::bench::kFortuneFolder);
        return 1;
    }
    const int samples = argc > 1 ? std::atoi(argv[1]) : 100;
    const auto cyrillic = CyrillicPages();
    std::mt19937 random(7);
    std::printf(
        "| characters | one wrong step: right first | two wrong steps: right first | three wrong "
        "steps: right first | unknown table: letters right (median) |\n");
    std::printf("|---:|---:|---:|---:|---:|\n");
    for (const std::size_t length : {100, 300, 1000, 5000}) {
        int oneRight = 0;
        int twoRight = 0;
        int threeRight = 0;
        std::vector<double> solved;
        for (int s = 0; s < samples; ++s) {
            const std::size_t start = (corpus.size() - length) / static_cast<std::size_t>(samples) *
                                      static_cast<std::size_t>(s);
            const std::u32string text = corpus.substr(start, length);

            const std::size_t page =
                cyrillic[1 + static_cast<std::size_t>(s) % (cyrillic.size() - 1)];
            const auto oneBytes = Encode(text, page);
            const Ranking one = RankCandidates(oneBytes, 1);
            const bool oneOk = !one.candidates.empty() &&
                               LettersRight(oneBytes, ComposeChain(one.candidates[0].chain),
                                            RoundTrip(text, page)) == 1.0;
            oneRight += oneOk;

            for (const int steps : {1, 2}) {
                const Chain chain = RandomChain(random, steps);
                const auto bytes = Apply(chain, text);
                const Ranking ranking = RankCandidates(bytes, 1);
                (steps == 1 ? twoRight : threeRight) +=
                    !ranking.candidates.empty() &&
                    LettersRight(bytes, ComposeChain(ranking.candidates[0].chain),
                                 RoundTrip(text, chain.pages[0])) == 1.0;
            }

            // A private table: the 66 letters of Windows-1251 onto shuffled high bytes.
            std::vector<unsigned char> high(128);
            for (int b = 0; b < 128; ++b) high[b] = static_cast<unsigned char>(0x80 + b);
            std::shuffle(high.begin(), high.end(), random);
            auto privateBytes = Encode(text, 0);
            for (auto& b : privateBytes) {
                const char32_t cp = runeshift::kWindows1251CodePoints[b];
                const Token token = TokenOf(cp);
                if (IsRussianLetter(token))
                    b = high[token];
                else if (b >= 0x80)
                    b = high[66 + (b % 62)];
            }
            const Solution solution = SolveTable(privateBytes);
            solved.push_back(LettersRight(privateBytes, solution.map, RoundTrip(text, 0)));
        }
        std::printf("| %zu | %.1f %% | %.1f %% | %.1f %% | %.1f %% |\n", length,
                    100.0 * oneRight / samples, 100.0 * twoRight / samples,
                    100.0 * threeRight / samples, 100.0 * Median(solved));
        std::fflush(stdout);
    }
    return 0;
}
