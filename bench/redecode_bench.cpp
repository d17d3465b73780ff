// SPDX-License-Identifier: GPL-3.0-or-later
// Redecode of a 10 MiB source text through the headless controls.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "headless_controls.hpp"
#include "layout_pairs.hpp"
#include "source_decoding.hpp"
#include "substitution_table.hpp"

namespace runeshift {
namespace {

// Times Redecode with a plain, a layout and a multi-character table, the last two also with the
// slider at 80. Each case fills the controls and the state before the timed loop, then repeats
// Redecode on that same state. Throughput counts source bytes, so tables with longer entries stay
// comparable.
constexpr std::size_t kSourceBytes = std::size_t{10} << 20;

// Bytes 1..255 with a line break now and then, the same on every run.
Text MakeSource() {
    Text source;
    source.reserve(kSourceBytes);
    std::uint32_t x = 12345;
    while (source.size() < kSourceBytes) {
        x = x * 1103515245u + 12345u;
        // Takes the high bits because the low bits of such a generator repeat after short cycles;
        // adding one keeps zero out.
        const auto byte = static_cast<unsigned char>(1 + (x >> 16) % 255);
        // The pair goes in only where both bytes fit; with one byte left a bare line feed is
        // added, so the text ends at exactly kSourceBytes.
        if (byte == '\n' && source.size() + 2 <= kSourceBytes) {
            source += "\r\n";
        } else {
            source += static_cast<char>(byte);
        }
    }
    return source;
}

enum class TableKind { Plain, Layout, MultiCharacter };

void BM_Redecode(benchmark::State& bench, TableKind kind, int width) {
    HeadlessControls controls;
    ProgramState state{{}, controls};
    // The preset must come first, since the other two tables are changes made on top of it.
    ApplyPreset(state, PresetKind::Plain);
    if (kind == TableKind::Layout) ApplyLayoutPairs(state, LayoutMode::LowerCase);
    if (kind == TableKind::MultiCharacter) {
        // A transliteration-like table: most characters become two or three.
        for (int code = 1; code < 256; ++code) {
            Text entry = CharText(code);
            // Code 7 is doubled, 9 stays single, 10 is doubled and gains an h, 15 only gains the
            // h.
            if (code % 3 != 0) entry += CharText(code);
            if (code % 5 == 0) entry += "h";
            SetCellAndEntry(state, code, entry);
        }
    }
    controls.SetText(ControlId::SourcePane, MakeSource());
    controls.SetSliderPosition(width);
    for (auto _ : bench) {
        Redecode(state);
        benchmark::ClobberMemory();
    }
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(kSourceBytes));
}

BENCHMARK_CAPTURE(BM_Redecode, plain_table, TableKind::Plain, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redecode, layout_table, TableKind::Layout, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redecode, layout_table_width_80, TableKind::Layout, 80)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redecode, multi_character_table, TableKind::MultiCharacter, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Redecode, multi_character_table_width_80, TableKind::MultiCharacter, 80)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runeshift
