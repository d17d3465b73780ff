// SPDX-License-Identifier: GPL-3.0-or-later
// How often a repair gives back text that went through UTF-8, on samples cut
// from Russian, Ukrainian and Bulgarian text held out of the models'
// training, and whether texts that never went through UTF-8 keep their
// tables. Prints Markdown tables.
//
//     repair_accuracy [SAMPLES]
//
// The held-out text, as scripts/gen-languages.py holds it out of training:
// every tenth file of fortunes-ru, every tenth man page of manpages-uk,
// every tenth fortune of fortunes-bg. A sample is fixed when the first candidate gives it back with
// its length and at least 99 % of its characters.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "code_pages.hpp"
#include "finder_corpus.hpp"
#include "repair_ranking.hpp"
#include "repairs.hpp"
#include "table_finder.hpp"
#include "windows1251.hpp"

namespace {

using namespace runeshift::finder;
namespace fs = std::filesystem;

std::u32string Decode(const std::string& utf8) {
    const RepairedText text =
        RepairWhole(Repair{{kUtf8Step}},
                    {reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size()});
    return {text.text.begin(), text.text.end()};
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    AppendUtf8({text.data(), text.size()}, out);
    return out;
}

// A file's sorted names in a folder, symbolic links and fortune indices left out.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().string();
        if (!entry.is_regular_file() || entry.is_symlink() || name.ends_with(".dat")) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A gzip file's text, through gzip itself (no shell between).
std::string Gunzip(const std::string& path) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execlp("gzip", "gzip", "-dc", "--", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

// The prose of a man page: its text lines, without requests and font escapes.
std::string ManProse(const std::string& roff) {
    std::string prose;
    std::size_t start = 0;
    while (start < roff.size()) {
        std::size_t end = roff.find('\n', start);
        if (end == std::string::npos) end = roff.size();
        const std::string line = roff.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '.' || line[0] == '\'') continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\') {
                prose += line[i];
                continue;
            }
            if (i + 1 >= line.size()) break;
            const char e = line[i + 1];
            if (e == 'f') {
                i += line.compare(i + 2, 1, "[") == 0 ? line.find(']', i) - i : 2;
            } else if (e == '(') {
                i += 3;
            } else if (e == '-') {
                prose += '-';
                ++i;
            } else {
                ++i;
            }
        }
        prose += '\n';
    }
    return prose;
}

struct Corpus {
    const char* language;
    std::u32string text;
};

std::vector<Corpus> Corpora() {
    std::vector<Corpus> corpora;
    corpora.push_back({"ru", runeshift::bench::HeldOutText()});
    std::string uk;
    // As scripts/gen-languages.py holds them out: every tenth page in path order.
    std::vector<std::string> pages = Names("/usr/share/man/uk");
    std::erase_if(pages, [](const std::string& name) { return !name.ends_with(".gz"); });
    for (std::size_t i = 9; i < pages.size(); i += 10) uk += ManProse(Gunzip(pages[i]));
    corpora.push_back({"uk", Decode(uk)});
    std::string bg;
    std::size_t fortune = 0;
    for (const std::string& name : Names("/usr/share/games/fortunes/bg")) {
        std::ifstream in(name, std::ios::binary);
        const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::size_t at = 0;
        while (at < all.size()) {
            std::size_t end = all.find("\n%\n", at);
            if (end == std::string::npos) end = all.size();
            if (++fortune % 10 == 0) bg += all.substr(at, end - at) + "\n";
            at = end + 3;
        }
    }
    corpora.push_back({"bg", Decode(bg)});
    // A sequence broken in the package's own text, or by the cutting of a
    // man page's escapes, is no character of the text.
    for (Corpus& corpus : corpora) std::erase(corpus.text, U'\uFFFD');
    return corpora;
}

// The page's character of a byte as a decoder that passes undefined bytes
// through gives it.
char32_t Read(std::size_t page, unsigned char b) {
    const char32_t cp = (*kCodePages[page].codePoints)[b];
    return cp != kUndefinedCodePoint ? cp : b;
}

std::string MisreadToUtf8(const std::string& bytes, std::size_t page) {
    std::u32string text;
    for (const char c : bytes) text += Read(page, static_cast<unsigned char>(c));
    return Utf8(text);
}

std::string KeptAs(const std::string& bytes, std::size_t page) {
    std::string out = bytes;
    for (char& c : out) {
        if ((*kCodePages[page].codePoints)[static_cast<unsigned char>(c)] == kUndefinedCodePoint)
            c = '?';
    }
    return out;
}

