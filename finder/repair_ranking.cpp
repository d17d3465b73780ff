// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair_ranking.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "ngram_sample.hpp"

namespace runeshift::finder {

namespace {

// A repair reads a few windows of a large input: each character of mojibake
// takes four bytes or more, so this is still thousands of letters.
constexpr std::size_t kRepairSample = 8 * detail::kSampleWindow;
// What each wrong step costs, in nats of the whole sample, as for the tables.
constexpr double kStepCost = 6.0;
// What a character lost for good costs beyond its own score: of two repairs
// that read alike, the one that loses less is the likelier.
constexpr double kLostCost = 4.0;
// A text is taken as UTF-8 at some step when no more than this share of its
// characters beyond ASCII is lost: single-byte text read as UTF-8 loses most
// of them, while a short text whose "И" a converter lost may lose a few.
constexpr double kMaxLostShare = 0.1;
// The tables tried under a Latin or Cyrillic page read from UTF-8.
constexpr std::size_t kTablesPerPage = 3;

struct Trial {
    Repair repair;
    RepairedText repaired;
    double score = 0.0;
};

std::size_t StepsOf(const Repair& repair) { return (repair.steps.size() - 1) / 2; }

// Whether a repaired text is UTF-8 put right rather than bytes forced
// through a decoder: characters beyond ASCII, and few of them lost.
bool IsTextOfUtf8(const RepairedText& repaired) {
    std::size_t beyond = 0;
    for (const char32_t cp : repaired.text) beyond += cp >= 0x80;
    return beyond > 0 &&
           static_cast<double>(repaired.lost) <= kMaxLostShare * static_cast<double>(beyond);
}

struct RepairScore {
    double mean = 0.0;
    Language language = Language::Russian;
};

// The mean score a character under the language the text reads best as,
// with the cost of the steps and of the lost characters; nothing when it
// reads as none of them.
std::optional<RepairScore> ScoreRepaired(const RepairedText& repaired, std::size_t steps) {
    if (repaired.text.empty()) return std::nullopt;
    std::vector<Token> tokens;
    tokens.reserve(repaired.text.size());
    std::array<bool, kLetterCount> seen{};
    for (const char32_t cp : repaired.text) {
        const Token token = TokenOf(cp);
        tokens.push_back(token);
        if (IsLetter(token)) seen[Folded(token)] = true;
    }
    const auto length = static_cast<double>(tokens.size());
    const double cost = (kStepCost * static_cast<double>(steps) +
                         kLostCost * static_cast<double>(repaired.lost)) /
                        length;
    std::optional<RepairScore> best;
    for (const Language language : kLanguages) {
        const LanguageModel& model = LanguageModel::Of(language);
        Reading reading;
        reading.language = language;
        reading.distinctLetters = static_cast<int>(std::count(seen.begin(), seen.end(), true));
        double letterTotal = 0.0;
        Token a = kSpaceToken;
        Token b = kSpaceToken;
        for (const Token c : tokens) {
            if (IsLetter(c)) {
                letterTotal += model.Folded3(a, b, c);
                ++reading.letters;
            }
            a = b;
            b = c;
        }
        if (reading.letters > 0) reading.letterScore = letterTotal / static_cast<double>(reading.letters);
        if (!ReadsAsText(reading)) continue;
        const double mean = model.MeanScore(tokens) - cost;
        if (mean <= kLeastTextScore) continue;
        if (!best || mean > best->mean) best = RepairScore{mean, language};
    }
    return best;
}

std::uint64_t Hash(const std::vector<char32_t>& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char32_t c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// The trials that read as one of the languages, by score; of trials that give the same
// text, only the one with the fewest steps.
std::vector<std::pair<RepairScore, std::size_t>> ScoreTrials(std::vector<Trial>& trials) {
    std::stable_sort(trials.begin(), trials.end(), [](const Trial& x, const Trial& y) {
        return StepsOf(x.repair) < StepsOf(y.repair);
    });
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::pair<RepairScore, std::size_t>> scored;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (!seen.insert(Hash(trials[i].repaired.text)).second) continue;
        if (const auto score = ScoreRepaired(trials[i].repaired, StepsOf(trials[i].repair)))
            scored.emplace_back(*score, i);
    }
    return scored;
}

}  // namespace

Ranking RankRepairs(std::span<const unsigned char> bytes, std::size_t limit) {
    Ranking ranking;
    if (bytes.empty()) {
        ranking.refusal = Refusal::Empty;
        return ranking;
    }
    const std::vector<unsigned char> sample = detail::Sample(bytes, kRepairSample);
    const Repair plain{{kUtf8Step}};
    RepairedText first = RepairWhole(plain, sample);
    if (!IsTextOfUtf8(first)) return ranking;
    // From here on the input is UTF-8: if nothing reads, that is the refusal.
    ranking.refusal = Refusal::Utf8;

    std::vector<Trial> trials;
    trials.push_back({plain, std::move(first)});
    // UTF-8 read as a page and saved as UTF-8, once and twice.
    for (std::size_t r = 0; r < kCodePageCount; ++r) {
        const auto page = static_cast<std::uint8_t>(r);
        Repair once{{kUtf8Step, page, kUtf8Step}};
        RepairedText repaired = RepairWhole(once, sample);
        if (!IsTextOfUtf8(repaired)) continue;
        trials.push_back({once, std::move(repaired)});
        // The last reading is undone first: the one that `once` passed.
        for (std::size_t r2 = 0; r2 < kCodePageCount; ++r2) {
            Repair twice{{kUtf8Step, static_cast<std::uint8_t>(r2), kUtf8Step, page, kUtf8Step}};
            RepairedText again = RepairWhole(twice, sample);
            if (IsTextOfUtf8(again)) trials.push_back({twice, std::move(again)});
        }
    }
    std::vector<std::pair<RepairScore, std::size_t>> scored = ScoreTrials(trials);
    if (scored.empty()) {
        // A single-byte text (a page, or a chain of them) read as a page and saved
        // as UTF-8: the page's bytes again are what the tables are found for.
        // ISO-8859-1 gives each byte its own code, so the repair that ends there
        // hands back those bytes.
        const auto latin1 = FindCodePage("iso-8859-1");
        for (std::size_t r = 0; latin1 && r < kCodePageCount; ++r) {
            const auto page = static_cast<std::uint8_t>(r);
            const RepairedText pageBytes =
                RepairWhole(Repair{{static_cast<std::uint8_t>(*latin1), page, kUtf8Step}}, sample);
            if (pageBytes.lost != 0) continue;
            std::vector<unsigned char> raw(pageBytes.text.begin(), pageBytes.text.end());
            const Ranking tables = RankCandidates(raw, kTablesPerPage);
            for (const Candidate& table : tables.candidates) {
                // The page itself read as itself is the plain UTF-8 already tried.
                if (table.chain.pages.size() == 1 && table.chain.pages.front() == page) continue;
                Repair mixed{table.chain.pages};
                mixed.steps.insert(mixed.steps.end(), {page, kUtf8Step});
                trials.push_back({mixed, RepairWhole(mixed, sample)});
            }
        }
        scored = ScoreTrials(trials);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& x, const auto& y) { return x.first.mean > y.first.mean; });
    for (std::size_t k = 0; k < std::min(limit, scored.size()); ++k) {
        const Repair& repair = trials[scored[k].second].repair;
        Candidate candidate{Chain{}, RepairName(repair), scored[k].first.mean};
        candidate.language = scored[k].first.language;
        ranking.candidates.push_back(std::move(candidate));
    }
    if (!ranking.candidates.empty()) ranking.refusal = Refusal::None;
    return ranking;
}

Ranking MergeRankings(Ranking tables, Ranking repairs, std::size_t limit) {
    Ranking merged;
    std::merge(std::make_move_iterator(tables.candidates.begin()),
               std::make_move_iterator(tables.candidates.end()),
               std::make_move_iterator(repairs.candidates.begin()),
               std::make_move_iterator(repairs.candidates.end()),
               std::back_inserter(merged.candidates),
               [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
    if (merged.candidates.size() > limit) merged.candidates.resize(limit);
    if (merged.candidates.empty()) {
        merged.refusal = tables.refusal == Refusal::Utf8 || repairs.refusal == Refusal::Utf8
                             ? Refusal::Utf8
                             : tables.refusal;
    }
    return merged;
}

Ranking RankTablesAndRepairs(std::span<const unsigned char> bytes, std::size_t limit) {
    return MergeRankings(RankCandidates(bytes, limit), RankRepairs(bytes, limit), limit);
}

std::optional<Repair> RepairOf(const Candidate& candidate) {
    if (!candidate.chain.pages.empty()) return std::nullopt;
    return ParseRepairName(candidate.name);
}

}  // namespace runeshift::finder
