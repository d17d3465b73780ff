// SPDX-License-Identifier: GPL-3.0-or-later
#include "repairs.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "code_pages.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

// A unit of a stream between stages: a byte or a character, or this for one
// known to be lost.
constexpr std::uint32_t kLostUnit = 0x110000;
// Below this, a page's characters are found by a direct table.
constexpr std::uint32_t kDirectLimit = 0x2600;
constexpr std::uint16_t kNoByte = 0xFFFF;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// The byte of each character of a page, taking back the bytes 0x80..0x9F
// that it leaves undefined, as decoders that pass them through read them.
struct PageBytes {
    std::array<std::uint16_t, kDirectLimit> direct;
    std::vector<std::pair<char32_t, std::uint8_t>> beyond;  // sorted

    [[nodiscard]] std::uint32_t ByteOf(std::uint32_t cp) const {
        if (cp < kDirectLimit) return direct[cp] == kNoByte ? kLostUnit : direct[cp];
        const auto found =
            std::lower_bound(beyond.begin(), beyond.end(), std::pair{static_cast<char32_t>(cp),
                                                                     std::uint8_t{0}});
        return found != beyond.end() && found->first == cp ? found->second : kLostUnit;
    }
};

const PageBytes& BytesOfPage(std::size_t page) {
    static const auto tables = [] {
        auto result = std::make_unique<std::array<PageBytes, kCodePageCount>>();
        for (std::size_t p = 0; p < kCodePageCount; ++p) {
            PageBytes& table = (*result)[p];
            table.direct.fill(kNoByte);
            const auto& points = *kCodePages[p].codePoints;
            for (int b = 255; b >= 0; --b) {
                char32_t cp = points[static_cast<std::size_t>(b)];
                if (cp == kUndefinedCodePoint) {
                    if (b < 0x80 || b > 0x9F) continue;
                    cp = static_cast<char32_t>(b);
                }
                if (cp < kDirectLimit) {
                    table.direct[cp] = static_cast<std::uint16_t>(b);
                } else {
                    table.beyond.emplace_back(cp, static_cast<std::uint8_t>(b));
                }
            }
            std::sort(table.beyond.begin(), table.beyond.end());
        }
        return result;
    }();
    return (*tables)[page];
}

// What each byte of a page reads as; an undefined byte of 0x80..0x9F as its
// own code, as decoders that pass it through give it.
std::uint32_t PageCharacter(std::size_t page, std::uint32_t byte) {
    const char32_t cp = (*kCodePages[page].codePoints)[byte];
    if (cp != kUndefinedCodePoint) return cp;
    return byte >= 0x80 && byte <= 0x9F ? byte : kLostUnit;
}

}  // namespace

std::string RepairName(const Repair& repair) {
    std::string name;
    for (const std::uint8_t step : repair.steps) {
        if (!name.empty()) name += ':';
        name += step == kUtf8Step ? kUtf8Name : kCodePages[step].name;
    }
    return name;
}

std::optional<Repair> ParseRepairName(std::string_view name) {
    Repair repair;
    bool utf8 = false;
    while (true) {
        const std::size_t colon = name.find(':');
        const std::string_view part = name.substr(0, colon);
        if (SameIgnoringCase(part, kUtf8Name)) {
            // Only a page can be read as: the steps at odd places.
            if (repair.steps.size() % 2 == 1) return std::nullopt;
            repair.steps.push_back(kUtf8Step);
            utf8 = true;
        } else if (const auto page = FindCodePage(part)) {
            repair.steps.push_back(static_cast<std::uint8_t>(*page));
        } else {
            return std::nullopt;
        }
        if (colon == std::string_view::npos) break;
        name.remove_prefix(colon + 1);
    }
    if (!utf8) return std::nullopt;
    return repair;
}

RepairStream::RepairStream(const Repair& repair) {
    // The way back starts at the file: undo each save, then its read, from
    // the last step to the first. A step read and saved as one page changes
    // no byte and is skipped, as is a last page read with no save after it.
    const std::vector<std::uint8_t>& steps = repair.steps;
    if (steps.empty()) {
        stages_.push_back({Stage::Kind::DecodeUtf8});
        return;
    }
    const auto decode = [&](std::uint8_t step) {
        stages_.push_back(
            {step == kUtf8Step ? Stage::Kind::DecodeUtf8 : Stage::Kind::DecodePage, step});
    };
    for (std::size_t k = (steps.size() - 1) / 2; k >= 1; --k) {
        const std::uint8_t read = steps[2 * k - 1];
        const std::uint8_t saved = steps[2 * k];
        if (read == saved) continue;
        decode(saved);
        stages_.push_back({Stage::Kind::EncodePage, read});
    }
    decode(steps.front());
}

