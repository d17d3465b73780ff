// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_finder.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "ngram_sample.hpp"

namespace runeshift::finder {

namespace {

using namespace detail;

constexpr std::size_t kRankSample = 16 * kSampleWindow;
// How many candidates the cheap letter-frequency score passes on to the
// trigram score: fewer for a long text, whose frequencies say more and whose
// trigrams cost more.
constexpr std::size_t kMostShortListed = 256;
constexpr std::size_t kLeastShortListed = 32;
constexpr std::size_t kTrigramBudget = 1'000'000;
// The languages each short-listed candidate is scored as, the likeliest by
// letter frequency; the ones finally offered are scored as every language.
constexpr std::size_t kLanguagesTried = 3;

// The wrong steps go through the pages that readers and editors take a text
// for by default; the rarer pages are only where a text starts.
constexpr std::array<std::string_view, 8> kStepPageNames{
    "cp1251", "koi8-r", "koi8-u", "cp866", "iso-8859-5", "mac-cyrillic", "cp1252", "iso-8859-1"};

// One wrong step, and for each byte the bytes it came from.
struct Step {
    std::uint8_t readAs = 0;
    std::uint8_t savedAs = 0;
    std::array<std::uint8_t, 256> bytes{};    // what each byte becomes
    std::array<std::uint16_t, 257> from{};   // where each byte's sources start in `sources`
    std::array<std::uint8_t, 256> sources{};  // grouped by the byte they become, ascending
};

struct Catalogue {
    std::vector<Step> steps;
    std::vector<std::uint8_t> startPages;  // pages a chain can start in
    std::array<std::array<Token, 256>, kCodePageCount> pageTokens{};
    std::array<std::array<bool, 256>, kCodePageCount> defined{};
    // For a start page and a step, the lowest byte of the page that the
    // step turns into each byte, -1 for none: by start page, then step.
    std::vector<std::array<std::int16_t, 256>> lowest;
    [[nodiscard]] const std::array<std::int16_t, 256>& Lowest(std::size_t page, int step) const {
        return lowest[page * steps.size() + static_cast<std::size_t>(step)];
    }
};

const Catalogue& TheCatalogue() {
    // About 60 small tables: built on first use in well under a millisecond.
    static const Catalogue catalogue = [] {
        Catalogue result;
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
            for (int x = 0; x < 256; ++x) {
                const char32_t cp = (*kCodePages[p].codePoints)[x];
                result.pageTokens[p][x] = TokenOf(cp);
                result.defined[p][x] = cp != kUndefinedCodePoint;
            }
            if (HoldsCyrillic(kCodePages[p])) result.startPages.push_back(static_cast<std::uint8_t>(p));
        }
        std::vector<std::uint8_t> stepPages;
        for (const std::string_view name : kStepPageNames) {
            stepPages.push_back(static_cast<std::uint8_t>(*FindCodePage(name)));
        }
        for (const std::uint8_t b : stepPages) {
            for (const std::uint8_t c : stepPages) {
                if (b == c) continue;
                Step step;
                step.readAs = b;
                step.savedAs = c;
                const auto bytes = StepBytes(b, c);
                step.bytes = bytes;
                std::array<std::uint16_t, 256> counts{};
                for (const std::uint8_t y : bytes) ++counts[y];
                for (int y = 0; y < 256; ++y) step.from[y + 1] = step.from[y] + counts[y];
                std::array<std::uint16_t, 256> fill{};
                for (int x = 0; x < 256; ++x) {
                    const std::uint8_t y = bytes[x];
                    step.sources[step.from[y] + fill[y]++] = static_cast<std::uint8_t>(x);
                }
                result.steps.push_back(step);
            }
        }
        result.lowest.resize(kCodePageCount * result.steps.size());
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
            for (std::size_t t = 0; t < result.steps.size(); ++t) {
                auto& lowest = result.lowest[p * result.steps.size() + t];
                lowest.fill(-1);
                for (int x = 255; x >= 0; --x) {
                    if (result.defined[p][x]) lowest[result.steps[t].bytes[x]] = static_cast<std::int16_t>(x);
                }
            }
        }
        return result;
    }();
    return catalogue;
}

