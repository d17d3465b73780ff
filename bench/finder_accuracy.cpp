// SPDX-License-Identifier: GPL-3.0-or-later
// How often the finder ranks the right table first, on samples cut from
// held-out text of each language and kind that the models were not trained
// on. Prints Markdown tables.
//
//     scripts/gen-languages.py --held-out build/held-out
//     finder_accuracy build/held-out [SAMPLES]
//
// The damage: the text already in Windows-1251 (nothing to change); in
// another page that holds the language's letters (one wrong step: a reader
// took it for Windows-1251); written in one page, read as another and saved
// in a third (two wrong steps); the same in capitals; text of which 40-65 %
// of the words are Latin; and file-name-like strings of 30-60 characters,
// words joined by '_', '.' or '-'. A ranking is right when its first table
// gives every Cyrillic letter back.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "code_pages.hpp"
#include "finder_corpus.hpp"
#include "language_model.hpp"
#include "table_finder.hpp"

namespace {

using namespace runeshift::finder;

using runeshift::bench::Encode;

constexpr std::array<std::string_view, 8> kStepPages{
    "cp1251", "koi8-r", "koi8-u", "cp866", "iso-8859-5", "mac-cyrillic", "cp1252", "iso-8859-1"};

std::size_t Page(std::string_view name) { return *FindCodePage(name); }

// The pages that hold every letter of the language.
std::vector<std::size_t> PagesOf(Language language) {
    std::vector<std::size_t> pages;
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
        std::vector<bool> held(kSpaceToken);
        for (const char32_t cp : *kCodePages[p].codePoints) {
            const Token t = TokenOf(cp);
            if (IsLetter(t)) held[t] = true;
        }
        bool all = true;
        for (Token t = 0; t < kSpaceToken; ++t) all &= !IsLetterOf(language, t) || held[t];
        if (all) pages.push_back(p);
    }
    return pages;
}

// The text as the page gives it back: what a perfect table must show.
std::u32string RoundTrip(const std::u32string& text, std::size_t page) {
    std::u32string result;
    for (const unsigned char b : Encode(text, page)) result += (*kCodePages[page].codePoints)[b];
    return result;
}

// Whether the first candidate gives every Cyrillic letter of `expected` back.
bool RightFirst(const Ranking& ranking, const std::vector<unsigned char>& bytes,
                const std::u32string& expected) {
    if (ranking.candidates.empty()) return false;
    const CharMap map = ComposeChain(ranking.candidates.front().chain);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (IsLetter(TokenOf(expected[i])) && map[bytes[i]] != expected[i]) return false;
    }
    return true;
}

std::vector<unsigned char> Apply(const Chain& chain, const std::u32string& text) {
    auto bytes = Encode(text, chain.pages[0]);
    for (std::size_t i = 1; i + 1 < chain.pages.size(); i += 2) {
        const auto step = StepBytes(chain.pages[i], chain.pages[i + 1]);
        for (auto& b : bytes) b = step[b];
    }
    return bytes;
}

// A chain of two wrong steps from one of the pages that keeps every byte
// of this text apart (what the chain loses elsewhere does not matter);
// none when a thousand tries found none.
std::optional<Chain> RandomChain(std::mt19937& random, const std::vector<std::size_t>& pages,
                                 const std::u32string& text) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::size_t a = pages[random() % pages.size()];
        Chain chain{{static_cast<std::uint8_t>(a)}};
        for (int s = 0; s < 2; ++s) {
            std::size_t b = 0;
            std::size_t c = 0;
            while (b == c) {
                b = Page(kStepPages[random() % kStepPages.size()]);
                c = Page(kStepPages[random() % kStepPages.size()]);
            }
            chain.pages.push_back(static_cast<std::uint8_t>(b));
            chain.pages.push_back(static_cast<std::uint8_t>(c));
        }
        const auto original = Encode(text, a);
        const auto bytes = Apply(chain, text);
        std::array<int, 256> from;
        from.fill(-1);
        bool lossless = true;
        for (std::size_t i = 0; i < bytes.size() && lossless; ++i) {
            if (from[bytes[i]] >= 0 && from[bytes[i]] != original[i]) lossless = false;
            from[bytes[i]] = original[i];
            // A letter that became ASCII is lost to '?' or taken for Latin.
            if (original[i] >= 0x80 && bytes[i] < 0x80) lossless = false;
        }
        if (lossless) return chain;
    }
    return std::nullopt;
}

// Whether a sample holds enough Cyrillic letters to be text in its language.
bool HoldsText(std::u32string_view text) {
    return std::count_if(text.begin(), text.end(),
                         [](char32_t c) { return IsLetter(TokenOf(c)); }) >= 8;
}