namespace {

// The UTF-8 decoder over units: a lost unit, or a '?' that stands where a
// continuation byte was due, loses the character it was part of.
template <class Unit>
void DecodeUtf8(const Unit* in, std::size_t n, bool end, char32_t& partial, int& need,
                int& length, bool& broken, std::vector<std::uint32_t>& out) {
    const auto finish = [&] {
        static constexpr std::array<char32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
        const bool valid = !broken && partial >= kMinimum[static_cast<std::size_t>(length)] &&
                           partial <= 0x10FFFF && (partial < 0xD800 || partial > 0xDFFF);
        out.push_back(valid ? partial : kLostUnit);
        need = 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = in[i];
        if (need > 0) {
            if ((u & ~std::uint32_t{0x3F}) == 0x80) {
                partial = (partial << 6) | (u & 0x3F);
                if (--need == 0) finish();
                continue;
            }
            if (u == kLostUnit || u == '?') {
                broken = true;
                if (--need == 0) finish();
                continue;
            }
            // The sequence was cut short: it is lost, and this unit starts afresh.
            out.push_back(kLostUnit);
            need = 0;
        }
        if (u < 0x80) {
            out.push_back(u);
        } else if (u >= 0xC2 && u <= 0xDF) {
            partial = u & 0x1F;
            need = 1;
        } else if (u >= 0xE0 && u <= 0xEF) {
            partial = u & 0x0F;
            need = 2;
        } else if (u >= 0xF0 && u <= 0xF4) {
            partial = u & 0x07;
            need = 3;
        } else {
            out.push_back(kLostUnit);
            continue;
        }
        length = need + 1;
        broken = false;
    }
    if (end && need > 0) {
        out.push_back(kLostUnit);
        need = 0;
    }
}

template <class Unit>
void DecodePage(std::size_t page, const Unit* in, std::size_t n, std::vector<std::uint32_t>& out) {
    std::array<std::uint32_t, 256> characters;
    for (std::uint32_t b = 0; b < 256; ++b) characters[b] = PageCharacter(page, b);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t u = in[i];
        out.push_back(u < 256 ? characters[u] : kLostUnit);
    }
}

template <class Unit>
void EncodePage(std::size_t page, const Unit* in, std::size_t n, std::vector<std::uint32_t>& out) {
    const PageBytes& bytes = BytesOfPage(page);
    for (std::size_t i = 0; i < n; ++i) out.push_back(bytes.ByteOf(in[i]));
}

}  // namespace

void RepairStream::Feed(std::span<const unsigned char> piece, std::vector<char32_t>& out) {
    a_.clear();
    // The first stage reads the bytes themselves.
    Stage& first = stages_.front();
    switch (first.kind) {
        case Stage::Kind::DecodeUtf8:
            DecodeUtf8(piece.data(), piece.size(), false, first.partial, first.need, first.length,
                       first.broken, a_);
            break;
        case Stage::Kind::DecodePage:
            DecodePage(first.page, piece.data(), piece.size(), a_);
            break;
        case Stage::Kind::EncodePage:
            EncodePage(first.page, piece.data(), piece.size(), a_);
            break;
    }
    Run(false, out);
}

void RepairStream::End(std::vector<char32_t>& out) {
    a_.clear();
    Stage& first = stages_.front();
    if (first.kind == Stage::Kind::DecodeUtf8) {
        DecodeUtf8(static_cast<const unsigned char*>(nullptr), 0, true, first.partial, first.need,
                   first.length, first.broken, a_);
    }
    Run(true, out);
}

void RepairStream::Run(bool end, std::vector<char32_t>& out) {
    for (std::size_t s = 1; s < stages_.size(); ++s) {
        Stage& stage = stages_[s];
        b_.clear();
        switch (stage.kind) {
            case Stage::Kind::DecodeUtf8:
                DecodeUtf8(a_.data(), a_.size(), end, stage.partial, stage.need, stage.length,
                           stage.broken, b_);
                break;
            case Stage::Kind::DecodePage:
                DecodePage(stage.page, a_.data(), a_.size(), b_);
                break;
            case Stage::Kind::EncodePage:
                EncodePage(stage.page, a_.data(), a_.size(), b_);
                break;
        }
        a_.swap(b_);
    }
    out.reserve(out.size() + a_.size());
    for (const std::uint32_t u : a_) {
        if (u == kLostUnit || u == kLostCharacter) {
            ++lost_;
            out.push_back(kLostCharacter);
        } else {
            out.push_back(static_cast<char32_t>(u));
        }
    }
}

RepairedText RepairWhole(const Repair& repair, std::span<const unsigned char> bytes) {
    RepairStream stream(repair);
    RepairedText result;
    stream.Feed(bytes, result.text);
    stream.End(result.text);
    result.lost = stream.Lost();
    return result;
}

namespace {

// The Windows-1251 byte of each character below kDirectLimit, 0 for none.
const std::array<unsigned char, kDirectLimit>& Windows1251Bytes() {
    static const auto table = [] {
        auto result = std::make_unique<std::array<unsigned char, kDirectLimit>>();
        result->fill(0);
        for (int b = 1; b < 256; ++b) {
            const char32_t cp = kWindows1251CodePoints[static_cast<std::size_t>(b)];
            // 0x98 has no character: U+0098 is no text's own.
            if (b != 0x98 && cp < kDirectLimit) (*result)[cp] = static_cast<unsigned char>(b);
        }
        return result;
    }();
    return *table;
}

}  // namespace

void AppendWindows1251(std::span<const char32_t> text, Text& out) {
    const auto& bytes = Windows1251Bytes();
    for (const char32_t cp : text) {
        const unsigned char b = cp < kDirectLimit ? bytes[cp] : 0;
        if (b != 0) {
            out += static_cast<char>(b);
        } else if (cp == 0) {
            out += "{0}";
        } else if (const auto other = Windows1251Byte(cp); other && cp != 0x98) {
            out += static_cast<char>(*other);
        } else {
            char placeholder[16];
            std::snprintf(placeholder, sizeof placeholder, "{U+%04X}", static_cast<unsigned>(cp));
            out += placeholder;
        }
    }
}

void AppendUtf8(std::span<const char32_t> text, std::string& out) {
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

RepairedSource RepairToWindows1251(const Repair& repair, std::span<const unsigned char> bytes) {
    // In pieces, so that the characters of a large text are never all held at once.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    RepairStream stream(repair);
    RepairedSource result;
    std::vector<char32_t> characters;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        characters.clear();
        stream.Feed(bytes.subspan(at, std::min(kPiece, bytes.size() - at)), characters);
        AppendWindows1251(characters, result.text);
    }
    characters.clear();
    stream.End(characters);
    AppendWindows1251(characters, result.text);
    result.lost = stream.Lost();
    return result;
}

}  // namespace runeshift::finder
