// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_finder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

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

// One wrong step: what each byte becomes, and for each byte of the upper
// half the byte it came from. Every page gives each of its characters one
// byte and keeps ASCII where it is (tests/code_pages_test.cpp), so a byte
// of the upper half came from at most one byte, itself of the upper half,
// and ASCII comes through every step unchanged.
struct Step {
    std::uint8_t readAs = 0;
    std::uint8_t savedAs = 0;
    std::array<std::int16_t, 128> source{};  // by byte - 0x80; -1 for none
};

struct Catalogue {
    std::vector<Step> steps;
    std::vector<std::uint8_t> startPages;  // pages a chain can start in
    std::array<std::array<Token, 256>, kCodePageCount> pageTokens{};
    std::array<std::array<bool, 256>, kCodePageCount> defined{};
};

const Catalogue& TheCatalogue() {
    // 56 steps of 256 bytes: built on first use in a fraction of a millisecond.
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
                step.source.fill(-1);
                const auto bytes = StepBytes(b, c);
                for (int x = 0xFF; x >= 0x80; --x) {
                    if (bytes[x] >= 0x80) step.source[bytes[x] - 0x80] = static_cast<std::int16_t>(x);
                }
                result.steps.push_back(step);
            }
        }
        return result;
    }();
    return catalogue;
}

