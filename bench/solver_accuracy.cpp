// SPDX-License-Identifier: GPL-3.0-or-later
// How well the solver finds a table of the text's own, on samples cut from
// Russian text that the model was not trained on. Prints a Markdown table.
//
//     solver_accuracy [SAMPLES] [--write DIR]
//
// Three kinds of table: the letters moved to random bytes of the upper
// half (ASCII kept); all 256 byte values moved (space, line breaks, signs
// and digits too); and the letters moved in a text where every fourth word
// is English, whose Latin letters must stay. Then Ukrainian and Bulgarian
// text with its letters moved, which must also be named as its language.
//
// The held-out text: Russian from fortunes-ru, Ukrainian from manpages-uk
// (technical), Bulgarian from fortunes-bg (prose), each the part that
// scripts/gen-languages.py holds out of training. --write DIR also writes one
// sample of the first two kinds at 1,000 and 5,000 characters, for timing
// the whole program on them.

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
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

// The files of a folder pattern's folders in path order, as the model
// generator lists them.
std::vector<std::string> SortedFiles(const std::vector<std::string>& folders,
                                     const std::string& suffix) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string path = entry.path().string();
            if (!entry.is_regular_file() || entry.is_symlink() || path.ends_with(".dat")) continue;
            if (path.ends_with(suffix)) names.push_back(path);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadGzip(const std::string& path) {
    std::string text;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return text;
    char buffer[1 << 14];
    for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    gzclose(in);
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The running text of a man page: requests dropped, the text of font
// macros kept, the common escapes as their characters.
std::string ManPageText(const std::string& roff) {
    static const std::regex macro(R"(^[.'](B|I|BR|BI|IB|IR|RB|RI|SH|SS|SM|SB|TP|IP)\s+(.*)$)");
    static const std::vector<std::pair<std::regex, std::string>> escapes = {
        {std::regex(R"(\\f(\[[^\]]*\]|\(..|.))"), ""}, {std::regex(R"(\\\(em)"), "\u2014"},
        {std::regex(R"(\\\(en)"), "\u2013"},             {std::regex(R"(\\(\[[^\]]*\]|\(..))"), " "},
        {std::regex(R"(\\\*(\(..|.))"), ""},              {std::regex(R"(\\-)"), "-"},
        {std::regex(R"(\\[&/,|^%: ])"), ""},                {std::regex(R"(\\s[-+]?\d)"), ""},
        {std::regex(R"(\\")"), ""},
    };
    std::string text;
    std::string line;
    std::istringstream in(roff);
    while (std::getline(in, line)) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) {
            std::smatch m;
            if (!std::regex_match(line, m, macro)) {
                if (!text.empty() && !text.ends_with("\n\n")) text += '\n';
                continue;
            }
            line = m[2].str();
            std::erase(line, '"');
        }
        for (const auto& [pattern, replacement] : escapes) line = std::regex_replace(line, pattern, replacement);
        text += line + '\n';
    }
    return text;
}

// UTF-8 as code points; a broken sequence becomes U+FFFD.
std::u32string Decode(const std::string& bytes) {
    std::u32string text;
    for (std::size_t k = 0; k < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[k]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || k + static_cast<std::size_t>(extra) >= bytes.size()) {
            text += U'\uFFFD';
            ++k;
            continue;
        }
        char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        bool ok = true;
        for (int e = 1; e <= extra; ++e) {
            const auto next = static_cast<unsigned char>(bytes[k + static_cast<std::size_t>(e)]);
            ok = ok && (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!ok) {
            text += U'\uFFFD';
            ++k;
            continue;
        }
        k += static_cast<std::size_t>(extra) + 1;
        text += cp;
    }
    return text;
}

// Ukrainian: every tenth man page of manpages-uk.
std::u32string HeldOutUkrainian() {
    std::vector<std::string> folders;
    for (const char* section : {"1", "2", "3", "4", "5", "6", "7", "8"})
        folders.push_back(std::string("/usr/share/man/uk/man") + section);
    const std::vector<std::string> pages = SortedFiles(folders, ".gz");
    std::u32string text;
    for (std::size_t i = 9; i < pages.size(); i += 10) text += Decode(ManPageText(ReadGzip(pages[i])));
    return text;
}

