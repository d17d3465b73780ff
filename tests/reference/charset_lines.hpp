// SPDX-License-Identifier: GPL-3.0-or-later
// Charset bytes held whole, cut and parsed through the core's own streaming
// splitter, for the tests and the fuzzers; the program reads charsets only as
// they stream in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "charset_file.hpp"

namespace runeshift {

// The lines of a charset file held in memory; an empty file has none.
[[nodiscard]] inline std::vector<std::string> SplitCharsetLines(std::string_view bytes) {
    std::vector<std::string> lines;
    const auto keep = [&](std::string_view line) { lines.emplace_back(line); };
    CharsetLineSplitter splitter;
    (void)splitter.Feed(bytes, keep);
    splitter.Finish(keep);
    return lines;
}

// The accepted lines of charset bytes, in file order.
[[nodiscard]] inline std::vector<CharsetLine> ParseCharset(std::string_view bytes) {
    std::vector<CharsetLine> result;
    const auto keep = [&](std::string_view line) {
        if (auto parsed = ParseCharsetLine(line)) result.push_back(std::move(*parsed));
    };
    CharsetLineSplitter splitter;
    (void)splitter.Feed(bytes, keep);
    splitter.Finish(keep);
    return result;
}

}  // namespace runeshift
