// SPDX-License-Identifier: GPL-3.0-or-later
#include "chains.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "code_pages.hpp"
#include "language_model.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

// Works out which character the bytes of a file stand for after its text was read and saved in
// wrong code pages. ComposeChain runs all 256 bytes forward through the steps of a chain with
// StepBytes, and MapThrough turns the result round, from final byte to character.
// ToSubstitutionTable and TableLines then put that map into Windows-1251 for the program.
// StepBytes looks characters up in ReverseTables, built on first use and shared from then on.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal takes its length from a alone and would read
    // past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// Each page's characters with their bytes, by open addressing: the finder
// builds its 56 steps of 256 bytes from these at the start of every run.
class Reverse {
public:
    void Add(char32_t cp, std::uint8_t byte) {
        std::size_t i = Slot(cp);
        while (slots_[i].byte >= 0 && slots_[i].cp != cp) i = (i + 1) % slots_.size();
        // The lowest byte of a character stays, as a search of the page would find it.
        if (slots_[i].byte < 0) slots_[i] = {cp, byte};
    }
    // Probes from the home slot until it meets the character or an empty slot. A page adds at most
    // 256 characters to the 512 slots and none is removed, so an empty slot is always there to end
    // the loop.
    [[nodiscard]] int Find(char32_t cp) const {
        for (std::size_t i = Slot(cp);; i = (i + 1) % slots_.size()) {
            if (slots_[i].byte < 0) return -1;
            if (slots_[i].cp == cp) return slots_[i].byte;
        }
    }

private:
    struct Entry {
        char32_t cp = 0;
        int byte = -1;
    };
    [[nodiscard]] std::size_t Slot(char32_t cp) const { return (cp * 2654435761u >> 7) % slots_.size(); }
    std::array<Entry, 512> slots_{};
};

const std::array<Reverse, kCodePageCount>& ReverseTables() {
    static const std::array<Reverse, kCodePageCount> tables = [] {
        std::array<Reverse, kCodePageCount> result;
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
            for (int b = 0; b < 256; ++b) {
                const char32_t cp = (*kCodePages[p].codePoints)[b];
                if (cp != kUndefinedCodePoint) result[p].Add(cp, static_cast<std::uint8_t>(b));
            }
        }
        return result;
    }();
    return tables;
}

}  // namespace

std::optional<std::size_t> FindCodePage(std::string_view name) {
    for (std::size_t p = 0; p < kCodePageCount; ++p) {
        if (SameIgnoringCase(kCodePages[p].name, name)) return p;
    }
    return std::nullopt;
}

bool HoldsRussian(const CodePage& page) {
    std::array<bool, kSpaceToken> seen{};
    for (const char32_t cp : *page.codePoints) seen[std::min<Token>(TokenOf(cp), kSpaceToken - 1)] = true;
    for (Token t = 0; t < kSpaceToken; ++t) {
        if (IsRussianLetter(t) && !seen[t]) return false;
    }
    return true;
}

bool HoldsCyrillic(const CodePage& page) {
    // One flag for each code point from U+0410 to U+044F; Ё (U+0401) and ё (U+0451) lie outside
    // and are not asked for.
    std::array<bool, 0x40> seen{};
    for (const char32_t cp : *page.codePoints) {
        if (cp >= 0x0410 && cp < 0x0450) seen[cp - 0x0410] = true;
    }
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

std::string ChainName(const Chain& chain) {
    std::string name;
    for (const std::uint8_t page : chain.pages) {
        if (!name.empty()) name += ':';
        name += kCodePages[page].name;
    }
    return name;
}

std::optional<Chain> ParseChainName(std::string_view name) {
    Chain chain;
    while (true) {
        const std::size_t colon = name.find(':');
        const auto page = FindCodePage(name.substr(0, colon));
        if (!page) return std::nullopt;
        chain.pages.push_back(static_cast<std::uint8_t>(*page));
        if (colon == std::string_view::npos) break;
        name.remove_prefix(colon + 1);
    }
    if (chain.pages.size() % 2 == 0) return std::nullopt;
    return chain;
}

std::array<std::uint8_t, 256> StepBytes(std::size_t readAs, std::size_t savedAs) {
    const Reverse& reverse = ReverseTables()[savedAs];
    std::array<std::uint8_t, 256> step{};
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = (*kCodePages[readAs].codePoints)[b];
        const int found = cp == kUndefinedCodePoint ? -1 : reverse.Find(cp);
        // With koi8-r read and cp1251 saved, byte 0xC1 is U+0430, which cp1251 keeps at 0xE0, so
        // step[0xC1] is 0xE0.
        step[b] = found < 0 ? std::uint8_t{'?'} : static_cast<std::uint8_t>(found);
    }
    return step;
}

