// SPDX-License-Identifier: GPL-3.0-or-later
// The table finder on any bytes: chain names, the ranking and the solver.
//
// Input: a byte giving the length of a chain name, the name, then the text
// that is ranked and solved.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "chains.hpp"
#include "fuzz_check.hpp"
#include "language_model.hpp"
#include "table_finder.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace runeshift {
namespace {

// The solver is slow by design; a short text shows its faults as well.
constexpr std::size_t kMaxSolved = 512;
constexpr std::size_t kMaxRanked = 1 << 16;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A name parses to a chain whose own name is the same, ignoring case, and
// whose table is a table: no byte 0 in any entry, lines only for 1..255.
void CheckChainName(std::string_view name) {
    const auto chain = finder::ParseChainName(name);
    if (!chain) return;
    FUZZ_CHECK(chain->pages.size() % 2 == 1);
    FUZZ_CHECK_EQ(finder::ChainName(*chain), Lower(name));
    const finder::FoundTable found = finder::ToSubstitutionTable(finder::ComposeChain(*chain));
    for (const Text& entry : found.table) FUZZ_CHECK(entry.find('\0') == Text::npos);
    for (const CharsetLine& line : finder::TableLines(found.table)) {
        FUZZ_CHECK(line.code >= 1 && line.code <= 255);
    }
}

void CheckRanking(std::span<const unsigned char> text) {
    const finder::Ranking ranking = finder::RankCandidates(text);
    FUZZ_CHECK_EQ(ranking.refusal == finder::Refusal::None, !ranking.candidates.empty());
    FUZZ_CHECK(std::is_sorted(ranking.candidates.begin(), ranking.candidates.end(),
                              [](const auto& a, const auto& b) { return a.score > b.score; }));
    for (const finder::Candidate& candidate : ranking.candidates) {
        const auto again = finder::ParseChainName(candidate.name);
        FUZZ_CHECK(again.has_value() && *again == candidate.chain);
    }
}

// The solved table keeps ASCII other than letters unless it solved the whole
// range, gives each byte present one character of Windows-1251 (no
// placeholder) and each Russian letter to one of those bytes at most.
void CheckSolution(std::span<const unsigned char> text) {
    finder::SolveOptions options;
    options.restarts = 1;
    const finder::Solution solution = finder::SolveTable(text, options);
    if (solution.refusal != finder::Refusal::None) return;
    for (int b = 0; b < 0x80; ++b) {
        const bool asciiLetter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (!asciiLetter && !solution.wholeRange)
            FUZZ_CHECK(solution.map[b] == kWindows1251CodePoints[b]);
    }
    std::array<bool, 256> seen{};
    std::array<int, finder::kSpaceToken> holders{};
    for (const unsigned char b : text) {
        if (seen[b]) continue;
        seen[b] = true;
        FUZZ_CHECK(b == 0 || Windows1251Byte(solution.map[b]).has_value());
        FUZZ_CHECK(solution.margin[b] >= 0.0f);
        const finder::Token token = finder::TokenOf(solution.map[b]);
        if (finder::IsLetter(token)) FUZZ_CHECK(++holders[token] == 1);
    }
}

}  // namespace
}  // namespace runeshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    fuzz::InputReader input(data, size);
    const std::uint8_t nameLength = input.Byte();
    CheckChainName(input.Bytes(nameLength % 64));
    const std::string_view rest = input.Rest(kMaxRanked);
    const std::span<const unsigned char> text(reinterpret_cast<const unsigned char*>(rest.data()),
                                              rest.size());
    CheckRanking(text);
    CheckSolution(text.first(std::min(text.size(), kMaxSolved)));
    return 0;
}
