// SPDX-License-Identifier: GPL-3.0-or-later
// What runeshift-decode writes for one file, made whole step by step as the
// window makes it: each repair replaces the source text, the start-up cells
// expand the bytes, --split cuts the whole source, and the result is
// capitalised or decoded whole, then wrapped and encoded. The command line
// streams instead; the tests compare the two.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "built_table.hpp"
#include "decode_options.hpp"
#include "finder_run.hpp"
#include "repairs.hpp"
#include "source_decoding.hpp"
#include "text_tools.hpp"
#include "windows1251.hpp"

namespace runeshift::cli::testing {

struct ReferenceDecoding {
    std::string output;
    std::uint64_t lost = 0;  // characters the repairs found lost for good
};

// Pieces of `width` characters, each followed by CR LF, the last one too;
// a width of 0 wraps nothing.
template <class Characters>
[[nodiscard]] Characters WrapWhole(const Characters& text, std::uint64_t width) {
    if (width == 0) return text;
    Characters wrapped;
    for (std::uint64_t at = 0; at < text.size(); at += width) {
        wrapped.append(text, static_cast<std::size_t>(at),
                       static_cast<std::size_t>(std::min<std::uint64_t>(width, text.size() - at)));
        wrapped.push_back('\r');
        wrapped.push_back('\n');
    }
    return wrapped;
}

[[nodiscard]] inline ReferenceDecoding ReferenceDecode(const DecodeOptions& options,
                                                       const BuiltTable& built, std::string bytes) {
    ReferenceDecoding result;
    for (std::size_t r = 0; r < built.repairs.size(); ++r) {
        const std::span<const unsigned char> data(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        if (r + 1 == built.repairs.size() && WritesRepairedUtf8(options, built)) {
            // Every character of the last repair, as UTF-8.
            const finder::RepairedText repaired = finder::RepairWhole(built.repairs[r], data);
            result.lost += repaired.lost;
            const std::u32string text(repaired.text.begin(), repaired.text.end());
            finder::AppendUtf8(WrapWhole(text, options.width), result.output);
            return result;
        }
        finder::RepairedSource repaired = finder::RepairToWindows1251(built.repairs[r], data);
        result.lost += repaired.lost;
        bytes = std::move(repaired.text);
    }
    Text source = ExpandBytes(bytes, built.byteTexts).value();
    if (options.splitLength) source = SplitByLength(source, *options.splitLength);
    Text text;
    if (options.capitalise) {
        // The capitalised text is never wrapped.
        text = *options.capitalise == Capitalise::Sentences ? CapitaliseSentences(source)
                                                            : CapitaliseWords(source);
    } else {
        text =
            WrapWhole(ExpandBytes(source, built.table, kMaxDecodedLength).value(), options.width);
    }
    result.output = options.utf8 ? Windows1251ToUtf8(text) : text;
    return result;
}

}  // namespace runeshift::cli::testing