// The byte of the first page that byte y of a file came from, -1 for none,
// as SourceBytes gives it: every step undone, the last first. `first` and
// `second` are -1 where the chain has fewer steps.
int SourceOf(const Catalogue& catalogue, std::size_t page, int first, int second, int y) {
    int x = y;
    for (const int s : {second, first}) {
        if (s < 0 || x < 0x80) continue;
        x = catalogue.steps[static_cast<std::size_t>(s)].source[static_cast<std::size_t>(x - 0x80)];
        if (x < 0) return -1;
    }
    return catalogue.defined[page][static_cast<std::size_t>(x)] ? x : -1;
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

// What a byte of the input left without a character costs, in nats: more
// than any reading of letters loses against another, so that a chain that
// makes a letter of the input a placeholder ranks below one that does not.
constexpr double kPlaceholderCost = 20.0;

// A chain as the cheap first score sees it.
struct Rough {
    std::uint8_t page = 0;
    std::int16_t first = -1;
    std::int16_t second = -1;
    std::uint32_t order = 0;  // in the catalogue, simplest first
    double score = 0.0;       // the letters' frequencies, less the placeholders' cost
    std::size_t placeholders = 0;
};

bool RoughlyBetter(const Rough& x, const Rough& y) {
    return x.score > y.score || (x.score == y.score && x.order < y.order);
}

// The chains that the letters' frequencies alone rank first, `count` at
// most, best first; of chains that read the input's bytes alike, only the
// simplest. The bytes of the upper half are all that tell chains apart.
//
// Some 35,000 chains are ranked for every input. A chain's score is a sum
// over the input's bytes, and the chains of two steps that share a start
// page and a first step differ only in where the second step sends each
// byte: their scores are a few whole rows of numbers added up, all chains
// of a second step at once. That gives every chain's score, up to rounding,
// cheaply; the chains are then taken best first and each scored exactly,
// byte by byte, until none left can reach the last place by any rounding.
class RoughRanking {
public:
    RoughRanking(const Catalogue& catalogue, const std::array<std::uint32_t, 256>& histogram)
        : catalogue_(catalogue), histogram_(histogram) {
        for (int b = 0x80; b < 256; ++b) {
            if (histogram[b] != 0) high_.push_back(b);
        }
        key_.assign((high_.size() + 7) / 8 * 8, 0);
        // Letters folded to small: a text in capitals is as likely as any.
        for (int t = 0; t < kTokenCount; ++t) {
            const Token folded = Folded(static_cast<Token>(t));
            unigram_[t] = LanguageModel::Of(kLanguages[0]).Unigram(folded);
            for (const Language language : kLanguages) {
                unigram_[t] = std::max(unigram_[t], LanguageModel::Of(language).Unigram(folded));
            }
        }
        placeholder_ = static_cast<double>(unigram_[kOtherToken]) - kPlaceholderCost;
    }

    [[nodiscard]] std::vector<Rough> Best(std::size_t count) {
        if (count == 0) return {};
        count_ = count;
        // The pages and the chains of one step first: their readings put a
        // floor under the last place, and of the chains of two steps only
        // those whose estimates reach it are kept to be taken.
        Estimate(false, 0.0);
        Walk();
        const double floor = best_.size() == count_ ? best_.front() - 2 * slack_ : -HUGE_VAL;
        Estimate(true, floor);
        Walk();
        return Finish(found_, count_);
    }

private:
    // Kept as a float: the estimate only orders the chains.
    struct Estimated {
        float score;
        std::uint32_t order;
    };

    // The chains' scores, by rows of numbers: for a start page and first
    // step, what a byte of the page between the steps is worth. Into
    // estimated_: the pages and the chains of one step, or those of two
    // steps whose estimates reach `floor`.
    void Estimate(bool twoSteps, double floor) {
        const auto& c = catalogue_;
        const std::size_t stepCount = c.steps.size();
        const std::size_t columns = c.startPages.size() * stepCount;
        const auto firstOrder = static_cast<std::uint32_t>(kCodePageCount);
        const auto secondOrder = static_cast<std::uint32_t>(kCodePageCount + columns);
        estimated_.clear();
        if (!twoSteps) {
            double largest = std::abs(placeholder_);
            for (std::size_t page = 0; page < kCodePageCount; ++page) {
                estimated_.push_back({static_cast<float>(Exact(page, -1, -1).score), static_cast<std::uint32_t>(page)});
                for (int x = 0x80; x < 256; ++x) {
                    worth_[page][static_cast<std::size_t>(x - 0x80)] = Worth(page, x);
                    largest = std::max(largest, std::abs(Worth(page, x)));
                }
            }
            // An estimate is a sum of at most 129 products added up in
            // floats, in another order than Exact adds them: each product
            // and each sum is off by at most half a unit in its last place
            // (as is a worth kept as a float), so an estimate and the exact
            // score differ by less than this.
            double mass = 0.0;
            for (const int y : high_) mass += histogram_[y];
            slack_ = 2.0 * 2 * 131 * std::ldexp(mass * largest, -24);
        }
        // What each input byte weighs in each row: for one step, the byte's
        // own row; for a second step, the row it sends the byte to. Many
        // second steps send the input's bytes alike (those that save as a
        // Latin page send every letter to none): their sums are shared.
        using Weights = std::array<double, 129>;
        Weights one{};
        for (const int y : high_) one[static_cast<std::size_t>(y - 0x80)] = histogram_[y];
        std::vector<Weights> two(twoSteps ? stepCount : 0);
        std::vector<std::size_t> sameAs(two.size());
        for (std::size_t t = 0; t < two.size(); ++t) {
            two[t].fill(0.0);
            for (const int y : high_) {
                const int z = c.steps[t].source[static_cast<std::size_t>(y - 0x80)];
                two[t][z < 0 ? 128 : static_cast<std::size_t>(z - 0x80)] += histogram_[y];
            }
            sameAs[t] = static_cast<std::size_t>(
                std::find(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(t), two[t]) - two.begin());
        }
        // A start page at a time, its rows small enough to stay in cache:
        // row z - 0x80 for a byte z between the steps, the last for none,
        // each filled when first needed.
        const auto none = static_cast<float>(placeholder_);
        std::vector<float> rows(129 * stepCount);
        std::vector<float> sum(stepCount);
        std::vector<float> block(two.size() * stepCount);  // by second step, then first
        for (std::size_t p = 0; p < c.startPages.size(); ++p) {
            const double* worth = worth_[c.startPages[p]].data();
            std::array<bool, 129> filled{};
            const auto rowOf = [&](std::size_t z) {
                float* row = &rows[z * stepCount];
                if (filled[z]) return row;
                filled[z] = true;
                for (std::size_t s = 0; s < stepCount; ++s) {
                    const int x = z == 128 ? -1 : c.steps[s].source[z];
                    row[s] = x < 0 ? none : static_cast<float>(worth[x - 0x80]);
                }
                return row;
            };
            const auto addAll = [&](const Weights& weight) {
                std::fill(sum.begin(), sum.end(), 0.0f);
                for (std::size_t z = 0; z < weight.size(); ++z) {
                    if (weight[z] == 0.0) continue;
                    const auto w = static_cast<float>(weight[z]);
                    const float* values = rowOf(z);
                    for (std::size_t s = 0; s < stepCount; ++s) sum[s] += w * values[s];
                }
            };
            if (!twoSteps) {
                addAll(one);
                for (std::size_t s = 0; s < stepCount; ++s) {
                    estimated_.push_back({sum[s], firstOrder + static_cast<std::uint32_t>(p * stepCount + s)});
                }
                continue;
            }
            for (std::size_t t = 0; t < stepCount; ++t) {
                float* sums = &block[t * stepCount];
                if (sameAs[t] == t) {
                    addAll(two[t]);
                    std::copy(sum.begin(), sum.end(), sums);
                } else {
                    std::copy_n(&block[sameAs[t] * stepCount], stepCount, sums);
                }
            }
            // In the catalogue's order: start page, first step, second step.
            for (std::size_t s = 0; s < stepCount; ++s) {
                for (std::size_t t = 0; t < stepCount; ++t) {
                    const float score = block[t * stepCount + s];
                    if (score < floor) continue;
                    estimated_.push_back(
                        {score, secondOrder + static_cast<std::uint32_t>((p * stepCount + s) * stepCount + t)});
                }
            }
        }
    }

    // What a byte x of the page is worth in the first score.
    [[nodiscard]] double Worth(std::size_t page, int x) const {
        const auto ux = static_cast<std::size_t>(x);
        return catalogue_.defined[page][ux]
                   ? static_cast<double>(unigram_[catalogue_.pageTokens[page][ux]])
                   : placeholder_;
    }

    // The chain of that place in the catalogue.
    [[nodiscard]] Rough ChainAt(std::uint32_t order) const {
        const auto& c = catalogue_;
        const std::size_t stepCount = c.steps.size();
        const std::size_t columns = c.startPages.size() * stepCount;
        std::size_t k = order;
        if (k < kCodePageCount) return {static_cast<std::uint8_t>(k), -1, -1, order};
        k -= kCodePageCount;
        if (k < columns) {
            return {c.startPages[k / stepCount], static_cast<std::int16_t>(k % stepCount), -1, order};
        }
        k -= columns;
        const std::size_t t = k % stepCount;
        k /= stepCount;
        return {c.startPages[k / stepCount], static_cast<std::int16_t>(k % stepCount),
                static_cast<std::int16_t>(t), order};
    }

    // The characters the chain reads the input's bytes as, into key_, for
    // telling chains apart: a placeholder is not the character "other".
    void ReadKey(std::size_t page, int first, int second) {
        // As SourceOf undoes the steps, for the input's bytes alone: the
        // last step's sources of them are looked up once for every chain.
        if (readKeys_.empty()) {
            const std::size_t stepCount = catalogue_.steps.size();
            lastSources_.resize((stepCount + 1) * high_.size());
            for (std::size_t t = 0; t <= stepCount; ++t) {
                for (std::size_t i = 0; i < high_.size(); ++i) {
                    const auto y = static_cast<std::size_t>(high_[i] - 0x80);
                    lastSources_[t * high_.size() + i] =
                        t == stepCount ? static_cast<std::int16_t>(y + 0x80) : catalogue_.steps[t].source[y];
                }
            }
            readKeys_.resize(kCodePageCount);
            for (std::size_t p = 0; p < kCodePageCount; ++p) {
                for (int x = 0x80; x < 256; ++x) {
                    const auto ux = static_cast<std::size_t>(x);
                    readKeys_[p][ux - 0x80] = catalogue_.defined[p][ux] ? catalogue_.pageTokens[p][ux] : 0xFF;
                }
                readKeys_[p][128] = 0xFF;
            }
        }
        // The chain's last step, or none.
        const int last = second >= 0 ? second : first;
        const int before = second >= 0 ? first : -1;
        const std::int16_t* sources =
            lastSources_.data() +
            static_cast<std::size_t>(last >= 0 ? last : static_cast<int>(catalogue_.steps.size())) * high_.size();
        const auto& keys = readKeys_[page];
        const std::int16_t* undo = before >= 0 ? catalogue_.steps[static_cast<std::size_t>(before)].source.data() : nullptr;
        for (std::size_t i = 0; i < high_.size(); ++i) {
            int x = sources[i];
            if (x >= 0 && undo != nullptr) x = undo[x - 0x80];
            key_[i] = keys[x < 0 ? 128 : static_cast<std::size_t>(x - 0x80)];
        }
    }

    // The first score of the reading in key_, added up byte by byte.
    [[nodiscard]] Rough ScoreKey(std::size_t page, int first, int second) const {
        Rough rough;
        rough.page = static_cast<std::uint8_t>(page);
        rough.first = static_cast<std::int16_t>(first);
        rough.second = static_cast<std::int16_t>(second);
        double score = 0.0;
        for (std::size_t i = 0; i < high_.size(); ++i) {
            const std::uint32_t n = histogram_[static_cast<std::size_t>(high_[i])];
            const Token token = key_[i] == 0xFF ? kOtherToken : key_[i];
            if (key_[i] == 0xFF) rough.placeholders += n;
            score += n * static_cast<double>(unigram_[token]);
        }
        rough.score = score - kPlaceholderCost * static_cast<double>(rough.placeholders);
        return rough;
    }

    Rough Exact(std::size_t page, int first, int second) {
        ReadKey(page, first, second);
        return ScoreKey(page, first, second);
    }

    // Whether an estimate may still reach the last of the best `count_`.
    [[nodiscard]] bool Reachable(const Estimated& e) const {
        return best_.size() < count_ || e.score >= best_.front() - 2 * slack_;
    }

    // Scores the chain exactly, and keeps its reading if it is new.
    void Take(const Estimated& e) {
        if (!Reachable(e)) return;
        const Rough chain = ChainAt(e.order);
        ReadKey(chain.page, chain.first, chain.second);
        // The same reading as one taken before scores the same.
        if (!Keep(chain.order)) return;
        Rough rough = ScoreKey(chain.page, chain.first, chain.second);
        rough.order = chain.order;
        found_.push_back(rough);
        best_.push_back(rough.score);
        std::push_heap(best_.begin(), best_.end(), std::greater<>());
        if (best_.size() > count_) {
            std::pop_heap(best_.begin(), best_.end(), std::greater<>());
            best_.pop_back();
        }
    }

    // Takes the chains of estimated_ best first, each scored exactly, until
    // no chain left can reach the last of the best `count_` readings. The
    // order they are taken in changes nothing but how soon the last place
    // is known: the best estimates in batches, then, once there are
    // `count_` readings, every chain that may still reach it.
    void Walk() {
        const auto higher = [](const Estimated& x, const Estimated& y) { return x.score > y.score; };
        const auto reachable = [&](const Estimated& e) { return Reachable(e); };
        const auto take = [&](const Estimated& e) { Take(e); };
        const auto end = estimated_.end();
        auto begin = estimated_.begin();
        for (std::size_t batch = 4 * count_ + 64; begin != end; batch *= 4) {
            auto last = end;
            if (best_.size() == count_) {
                last = std::partition(begin, end, reachable);
            } else if (static_cast<std::size_t>(end - begin) > batch) {
                last = begin + static_cast<std::ptrdiff_t>(batch);
                std::nth_element(begin, last - 1, end, higher);
            }
            std::for_each(begin, last, take);
            if (best_.size() == count_ && last != end) {
                // What is left is below what the batch or the partition took.
                std::for_each(last, std::partition(last, end, reachable), take);
                break;
            }
            begin = last;
        }
    }

    // Whether the reading in key_ is new; else the chain already kept for it
    // takes the simpler place of the two.
    bool Keep(std::uint32_t order) {
        // Eight bytes at a time: key_ is padded with zeros to a multiple of 8.
        std::uint64_t hash = 0;
        for (std::size_t i = 0; i < key_.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, key_.data() + i, 8);
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
            hash ^= hash >> 29;
        }
        if (slots_.empty()) slots_.assign(std::size_t{1} << 12, kEmpty);
        const std::size_t width = key_.size();
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = (hash * 0x9E3779B97F4A7C15ull) >> 40 & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots_[i];
            if (slot == kEmpty) break;
            if (std::equal(key_.begin(), key_.end(), keys_.begin() + static_cast<std::ptrdiff_t>(slot * width))) {
                owners_[slot] = std::min(owners_[slot], order);
                return false;
            }
        }
        const auto id = static_cast<std::uint32_t>(owners_.size());
        keys_.insert(keys_.end(), key_.begin(), key_.end());
        owners_.push_back(order);
        hashes_.push_back(hash);
        if (2 * owners_.size() > slots_.size()) {
            slots_.assign(2 * slots_.size(), kEmpty);
            mask = slots_.size() - 1;
            for (std::uint32_t k = 0; k < owners_.size(); ++k) Place(k, mask);
        } else {
            Place(id, mask);
        }
        return true;
    }

    void Place(std::uint32_t id, std::size_t mask) {
        std::size_t i = (hashes_[id] * 0x9E3779B97F4A7C15ull) >> 40 & mask;
        while (slots_[i] != kEmpty) i = (i + 1) & mask;
        slots_[i] = id;
    }

    std::vector<Rough> Finish(std::vector<Rough>& found, std::size_t count) {
        // A reading is named by the simplest chain that gives it.
        for (std::size_t k = 0; k < found.size(); ++k) {
            if (owners_[k] != found[k].order) {
                Rough simpler = ChainAt(owners_[k]);
                found[k].page = simpler.page;
                found[k].first = simpler.first;
                found[k].second = simpler.second;
                found[k].order = simpler.order;
            }
        }
        const std::size_t kept = std::min(count, found.size());
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept),
                          found.end(), RoughlyBetter);
        found.resize(kept);
        return std::move(found);
    }

    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    const Catalogue& catalogue_;
    const std::array<std::uint32_t, 256>& histogram_;
    std::vector<int> high_;
    std::array<float, kTokenCount> unigram_{};
    double placeholder_ = 0.0;
    std::array<std::array<double, 128>, kCodePageCount> worth_{};
    std::vector<Estimated> estimated_;
    double slack_ = 0.0;
    std::size_t count_ = 0;
    std::vector<Rough> found_;
    std::vector<double> best_;  // the scores of the best `count_` found so far, worst on top
    std::vector<std::uint8_t> key_;
    // For ReadKey: by step (and none after the last), the sources of the
    // input's bytes; by page, the key of each byte of its upper half and
    // of none.
    std::vector<std::int16_t> lastSources_;
    std::vector<std::array<std::uint8_t, 129>> readKeys_;
    // The readings found, their keys one after another, and the simplest
    // chain of each.
    std::vector<std::uint8_t> keys_;
    std::vector<std::uint32_t> owners_;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::uint32_t> slots_;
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