// The byte of the first page that byte y of a file came from, -1 for none,
// as SourceBytes gives it: y itself if it came through unchanged, else the
// lowest. `first` and `second` are -1 where the chain has fewer steps.
int SourceOf(const Catalogue& catalogue, std::size_t page, int first, int second, int y) {
    const bool defined = catalogue.defined[page][y];
    if (first < 0) return defined ? y : -1;
    const Step& one = catalogue.steps[static_cast<std::size_t>(first)];
    if (second < 0) {
        if (defined && one.bytes[y] == y) return y;
        return catalogue.Lowest(page, first)[y];
    }
    const Step& two = catalogue.steps[static_cast<std::size_t>(second)];
    if (defined && two.bytes[one.bytes[y]] == y) return y;
    int best = -1;
    const auto& lowest = catalogue.Lowest(page, first);
    for (int i = two.from[y]; i < two.from[y + 1]; ++i) {
        const int x = lowest[two.sources[i]];
        if (x >= 0 && (best < 0 || x < best)) best = x;
    }
    return best;
}

Chain ChainOf(const Catalogue& catalogue, std::size_t page, int first, int second) {
    Chain chain{{static_cast<std::uint8_t>(page)}};
    for (const int s : {first, second}) {
        if (s < 0) continue;
        const Step& step = catalogue.steps[static_cast<std::size_t>(s)];
        chain.pages.push_back(step.readAs);
        chain.pages.push_back(step.savedAs);
    }
    return chain;
}

// The keys of the chains met so far, open addressing: some 35,000 chains
// go through it for every input, more than a node-based set serves quickly.
class FlatSet {
public:
    FlatSet() : slots_(std::size_t{1} << 17, 0) {}
    // Adds the key; false if it was there.
    bool Insert(std::uint64_t key) {
        key |= 1;  // 0 marks an empty slot
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> 47;; i = (i + 1) & mask) {
            if (slots_[i] == key) return false;
            if (slots_[i] == 0) {
                slots_[i] = key;
                return true;
            }
        }
    }

private:
    std::vector<std::uint64_t> slots_;
};

// A candidate as the search carries it.
struct Entry {
    std::uint8_t page = 0;
    std::int16_t first = -1;
    std::int16_t second = -1;
    std::uint32_t order = 0;  // in the catalogue, simplest first
    std::size_t placeholders = 0;
    TokenMap tokens{};
    double total = 0.0;  // the trigram score of the whole sample, steps not counted
    Reading reading;
    std::uint8_t tried = 0;  // the languages scored, a bit each
    [[nodiscard]] int Steps() const { return (first >= 0) + (second >= 0); }
};

// The classes that stand for many characters each: their score is shared
// among them, so that a reading of letters is not outscored by one of signs
// or Latin-1 letters, each of which the model sees only as its class. The
// letters and the space are one character each.
constexpr std::array<float, data::kClassCount> kClassShare = [] {
    std::array<float, data::kClassCount> share{};
    share[kLetterCount + 1] = -1.39f;  // sentence ends: . ! ? and the ellipsis
    share[kLetterCount + 2] = -2.77f;  // some sixteen punctuation marks
    share[kLetterCount + 3] = -2.30f;  // ten digits
    share[kLetterCount + 4] = -3.26f;  // 26 Latin letters, case aside
    share[kLetterCount + 5] = -4.16f;  // everything else, some 64 signs in practice
    return share;
}();

// Text set in one case throughout, capitals (a title) or small letters (a
// list of messages): a letter of that case costs nothing there, one of the
// other as much as a capital in the middle of a word of running text. So a
// chain that only turns the one case into the other cannot read the text
// better by its case, and loses by its steps.
constexpr float kLogOtherCase = -3.5f;