// Bulgarian: every tenth fortune of fortunes-bg, counted over all its
// files (it has fewer than 30); those of the files not in UTF-8 are left out.
std::u32string HeldOutBulgarian() {
    std::vector<std::u32string> items;
    for (const std::string& path : SortedFiles({"/usr/share/games/fortunes/bg"}, "")) {
        const std::u32string text = Decode(ReadFile(path));
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(U"\n%\n", start);
            if (end == std::u32string::npos) end = text.size();
            std::u32string item = text.substr(start, end - start);
            const auto first = item.find_first_not_of(U" \t\n\r");
            const auto last = item.find_last_not_of(U" \t\n\r");
            if (first != std::u32string::npos) items.push_back(item.substr(first, last - first + 1));
            start = end + 3;
        }
    }
    std::u32string text;
    for (std::size_t i = 9; i < items.size(); i += 10) {
        if (items[i].find(U'\uFFFD') == std::u32string::npos) text += items[i] + U"\n";
    }
    return text;
}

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
    double lettersRight = 0.0;  // of the Cyrillic letters
    double allRight = 0.0;      // of all characters
    bool latinKept = true;
    Language language = Language::Russian;
};

Measure Score(const std::vector<unsigned char>& plain, const std::vector<unsigned char>& moved,
              const Solution& solution) {
    std::size_t letters = 0;
    std::size_t lettersRight = 0;
    std::size_t right = 0;
    Measure m;
    m.language = solution.language;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const char32_t expected = kWindows1251CodePoints[plain[i]];
        const bool ok = solution.refusal == Refusal::None && solution.map[moved[i]] == expected;
        right += ok;
        if (IsLetter(TokenOf(expected))) {
            ++letters;
            lettersRight += ok;
        }
        // A refused text keeps its Latin too: only a table can change it.
        if (TokenOf(expected) == kLatinToken && solution.refusal == Refusal::None &&
            solution.map[moved[i]] != expected) {
            m.latinKept = false;
        }
    }
    m.lettersRight = letters == 0 ? 1.0 : static_cast<double>(lettersRight) / static_cast<double>(letters);
    m.allRight = static_cast<double>(right) / static_cast<double>(plain.size());
    return m;
}

