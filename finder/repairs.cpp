// SPDX-License-Identifier: GPL-3.0-or-later
#include "repairs.hpp"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>

#include "code_pages.hpp"
#include "windows1251.hpp"

namespace runeshift::finder {

namespace {

// What a page gives for a character it has no byte for, or for a byte it has
// no character for: beyond every byte and every character.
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
        written_ = kUtf8Step;
        return;
    }
    for (std::size_t k = (steps.size() - 1) / 2; k >= 1; --k) {
        const std::uint8_t read = steps[2 * k - 1];
        const std::uint8_t saved = steps[2 * k];
        if (read != saved) steps_.push_back({saved, read, '?', {}, {}});
    }
    written_ = steps.front();
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        Step& step = steps_[i];
        const std::uint8_t next = i + 1 < steps_.size() ? steps_[i + 1].from : written_;
        if (next == kUtf8Step) step.lostByte = 0xFF;
        const PageBytes& to = BytesOfPage(step.to);
        step.direct.resize(kDirectLimit);
        for (std::uint32_t cp = 0; cp < kDirectLimit; ++cp) {
            const std::uint32_t b = to.ByteOf(cp);
            step.direct[cp] = b == kLostUnit ? step.lostByte : static_cast<unsigned char>(b);
        }
    }
}

namespace {

using Utf8State = RepairStream::Utf8State;

template <class One, class Lost>
void Finish(Utf8State& s, One& one, Lost& lost) {
    static constexpr std::array<char32_t, 5> kMinimum{0, 0, 0x80, 0x800, 0x10000};
    const bool valid = !s.broken && s.partial >= kMinimum[static_cast<std::size_t>(s.length)] &&
                       s.partial <= 0x10FFFF && (s.partial < 0xD800 || s.partial > 0xDFFF);
    if (valid) {
        one(s.partial);
    } else {
        lost();
    }
}

// The UTF-8 decoder of every step: `ascii` takes runs of ASCII, `one` each
// other character, `lost` each that is lost. A 0xFF, which a step before
// writes for a byte it could not have, or a '?' where a continuation byte
// was due, loses the character it stands in; any other byte cuts the
// sequence short, which is lost, and starts afresh.
// The continuation bytes of a sequence of each length, in a little-endian word.
constexpr std::array<std::uint32_t, 4> kContinuationMask{0, 0, 0xC000, 0xC0C000};
constexpr std::array<std::uint32_t, 4> kContinuation{0, 0, 0x8000, 0x808000};

template <class Ascii, class One, class Lost>
void DecodeUtf8(const unsigned char* in, std::size_t n, bool end, Utf8State& s, Ascii&& ascii,
                One&& one, Lost&& lost) {
    std::size_t i = 0;
    while (i < n) {
        if (s.need == 0) {
            // Whole sequences of one to three bytes, stepped over by their
            // length rather than by branches on it, which text of mixed
            // lengths mispredicts; anything else is left to the loop below.
            while (i + 4 <= n) {
                const unsigned b0 = in[i];
                // Worked out rather than looked up: the next sequence's start
                // waits on this, and a compare is quicker than a load.
                const unsigned length = b0 - 1u < 0x7Fu    ? 1u
                                        : b0 - 0xC2u < 0x1Eu ? 2u
                                        : b0 - 0xE0u < 0x10u ? 3u
                                                             : 0u;
                std::uint32_t word;
                std::memcpy(&word, in + i, 4);
                if (length == 0 || (word & kContinuationMask[length]) != kContinuation[length])
                    break;
                const unsigned b1 = in[i + 1] & 0x3Fu;
                const unsigned b2 = in[i + 2] & 0x3Fu;
                const std::array<char32_t, 4> candidates{
                    0, b0, ((b0 & 0x1Fu) << 6) | b1, ((b0 & 0x0Fu) << 12) | (b1 << 6) | b2};
                const char32_t cp = candidates[length];
                // Overlong and surrogate three-byte forms, tested without a
                // branch on the length.
                const bool odd = (length == 3) & ((cp < 0x800) | ((cp >= 0xD800) & (cp <= 0xDFFF)));
                if (odd) break;
                one(cp);
                i += length;
            }
            if (i == n) break;
            std::size_t j = i;
            while (j + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, in + j, 8);
                // Beyond ASCII, or a zero byte, which is no text's own.
                const bool zero = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
                if ((word & 0x8080808080808080ull) != 0 || zero) break;
                j += 8;
            }
            while (j < n && in[j] < 0x80 && in[j] != 0) ++j;
            if (j > i) {
                ascii(in + i, j - i);
                i = j;
                if (i == n) break;
            }
            const unsigned u = in[i];
            if (u == 0) {
                one(0);
                ++i;
                continue;
            }
            if (u >= 0xC2 && u <= 0xDF) {
                if (i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
                    one(static_cast<char32_t>(((u & 0x1F) << 6) | (in[i + 1] & 0x3F)));
                    i += 2;
                    continue;
                }
                s.partial = u & 0x1F;
                s.need = 1;
            } else if (u >= 0xE0 && u <= 0xEF) {
                if (i + 2 < n && (in[i + 1] & 0xC0) == 0x80 && (in[i + 2] & 0xC0) == 0x80) {
                    const auto cp = static_cast<char32_t>(((u & 0x0F) << 12) |
                                                          ((in[i + 1] & 0x3F) << 6) |
                                                          (in[i + 2] & 0x3F));
                    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                        one(cp);
                    } else {
                        lost();
                    }
                    i += 3;
                    continue;
                }
                s.partial = u & 0x0F;
                s.need = 2;
            } else if (u >= 0xF0 && u <= 0xF4) {
                s.partial = u & 0x07;
                s.need = 3;
            } else {
                lost();
                ++i;
                continue;
            }
            s.length = s.need + 1;
            s.broken = false;
            ++i;
            continue;
        }
        const unsigned u = in[i];
        if ((u & 0xC0) == 0x80 || u == 0xFF || u == '?') {
            if ((u & 0xC0) == 0x80) {
                s.partial = (s.partial << 6) | (u & 0x3F);
            } else {
                s.broken = true;
            }
            ++i;
            if (--s.need == 0) Finish(s, one, lost);
            continue;
        }
        // Cut short: the sequence is lost, and this byte starts afresh.
        lost();
        s.need = 0;
    }
    if (end && s.need > 0) {
        lost();
        s.need = 0;
    }
}

