// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_finder.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_set>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "ngram_sample.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

using namespace detail;

constexpr std::size_t kRankSample = 16 * kSampleWindow;
// How many candidates the cheap letter-frequency score passes on to the
// trigram score.
constexpr std::size_t kShortList = 256;
// What each wrong step of a chain costs, in nats of the whole sample: of two
// chains that read a short text alike, the simpler one is the likelier story.
constexpr double kStepCost = 6.0;
// Chains that keep fewer of the 66 letters apart are not offered.
constexpr int kMinLettersKept = 60;

double TotalScore(const Trigrams& trigrams, const TokenMap& tokens) {
    const LanguageModel& model = LanguageModel::Instance();
    double total = 0.0;
    for (std::size_t t = 0; t < trigrams.bytes.size(); ++t) {
        const auto& b = trigrams.bytes[t];
        total += trigrams.counts[t] * model.Trigram(tokens[b[0]], tokens[b[1]], tokens[b[2]]);
    }
    return total;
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

}  // namespace runeshift::finder
