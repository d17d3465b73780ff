// SPDX-License-Identifier: GPL-3.0-or-later
// The byte map's kernels alone, on 1 MiB of text-like bytes that stay in
// cache, so that their own cost shows apart from reading and writing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_map.hpp"

namespace runeshift {
namespace {

// Times ByteMap::Map for pairs of table and kernel, with a plain memcpy of equally long input as
// the yardstick. MakeTexts builds the table and MakeInput the bytes, both before the timed loop,
// so that only the mapping is measured. The generator starts from a fixed seed, so every kernel
// sees the same bytes.
constexpr std::size_t kInputBytes = std::size_t{1} << 20;

// Mostly letters of the upper half, with spaces and punctuation, like
// Cyrillic text in a single-byte code page; every seventh byte a zero when
// asked for.
std::vector<unsigned char> MakeInput(bool zeros) {
    std::vector<unsigned char> input(kInputBytes);
    // The state must not start at zero: the shifts and XORs below would then yield zero for ever.
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < input.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Two picks in eight give a space or a comma, the other six a byte from 0xC0 up.
        const unsigned pick = x % 8;
        input[i] = static_cast<unsigned char>(pick == 0 ? ' ' : pick == 1 ? ',' : 0xC0 + x % 64);
        if (zeros && i % 7 == 6) input[i] = 0;
    }
    return input;
}

enum class Table { Permuted, UpperHalf, SevenNibbles, ZeroAsThree, TwelveLetters };

// Each byte starts as itself; later steps overwrite earlier ones, so their order counts.
std::array<Text, 256> MakeTexts(Table kind) {
    std::array<Text, 256> texts;
    for (int b = 0; b < 256; ++b) {
        const auto code = static_cast<std::size_t>(b);
        texts[code] = Text(1, static_cast<char>(b));
        // 167 is odd, so modulo 256 no two codes get the same result: 0 becomes 13 and 1 becomes
        // 180.
        if (kind == Table::Permuted)
            texts[code] = Text(1, static_cast<char>((b * 167 + 13) & 0xFF));
        // Swaps 0xC0-0xDF with 0xE0-0xFF: 0xC1 becomes 0xE1 and the reverse.
        if (kind != Table::Permuted && b >= 0xC0)
            texts[code] = Text(1, static_cast<char>(b ^ 0x20));
        if (kind == Table::TwelveLetters && b >= 0xC0) texts[code] = Text(12, static_cast<char>(b));
    }
    // Like KOI8-R to Windows-1251: the codes from 0x90 up all change.
    if (kind == Table::SevenNibbles) {
        // 37 shares no factor with 0x70, so these 112 codes map one to one onto 0x90-0xFF: 0x90
        // leaves remainder 64 and becomes 0xD0.
        for (int b = 0x90; b < 256; ++b) {
            texts[static_cast<std::size_t>(b)] = Text(1, static_cast<char>(0x90 + (b * 37) % 0x70));
        }
    }
    if (kind == Table::ZeroAsThree || kind == Table::TwelveLetters) texts[0] = "{0}";
    return texts;
}

void BM_ByteMap(benchmark::State& bench, Table kind, MapKernel kernel, bool zeros) {
    const auto supported = SupportedMapKernels();
    // A kernel the processor lacks ends the case here, before a map is built for it.
    if (std::find(supported.begin(), supported.end(), kernel) == supported.end()) {
        bench.SkipWithError("the processor lacks this kernel");
        return;
    }
    const ByteMap map(MakeTexts(kind), kernel);
    const auto input = MakeInput(zeros);
    std::vector<char> out(input.size() * map.LongestText() + ByteMap::kSlack);
    std::size_t produced = 0;
    for (auto _ : bench) {
        produced =
            static_cast<std::size_t>(map.Map(input.data(), input.size(), out.data()) - out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * input.size()));
    bench.counters["out_per_in"] =
        static_cast<double>(produced) / static_cast<double>(input.size());
}

// One use registers three cases, such as permuted_avx2; the last line has no semicolon because the
// use supplies it.
#define RUNESHIFT_MAP_BENCH(name, table, zeros)                                  \
    BENCHMARK_CAPTURE(BM_ByteMap, name##_avx2, table, MapKernel::Avx2, zeros);   \
    BENCHMARK_CAPTURE(BM_ByteMap, name##_ssse3, table, MapKernel::Ssse3, zeros); \
    BENCHMARK_CAPTURE(BM_ByteMap, name##_scalar, table, MapKernel::Scalar, zeros)

RUNESHIFT_MAP_BENCH(permuted, Table::Permuted, false);
RUNESHIFT_MAP_BENCH(upper_half, Table::UpperHalf, false);
RUNESHIFT_MAP_BENCH(seven_nibbles, Table::SevenNibbles, false);
RUNESHIFT_MAP_BENCH(zero_as_three_no_zeros, Table::ZeroAsThree, false);
RUNESHIFT_MAP_BENCH(zero_as_three_every_7th, Table::ZeroAsThree, true);
RUNESHIFT_MAP_BENCH(twelve_letters, Table::TwelveLetters, false);

void BM_Memcpy(benchmark::State& bench) {
    const auto input = MakeInput(false);
    std::vector<unsigned char> out(input.size());
    for (auto _ : bench) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * input.size()));
}
BENCHMARK(BM_Memcpy);

}  // namespace
}  // namespace runeshift