// The bytes of a file that reached its bytes through the repair's chain, or
// nullopt when the text does not fit a page on the way.
// A page read and saved as itself keeps every byte where the decoder passes
// undefined bytes through; `lossy`, it writes them as '?'.
std::optional<std::string> Damage(const std::u32string& text, const Repair& repair, bool lossy) {
    std::string bytes;
    const auto& steps = repair.steps;
    if (steps.front() == kUtf8Step) {
        bytes = Utf8(text);
    } else {
        const std::vector<unsigned char> encoded = runeshift::bench::Encode(text, steps.front());
        bytes.assign(encoded.begin(), encoded.end());
        if (std::count(bytes.begin(), bytes.end(), '?') != std::count(text.begin(), text.end(), U'?'))
            return std::nullopt;
    }
    for (std::size_t k = 1; k < steps.size(); k += 2) {
        const std::size_t read = steps[k];
        const bool saved = k + 1 < steps.size();
        if (!saved || steps[k + 1] == read) {
            if (lossy) bytes = KeptAs(bytes, read);
        } else if (steps[k + 1] == kUtf8Step) {
            bytes = MisreadToUtf8(bytes, read);
        } else {
            return std::nullopt;  // single-byte steps are the table finder's
        }
    }
    return bytes;
}

std::u32string Shown(const std::string& bytes, const Candidate& first) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (const auto repair = RepairOf(first)) {
        const RepairedText repaired = RepairWhole(*repair, {data, bytes.size()});
        return {repaired.text.begin(), repaired.text.end()};
    }
    const CharMap map = ComposeChain(first.chain);
    std::u32string shown;
    for (std::size_t i = 0; i < bytes.size(); ++i) shown += map[data[i]];
    return shown;
}

bool Fixed(const std::u32string& shown, const std::u32string& expected) {
    if (shown.size() != expected.size()) return false;
    std::size_t right = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) right += shown[i] == expected[i];
    return right * 100 >= expected.size() * 99;
}

// A sample of `length` characters from a line's start, one line for short ones.
std::u32string Cut(const std::u32string& text, std::size_t length, std::mt19937_64& random) {
    for (int tries = 0; tries < 100; ++tries) {
        std::size_t at = random() % (text.size() - length - 1);
        while (at > 0 && text[at - 1] != U'\n' && text[at - 1] != U' ') --at;
        std::u32string sample = text.substr(at, length);
        // Samples of one language only: at least half of them Cyrillic letters.
        std::size_t cyrillic = 0;
        for (const char32_t c : sample) cyrillic += c >= 0x400 && c < 0x460;
        if (cyrillic * 2 >= sample.size()) return sample;
    }
    return text.substr(0, length);
}

struct Kind {
    const char* group;
    std::string name;
    bool lossy = false;
};

std::vector<Kind> Kinds(const std::string& language) {
    std::vector<Kind> kinds{{"plain UTF-8", "utf-8"}};
    for (std::size_t p = 0; p < kCodePageCount; ++p)
        kinds.push_back({"UTF-8 read as P, saved as UTF-8",
                         "utf-8:" + std::string(kCodePages[p].name) + ":utf-8"});
    for (const char* p : {"cp1251", "cp1252", "koi8-r"})
        kinds.push_back({"UTF-8 read and saved as P", std::string("utf-8:") + p});
    for (const char* p : {"cp1251", "cp1252"})
        kinds.push_back({"the same, P's undefined bytes saved as '?' (lost)",
                         std::string("utf-8:") + p, true});
    for (const auto& [p, q] : std::vector<std::pair<const char*, const char*>>{
             {"cp1251", "cp1252"}, {"cp1252", "cp1252"}, {"cp1251", "cp1251"},
             {"koi8-r", "cp1251"}, {"iso-8859-1", "iso-8859-1"}, {"cp1252", "cp1251"}})
        kinds.push_back({"the same twice", std::string("utf-8:") + p + ":utf-8:" + q + ":utf-8"});
    const char* single = language == "uk" ? "koi8-u" : language == "bg" ? "cp866" : "koi8-r";
    kinds.push_back({"a page read as cp1251, saved as UTF-8", std::string(single) + ":cp1251:utf-8"});
    return kinds;
}

