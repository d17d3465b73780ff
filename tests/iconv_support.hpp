// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's iconv as an independent witness for the shipped code pages.

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace runeshift::testing {

// The bytes converted from one charset to another, or nullopt when iconv
// refuses any of them.
inline std::optional<std::string> Iconv(std::string_view input, const std::string& from,
                                        const std::string& to) {
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in(input);
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

// The code point of one byte in a charset, through iconv.
inline std::optional<char32_t> IconvCodePoint(unsigned char byte, const std::string& charset) {
    const auto utf32 = Iconv(std::string(1, static_cast<char>(byte)), charset, "UTF-32LE");
    if (!utf32 || utf32->size() != 4) return std::nullopt;
    char32_t cp = 0;
    for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<unsigned char>((*utf32)[i]);
    return cp;
}

inline std::string ReadTestFile(const std::string& name) {
    std::ifstream in(std::string(RUNESHIFT_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace runeshift::testing
