// SPDX-License-Identifier: GPL-3.0-or-later
#include "ngram_sample.hpp"

namespace runeshift::finder::detail {

// Cuts a large input down to windows spread from its first byte to near its last, and names the
// inputs refused outright.
std::vector<unsigned char> Sample(std::span<const unsigned char> bytes, std::size_t budget) {
    if (bytes.size() <= budget) return {bytes.begin(), bytes.end()};
    std::vector<unsigned char> sample;
    sample.reserve(budget);
    const std::size_t windows = budget / kSampleWindow;
    // Needs a budget of at least two windows. With 100000 bytes and a budget of 16384, four
    // windows start 31968 apart, the last ending at byte 100000.
    const std::size_t stride = (bytes.size() - kSampleWindow) / (windows - 1);
    for (std::size_t w = 0; w < windows; ++w) {
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(w * stride);
        sample.insert(sample.end(), start, start + kSampleWindow);
    }
    return sample;
}

Refusal RefusalOfInput(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return Refusal::Empty;
    if (LooksLikeUtf8(bytes)) return Refusal::Utf8;
    return Refusal::None;
}

}  // namespace runeshift::finder::detail
