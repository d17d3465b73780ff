// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text the character models were not trained on, for the finder's
// benchmarks: the held-out tenth of Debian's fortunes-ru collection, chosen
// exactly as the model generators hold it out, and the held-out text of
// every language and kind that scripts/gen-languages.py --held-out writes.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code_pages.hpp"

namespace runeshift::bench {

inline constexpr const char* kFortuneFolder = "/usr/share/games/fortunes/ru";

// UTF-8 as code points; a broken sequence becomes U+FFFD.
inline std::u32string FromUtf8(const std::string& bytes) {
    std::u32string text;
    for (std::size_t k = 0; k < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[k]);
        int extra = lead < 0x80    ? 0
                    : lead >= 0xF0 ? 3
                    : lead >= 0xE0 ? 2
                    : lead >= 0xC0 ? 1
                                   : -1;
        char32_t cp = extra == 0   ? lead
                      : extra == 1 ? (lead & 0x1F)
                      : extra == 2 ? (lead & 0x0F)
                                   : (lead & 0x07);
        if (extra < 0 || k + static_cast<std::size_t>(extra) >= bytes.size()) {
            text += U'\uFFFD';
            ++k;
            continue;
        }
        for (int e = 1; e <= extra; ++e)
            cp = (cp << 6) | (static_cast<unsigned char>(bytes[k + e]) & 0x3F);
        k += static_cast<std::size_t>(extra) + 1;
        text += cp;
    }
    return text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The held-out fortunes as code points, one after another with a line break
// between two; empty when the package is not installed.
inline std::u32string HeldOutText() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kFortuneFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".dat") || entry.is_symlink()) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::u32string text;
    for (std::size_t i = 9; i < names.size(); i += 10) {
        text += FromUtf8(ReadFile(std::string(kFortuneFolder) + "/" + names[i]));
    }
    std::u32string cleaned;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == U'%' && (k == 0 || text[k - 1] == U'\n') && k + 1 < text.size() &&
            text[k + 1] == U'\n') {
            ++k;
            continue;
        }
        cleaned += text[k];
    }
    return cleaned;
}

// One kind of held-out text of one language, as scripts/gen-languages.py
// --held-out writes it: FOLDER/ru-prose.txt, FOLDER/uk-technical.txt, ...
struct HeldOut {
    std::string language;  // "ru", "uk", ...
    std::string kind;      // "prose", "technical", "messages", ...
    std::u32string text;
};

inline std::vector<HeldOut> HeldOutTexts(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<HeldOut> texts;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dash = name.find('-');
        if (dash == std::string::npos || !name.ends_with(".txt")) continue;
        texts.push_back({name.substr(0, dash), name.substr(dash + 1, name.size() - dash - 5),
                         FromUtf8(ReadFile(entry.path().string()))});
    }
    std::sort(texts.begin(), texts.end(),
              [](const HeldOut& a, const HeldOut& b) { return a.kind < b.kind; });
    return texts;
}

// The bytes of a text in a shipped page; a character the page lacks becomes '?'.
inline std::vector<unsigned char> Encode(const std::u32string& text, std::size_t page) {
    const auto& points = *finder::kCodePages[page].codePoints;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size());
    for (const char32_t cp : text) {
        const auto found = std::find(points.begin() + 1, points.end(), cp);
        bytes.push_back(found == points.end() ? '?'
                                              : static_cast<unsigned char>(found - points.begin()));
    }
    return bytes;
}

}  // namespace runeshift::bench