constexpr int kKinds = data::kKindCount;

// The trigram score of a text under the tokens, as whole counts that add up
// alike in any order: the ranking scores most candidates by how they differ
// from one scored in full. Languages differ in their letters: the letters
// are scored by each language's model, everything else (where spaces,
// signs, digits and capitals stand) by the Russian one, whose training text
// is the largest and most varied, so that a model trained on a word list
// alone scores a text's punctuation as well as any other.
//
// Two parts: what the model's classes of the characters give (letters
// folded to small), and where capitals stand, by the case model's kinds of
// character. Readings that differ only in case share the first part.
struct ClassTally {
    // Levels of each letter after the two characters before it, by language:
    // as they stand, and as letters of a word (LanguageModel::WordLetter).
    std::array<std::int64_t, kLanguageCount> folded{};
    std::array<std::int64_t, kLanguageCount> word{};
    std::int64_t others = 0;  // levels of every other character
    // Letters next to a Latin letter, as in "Ð©" where UTF-8 was read as a
    // Cyrillic page: words of text are of one alphabet.
    std::int64_t mixed = 0;
    std::uint8_t languages = 0;  // those folded and word hold, a bit each
};
struct KindTally {
    // Letters by the case model's kinds of the two characters before them,
    // and their own case.
    // Whole counts of a sample's trigrams: they fit 32 bits.
    std::array<std::int32_t, kKinds * kKinds * 2> kinds{};
};

