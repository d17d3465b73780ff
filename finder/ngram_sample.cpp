// SPDX-License-Identifier: GPL-3.0-or-later
#include "ngram_sample.hpp"

namespace runeshift::finder::detail {

std::vector<unsigned char> Sample(std::span<const unsigned char> bytes, std::size_t budget) {
    if (bytes.size() <= budget) return {bytes.begin(), bytes.end()};
    std::vector<unsigned char> sample;
    sample.reserve(budget);
    const std::size_t windows = budget / kSampleWindow;
    const std::size_t stride = (bytes.size() - kSampleWindow) / (windows - 1);
    for (std::size_t w = 0; w < windows; ++w) {
        const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(w * stride);
        sample.insert(sample.end(), start, start + kSampleWindow);
    }
    return sample;
}

bool ReadsAsRussian(double meanScore, std::span<const std::uint32_t, 256> histogram,
                    std::size_t length, const TokenMap& tokens) {
    std::size_t letters = 0;
    std::array<bool, kSpaceToken> seen{};
    for (int b = 0; b < 256; ++b) {
        if (IsRussianLetter(tokens[b]) && histogram[b] != 0) {
            letters += histogram[b];
            seen[tokens[b]] = true;
        }
    }
    const double share =
        length == 0 ? 0.0 : static_cast<double>(letters) / static_cast<double>(length);
    return LanguageModel::ReadsAsRussian(
        meanScore, share, static_cast<int>(std::count(seen.begin(), seen.end(), true)));
}

Refusal RefusalOfInput(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return Refusal::Empty;
    if (LooksLikeUtf8(bytes)) return Refusal::Utf8;
    return Refusal::None;
}

}  // namespace runeshift::finder::detail