// A buffer that grows without being filled first.
template <class T>
T* Room(std::vector<T>& buffer, std::size_t n) {
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}

}  // namespace

std::span<const unsigned char> RepairStream::Steps(std::span<const unsigned char> piece,
                                                   bool end) {
    std::span<const unsigned char> bytes = piece;
    for (Step& step : steps_) {
        unsigned char* const start = Room(a_, bytes.size() + 1);
        unsigned char* out = start;
        const PageBytes& to = BytesOfPage(step.to);
        const unsigned char lostByte = step.lostByte;
        const bool counted = lostByte == '?';
        if (step.from == kUtf8Step && !counted) {
            // The usual step: every character's byte, or the lost byte, at once.
            const std::vector<unsigned char>& direct = step.direct;
            DecodeUtf8(
                bytes.data(), bytes.size(), end, step.state,
                [&](const unsigned char* ascii, std::size_t n) {
                    std::memcpy(out, ascii, n);
                    out += n;
                },
                [&](char32_t cp) {
                    if (cp < kDirectLimit) {
                        *out++ = direct[cp];
                    } else {
                        const std::uint32_t b = to.ByteOf(cp);
                        *out++ = b == kLostUnit ? lostByte : static_cast<unsigned char>(b);
                    }
                },
                [&] { *out++ = lostByte; });
        } else if (step.from == kUtf8Step) {
            DecodeUtf8(
                bytes.data(), bytes.size(), end, step.state,
                [&](const unsigned char* ascii, std::size_t n) {
                    std::memcpy(out, ascii, n);
                    out += n;
                },
                [&](char32_t cp) {
                    const std::uint32_t b = to.ByteOf(cp);
                    if (b == kLostUnit) {
                        *out++ = lostByte;
                        lost_ += counted;
                    } else {
                        *out++ = static_cast<unsigned char>(b);
                    }
                },
                [&] {
                    *out++ = lostByte;
                    lost_ += counted;
                });
        } else {
            std::array<std::uint32_t, 256> table;
            for (std::uint32_t b = 0; b < 256; ++b) {
                const std::uint32_t cp = PageCharacter(step.from, b);
                table[b] = cp == kLostUnit ? kLostUnit : to.ByteOf(cp);
            }
            for (const unsigned char b : bytes) {
                if (table[b] == kLostUnit) {
                    *out++ = lostByte;
                    lost_ += counted;
                } else {
                    *out++ = static_cast<unsigned char>(table[b]);
                }
            }
        }
        // The output becomes the next step's input without a copy.
        a_.swap(b_);
        bytes = {b_.data(), static_cast<std::size_t>(out - start)};
    }
    return bytes;
}

