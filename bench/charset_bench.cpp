// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a charset file of millions of short lines, as a mistaken or
// generated file may be: the time per line, and the memory, which must follow
// the longest line rather than the file.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "charset_file.hpp"
#include "headless_controls.hpp"
#include "substitution_table.hpp"

namespace runeshift {
namespace {

long PeakResidentKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lines "000=x" .. "255=x" over and over, 7 bytes each with CR LF.
std::string WriteLines(std::size_t lines) {
    char name[] = "/tmp/runeshift-charset-bench-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    std::string block;
    for (std::size_t i = 0; i < 4096; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "%03zu=x\r\n", i % 256);
        block += line;
    }
    for (std::size_t written = 0; written < lines; written += 4096) {
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    ::close(fd);
    return name;
}

void BM_LoadCharsetOfShortLines(benchmark::State& bench) {
    const auto lines = static_cast<std::size_t>(bench.range(0));
    const std::string path = WriteLines(lines);
    if (path.empty()) {
        bench.SkipWithError("cannot write the charset file");
        return;
    }
    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    for (auto _ : bench) {
        if (!LoadCharsetFile(state, path)) bench.SkipWithError("the charset file cannot be read");
    }
    std::remove(path.c_str());
    bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(lines));
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(lines) * 7);
    bench.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_LoadCharsetOfShortLines)->Arg(4 << 20)->Arg(40 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runeshift
