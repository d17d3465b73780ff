// SPDX-License-Identifier: GPL-3.0-or-later
// The finder's speed: ranking files of 200 bytes to 1 MiB, and solving an
// unknown table for 1,000 and 5,000 characters, on held-out Russian text.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "code_pages.hpp"
#include "finder_corpus.hpp"
#include "language_model.hpp"
#include "table_finder.hpp"
#include "table_solver.hpp"
#include "windows1251.hpp"

namespace {

using namespace runeshift::finder;

using runeshift::bench::Encode;

const std::u32string& Corpus() {
    static const std::u32string corpus = runeshift::bench::HeldOutText();
    return corpus;
}

// Ranking a KOI8-R file of 200 bytes (a short message), 10 KiB (a file of
// an archive) and 1 MiB (sampled), as --guess ranks it: the chains' first
// pass and the short list's trigram scores.
void RankFile(benchmark::State& state) {
    if (Corpus().empty()) {
        state.SkipWithError("no held-out text: apt-get install fortunes-ru");
        return;
    }
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> file;
    const auto koi8 = Encode(Corpus(), *FindCodePage("koi8-r"));
    while (file.size() < size) file.insert(file.end(), koi8.begin(), koi8.end());
    file.resize(size);
    for (auto _ : state) benchmark::DoNotOptimize(RankCandidates(file));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.size()));
}
BENCHMARK(RankFile)->Arg(200)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void SolveUnknownTable(benchmark::State& state) {
    if (Corpus().empty()) {
        state.SkipWithError("no held-out text: apt-get install fortunes-ru");
        return;
    }
    const auto length = static_cast<std::size_t>(state.range(0));
    auto bytes = Encode(Corpus().substr(Corpus().size() / 3, length), 0);
    std::vector<unsigned char> high(128);
    for (int b = 0; b < 128; ++b) high[b] = static_cast<unsigned char>(0x80 + b);
    std::shuffle(high.begin(), high.end(), std::mt19937(1));
    for (auto& b : bytes) {
        if (b >= 0x80) b = high[b - 0x80];
    }
    for (auto _ : state) benchmark::DoNotOptimize(SolveTable(bytes));
}
BENCHMARK(SolveUnknownTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