// What a candidate's letters and signs are, by the input's byte frequencies.
struct Characters {
    double letters = 0.0;
    double capitals = 0.0;
    double shares = 0.0;     // the many-character classes' shares
    double caseLetter = 0.0; // the case model's letter parts
    int distinctLetters = 0;
};

// A candidate as the search carries it.
struct Entry {
    std::uint8_t page = 0;
    std::int16_t first = -1;
    std::int16_t second = -1;
    std::uint32_t order = 0;  // in the catalogue, simplest first
    std::size_t placeholders = 0;
    TokenMap tokens{};
    TokenMap classes{};  // the tokens as the model's classes
    ClassTally classTally;
    KindTally kindTally;
    int classBase = -1;  // the entry its class part was scored from, -1 for none
    Characters characters;
    std::array<double, kLanguageCount> totals{};  // by language, steps not counted
    // The best of the languages chosen from so far: its score and reading.
    double total = 0.0;
    Reading reading;
    std::uint8_t tried = 0;  // the languages chosen from, a bit each
    [[nodiscard]] int Steps() const { return (first >= 0) + (second >= 0); }
};

// The bytes the input holds, and the space it is taken to follow: the
// bytes whose tokens the scores read.
std::vector<int> PresentBytes(const std::array<std::uint32_t, 256>& histogram) {
    std::vector<int> present;
    for (int b = 0; b < 256; ++b) {
        if (histogram[static_cast<std::size_t>(b)] != 0 || b == ' ') present.push_back(b);
    }
    return present;
}