constexpr std::size_t kLengths[] = {50, 100, 300, 1000};

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::atoi(argv[1]) : 40;
    const std::vector<Corpus> corpora = Corpora();
    for (const Corpus& corpus : corpora) {
        if (corpus.text.size() < 5000) {
            std::fprintf(stderr, "%s: too little held-out text (%zu characters)\n", corpus.language,
                         corpus.text.size());
            return 1;
        }
        std::fprintf(stderr, "%s: %zu held-out characters\n", corpus.language, corpus.text.size());
    }

    // Fixed samples by language, group and length; the worst kind of each group.
    struct Cell {
        int fixed = 0;
        int total = 0;
        double worst = 1.0;
        std::string worstKind;
    };
    std::map<std::string, std::map<std::string, std::array<Cell, std::size(kLengths)>>> results;
    std::vector<std::string> groupOrder;
    std::mutex lock;
    std::vector<std::thread> workers;
    for (const Corpus& corpus : corpora) {
        for (const Kind& kind : Kinds(corpus.language)) {
            if (std::find(groupOrder.begin(), groupOrder.end(), kind.group) == groupOrder.end())
                groupOrder.push_back(kind.group);
            workers.emplace_back([&, kind] {
                const Repair repair = ParseRepairName(kind.name).value();
                std::mt19937_64 random(std::hash<std::string>{}(kind.name) ^ corpus.text.size());
                for (std::size_t l = 0; l < std::size(kLengths); ++l) {
                    int fixed = 0;
                    int total = 0;
                    for (int s = 0; s < samples; ++s) {
                        const std::u32string text = Cut(corpus.text, kLengths[l], random);
                        const auto bytes = Damage(text, repair, kind.lossy);
                        if (!bytes) continue;
                        ++total;
                        const Ranking ranking = RankTablesAndRepairs(
                            {reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()},
                            1);
                        if (!ranking.candidates.empty() &&
                            Fixed(Shown(*bytes, ranking.candidates.front()), text)) {
                            ++fixed;
                        } else if (std::getenv("REPAIR_ACCURACY_MISSES") != nullptr) {
                            const std::lock_guard<std::mutex> guard(lock);
                            std::fprintf(stderr, "%s %s%s: %s for \"%s\"\n", corpus.language,
                                         kind.name.c_str(), kind.lossy ? " (lossy)" : "",
                                         ranking.candidates.empty()
                                             ? "nothing"
                                             : ranking.candidates.front().name.c_str(),
                                         Utf8(text).c_str());
                        }
                    }
                    const std::lock_guard<std::mutex> guard(lock);
                    Cell& cell = results[corpus.language][kind.group][l];
                    cell.fixed += fixed;
                    cell.total += total;
                    const double share = total == 0 ? 1.0 : static_cast<double>(fixed) / total;
                    if (share < cell.worst) {
                        cell.worst = share;
                        cell.worstKind = kind.name;
                    }
                }
            });
            // A few at a time: the machine is shared.
            if (workers.size() >= 6) {
                for (std::thread& worker : workers) worker.join();
                workers.clear();
            }
        }
    }
    for (std::thread& worker : workers) worker.join();

    std::printf("| language | what | 50 | 100 | 300 | 1000 | worst kind at 50 |\n");
    std::printf("|---|---|---:|---:|---:|---:|---|\n");
    for (const Corpus& corpus : corpora) {
        for (const std::string& group : groupOrder) {
            const auto& cells = results[corpus.language][group];
            std::printf("| %s | %s |", corpus.language, group.c_str());
            for (const Cell& cell : cells) {
                std::printf(" %.1f %% |", cell.total == 0 ? 0.0 : 100.0 * cell.fixed / cell.total);
            }
            std::printf(" %s %.0f %% |\n", cells[0].worstKind.c_str(), 100.0 * cells[0].worst);
        }
    }

    // Texts that never went through UTF-8: the right table first as before,
    // and never a repair.
    std::printf("\n| language | one wrong step, characters | right first, tables alone | "
                "right first, with repairs | a repair first |\n|---|---:|---:|---:|---:|\n");
    for (const Corpus& corpus : corpora) {
        std::mt19937_64 random(5);
        for (const std::size_t length : kLengths) {
            int alone = 0;
            int together = 0;
            int repairsFirst = 0;
            int total = 0;
            for (int s = 0; s < samples; ++s) {
                const std::u32string text = Cut(corpus.text, length, random);
                for (std::size_t page = 0; page < kCodePageCount; ++page) {
                    if (!HoldsRussian(kCodePages[page])) continue;
                    const auto encoded = runeshift::bench::Encode(text, page);
                    const std::string bytes(encoded.begin(), encoded.end());
                    if (std::count(bytes.begin(), bytes.end(), '?') !=
                        std::count(text.begin(), text.end(), U'?'))
                        continue;
                    ++total;
                    const Ranking tables = RankCandidates(encoded, 1);
                    const Ranking both = RankTablesAndRepairs(encoded, 1);
                    if (!tables.candidates.empty() &&
                        Fixed(Shown(bytes, tables.candidates.front()), text))
                        ++alone;
                    if (!both.candidates.empty() && Fixed(Shown(bytes, both.candidates.front()), text))
                        ++together;
                    if (!both.candidates.empty() && RepairOf(both.candidates.front())) ++repairsFirst;
                }
            }
            std::printf("| %s | %zu | %.1f %% | %.1f %% | %d of %d |\n", corpus.language, length,
                        100.0 * alone / std::max(total, 1), 100.0 * together / std::max(total, 1),
                        repairsFirst, total);
        }
    }
    return 0;
}