std::array<int, 256> SourceBytes(std::size_t writtenIn,
                                 const std::array<std::uint8_t, 256>& forward) {
    const auto& written = *kCodePages[writtenIn].codePoints;
    std::array<int, 256> source;
    source.fill(-1);
    for (int x = 0; x < 256; ++x) {
        if (written[x] == kUndefinedCodePoint) continue;
        const std::uint8_t y = forward[x];
        // x runs upwards, so the first arrival is the lowest, and only an unchanged byte may
        // replace it: if 0xC0 and 0xE0 both end as 0xE0, source[0xE0] is first 0xC0, then 0xE0.
        if (x == y || source[y] < 0) source[y] = x;
    }
    return source;
}

CharMap MapThrough(std::size_t writtenIn, const std::array<std::uint8_t, 256>& forward) {
    const auto& written = *kCodePages[writtenIn].codePoints;
    const std::array<int, 256> source = SourceBytes(writtenIn, forward);
    CharMap map;
    for (int y = 0; y < 256; ++y) map[y] = source[y] < 0 ? kUndefinedCodePoint : written[source[y]];
    return map;
}

// The chain must hold at least one page. With just one, no step runs and forward stays the
// identity, so the map is the page itself. For cp1251:koi8-r:cp1251, 0xE0 (а) is read as Ю and
// saved as 0xDE, so the map gives а for 0xDE.
CharMap ComposeChain(const Chain& chain) {
    std::array<std::uint8_t, 256> forward{};
    for (int b = 0; b < 256; ++b) forward[b] = static_cast<std::uint8_t>(b);
    for (std::size_t i = 1; i + 1 < chain.pages.size(); i += 2) {
        const auto step = StepBytes(chain.pages[i], chain.pages[i + 1]);
        for (auto& b : forward) b = step[b];
    }
    return MapThrough(chain.pages.front(), forward);
}

FoundTable ToSubstitutionTable(const CharMap& map) {
    FoundTable found;
    // Byte 0 gets its placeholder whatever the map says and is not counted as unmappable.
    found.table[0] = "{0}";
    for (int b = 1; b < 256; ++b) {
        const char32_t cp = map[b];
        char placeholder[16];
        if (cp == kUndefinedCodePoint) {
            std::snprintf(placeholder, sizeof placeholder, "{x%02X}", static_cast<unsigned>(b));
        } else if (const auto byte = Windows1251Byte(cp)) {
            found.table[b] = CharText(*byte);
            continue;
        } else {
            std::snprintf(placeholder, sizeof placeholder, "{U+%04X}", static_cast<unsigned>(cp));
        }
        found.table[b] = placeholder;
        ++found.unmappable;
    }
    return found;
}

std::vector<CharsetLine> TableLines(const SubstitutionTable& table) {
    std::vector<CharsetLine> lines;
    // Code 0 never gets a line; a table that changes nothing else below 0x80 gives 128 lines, in
    // rising order of code.
    for (int code = 1; code < 256; ++code) {
        if (code >= 0x80 || table[code] != CharText(code)) lines.push_back({code, table[code]});
    }
    return lines;
}

}  // namespace runeshift::finder
