// SPDX-License-Identifier: GPL-3.0-or-later
// Repairs of text that went through UTF-8 on its way: not a byte table (a
// UTF-8 character spans several bytes) but a new text made from the file's
// bytes, which the plain table then shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace runeshift::finder {

// The step of a repair that stands for UTF-8; the others are indices into kCodePages.
inline constexpr std::uint8_t kUtf8Step = 0xFF;
inline constexpr std::string_view kUtf8Name = "utf-8";
// What a character lost for good becomes.
inline constexpr char32_t kLostCharacter = 0xFFFD;

// How a text came to the file's bytes, as a chain is named: written in the
// first, then for each wrong step read as one and saved as the next, at
// least one of them UTF-8. "utf-8": the file is UTF-8; "utf-8:cp1252:utf-8":
// UTF-8 read as Windows-1252 and saved as UTF-8; a last page without a save
// ("utf-8:cp1251") was saved as it was read; "koi8-r:cp1251:utf-8": KOI8-R
// read as Windows-1251 and saved as UTF-8.
struct Repair {
    std::vector<std::uint8_t> steps;
    friend bool operator==(const Repair&, const Repair&) = default;
};

[[nodiscard]] std::string RepairName(const Repair& repair);
// The repair of a name, ignoring case; nullopt when the name holds no
// "utf-8", names an unknown page, or reads as UTF-8 (only a page can be read
// as, so that every byte has its character).
[[nodiscard]] std::optional<Repair> ParseRepairName(std::string_view name);

// Undoes a repair's steps over a stream of pieces, in constant memory: the
// pieces may be cut anywhere, inside a UTF-8 sequence too, and give the
// same text as the whole. A byte sequence that no step can read back
// becomes kLostCharacter, as does a "?" or U+FFFD that stands where a byte
// of a UTF-8 sequence was; bytes 0x80..0x9F that a page leaves undefined,
// which decoders commonly pass through as U+0080..U+009F, are taken back.
class RepairStream {
public:
    explicit RepairStream(const Repair& repair);

    // Appends the characters of the next piece that are complete to `out`.
    void Feed(std::span<const unsigned char> piece, std::vector<char32_t>& out);
    // Appends what the last piece left unfinished (a cut sequence is lost).
    void End(std::vector<char32_t>& out);
    // The same, written as AppendWindows1251 writes characters.
    void FeedWindows1251(std::span<const unsigned char> piece, Text& out);
    void EndWindows1251(Text& out);
    // The characters lost for good so far.
    [[nodiscard]] std::uint64_t Lost() const { return lost_; }

    // A UTF-8 sequence under way at the end of a piece.
    struct Utf8State {
        char32_t partial = 0;
        int need = 0;
        int length = 0;
        bool broken = false;
    };

private:
    // One step back to the bytes before a save: the bytes read as `from`
    // (UTF-8 or a page) and written as page `to`'s.
    struct Step {
        std::uint8_t from;
        std::uint8_t to;
        // What a byte that cannot be had becomes: one that the next step,
        // reading UTF-8, loses with its sequence; else '?'.
        unsigned char lostByte;
        Utf8State state;
        // The byte of each character below U+2600, lostByte for none.
        std::vector<unsigned char> direct;
    };
    // The bytes of the piece after every step, for the last to read.
    std::span<const unsigned char> Steps(std::span<const unsigned char> piece, bool end);

    std::vector<Step> steps_;
    std::uint8_t written_ = 0;  // what the text was written in
    Utf8State final_;
    std::vector<unsigned char> a_, b_;
    std::vector<char> text_;
    std::uint64_t lost_ = 0;
};

// The whole text at once: what a RepairStream gives for it.
struct RepairedText {
    std::vector<char32_t> text;
    std::uint64_t lost = 0;
};
[[nodiscard]] RepairedText RepairWhole(const Repair& repair, std::span<const unsigned char> bytes);

// Appends characters as Windows-1251: every one that Windows-1251 lacks
// becomes the placeholder the shipped pages show ("{U+00E9}", U+0000 "{0}").
void AppendWindows1251(std::span<const char32_t> text, Text& out);
// Appends characters as UTF-8.
void AppendUtf8(std::span<const char32_t> text, std::string& out);

// What a repair makes of a source text, in Windows-1251, and how many
// characters it found lost.
struct RepairedSource {
    Text text;
    std::uint64_t lost = 0;
};
[[nodiscard]] RepairedSource RepairToWindows1251(const Repair& repair,
                                                 std::span<const unsigned char> bytes);

}  // namespace runeshift::finder