// Every byte of the upper half (the letters and the signs there) onto a
// shuffled one; ASCII stays.
std::vector<unsigned char> MoveLetters(const std::vector<unsigned char>& text,
                                       std::mt19937& random) {
    std::vector<unsigned char> high(128);
    for (int b = 0; b < 128; ++b) high[b] = static_cast<unsigned char>(0x80 + b);
    std::shuffle(high.begin(), high.end(), random);
    std::vector<unsigned char> moved = text;
    for (auto& b : moved) {
        if (b >= 0x80) b = high[b - 0x80];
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
    const std::vector<unsigned char> ukrainian = runeshift::bench::Encode(HeldOutUkrainian(), 0);
    const std::vector<unsigned char> bulgarian = runeshift::bench::Encode(HeldOutBulgarian(), 0);
    std::fprintf(stderr, "held-out text: %zu Russian, %zu Ukrainian, %zu Bulgarian characters\n",
                 text1251.size(), ukrainian.size(), bulgarian.size());

    std::printf(
        "| characters | letters moved: letters right (median) | letters moved: fixed (99 %% of "
        "all) | all 256 moved: all right (median) | all 256 moved: fixed | mixed text: Latin "
        "kept | mixed text: letters right (median) | Russian named ru | Ukrainian: letters "
        "right (median), fixed, named uk | Bulgarian: letters right (median), fixed, named bg "
        "|\n");
    std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const std::size_t length : {100, 300, 1000, 5000}) {
        std::vector<double> letters, whole, mixedLetters, ukLetters, bgLetters;
        int lettersFixed = 0, wholeFixed = 0, latinKept = 0, russianNamed = 0;
        int ukFixed = 0, ukNamed = 0, ukSamples = 0, bgFixed = 0, bgNamed = 0, bgSamples = 0;
        std::mutex lock;
        std::vector<std::thread> workers;
        const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
        // Samples evenly spaced over a text, overlapping where it is short.
        const auto cut = [&](const std::vector<unsigned char>& text, int s) {
            if (text.size() < length) return std::vector<unsigned char>{};
            const std::size_t start = (text.size() - length) / static_cast<std::size_t>(samples) *
                                      static_cast<std::size_t>(s);
            return std::vector<unsigned char>(text.begin() + static_cast<std::ptrdiff_t>(start),
                                              text.begin() + static_cast<std::ptrdiff_t>(start + length));
        };
        for (unsigned w = 0; w < threads; ++w) {
            workers.emplace_back([&, w] {
                for (int s = static_cast<int>(w); s < samples; s += static_cast<int>(threads)) {
                    const std::vector<unsigned char> plain = cut(text1251, s);
                    std::mt19937 random(static_cast<unsigned>(1000 + s));
                    const auto a = MoveLetters(plain, random);
                    const Measure ma = Score(plain, a, SolveTable(a));
                    const auto b = MoveAll(plain, random);
                    const Measure mb = Score(plain, b, SolveTable(b));
                    const auto mixed = Mixed(plain, english, random);
                    const auto c = MoveLetters(mixed, random);
                    const Measure mc = Score(mixed, c, SolveTable(c));
                    std::optional<Measure> uk;
                    std::optional<Measure> bg;
                    if (const auto text = cut(ukrainian, s); !text.empty()) {
                        const auto moved = MoveLetters(text, random);
                        uk = Score(text, moved, SolveTable(moved));
                    }
                    if (const auto text = cut(bulgarian, s); !text.empty()) {
                        const auto moved = MoveLetters(text, random);
                        bg = Score(text, moved, SolveTable(moved));
                    }
                    if (!writeDir.empty() && s == 0 && (length == 1000 || length == 5000)) {
                        Write(writeDir + "/letters-" + std::to_string(length) + ".txt", a);
                        Write(writeDir + "/all-" + std::to_string(length) + ".txt", b);
                    }
                    const std::lock_guard guard(lock);
                    letters.push_back(ma.lettersRight);
                    lettersFixed += ma.allRight >= 0.99;
                    russianNamed += ma.language == Language::Russian;
                    whole.push_back(mb.allRight);
                    wholeFixed += mb.allRight >= 0.99;
                    mixedLetters.push_back(mc.lettersRight);
                    latinKept += mc.latinKept;
                    if (uk) {
                        ++ukSamples;
                        ukLetters.push_back(uk->lettersRight);
                        ukFixed += uk->allRight >= 0.99;
                        ukNamed += uk->language == Language::Ukrainian;
                    }
                    if (bg) {
                        ++bgSamples;
                        bgLetters.push_back(bg->lettersRight);
                        bgFixed += bg->allRight >= 0.99;
                        bgNamed += bg->language == Language::Bulgarian;
                    }
                }
            });
        }
        for (auto& worker : workers) worker.join();
        std::printf(
            "| %zu | %.1f %% | %d/%d | %.1f %% | %d/%d | %d/%d | %.1f %% | %d/%d | %.1f %%, %d/%d, "
            "%d/%d | %.1f %%, %d/%d, %d/%d |\n",
            length, 100.0 * Median(letters), lettersFixed, samples, 100.0 * Median(whole),
            wholeFixed, samples, latinKept, samples, 100.0 * Median(mixedLetters), russianNamed,
            samples, 100.0 * Median(ukLetters), ukFixed, ukSamples, ukNamed, ukSamples,
            100.0 * Median(bgLetters), bgFixed, bgSamples, bgNamed, bgSamples);
        std::fflush(stdout);
    }
    return 0;
}
