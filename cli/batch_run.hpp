// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

#include "decode_options.hpp"
#include "decode_run.hpp"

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

// A run with per-file outputs (--in-place, --output-dir): each input is
// decoded and written on its own, -j at once, and reported in order; one
// that fails is left as it was and the run goes on. The exit status.
[[nodiscard]] int RunPerFileOutputs(const DecodeOptions& options, const RunSettings& settings);

}  // namespace runeshift::cli
