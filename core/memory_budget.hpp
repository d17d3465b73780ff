// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace runeshift {

// What an editor pane costs for each character of its text, with the decoded
// pane's copy, the codec's strings and the working copies of a load counted
// in. Measured at about 24 bytes; twice that leaves room for the peaks.
inline constexpr std::uint64_t kBytesPerPaneCharacter = 48;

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
