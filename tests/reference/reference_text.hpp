// SPDX-License-Identifier: GPL-3.0-or-later
// Plain reference forms of what the core does by faster roads, written from
// the rules themselves, for the tests and the fuzzers to compare those roads
// with. No program uses them.
#pragma once

#include <cstddef>
#include <string_view>

#include "substitution_table.hpp"
#include "text.hpp"

namespace runeshift {

// Each character of `source` replaced by its table entry.
[[nodiscard]] inline Text DecodeText(std::string_view source, const SubstitutionTable& table) {
    Text decoded;
    for (const char c : source) decoded += table[static_cast<unsigned char>(c)];
    return decoded;
}

// Pieces of `width` characters, each followed by CR LF, the last one too;
// a width of 0 or less wraps nothing.
[[nodiscard]] inline Text WrapText(std::string_view text, int width) {
    if (width <= 0) return Text(text);
    const auto w = static_cast<std::size_t>(width);
    Text wrapped;
    for (std::size_t p = 0; p < text.size(); p += w) {
        wrapped += text.substr(p, w);
        wrapped += "\r\n";
    }
    return wrapped;
}

}  // namespace runeshift