Characters CharactersOf(const TokenMap& tokens, const std::array<std::uint32_t, 256>& histogram,
                        const std::vector<int>& present) {
    const LanguageModel& common = LanguageModel::Of(Language::Russian);
    Characters result;
    std::array<bool, kLetterCount> seen{};
    for (const int b : present) {
        const Token t = tokens[static_cast<std::size_t>(b)];
        const double n = histogram[static_cast<std::size_t>(b)];
        if (IsLetter(t)) {
            result.letters += n;
            if (t >= kFirstUpperToken) result.capitals += n;
            result.caseLetter += n * static_cast<double>(common.CaseLetter(t));
            seen[Folded(t)] = true;
        } else {
            result.shares += n * static_cast<double>(kClassShare[LanguageModel::ClassOf(t)]);
        }
    }
    result.distinctLetters = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    return result;
}

// The entry's score as each language, from its tally.
void Total(Entry& entry) {
    const LanguageModel& common = LanguageModel::Of(Language::Russian);
    const ClassTally& tally = entry.classTally;
    const Characters& characters = entry.characters;
    double caseTotal = characters.caseLetter;
    for (int kind = 0; kind < kKinds * kKinds; ++kind) {
        for (int upper = 0; upper < 2; ++upper) {
            const auto count = entry.kindTally.kinds[static_cast<std::size_t>(2 * kind + upper)];
            if (count != 0) {
                caseTotal += static_cast<double>(count) *
                             static_cast<double>(common.CaseAfter(kind / kKinds, kind % kKinds, upper != 0));
            }
        }
    }
    // Where capitals stand, as in running text or as in text set in one
    // case throughout, whichever the text is likelier to be.
    const double oneCase = static_cast<double>(kLogOtherCase) *
                           std::min(characters.capitals, characters.letters - characters.capitals);
    const double step = data::kStep;
    const double rest = characters.shares - step * static_cast<double>(tally.others) +
                        std::max(caseTotal, oneCase);
    for (std::size_t l = 0; l < kLanguageCount; ++l) {
        entry.totals[l] = rest - step * static_cast<double>(tally.folded[l]);
    }
}

Reading ReadingAs(const Entry& entry, Language language) {
    const auto l = static_cast<std::size_t>(language);
    Reading reading;
    reading.language = language;
    reading.letters = static_cast<std::size_t>(entry.characters.letters);
    reading.mixed = static_cast<std::size_t>(entry.classTally.mixed);
    reading.letterScore = entry.characters.letters > 0
                              ? -static_cast<double>(data::kStep) * static_cast<double>(entry.classTally.word[l]) /
                                    entry.characters.letters
                              : 0.0;
    reading.distinctLetters = entry.characters.distinctLetters;
    return reading;
}

// Chooses the best of the languages, in the order given, that the entry was
// not yet chosen from: the first of equals.
template <typename Languages>
void Choose(Entry& entry, const Languages& languages) {
    for (const Language language : languages) {
        const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(language));
        if ((entry.tried & bit) != 0) continue;
        const double total = entry.totals[static_cast<std::size_t>(language)];
        if (entry.tried == 0 || total > entry.total) {
            entry.total = total;
            entry.reading = ReadingAs(entry, language);
        }
        entry.tried |= bit;
    }
}

// The trigrams of a sample, and for each byte the trigrams it stands in,
// to score many readings of one input: each in full, or from another by the
// trigrams of the bytes the two read differently.
class TrigramScorer {
public:
    explicit TrigramScorer(const Trigrams& trigrams) : trigrams_(trigrams) {
        for (std::size_t l = 0; l < kLanguageCount; ++l) models_[l] = &LanguageModel::Of(kLanguages[l]);
        std::array<std::uint32_t, 257> start{};
        const auto each = [&](auto&& f) {
            for (std::uint32_t t = 0; t < trigrams.bytes.size(); ++t) {
                const auto& g = trigrams.bytes[t];
                f(g[0], t);
                if (g[1] != g[0]) f(g[1], t);
                if (g[2] != g[0] && g[2] != g[1]) f(g[2], t);
            }
        };
        each([&](std::uint8_t b, std::uint32_t) { ++start[b + 1u]; });
        for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        start_ = start;
        postings_.resize(start[256]);
        each([&](std::uint8_t b, std::uint32_t t) { postings_[start[b]++] = t; });
        stamps_.assign(trigrams.bytes.size(), 0);
    }

    [[nodiscard]] std::size_t Size() const { return trigrams_.bytes.size(); }

    // How many trigrams each byte stands in.
    [[nodiscard]] std::uint32_t Postings(int b) const {
        return start_[static_cast<std::size_t>(b) + 1] - start_[static_cast<std::size_t>(b)];
    }

