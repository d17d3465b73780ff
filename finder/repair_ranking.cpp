// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair_ranking.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "languages.hpp"
#include "ngram_sample.hpp"

namespace runeshift::finder {

namespace {

// A repair reads a few windows of a large input: each character of mojibake
// takes four bytes or more, so this is still thousands of letters.
constexpr std::size_t kRepairSample = 8 * detail::kSampleWindow;
// What a character lost for good costs beyond its own score: of two repairs
// that read alike, the one that loses less is the likelier.
constexpr double kLostCost = 4.0;
// A text is taken as UTF-8 at some step when no more than this share of its
// characters beyond ASCII is lost: single-byte text read as UTF-8 loses most
// of them, while a short text whose "И" a converter lost may lose a few.
constexpr double kMaxLostShare = 0.1;
// A step undone is proof only where it gave UTF-8 with fewer losses than
// that: a few pages' letters run into valid sequences now and then.
constexpr double kProvenLostShare = 0.06;
// How much better a table under valid UTF-8 must read than the UTF-8 itself,
// in nats a character.
constexpr double kMixedMargin = 0.5;
// The tables tried under a Latin or Cyrillic page read from UTF-8.
constexpr std::size_t kTablesPerPage = 3;

struct Trial {
    Repair repair;
    RepairedText repaired;
    // Offered whatever the model says: each step undone gave UTF-8 again,
    // which text that never went through it does not; or the file is valid
    // UTF-8, which it is, whatever language it holds.
    bool proven = false;
};

std::size_t StepsOf(const Repair& repair) { return (repair.steps.size() - 1) / 2; }

// Whether a repaired text is UTF-8 put right rather than bytes forced
// through a decoder: characters beyond ASCII, and few of them lost.
bool IsTextOfUtf8(const RepairedText& repaired, double lostShare = kMaxLostShare) {
    std::size_t beyond = 0;
    for (const char32_t cp : repaired.text) beyond += cp >= 0x80;
    return beyond > 0 &&
           static_cast<double>(repaired.lost) <= lostShare * static_cast<double>(beyond);
}

// How a repaired text reads: its score a character in the language it reads
// best as, with the cost of the steps and of the lost characters; nullopt
// unless it reads as text, or `any` is set.
struct Scored {
    double score = 0.0;
    Language language = Language::Russian;
    bool readsAsText = false;
};
std::optional<Scored> ScoreRepaired(const RepairedText& repaired, std::size_t steps,
                                    bool any = false) {
    if (repaired.text.empty()) return std::nullopt;
    const TextScore reading =
        ScoreText(std::u32string_view(repaired.text.data(), repaired.text.size()));
    if (!any && !reading.readsAsText) return std::nullopt;
    const auto length = static_cast<double>(repaired.text.size());
    return Scored{reading.score - (kStepCost * static_cast<double>(steps) +
                                   kLostCost * static_cast<double>(repaired.lost)) /
                                      length,
                  reading.language, reading.readsAsText};
}

std::uint64_t Hash(const std::vector<char32_t>& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char32_t c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// The trials that read as Russian or are proven, best first: the proven by
// the steps they undid, the most first, then by score; of trials that give
// the same text, only the one with the fewest steps.
std::vector<std::pair<Scored, std::size_t>> ScoreTrials(std::vector<Trial>& trials) {
    std::stable_sort(trials.begin(), trials.end(), [](const Trial& x, const Trial& y) {
        return StepsOf(x.repair) < StepsOf(y.repair);
    });
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::pair<Scored, std::size_t>> scored;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (!seen.insert(Hash(trials[i].repaired.text)).second) continue;
        if (const auto score =
                ScoreRepaired(trials[i].repaired, StepsOf(trials[i].repair), trials[i].proven))
            scored.emplace_back(*score, i);
    }
    const auto depth = [&](std::size_t i) {
        return trials[i].proven ? StepsOf(trials[i].repair) : std::size_t{0};
    };
    std::stable_sort(scored.begin(), scored.end(), [&](const auto& x, const auto& y) {
        if (depth(x.second) != depth(y.second)) return depth(x.second) > depth(y.second);
        return x.first.score > y.first.score;
    });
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
    // UTF-8 with a few characters lost is still UTF-8.
    const bool valid = IsTextOfUtf8(first, kProvenLostShare);
    // From here on the input is UTF-8: if nothing reads, that is the refusal.
    ranking.refusal = Refusal::Utf8;

    std::vector<Trial> trials;
    // Whether the file as UTF-8 reads as Russian, before it is offered anyway;
    // the text is scored once for both.
    std::optional<Scored> plainScore = ScoreRepaired(first, 0, true);
    const bool plainReads = plainScore && plainScore->readsAsText;
    if (!valid) plainScore.reset();
    trials.push_back({plain, std::move(first), valid});
    // UTF-8 read as a page and saved as UTF-8, once and twice.
    for (std::size_t r = 0; r < kCodePageCount; ++r) {
        const auto page = static_cast<std::uint8_t>(r);
        Repair once{{kUtf8Step, page, kUtf8Step}};
        RepairedText repaired = RepairWhole(once, sample);
        if (!IsTextOfUtf8(repaired)) continue;
        const bool proven = IsTextOfUtf8(repaired, kProvenLostShare);
        trials.push_back({once, std::move(repaired), proven});
        // The last reading is undone first: the one that `once` passed.
        for (std::size_t r2 = 0; r2 < kCodePageCount; ++r2) {
            Repair twice{{kUtf8Step, static_cast<std::uint8_t>(r2), kUtf8Step, page, kUtf8Step}};
            RepairedText again = RepairWhole(twice, sample);
            if (IsTextOfUtf8(again)) {
                const bool twiceProven = proven && IsTextOfUtf8(again, kProvenLostShare);
                trials.push_back({twice, std::move(again), twiceProven});
            }
        }
    }
    const bool undid = trials.size() > 1;
    if (!undid && !plainReads) {
        // A single-byte text (a page, or a chain of them) read as a page and saved
        // as UTF-8: the page's bytes again are what the tables are found for.
        // ISO-8859-1 gives each byte its own code, so the repair that ends there
        // hands back those bytes.
        const auto latin1 = FindCodePage("iso-8859-1");
        // The pages that programs read text as most often first; the first
        // under which a table reads ends the search, as each costs a ranking.
        std::vector<std::uint8_t> order;
        for (const char* usual : {"cp1251", "cp1252", "iso-8859-1"}) {
            if (const auto p = FindCodePage(usual)) order.push_back(static_cast<std::uint8_t>(*p));
        }
        for (std::size_t r = 0; r < kCodePageCount; ++r) {
            if (std::find(order.begin(), order.end(), r) == order.end())
                order.push_back(static_cast<std::uint8_t>(r));
        }
        const std::size_t before = trials.size();
        for (const std::uint8_t page : order) {
            if (!latin1 || trials.size() > before) break;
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
                RepairedText repaired = RepairWhole(mixed, sample);
                // Valid UTF-8 is likelier as it is: a table under it must read
                // clearly better than the text itself.
                const auto score = ScoreRepaired(repaired, StepsOf(mixed));
                if (plainScore && (!score || score->score < plainScore->score + kMixedMargin))
                    continue;
                trials.push_back({mixed, std::move(repaired)});
            }
        }
    }
    const std::vector<std::pair<Scored, std::size_t>> scored = ScoreTrials(trials);
    for (std::size_t k = 0; k < std::min(limit, scored.size()); ++k) {
        const Repair& repair = trials[scored[k].second].repair;
        Candidate candidate{Chain{}, RepairName(repair), scored[k].first.score};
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
