// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's streaming decoder in-process, writing to /dev/null, so
// that its loops can be timed without the read side.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output_stream.hpp"
#include "text.hpp"

namespace runeshift::cli {
namespace {

// 16 MiB, fed below as sixteen pieces of 1 MiB. The byte rate is computed from the same constant,
// so the two change together.
constexpr std::size_t kInputBytes = std::size_t{16} << 20;

// The fixed seed gives each run the same bytes, so timings can be compared. The top byte of x is
// taken because the low bits of a generator modulo 2^32 repeat after short periods.
std::vector<unsigned char> MakeInput() {
    std::vector<unsigned char> input(kInputBytes);
    std::uint32_t x = 987654321;
    for (auto& byte : input) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(x >> 24);
    }
    return input;
}

enum class Outputs { Single, SingleButZero, Multi };

void BM_StreamDecoder(benchmark::State& bench, Outputs kind, std::uint64_t width, bool utf8) {
    std::array<Text, 256> outputs;
    for (int b = 0; b < 256; ++b) {
        // Byte b gives 256 - b: 1 gives 255 and 255 gives 1. Byte 0 would give 256, which no byte
        // holds, so it gets 'x'.
        outputs[static_cast<std::size_t>(b)] = CharText(b == 0 ? 'x' : 255 - b + 1);
        // Makes one entry of the table longer than the rest, to be timed against the plain table.
        if (kind == Outputs::SingleButZero && b == 0) outputs[0] = "{0}";
        // Lengthens 170 of the 256 outputs by two characters, so short and long ones are mixed
        // throughout the input.
        if (kind == Outputs::Multi && b % 3 != 0) outputs[static_cast<std::size_t>(b)] += "sh";
    }
    const auto input = MakeInput();
    const int fd = ::open("/dev/null", O_WRONLY);
    // The table, the input and the descriptor are made once, outside the timing. The writer,
    // emitter and decoder are new each time, so an iteration is one whole text.
    for (auto _ : bench) {
        OutputWriter out(fd);
        TextEmitter emitter(width, utf8, out);
        StreamDecoder decoder(outputs, emitter, out);
        for (std::size_t at = 0; at < input.size(); at += std::size_t{1} << 20) {
            decoder.Feed(input.data() + at, std::min(input.size() - at, std::size_t{1} << 20));
        }
        // The text is ended before the flush, so that whatever the emitter still writes is part of
        // the timed output.
        emitter.EndText();
        out.Flush();
    }
    ::close(fd);
    // Counts input bytes, so the rates of tables with longer outputs compare directly with the
    // others.
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(kInputBytes));
}

BENCHMARK_CAPTURE(BM_StreamDecoder, single, Outputs::Single, 0, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamDecoder, single_but_zero, Outputs::SingleButZero, 0, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamDecoder, multi_width_80, Outputs::Multi, 80, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamDecoder, single_utf8, Outputs::Single, 0, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace runeshift::cli
