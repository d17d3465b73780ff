// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace runeshift {

// What the panes cost for each character of the source text: the text, the
// decoded text and their indexes of line starts, with the working copies of a
// load or a decode counted in. Measured at 2.4 bytes held and 4.5 at the peak
// of a load (bench/window_bench.cpp); twice the peak leaves room.
inline constexpr std::uint64_t kBytesPerPaneCharacter = 10;

// The bytes this process can still take before the system or one of its
// limits refuses them: the system's available memory, the cgroup's room and
// the headroom under an address-space limit, whichever is least. nullopt
// when none of them can be read.
[[nodiscard]] std::optional<std::uint64_t> AvailableMemory();

// The longest pane text that `available` bytes hold; no limit when unknown.
[[nodiscard]] std::size_t PaneCapacityFor(std::optional<std::uint64_t> available);

// The "MemAvailable:" figure of a /proc/meminfo text, in bytes.
[[nodiscard]] std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo);

}  // namespace runeshift
