// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "batch_walk.hpp"
#include "built_table.hpp"
#include "decode_options.hpp"
#include "errors.hpp"
#include "file_decoding.hpp"
#include "output_stream.hpp"
#include "run_settings.hpp"

namespace runeshift::cli {

// How many files a run decodes at once: -j, or one per core the process may
// run on; never more than there are files.
[[nodiscard]] unsigned JobCount(const DecodeOptions& options, std::size_t files);

// Runs work(i) for i = 0 .. count-1 on `jobs` threads, at most `window`
// items ahead of the last emitted, and emit(i) on the calling thread in the
// order of i; emit waits for its item itself (it may drain it meanwhile). A
// false from emit stops the run: items not yet started are never worked on.
// One job runs every item on the calling thread, work before emit.
void RunInOrder(std::size_t count, unsigned jobs, std::size_t window,
                const std::function<void(std::size_t)>& work,
                const std::function<bool(std::size_t)>& emit);

// One input of a run to one output, as DecodeInOrder learns it.
struct OrderedFile {
    Status outcome = Ok();    // or why it was not decoded, which has been reported
    bool same = false;        // its text is its own bytes (known only for a report)
    FileDecoding decoding;    // when it was decoded
    std::uint64_t bytes = 0;  // read, for the progress line
};

// A run to one output (standard output or -o) over its inputs: decoded -j at
// once, each into memory until its turn (within a bound: a file whose turn
// has not come waits once the run holds a few MiB), and written to `out` in
// their order with their messages after their text; the head file streams.
// `finished` sees each in order. No input is started once `out` has failed.
// An input that is `standardOutput` itself is refused. Writes the report when
// one is asked for. The status: 0, or 1 when an input failed or the report
// could not be written.
[[nodiscard]] int DecodeInOrder(const DecodeOptions& options, const RunSettings& settings,
                                const BuiltTable& built, const std::vector<BatchInput>& inputs,
                                OutputWriter& out, std::optional<FileIdentity> standardOutput,
                                const std::function<void(const OrderedFile&)>& finished);

// Fails with SameFile when --report names an input or another output of the run.
[[nodiscard]] Status CheckReport(const DecodeOptions& options,
                                 const std::vector<BatchInput>& inputs);

// A run with per-file outputs (--in-place, --output-dir): each input is
// decoded and written on its own, -j at once, and reported in order; one
// that fails is left as it was and the run goes on. The exit status.
[[nodiscard]] int RunPerFileOutputs(const DecodeOptions& options, const RunSettings& settings);

}  // namespace runeshift::cli
