// SPDX-License-Identifier: GPL-3.0-or-later
// Repairs of text that went through UTF-8, on any bytes: names, the stream
// against the whole text, the Windows-1251 form, and their ranking.
//
// Input: a byte giving the length of a repair's name, the name, a byte that
// seeds where the stream is cut, then the bytes that are repaired.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "repair_ranking.hpp"
#include "repairs.hpp"

namespace runeshift {
namespace {

constexpr std::size_t kMaxRepaired = 1 << 16;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The same characters, lost ones and their count, however the pieces fall;
// the Windows-1251 text holds no zero byte and is what the characters give.
void CheckRepair(const finder::Repair& repair, std::span<const unsigned char> bytes,
                 std::uint8_t seed) {
    const finder::RepairedText whole = finder::RepairWhole(repair, bytes);
    finder::RepairStream stream(repair);
    std::vector<char32_t> streamed;
    std::uint32_t state = seed;
    for (std::size_t at = 0; at < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>((state >> 16) % 9, bytes.size() - at);
        stream.Feed(bytes.subspan(at, n), streamed);
        at += n;
    }
    stream.End(streamed);
    FUZZ_CHECK(streamed == whole.text);
    FUZZ_CHECK_EQ(stream.Lost(), whole.lost);
    for (const char32_t c : whole.text) FUZZ_CHECK(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));

    const finder::RepairedSource source = finder::RepairToWindows1251(repair, bytes);
    Text expected;
    finder::AppendWindows1251(whole.text, expected);
    FUZZ_CHECK(source.text == expected);
    FUZZ_CHECK(source.text.find('\0') == Text::npos);
    FUZZ_CHECK_EQ(source.lost, whole.lost);
}

void CheckRanking(std::span<const unsigned char> bytes) {
    const finder::Ranking ranking = finder::RankTablesAndRepairs(bytes);
    FUZZ_CHECK_EQ(ranking.refusal == finder::Refusal::None, !ranking.candidates.empty());
    for (const finder::Candidate& candidate : ranking.candidates) {
        const auto repair = finder::RepairOf(candidate);
        FUZZ_CHECK(repair.has_value() == candidate.chain.pages.empty());
        if (repair) FUZZ_CHECK_EQ(finder::RepairName(*repair), candidate.name);
    }
}

}  // namespace
}  // namespace runeshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    fuzz::InputReader input(data, size);
    const std::uint8_t nameLength = input.Byte();
    const std::string_view name = input.Bytes(nameLength % 64);
    const std::uint8_t seed = input.Byte();
    const std::string_view rest = input.Rest(kMaxRepaired);
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(rest.data()),
                                               rest.size());
    const auto repair = finder::ParseRepairName(name);
    if (repair) {
        FUZZ_CHECK_EQ(finder::RepairName(*repair), Lower(name));
        CheckRepair(*repair, bytes, seed);
    } else {
        CheckRepair(finder::Repair{{finder::kUtf8Step}}, bytes, seed);
    }
    CheckRanking(bytes);
    return 0;
}