    // The class part under a map of bytes to the model's classes, for the
    // languages of the mask.
    [[nodiscard]] ClassTally Classes(const TokenMap& classes, std::uint8_t languages) {
        ClassTally tally;
        letters_.clear();
        for (std::size_t t = 0; t < Size(); ++t) {
            const auto& g = trigrams_.bytes[t];
            const int ca = classes[g[0]];
            const int cb = classes[g[1]];
            const int cc = classes[g[2]];
            const auto count = static_cast<std::int64_t>(trigrams_.counts[t]);
            if (cc < kLetterCount) {
                letters_.push_back({LanguageModel::LevelIndex(ca, cb, cc),
                                    LanguageModel::LevelIndex(Word(ca), Word(cb), cc), count});
                if (cb == kLatinClass) tally.mixed += count;
            } else {
                if (cc == kLatinClass && cb < kLetterCount) tally.mixed += count;
                tally.others += count * models_[0]->LevelAt(LanguageModel::LevelIndex(ca, cb, cc));
            }
        }
        AddLetters(tally, languages);
        return tally;
    }

    // Adds the languages of the mask that the tally lacks.
    void Extend(ClassTally& tally, const TokenMap& classes, std::uint8_t languages) {
        languages = static_cast<std::uint8_t>(languages & ~tally.languages);
        if (languages == 0) return;
        letters_.clear();
        for (std::size_t t = 0; t < Size(); ++t) {
            const auto& g = trigrams_.bytes[t];
            const int cc = classes[g[2]];
            if (cc >= kLetterCount) continue;
            const int ca = classes[g[0]];
            const int cb = classes[g[1]];
            letters_.push_back({LanguageModel::LevelIndex(ca, cb, cc),
                                LanguageModel::LevelIndex(Word(ca), Word(cb), cc),
                                static_cast<std::int64_t>(trigrams_.counts[t])});
        }
        AddLetters(tally, languages);
    }

    // From the tally of another map, for the languages of the mask, which
    // the base must hold; with `all` the other parts too, else only those
    // languages are added to `tally`.
    void Classes(ClassTally& tally, const ClassTally& base, const TokenMap& baseClasses,
                 const TokenMap& classes, const std::vector<int>& present, std::uint8_t languages,
                 bool all) {
        if (all) {
            tally = base;
            tally.languages = 0;
        }
        // The changed trigrams' letters, as the base reads them taken away
        // and as the map reads them added, then scored a language at a time.
        letters_.clear();
        ForChanged(baseClasses, classes, present, [&](std::size_t t) {
            AddClasses(tally, baseClasses, t, -1, all);
            AddClasses(tally, classes, t, 1, all);
        });
        AddLetters(tally, languages, &base);
    }

    // The case part under a map of bytes to the case model's kinds.
    [[nodiscard]] KindTally Kinds(const TokenMap& kinds) const {
        // Four tallies in turn: most trigrams add to the same few counts.
        std::array<KindTally, 4> tallies{};
        for (std::size_t t = 0; t < Size(); ++t) AddKinds(tallies[t % 4], kinds, t, 1);
        KindTally tally;
        for (std::size_t k = 0; k < tally.kinds.size(); ++k) {
            tally.kinds[k] = tallies[0].kinds[k] + tallies[1].kinds[k] + tallies[2].kinds[k] + tallies[3].kinds[k];
        }
        return tally;
    }

    [[nodiscard]] KindTally Kinds(const KindTally& base, const TokenMap& baseKinds, const TokenMap& kinds,
                                  const std::vector<int>& present) {
        KindTally tally = base;
        ForChanged(baseKinds, kinds, present, [&](std::size_t t) {
            AddKinds(tally, baseKinds, t, -1);
            AddKinds(tally, kinds, t, 1);
        });
        return tally;
    }

private:
    static constexpr int kLatinClass = kLatinToken - kLetterCount;
    static constexpr int kSpaceClass = kSpaceToken - kLetterCount;
    struct Letter {
        int folded;
        int word;
        std::int64_t count;
    };

    // What is no letter counts as a space in a word (LanguageModel::WordLetter).
    [[nodiscard]] static int Word(int cls) { return cls < kLetterCount ? cls : kSpaceClass; }

    // Calls f once with each trigram that holds a byte the maps read differently.
    template <typename F>
    void ForChanged(const TokenMap& x, const TokenMap& y, const std::vector<int>& present, F&& f) {
        ++epoch_;
        for (const int b : present) {
            const auto ub = static_cast<std::size_t>(b);
            if (x[ub] == y[ub]) continue;
            for (std::uint32_t k = start_[ub]; k < start_[ub + 1]; ++k) {
                const std::uint32_t t = postings_[k];
                if (stamps_[t] == epoch_) continue;
                stamps_[t] = epoch_;
                f(t);
            }
        }
    }

    // The letters_ scored as the languages of the mask, on top of `base`'s
    // scores of them if given.
    void AddLetters(ClassTally& tally, std::uint8_t languages, const ClassTally* base = nullptr) const {
        // A language at a time, so that one model's table is read at once.
        // Inside a word the two scores of a letter are one.
        for (std::size_t l = 0; l < kLanguageCount; ++l) {
            if ((languages >> l & 1) == 0) continue;
            const LanguageModel& model = *models_[l];
            std::int64_t folded = base != nullptr ? base->folded[l] : 0;
            std::int64_t word = base != nullptr ? base->word[l] : 0;
            for (const Letter& letter : letters_) {
                const std::int64_t level = letter.count * model.LevelAt(letter.folded);
                folded += level;
                word += letter.folded == letter.word ? level : letter.count * model.LevelAt(letter.word);
            }
            tally.folded[l] = folded;
            tally.word[l] = word;
        }
        tally.languages |= languages;
    }