namespace {

// The last step back: the bytes read as what the text was written in, each
// character handed to the sink, a lost one counted.
template <class Sink>
void ReadLast(std::uint8_t written, Utf8State& state, std::uint64_t& lost,
              std::span<const unsigned char> bytes, bool end, Sink& sink) {
    const auto lose = [&] {
        ++lost;
        sink.One(kLostCharacter);
    };
    const auto one = [&](char32_t cp) {
        if (cp == kLostCharacter) {
            lose();
        } else {
            sink.One(cp);
        }
    };
    if (written == kUtf8Step) {
        DecodeUtf8(
            bytes.data(), bytes.size(), end, state,
            [&](const unsigned char* ascii, std::size_t n) { sink.Ascii(ascii, n); }, one, lose);
        return;
    }
    for (const unsigned char b : bytes) {
        const std::uint32_t cp = PageCharacter(written, b);
        if (cp == kLostUnit) {
            lose();
        } else {
            one(static_cast<char32_t>(cp));
        }
    }
}

struct CharacterSink {
    std::vector<char32_t>& out;
    void Ascii(const unsigned char* ascii, std::size_t n) { out.insert(out.end(), ascii, ascii + n); }
    void One(char32_t cp) { out.push_back(cp); }
};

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

// The placeholder of a character that Windows-1251 lacks, at most 10 bytes.
char* WritePlaceholder(char32_t cp, char* at) {
    if (cp == 0) {
        std::memcpy(at, "{0}", 3);
        return at + 3;
    }
    char placeholder[16];
    const int n =
        std::snprintf(placeholder, sizeof placeholder, "{U+%04X}", static_cast<unsigned>(cp));
    std::memcpy(at, placeholder, static_cast<std::size_t>(n));
    return at + n;
}
constexpr std::size_t kLongestPlaceholder = 10;

// Writes into a buffer with room for a placeholder per character.
struct Windows1251Sink {
    const std::array<unsigned char, kDirectLimit>& bytes;
    char* at;
    void Ascii(const unsigned char* ascii, std::size_t n) {
        std::memcpy(at, ascii, n);
        at += n;
    }
    void One(char32_t cp) {
        const unsigned char b = cp < kDirectLimit ? bytes[cp] : 0;
        if (b != 0) {
            *at++ = static_cast<char>(b);
        } else {
            at = WritePlaceholder(cp, at);
        }
    }
};

}  // namespace

void RepairStream::Feed(std::span<const unsigned char> piece, std::vector<char32_t>& out) {
    CharacterSink sink{out};
    ReadLast(written_, final_, lost_, Steps(piece, false), false, sink);
}

void RepairStream::End(std::vector<char32_t>& out) {
    CharacterSink sink{out};
    ReadLast(written_, final_, lost_, Steps({}, true), true, sink);
}

void RepairStream::FeedWindows1251(std::span<const unsigned char> piece, Text& out) {
    const std::span<const unsigned char> bytes = Steps(piece, false);
    char* const start = Room(text_, kLongestPlaceholder * (bytes.size() + 1));
    Windows1251Sink sink{Windows1251Bytes(), start};
    ReadLast(written_, final_, lost_, bytes, false, sink);
    out.append(start, sink.at);
}

void RepairStream::EndWindows1251(Text& out) {
    const std::span<const unsigned char> bytes = Steps({}, true);
    char* const start = Room(text_, kLongestPlaceholder * (bytes.size() + 1));
    Windows1251Sink sink{Windows1251Bytes(), start};
    ReadLast(written_, final_, lost_, bytes, true, sink);
    out.append(start, sink.at);
}

RepairedText RepairWhole(const Repair& repair, std::span<const unsigned char> bytes) {
    RepairStream stream(repair);
    RepairedText result;
    stream.Feed(bytes, result.text);
    stream.End(result.text);
    result.lost = stream.Lost();
    return result;
}

void AppendWindows1251(std::span<const char32_t> text, Text& out) {
    const std::size_t base = out.size();
    out.resize(base + kLongestPlaceholder * text.size());
    Windows1251Sink sink{Windows1251Bytes(), out.data() + base};
    for (const char32_t cp : text) sink.One(cp);
    out.resize(static_cast<std::size_t>(sink.at - out.data()));
}

void AppendUtf8(std::span<const char32_t> text, std::string& out) {
    // Room for the longest form of each, then written in place.
    const std::size_t base = out.size();
    out.resize(base + 4 * text.size());
    char* at = out.data() + base;
    for (const char32_t cp : text) {
        if (cp < 0x80) {
            *at++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *at++ = static_cast<char>(0xC0 | (cp >> 6));
            *at++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *at++ = static_cast<char>(0xE0 | (cp >> 12));
            *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *at++ = static_cast<char>(0xF0 | (cp >> 18));
            *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *at++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
}

RepairedSource RepairToWindows1251(const Repair& repair, std::span<const unsigned char> bytes) {
    // In pieces, so that the working buffers stay small whatever the text.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    RepairStream stream(repair);
    RepairedSource result;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece)
        stream.FeedWindows1251(bytes.subspan(at, std::min(kPiece, bytes.size() - at)), result.text);
    stream.EndWindows1251(result.text);
    result.lost = stream.Lost();
    return result;
}

}  // namespace runeshift::finder