// The trigram score of the sample under the tokens as the language, and
// how its letters read. Languages differ in their letters: the letters are
// scored by the language's model, everything else (where spaces, signs,
// digits and capitals stand) by the Russian one, whose training text is the
// largest and most varied, so that a model trained on a word list alone
// scores a text's punctuation as well as any other.
std::pair<double, Reading> ScoreAs(const Trigrams& trigrams, const TokenMap& tokens,
                                   Language language) {
    const LanguageModel& model = LanguageModel::Of(language);
    const LanguageModel& common = LanguageModel::Of(Language::Russian);
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) classes[b] = static_cast<std::uint8_t>(LanguageModel::ClassOf(tokens[b]));
    double total = 0.0;
    double letterTotal = 0.0;
    double letters = 0.0;
    // Where capitals stand, as in running text or as in text set in one
    // case throughout, whichever the text is likelier to be.
    double caseTotal = 0.0;
    double capitals = 0.0;
    double mixed = 0.0;
    for (std::size_t t = 0; t < trigrams.bytes.size(); ++t) {
        const auto& g = trigrams.bytes[t];
        const Token c = tokens[g[2]];
        const float count = trigrams.counts[t];
        if (IsLetter(c)) {
            const float folded = -data::kStep * static_cast<float>(model.Level(
                                                    classes[g[0]], classes[g[1]], classes[g[2]]));
            total += count * folded;
            caseTotal += count * common.CaseScore(tokens[g[0]], tokens[g[1]], c);
            capitals += c >= kFirstUpperToken ? count : 0.0f;
            letterTotal += count * model.WordLetter(tokens[g[0]], tokens[g[1]], c);
            letters += count;
            if (tokens[g[1]] == kLatinToken) mixed += count;
        } else {
            if (c == kLatinToken && IsLetter(tokens[g[1]])) mixed += count;
            total += count * (kClassShare[classes[g[2]]] -
                              data::kStep * static_cast<float>(common.Level(
                                                classes[g[0]], classes[g[1]], classes[g[2]])));
        }
    }
    const double oneCase = kLogOtherCase * std::min(capitals, letters - capitals);
    total += std::max(caseTotal, oneCase);
    Reading reading;
    reading.language = language;
    reading.letters = static_cast<std::size_t>(letters);
    reading.mixed = static_cast<std::size_t>(mixed);
    reading.letterScore = letters > 0 ? letterTotal / letters : 0.0;
    std::array<bool, kLetterCount> seen{};
    for (int b = 0; b < 256; ++b) {
        if (trigrams.histogram[b] != 0 && IsLetter(tokens[b])) seen[Folded(tokens[b])] = true;
    }
    reading.distinctLetters = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    return {total, reading};
}

// Scores the entry as each of the languages it was not yet scored as, and
// keeps the best.
template <typename Languages>
void ScoreEntry(Entry& entry, const Trigrams& trigrams, const Languages& languages) {
    for (const Language language : languages) {
        const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(language));
        if ((entry.tried & bit) != 0) continue;
        auto [total, reading] = ScoreAs(trigrams, entry.tokens, language);
        if (entry.tried == 0 || total > entry.total) {
            entry.total = total;
            entry.reading = reading;
        }
        entry.tried |= bit;
    }
}

// The languages likeliest for the tokens by their letters' frequencies.
std::array<Language, kLanguagesTried> LikeliestLanguages(const std::array<std::uint32_t, 256>& histogram,
                                                         const TokenMap& tokens) {
    std::array<std::pair<double, Language>, kLanguageCount> scores;
    for (std::size_t l = 0; l < kLanguageCount; ++l) {
        const LanguageModel& model = LanguageModel::Of(kLanguages[l]);
        double score = 0.0;
        for (int b = 0; b < 256; ++b) {
            // Letters alone, as the languages differ in nothing else.
            if (histogram[b] != 0 && IsLetter(tokens[b])) {
                score += histogram[b] * static_cast<double>(model.Unigram(Folded(tokens[b])));
            }
        }
        scores[l] = {score, kLanguages[l]};
    }
    std::partial_sort(scores.begin(), scores.begin() + kLanguagesTried, scores.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first; });
    std::array<Language, kLanguagesTried> likeliest{};
    for (std::size_t i = 0; i < kLanguagesTried; ++i) likeliest[i] = scores[i].second;
    return likeliest;
}

