// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_budget.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace runeshift {

namespace {

// Reads to the end of the stream instead of asking for a size first, because files under /proc
// report a size of zero. Only a failed open gives nullopt; an empty file gives an empty string,
// which ParseUnsigned then refuses.
std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the leading number and ignores what follows, so "2048 kB" gives 2048. Text without a digit
// there, such as "max", and a number too large for 64 bits both give nullopt.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// An unknown value leaves `least` alone, so a source that cannot be read never counts as zero
// room.
void TakeLeast(std::optional<std::uint64_t>& least, std::optional<std::uint64_t> value) {
    if (value && (!least || *value < *least)) least = value;
}

// Room left under a cgroup v2 memory limit ("max" means none).
std::optional<std::uint64_t> CgroupRoom() {
    const auto membership = ReadSmallFile("/proc/self/cgroup");
    // The cgroup v2 entry has the form "0::/path" and is accepted only at the very start of the
    // file.
    if (!membership || !membership->starts_with("0::")) return std::nullopt;
    std::string group = membership->substr(3);
    if (const auto end = group.find('\n'); end != std::string::npos) group.resize(end);
    const std::string folder = "/sys/fs/cgroup" + group;
    const auto max = ReadSmallFile(folder + "/memory.max");
    const auto current = ReadSmallFile(folder + "/memory.current");
    if (!max || !current) return std::nullopt;
    const auto limit = ParseUnsigned(*max);
    const auto used = ParseUnsigned(*current);
    if (!limit || !used) return std::nullopt;
    // Usage can stand above a limit lowered later; the unsigned difference would then wrap to a
    // huge room, so it is cut to 0.
    return *limit > *used ? *limit - *used : 0;
}

// Room left under RLIMIT_AS, measured against the current address space.
std::optional<std::uint64_t> AddressSpaceRoom() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    const auto statm = ReadSmallFile("/proc/self/statm");
    if (!statm) return std::nullopt;
    // The first field of statm is the total program size in pages: 2560 pages of 4096 bytes make
    // 10485760 bytes.
    const auto pages = ParseUnsigned(*statm);
    if (!pages) return std::nullopt;
    const std::uint64_t used = *pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::optional<std::uint64_t> ParseMemAvailable(std::string_view meminfo) {
    constexpr std::string_view kKey = "MemAvailable:";
    const auto at = meminfo.find(kKey);
    // The key counts only at the start of a line, not inside a longer name.
    if (at == std::string_view::npos || (at > 0 && meminfo[at - 1] != '\n')) return std::nullopt;
    const auto kilobytes = ParseUnsigned(meminfo.substr(at + kKey.size()));
    // Checked before the multiplication, which would otherwise wrap.
    if (!kilobytes || *kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024)
        return std::nullopt;
    return *kilobytes * 1024;
}

std::optional<std::uint64_t> AvailableMemory() {
    std::optional<std::uint64_t> least;
    if (const auto meminfo = ReadSmallFile("/proc/meminfo"))
        TakeLeast(least, ParseMemAvailable(*meminfo));
    TakeLeast(least, CgroupRoom());
    TakeLeast(least, AddressSpaceRoom());
    return least;
}

// The division rounds down: 1005 bytes allow 100 characters, and fewer than 10 allow none.
std::size_t PaneCapacityFor(std::optional<std::uint64_t> available) {
    if (!available) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(*available / kBytesPerPaneCharacter);
}

}  // namespace runeshift