char32_t Upper(char32_t c) {
    const Token t = TokenOf(c);
    if (IsLetter(t) && t < kFirstUpperToken) return LetterCodePoint(t + kFirstUpperToken);
    if (c >= U'a' && c <= U'z') return c - 0x20;
    return c;
}

bool IsLatin(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The share of words with letters that are Latin.
double LatinWordShare(std::u32string_view text) {
    int latin = 0;
    int words = 0;
    bool inWord = false;
    bool hasLatin = false;
    bool hasCyrillic = false;
    const auto end = [&] {
        if (inWord && (hasLatin || hasCyrillic)) {
            ++words;
            latin += hasLatin && !hasCyrillic;
        }
        inWord = hasLatin = hasCyrillic = false;
    };
    for (const char32_t c : text) {
        const bool letter = IsLatin(c) || IsLetter(TokenOf(c));
        if (!letter) {
            end();
            continue;
        }
        inWord = true;
        hasLatin |= IsLatin(c);
        hasCyrillic |= IsLetter(TokenOf(c));
    }
    end();
    return words == 0 ? 0.0 : static_cast<double>(latin) / words;
}

// Cyrillic words of the text from `start` on, joined by a separator into a
// name of 30-60 characters with an extension.
std::u32string FileName(const std::u32string& text, std::size_t start, std::mt19937& random) {
    static const std::u32string separators = U"_.-";
    static const std::u32string extensions[] = {U".doc", U".txt", U".pdf", U".xls", U".zip"};
    const char32_t separator = separators[random() % separators.size()];
    std::u32string name;
    std::u32string word;
    const std::u32string extension = extensions[random() % 5];
    for (std::size_t i = start; i < text.size() && name.size() < 60; ++i) {
        if (IsLetter(TokenOf(text[i]))) {
            word += text[i];
            continue;
        }
        if (word.size() >= 2) {
            if (name.size() + word.size() + extension.size() + 1 > 60) break;
            if (!name.empty()) name += separator;
            name += word;
        }
        word.clear();
    }
    return name.size() + extension.size() >= 30 ? name + extension : std::u32string();
}

// For looking into the failures: the case and what came first, on stderr.
void Report(const Ranking& ranking, const std::vector<unsigned char>& bytes,
            const std::u32string& expected, const std::string& language, const std::string& kind,
            const std::string& made) {
    // Whether the first table is wrong only in the case of letters.
    bool folded = !ranking.candidates.empty();
    if (folded) {
        const CharMap map = ComposeChain(ranking.candidates.front().chain);
        for (std::size_t i = 0; i < bytes.size() && folded; ++i) {
            const Token want = TokenOf(expected[i]);
            if (IsLetter(want)) folded = Folded(TokenOf(map[bytes[i]])) == Folded(want);
        }
    }
    std::string text;
    for (const char32_t c : expected.substr(0, 60)) {
        if (c < 0x80) {
            text += c == '\n' ? ' ' : static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::fprintf(stderr, "%s %s: %s%s: %s (%s) for \"%s\"\n", language.c_str(), kind.c_str(),
                 folded ? "(case only) " : "", made.c_str(),
                 ranking.candidates.empty() ? "refused" : ranking.candidates[0].name.c_str(),
                 ranking.candidates.empty()
                     ? ""
                     : std::string(LanguageCode(ranking.candidates[0].language)).c_str(),
                 text.c_str());
}

struct Tally {
    int right = 0;
    int total = 0;
    void Add(bool ok) {
        right += ok;
        ++total;
    }
    [[nodiscard]] std::string Cell() const {
        if (total == 0) return "–";
        char cell[32];
        std::snprintf(cell, sizeof cell, "%.1f %%", 100.0 * right / total);
        return cell;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: finder_accuracy HELD-OUT-FOLDER [SAMPLES]\n");
        return 2;
    }
    const auto texts = runeshift::bench::HeldOutTexts(argv[1]);
    if (texts.empty()) {
        std::fprintf(stderr,
                     "finder_accuracy: no held-out text in %s (scripts/gen-languages.py "
                     "--held-out %s)\n",
                     argv[1], argv[1]);
        return 1;
    }
    const int samples = argc > 2 ? std::atoi(argv[2]) : 100;
    const bool verbose = std::getenv("FINDER_ACCURACY_VERBOSE") != nullptr;
    std::mt19937 random(7);
    std::printf("| language | kind | characters | Windows-1251 | one wrong step | two wrong steps | "
                "ALL-CAPS | language named (fixed) |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|\n");
    struct Odd {
        Tally latin[3];
        Tally names;
    };
    std::map<std::string, Odd> odd;
    for (const Language language : kLanguages) {
        const std::string code(LanguageCode(language));
        const auto pages = PagesOf(language);
        for (const auto& heldOut : texts) {
            if (heldOut.language != code) continue;
            const std::u32string& corpus = heldOut.text;
            for (const std::size_t length : {50, 100, 300, 1000, 5000}) {
                if (corpus.size() < length * 2) continue;
                Tally plain, one, two, caps, named;
                for (int s = 0; s < samples; ++s) {
                    const std::size_t start = (corpus.size() - length) * static_cast<std::size_t>(s) /
                                              static_cast<std::size_t>(samples);
                    const std::u32string text = corpus.substr(start, length);
                    // A stretch of English or of format codes is no text in
                    // the language: left out.
                    if (!HoldsText(text)) continue;
                    const auto check = [&](Tally& tally, const std::vector<unsigned char>& bytes,
                                           const std::u32string& expected, const Chain& made) {
                        const Ranking ranking = RankCandidates(bytes, 1);
                        const bool ok = RightFirst(ranking, bytes, expected);
                        if (!ok && verbose) Report(ranking, bytes, expected, code, heldOut.kind, ChainName(made));
                        tally.Add(ok);
                        if (ok) named.Add(ranking.candidates.front().language == language);
                    };
                    check(plain, Encode(text, 0), RoundTrip(text, 0), Chain{{0}});
                    const std::size_t page = pages[1 + static_cast<std::size_t>(s) % (pages.size() - 1)];
                    const Chain onePage{{static_cast<std::uint8_t>(page)}};
                    check(one, Encode(text, page), RoundTrip(text, page), onePage);
                    if (const auto chain = RandomChain(random, pages, text)) {
                        check(two, Apply(*chain, text), RoundTrip(text, chain->pages[0]), *chain);
                    }
                    std::u32string upper = text;
                    for (char32_t& c : upper) c = Upper(c);
                    check(caps, Encode(upper, page), RoundTrip(upper, page), onePage);
                }
                std::printf("| %s | %s | %zu | %s | %s | %s | %s | %s |\n", code.c_str(),
                            heldOut.kind.c_str(), length, plain.Cell().c_str(), one.Cell().c_str(),
                            two.Cell().c_str(), caps.Cell().c_str(), named.Cell().c_str());
                std::fflush(stdout);
            }
            // Latin-heavy windows and file names from this kind's text.
            Odd& mine = odd[code];
            const std::size_t lengths[] = {100, 300, 1000};
            for (int l = 0; l < 3; ++l) {
                const std::size_t length = lengths[l];
                if (corpus.size() < length * 2) continue;
                for (std::size_t start = 0; start + length <= corpus.size() &&
                                            mine.latin[l].total < samples;
                     start += length / 4) {
                    const std::u32string text = corpus.substr(start, length);
                    const double share = LatinWordShare(text);
                    if (share < 0.40 || share > 0.65) continue;
                    const std::size_t page = pages[1 + start % (pages.size() - 1)];
                    const auto bytes = Encode(text, page);
                    mine.latin[l].Add(RightFirst(RankCandidates(bytes, 1), bytes, RoundTrip(text, page)));
                }
            }
            for (int s = 0; s < samples && mine.names.total < samples; ++s) {
                const std::size_t start =
                    corpus.size() * static_cast<std::size_t>(s) / static_cast<std::size_t>(samples);
                const std::u32string name = FileName(corpus, start, random);
                if (name.empty()) continue;
                const std::size_t page = pages[1 + static_cast<std::size_t>(s) % (pages.size() - 1)];
                const auto bytes = Encode(name, page);
                mine.names.Add(RightFirst(RankCandidates(bytes, 1), bytes, RoundTrip(name, page)));
            }
        }
    }
    std::printf("\n| language | 40-65 %% Latin words, 100 | 300 | 1000 | file names, 30-60 |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    for (const Language language : kLanguages) {
        const auto found = odd.find(std::string(LanguageCode(language)));
        if (found == odd.end()) continue;
        const Odd& o = found->second;
        std::printf("| %s | %s (%d) | %s (%d) | %s (%d) | %s (%d) |\n",
                    std::string(LanguageCode(language)).c_str(), o.latin[0].Cell().c_str(),
                    o.latin[0].total, o.latin[1].Cell().c_str(), o.latin[1].total,
                    o.latin[2].Cell().c_str(), o.latin[2].total, o.names.Cell().c_str(),
                    o.names.total);
    }
    return 0;
}