// What a byte of the input left without a character costs, in nats: more
// than any reading of letters loses against another, so that a chain that
// makes a letter of the input a placeholder ranks below one that does not.
constexpr double kPlaceholderCost = 20.0;

double Adjusted(const Entry& entry, std::size_t length) {
    return (entry.total - kStepCost * entry.Steps() -
            kPlaceholderCost * static_cast<double>(entry.placeholders)) /
           static_cast<double>(length);
}

bool Better(const Entry& x, const Entry& y, std::size_t length) {
    const double a = Adjusted(x, length);
    const double b = Adjusted(y, length);
    return a > b || (a == b && x.order < y.order);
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

Ranking RankCandidates(std::span<const unsigned char> bytes, std::size_t limit) {
    Ranking ranking;
    ranking.refusal = RefusalOfInput(bytes);
    if (ranking.refusal != Refusal::None) return ranking;
    const std::vector<unsigned char> sample = Sample(bytes, kRankSample);
    const Trigrams trigrams = CountNgrams<3>(sample);
    // Every page reads ASCII alike and no step moves it, so only the bytes
    // above it tell candidates apart.
    std::vector<int> high;
    for (int b = 0x80; b < 256; ++b) {
        if (trigrams.histogram[b] != 0) high.push_back(b);
    }
    const Catalogue& catalogue = TheCatalogue();
    // Letters folded to small: a text in capitals is as likely as any.
    std::array<float, kTokenCount> roughUnigram;
    for (int t = 0; t < kTokenCount; ++t) {
        const Token folded = Folded(static_cast<Token>(t));
        roughUnigram[t] = LanguageModel::Of(kLanguages[0]).Unigram(folded);
        for (const Language language : kLanguages) {
            roughUnigram[t] = std::max(roughUnigram[t], LanguageModel::Of(language).Unigram(folded));
        }
    }

    // Every chain, simplest first; of chains that read the input alike only
    // the first is kept.
    struct Rough {
        std::uint8_t page;
        std::int16_t first;
        std::int16_t second;
        std::uint32_t order;  // the simpler, the lower
        double score;
        std::size_t placeholders;
    };
    std::vector<Rough> rough;
    rough.reserve(40'000);
    FlatSet seen;
    const auto consider = [&](std::size_t page, int first, int second) {
        std::uint64_t hash = 1469598103934665603ull;
        double score = 0.0;
        std::size_t placeholders = 0;
        for (const int y : high) {
            const int source = SourceOf(catalogue, page, first, second, y);
            const Token token = source < 0 ? kOtherToken : catalogue.pageTokens[page][source];
            if (source < 0) placeholders += trigrams.histogram[y];
            // A placeholder is not the character "other": the key tells them apart.
            hash = (hash ^ (source < 0 ? 0xFFu : token)) * 1099511628211ull;
            score += trigrams.histogram[y] * static_cast<double>(roughUnigram[token]);
        }
        if (!seen.Insert(hash)) return;
        rough.push_back({static_cast<std::uint8_t>(page), static_cast<std::int16_t>(first),
                         static_cast<std::int16_t>(second), static_cast<std::uint32_t>(rough.size()),
                         score - kPlaceholderCost * static_cast<double>(placeholders), placeholders});
    };
    for (std::size_t page = 0; page < kCodePageCount; ++page) consider(page, -1, -1);
    const int stepCount = static_cast<int>(catalogue.steps.size());
    for (const std::uint8_t page : catalogue.startPages) {
        for (int s = 0; s < stepCount; ++s) consider(page, s, -1);
    }
    for (const std::uint8_t page : catalogue.startPages) {
        for (int s = 0; s < stepCount; ++s) {
            for (int t = 0; t < stepCount; ++t) consider(page, s, t);
        }
    }

    const std::size_t perCandidate = std::max<std::size_t>(trigrams.bytes.size(), 1) * kLanguagesTried;
    const std::size_t shortList = std::min(
        rough.size(), std::clamp(kTrigramBudget / perCandidate, kLeastShortListed, kMostShortListed));
    std::partial_sort(rough.begin(), rough.begin() + static_cast<std::ptrdiff_t>(shortList),
                      rough.end(), [](const Rough& x, const Rough& y) {
                          return x.score > y.score || (x.score == y.score && x.order < y.order);
                      });
    std::vector<Entry> entries(shortList);
    for (std::size_t i = 0; i < shortList; ++i) {
        Entry& entry = entries[i];
        const Rough& r = rough[i];
        entry.page = r.page;
        entry.first = r.first;
        entry.second = r.second;
        entry.order = r.order;
        entry.placeholders = r.placeholders;
        for (int b = 0; b < 256; ++b) {
            const int source = SourceOf(catalogue, r.page, r.first, r.second, b);
            entry.tokens[b] = source < 0 ? kOtherToken : catalogue.pageTokens[r.page][source];
        }
        ScoreEntry(entry, trigrams, LikeliestLanguages(trigrams.histogram, entry.tokens));
    }
    const std::size_t length = trigrams.length;
    const auto order = [&](const Entry& x, const Entry& y) { return Better(x, y, length); };
    std::stable_sort(entries.begin(), entries.end(), order);
    // Only text is offered: signs, Latin letters and bytes that are no text
    // can score well without being it. Those that may be offered are read
    // as every language, so that each is named and scored by the language
    // it reads best as.
    std::vector<Entry> finalists;
    const std::size_t most = std::max<std::size_t>(limit, 1) + 4;
    const auto offered = [&](const Entry& entry) {
        return ReadsAsText(entry.reading) && Adjusted(entry, length) > kLeastTextScore;
    };
    for (Entry& entry : entries) {
        if (finalists.size() >= most) break;
        if (!offered(entry)) continue;
        ScoreEntry(entry, trigrams, kLanguages);
        finalists.push_back(entry);
    }
    std::stable_sort(finalists.begin(), finalists.end(), order);
    for (const Entry& entry : finalists) {
        if (ranking.candidates.size() >= limit) break;
        if (!offered(entry)) continue;
        const Chain chain = ChainOf(catalogue, entry.page, entry.first, entry.second);
        ranking.candidates.push_back({chain, ChainName(chain), Adjusted(entry, length),
                                      entry.reading.language, entry.placeholders});
    }
    if (ranking.candidates.empty()) ranking.refusal = Refusal::NotText;
    return ranking;
}

TextScore ScoreText(std::u32string_view text) {
    TextScore result;
    if (text.empty()) return result;
    // Characters as their tokens, and the tokens as the bytes of a text
    // that the tables' scoring reads. Byte 0x20 stands for the space token,
    // since n-grams take a text to follow spaces.
    const auto byteOf = [](Token t) {
        return static_cast<unsigned char>(t == kSpaceToken ? 0x20 : t == 0x20 ? kSpaceToken : t);
    };
    std::vector<unsigned char> all;
    all.reserve(text.size());
    for (const char32_t c : text) all.push_back(byteOf(TokenOf(c)));
    const std::vector<unsigned char> tokens = Sample(all, kRankSample);
    TokenMap identity{};
    identity.fill(kOtherToken);
    for (int t = 0; t < kTokenCount; ++t) identity[byteOf(static_cast<Token>(t))] = static_cast<Token>(t);
    const Trigrams trigrams = CountNgrams<3>(tokens);
    Entry entry;
    entry.tokens = identity;
    ScoreEntry(entry, trigrams, kLanguages);
    result.score = entry.total / static_cast<double>(trigrams.length);
    result.language = entry.reading.language;
    result.readsAsText = ReadsAsText(entry.reading) && result.score > kLeastTextScore;
    return result;
}

}  // namespace runeshift::finder