    // Adds a trigram under the map: its letter to letters_, and with `all`
    // its other parts to the tally.
    void AddClasses(ClassTally& tally, const TokenMap& classes, std::size_t t, std::int64_t sign, bool all) {
        const auto& g = trigrams_.bytes[t];
        const int ca = classes[g[0]];
        const int cb = classes[g[1]];
        const int cc = classes[g[2]];
        const std::int64_t count = sign * static_cast<std::int64_t>(trigrams_.counts[t]);
        if (cc < kLetterCount) {
            letters_.push_back({LanguageModel::LevelIndex(ca, cb, cc),
                                LanguageModel::LevelIndex(Word(ca), Word(cb), cc), count});
            if (all && cb == kLatinClass) tally.mixed += count;
        } else if (all) {
            if (cc == kLatinClass && cb < kLetterCount) tally.mixed += count;
            tally.others += count * models_[0]->LevelAt(LanguageModel::LevelIndex(ca, cb, cc));
        }
    }

    // Kinds 0 and 1 are the small letters and the capitals.
    void AddKinds(KindTally& tally, const TokenMap& kinds, std::size_t t, std::int32_t sign) const {
        const auto& g = trigrams_.bytes[t];
        const int kc = kinds[g[2]];
        if (kc > 1) return;
        tally.kinds[static_cast<std::size_t>(2 * (kinds[g[0]] * kKinds + kinds[g[1]]) + kc)] +=
            sign * static_cast<std::int32_t>(trigrams_.counts[t]);
    }

    const Trigrams& trigrams_;
    std::array<const LanguageModel*, kLanguageCount> models_{};
    std::array<std::uint32_t, 257> start_{};
    std::vector<std::uint32_t> postings_;
    std::vector<std::uint32_t> stamps_;
    std::uint32_t epoch_ = 0;
    std::vector<Letter> letters_;
};

// Scores each entry's tallies, in full or from the nearest of the entries
// scored in full before it: the short list reads its bytes much alike, or
// alike but for the case of its letters.
class ShortListScorer {
public:
    ShortListScorer(const Trigrams& trigrams, const std::vector<int>& present)
        : scorer_(trigrams), present_(present) {
        for (const int b : present) postings_.push_back(scorer_.Postings(b));
        postings_.resize((postings_.size() + 7) / 8 * 8, 0);
        // Each base is a look at every present byte: for a short text,
        // scoring its few trigrams in full costs less than many looks.
        mostBases_ = std::min<std::size_t>(kMostBases, scorer_.Size() / std::max<std::size_t>(present.size(), 1));
    }

    // Scores the entry as the languages of the mask.
    void Score(Entry& entry, std::uint8_t languages) {
        // Padded to whole words of eight, for Nearest.
        std::vector<std::uint8_t> classes(postings_.size());
        std::vector<std::uint8_t> kinds(postings_.size());
        for (std::size_t i = 0; i < present_.size(); ++i) {
            const auto b = static_cast<std::size_t>(present_[i]);
            const Token t = entry.tokens[b];
            entry.classes[b] = classes[i] = static_cast<Token>(LanguageModel::ClassOf(t));
            kinds_[b] = kinds[i] = static_cast<Token>(LanguageModel::KindOf(t));
        }
        entry.classBase = Nearest(classBases_, classes);
        if (entry.classBase >= 0) {
            ClassBase& base = classBases_[static_cast<std::size_t>(entry.classBase)];
            scorer_.Extend(base.tally, base.map, languages);
            scorer_.Classes(entry.classTally, base.tally, base.map, entry.classes, present_, languages, true);
        } else {
            entry.classTally = scorer_.Classes(entry.classes, languages);
            if (classBases_.size() < mostBases_) {
                entry.classBase = static_cast<int>(classBases_.size());
                classBases_.push_back({entry.classes, std::move(classes), entry.classTally});
            }
        }
        const int kindBase = Nearest(kindBases_, kinds);
        if (kindBase >= 0) {
            const KindBase& base = kindBases_[static_cast<std::size_t>(kindBase)];
            entry.kindTally = scorer_.Kinds(base.tally, base.map, kinds_, present_);
        } else {
            entry.kindTally = scorer_.Kinds(kinds_);
            if (kindBases_.size() < mostBases_) kindBases_.push_back({kinds_, std::move(kinds), entry.kindTally});
        }
    }

    // Adds the languages of the mask to an entry scored before.
    void Extend(Entry& entry, std::uint8_t languages) {
        languages = static_cast<std::uint8_t>(languages & ~entry.classTally.languages);
        if (languages == 0) return;
        if (entry.classBase < 0) {
            scorer_.Extend(entry.classTally, entry.classes, languages);
            return;
        }
        ClassBase& base = classBases_[static_cast<std::size_t>(entry.classBase)];
        scorer_.Extend(base.tally, base.map, languages);
        scorer_.Classes(entry.classTally, base.tally, base.map, entry.classes, present_, languages, false);
    }

private:
    static constexpr std::size_t kMostBases = 16;
    template <typename T>
    struct Base {
        TokenMap map;
        std::vector<std::uint8_t> present;  // the map at the present bytes
        T tally;
    };
    using ClassBase = Base<ClassTally>;
    using KindBase = Base<KindTally>;

