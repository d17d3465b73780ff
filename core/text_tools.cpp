// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_tools.hpp"

namespace runeshift {

Text SplitByLength(std::string_view text, std::int32_t n) {
    if (n < 1) return Text(text);
    const auto width = static_cast<std::size_t>(n);
    Text result;
    // N is never used to size storage: a huge N gives a single piece.
    result.reserve(text.size() + 2 * (text.size() / width + 1));
    for (std::size_t p = 0; p < text.size(); p += width) {
        result.append(text.substr(p, width));
        result.append("\r\n");
    }
    return result;
}

std::optional<std::int32_t> ParseSplitLength(std::string_view answer) {
    if (answer.empty()) return std::nullopt;
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ParseNumber(answer)));
    const auto n = static_cast<std::int32_t>(low);
    if (n < 1) return std::nullopt;
    return n;
}

Text CapitaliseSentences(std::string_view text) {
    Text result = ToLower(text);
    bool capitaliseNext = true;
    for (char& c : result) {
        if (capitaliseNext && c != ' ') {
            c = static_cast<char>(ToUpperByte(static_cast<unsigned char>(c)));
            capitaliseNext = false;
        }
        if (c == '.' || c == '!') capitaliseNext = true;
    }
    return result;
}

Text CapitaliseWords(std::string_view text) {
    const Text lower = ToLower(text);
    Text result;
    result.reserve(lower.size());
    bool capitaliseNext = true;
    for (const char c : lower) {
        if (c == ' ') {
            capitaliseNext = true;
            continue;
        }
        result +=
            capitaliseNext ? static_cast<char>(ToUpperByte(static_cast<unsigned char>(c))) : c;
        capitaliseNext = false;
    }
    return result;
}

}  // namespace runeshift
