// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Mojibake made the way programs make it, for the repairs' tests and their
// benchmark: bytes read as a single-byte page and saved as UTF-8 or as the
// page again. The shipped pages are tested against iconv on their own.

#include <string>
#include <string_view>

#include "code_pages.hpp"
#include "windows1251.hpp"

namespace runeshift::testing {

// What a decoder does with a byte that its page leaves undefined.
enum class Undefined {
    PassThrough,  // gives U+0080..U+009F for 0x80..0x9F, as Windows' own does
    Replace,      // gives U+FFFD
    Question,     // gives '?'
};

// The bytes read as page `page` and saved as UTF-8.
inline std::string MisreadToUtf8(std::string_view bytes, std::string_view page,
                                 Undefined undefined = Undefined::PassThrough) {
    const auto index = finder::FindCodePage(page);
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = (*finder::kCodePages[index.value()].codePoints)[b];
        if (cp == finder::kUndefinedCodePoint) {
            cp = undefined == Undefined::Question ? U'?'
                 : undefined == Undefined::Replace || b < 0x80 || b > 0x9F
                     ? char32_t{0xFFFD}
                     : char32_t{b};
        }
        out += EncodeUtf8(cp);
    }
    return out;
}

// The bytes read as page `page` and saved as it again: only the bytes it
// leaves undefined change, to '?'.
inline std::string MisreadAndKept(std::string_view bytes, std::string_view page) {
    const auto index = finder::FindCodePage(page);
    std::string out(bytes);
    for (char& c : out) {
        if ((*finder::kCodePages[index.value()].codePoints)[static_cast<unsigned char>(c)] ==
            finder::kUndefinedCodePoint)
            c = '?';
    }
    return out;
}

}  // namespace runeshift::testing