    // The base that differs from the map in the fewest trigrams, if scoring
    // those twice costs less than scoring all once; -1 for none.
    template <typename T>
    int Nearest(const std::vector<Base<T>>& bases, const std::vector<std::uint8_t>& map) const {
        int nearest = -1;
        std::size_t fewest = scorer_.Size() / 2;
        for (std::size_t k = 0; k < bases.size(); ++k) {
            // Eight bytes at a time: most words of a near base are the same.
            std::size_t touched = 0;
            const std::uint8_t* other = bases[k].present.data();
            for (std::size_t i = 0; i < map.size() && touched < fewest; i += 8) {
                std::uint64_t x = 0;
                std::uint64_t y = 0;
                std::memcpy(&x, other + i, 8);
                std::memcpy(&y, map.data() + i, 8);
                if (x == y) continue;
                for (std::size_t j = i; j < i + 8; ++j) touched += other[j] != map[j] ? postings_[j] : 0u;
            }
            if (touched == 0) return static_cast<int>(k);
            if (touched < fewest) {
                fewest = touched;
                nearest = static_cast<int>(k);
            }
        }
        return nearest;
    }

    TrigramScorer scorer_;
    const std::vector<int>& present_;
    std::vector<std::uint32_t> postings_;  // by present byte
    std::size_t mostBases_ = 0;
    TokenMap kinds_{};  // the entry's tokens as the case model's kinds
    std::vector<ClassBase> classBases_;
    std::vector<KindBase> kindBases_;
};

template <typename Languages>
std::uint8_t MaskOf(const Languages& languages) {
    unsigned mask = 0;
    for (const Language language : languages) mask |= 1u << static_cast<unsigned>(language);
    return static_cast<std::uint8_t>(mask);
}

// The languages likeliest for the tokens by their letters' frequencies.
std::array<Language, kLanguagesTried> LikeliestLanguages(const std::array<std::uint32_t, 256>& histogram,
                                                         const TokenMap& tokens,
                                                         const std::vector<int>& present) {
    std::array<std::pair<double, Language>, kLanguageCount> scores;
    for (std::size_t l = 0; l < kLanguageCount; ++l) {
        const LanguageModel& model = LanguageModel::Of(kLanguages[l]);
        double score = 0.0;
        for (const int b : present) {
            // Letters alone, as the languages differ in nothing else.
            if (IsLetter(tokens[static_cast<std::size_t>(b)])) {
                score += histogram[static_cast<std::size_t>(b)] *
                         static_cast<double>(model.Unigram(Folded(tokens[static_cast<std::size_t>(b)])));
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
    const Catalogue& catalogue = TheCatalogue();

    const std::size_t perCandidate = std::max<std::size_t>(trigrams.bytes.size(), 1) * kLanguagesTried;
    const std::size_t shortList = std::clamp(kTrigramBudget / perCandidate, kLeastShortListed, kMostShortListed);
    const std::vector<Rough> rough = RoughRanking(catalogue, trigrams.histogram).Best(shortList);

    const std::vector<int> present = PresentBytes(trigrams.histogram);
    ShortListScorer scorer(trigrams, present);
    std::vector<Entry> entries(rough.size());
    for (std::size_t i = 0; i < rough.size(); ++i) {
        Entry& entry = entries[i];
        const Rough& r = rough[i];
        entry.page = r.page;
        entry.first = r.first;
        entry.second = r.second;
        entry.order = r.order;
        entry.placeholders = r.placeholders;
        entry.tokens.fill(kOtherToken);
        for (const int b : present) {
            const int source = SourceOf(catalogue, r.page, r.first, r.second, b);
            entry.tokens[static_cast<std::size_t>(b)] =
                source < 0 ? kOtherToken : catalogue.pageTokens[r.page][static_cast<std::size_t>(source)];
        }
        const auto likeliest = LikeliestLanguages(trigrams.histogram, entry.tokens, present);
        scorer.Score(entry, MaskOf(likeliest));
        entry.characters = CharactersOf(entry.tokens, trigrams.histogram, present);
        Total(entry);
        Choose(entry, likeliest);
    }
    const std::size_t length = trigrams.length;
    const auto order = [&](const Entry& x, const Entry& y) { return Better(x, y, length); };
    // By place: an entry is too large to move about.
    std::vector<Entry*> sorted;
    for (Entry& entry : entries) sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Entry* x, const Entry* y) { return order(*x, *y); });
    // Only text is offered: signs, Latin letters and bytes that are no text
    // can score well without being it. Those that may be offered are read
    // as every language, so that each is named and scored by the language
    // it reads best as.
    std::vector<Entry> finalists;
    const std::size_t most = std::max<std::size_t>(limit, 1) + 4;
    const auto offered = [&](const Entry& entry) {
        return ReadsAsText(entry.reading) && Adjusted(entry, length) > kLeastTextScore;
    };
    for (Entry* place : sorted) {
        Entry& entry = *place;
        if (finalists.size() >= most) break;
        if (!offered(entry)) continue;
        scorer.Extend(entry, MaskOf(kLanguages));
        Total(entry);
        Choose(entry, kLanguages);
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
    const std::vector<int> present = PresentBytes(trigrams.histogram);
    Entry entry;
    entry.tokens = identity;
    ShortListScorer(trigrams, present).Score(entry, MaskOf(kLanguages));
    entry.characters = CharactersOf(entry.tokens, trigrams.histogram, present);
    Total(entry);
    Choose(entry, kLanguages);
    result.score = entry.total / static_cast<double>(trigrams.length);
    result.language = entry.reading.language;
    result.readsAsText = ReadsAsText(entry.reading) && result.score > kLeastTextScore;
    return result;
}

}  // namespace runeshift::finder
