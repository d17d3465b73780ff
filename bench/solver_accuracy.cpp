// SPDX-License-Identifier: GPL-3.0-or-later
// How well the solver finds a table of the text's own, on samples cut from
// Russian text that the model was not trained on. Prints a Markdown table.
//
//     solver_accuracy [SAMPLES] [--write DIR]
//
// Three kinds of table: the 66 letters moved to random bytes of the upper
// half (ASCII kept); all 256 byte values moved (space, line breaks, signs
// and digits too); and the letters moved in a text where every fourth word
// is English, whose Latin letters must stay. --write DIR also writes one
// sample of the first two kinds at 1,000 and 5,000 characters, for timing
// the whole program on them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "finder_corpus.hpp"
#include "language_model.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace {

using namespace runeshift::finder;
using runeshift::kWindows1251CodePoints;

// English words for the mixed text: a licence text, which no model of
// ours has seen.
std::vector<std::string> EnglishWords() {
    std::ifstream in("/usr/share/common-licenses/GPL-3");
    std::vector<std::string> words;
    std::string word;
    for (char c; in.get(c);) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word += c;
        } else {
            if (word.size() >= 2) words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Every fourth word of the text replaced by an English one.
std::vector<unsigned char> Mixed(const std::vector<unsigned char>& text,
                                 const std::vector<std::string>& english, std::mt19937& random) {
    std::vector<unsigned char> mixed;
    int word = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool space = text[i] == ' ' || text[i] == '\n';
        if (!space && !inWord && ++word % 4 == 0 && !english.empty()) {
            const std::string& w = english[random() % english.size()];
            mixed.insert(mixed.end(), w.begin(), w.end());
            while (i + 1 < text.size() && text[i + 1] != ' ' && text[i + 1] != '\n') ++i;
            inWord = true;
            continue;
        }
        inWord = !space;
        mixed.push_back(text[i]);
    }
    return mixed;
}

struct Measure {
    double lettersRight = 0.0;  // of the Russian letters
    double allRight = 0.0;      // of all characters
    bool latinKept = true;
};

Measure Score(const std::vector<unsigned char>& plain, const std::vector<unsigned char>& moved,
              const Solution& solution) {
    std::size_t letters = 0;
    std::size_t lettersRight = 0;
    std::size_t right = 0;
    Measure m;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char32_t expected = kWindows1251CodePoints[plain[i]];
        const bool ok = solution.refusal == Refusal::None && solution.map[moved[i]] == expected;
        right += ok;
        if (IsRussianLetter(TokenOf(expected))) {
            ++letters;
            lettersRight += ok;
        }
        if (TokenOf(expected) == kLatinToken && !ok) m.latinKept = false;
    }
    m.lettersRight = letters == 0 ? 1.0 : static_cast<double>(lettersRight) / static_cast<double>(letters);
    m.allRight = static_cast<double>(right) / static_cast<double>(plain.size());
    return m;
}

// The 66 letters onto shuffled bytes of the upper half, the other bytes of
// the upper half onto what is left.
std::vector<unsigned char> MoveLetters(const std::vector<unsigned char>& text,
                                       std::mt19937& random) {
    std::vector<unsigned char> high(128);
    for (int b = 0; b < 128; ++b) high[b] = static_cast<unsigned char>(0x80 + b);
    std::shuffle(high.begin(), high.end(), random);
    std::vector<unsigned char> moved = text;
    for (auto& b : moved) {
        const Token token = TokenOf(kWindows1251CodePoints[b]);
        if (IsRussianLetter(token))
            b = high[token];
        else if (b >= 0x80)
            b = high[66 + (b % 62)];
    }
    return moved;
}

// Every byte value 1..255 onto another.
std::vector<unsigned char> MoveAll(const std::vector<unsigned char>& text, std::mt19937& random) {
    std::vector<unsigned char> to(255);
    for (int b = 0; b < 255; ++b) to[b] = static_cast<unsigned char>(b + 1);
    std::shuffle(to.begin(), to.end(), random);
    std::vector<unsigned char> moved = text;
    for (auto& b : moved) b = to[b - 1];
    return moved;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    const std::u32string corpus = runeshift::bench::HeldOutText();
    if (corpus.empty()) {
        std::fprintf(stderr, "solver_accuracy: no held-out text in %s (apt-get install fortunes-ru)\n",
                     runeshift::bench::kFortuneFolder);
        return 1;
    }
    int samples = 20;
    std::string writeDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--write" && i + 1 < argc)
            writeDir = argv[++i];
        else
            samples = std::max(1, std::atoi(argv[i]));
    }
    const std::vector<std::string> english = EnglishWords();
    const std::vector<unsigned char> text1251 = runeshift::bench::Encode(corpus, 0);

    std::printf(
        "| characters | letters moved: letters right (median) | letters moved: fixed (99 %% of "
        "all) | all 256 moved: all right (median) | all 256 moved: fixed | mixed text: Latin "
        "kept | mixed text: letters right (median) |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::size_t length : {100, 300, 1000, 5000}) {
        std::vector<double> letters;
        std::vector<double> whole;
        std::vector<double> mixedLetters;
        int lettersFixed = 0;
        int wholeFixed = 0;
        int latinKept = 0;
        std::mutex lock;
        std::vector<std::thread> workers;
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
        for (unsigned w = 0; w < threads; ++w) {
            workers.emplace_back([&, w] {
                for (int s = static_cast<int>(w); s < samples; s += static_cast<int>(threads)) {
                    const std::size_t start = (text1251.size() - length) /
                                              static_cast<std::size_t>(samples) *
                                              static_cast<std::size_t>(s);
                    const std::vector<unsigned char> plain(
                        text1251.begin() + static_cast<std::ptrdiff_t>(start),
                        text1251.begin() + static_cast<std::ptrdiff_t>(start + length));
                    std::mt19937 random(static_cast<unsigned>(1000 + s));
                    const auto a = MoveLetters(plain, random);
                    const Measure ma = Score(plain, a, SolveTable(a));
                    const auto b = MoveAll(plain, random);
                    const Measure mb = Score(plain, b, SolveTable(b));
                    const auto mixed = Mixed(plain, english, random);
                    const auto c = MoveLetters(mixed, random);
                    const Measure mc = Score(mixed, c, SolveTable(c));
                    if (!writeDir.empty() && s == 0 && (length == 1000 || length == 5000)) {
                        Write(writeDir + "/letters-" + std::to_string(length) + ".txt", a);
                        Write(writeDir + "/all-" + std::to_string(length) + ".txt", b);
                    }
                    const std::lock_guard guard(lock);
                    letters.push_back(ma.lettersRight);
                    lettersFixed += ma.allRight >= 0.99;
                    whole.push_back(mb.allRight);
                    wholeFixed += mb.allRight >= 0.99;
                    mixedLetters.push_back(mc.lettersRight);
                    latinKept += mc.latinKept;
                }
            });
        }
        for (auto& worker : workers) worker.join();
        std::printf("| %zu | %.1f %% | %d/%d | %.1f %% | %d/%d | %d/%d | %.1f %% |\n", length,
                    100.0 * Median(letters), lettersFixed, samples, 100.0 * Median(whole),
                    wholeFixed, samples, latinKept, samples, 100.0 * Median(mixedLetters));
        std::fflush(stdout);
    }
    return 0;
}
