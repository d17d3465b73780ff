// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "text.hpp"

namespace runeshift {

// The text cut into pieces of n characters (n >= 1), each followed by CR LF.
// Line breaks already in the text count as characters like any other.
[[nodiscard]] Text SplitByLength(std::string_view text, std::int32_t n);

// The split length a user's answer asks for: the low 32 bits of ParseNumber,
// valid from 1 up; nullopt for an empty answer or one below 1.
[[nodiscard]] std::optional<std::int32_t> ParseSplitLength(std::string_view answer);

// Lower-cased, with a capital after each "." or "!" (spaces passed over).
[[nodiscard]] Text CapitaliseSentences(std::string_view text);

// Lower-cased, every word capitalised and the spaces removed.
[[nodiscard]] Text CapitaliseWords(std::string_view text);

}  // namespace runeshift
