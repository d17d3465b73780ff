// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "byte_map.hpp"
#include "text.hpp"

namespace runeshift {

// The length of `length` characters cut into pieces of `width` (>= 1), each
// followed by CR LF: the one measure of the split, the decoded text's wrap and
// the room they need. nullopt when it would be over `limit`.
[[nodiscard]] std::optional<std::size_t> CutLength(std::size_t length, std::uint64_t width,
                                                   std::size_t limit = SIZE_MAX);

// The text cut into pieces of n characters (n >= 1), each followed by CR LF.
// Line breaks already in the text count as characters like any other.
[[nodiscard]] Text SplitByLength(std::string_view text, std::int32_t n);

// The split length a user's answer asks for: the low 32 bits of ParseNumber,
// valid from 1 up; nullopt for an empty answer or one below 1.
[[nodiscard]] std::optional<std::int32_t> ParseSplitLength(std::string_view answer);

// Lower-cased, with a capital after each "." or "!" (spaces passed over).
[[nodiscard]] Text CapitaliseSentences(std::string_view text);

// Lower-cased, every word capitalised and the spaces removed.
[[nodiscard]] Text CapitaliseWords(std::string_view text);

// The streamed forms of the tools: a text that arrives in parts of any size
// gives, part by part, exactly what the whole-text function gives for it all.
// Each keeps a constant amount of state however long the text is.

// The program's one piece cutter: the split, the decoded text's wrap and
// the command line's streams all cut with it, whole or over parts.
class PieceCutter {
public:
    // width >= 1.
    explicit PieceCutter(std::uint64_t width) : width_(width) {}
    // The room that Put needs for n characters, wherever the piece in hand
    // stands: n characters end at most as many pieces as CutLength counts.
    [[nodiscard]] std::size_t Room(std::size_t n) const { return CutLength(n, width_).value(); }
    // The next part cut into pieces, written from `out` on; gives the end.
    char* Put(const char* text, std::size_t n, char* out);
    // After the last part: CR LF after a partial last piece (at most 2 bytes).
    char* End(char* out);

private:
    std::uint64_t width_;
    std::uint64_t column_ = 0;
};

// How far the capitalisers may write past the end of what they produce.
inline constexpr std::size_t kCapitaliserSlack = ByteMap::kSlack;

// CapitaliseSentences over parts.
class SentenceCapitaliser {
public:
    SentenceCapitaliser();
    // The next part, lower-cased and capitalised, written from `out` on,
    // which must have room for n + kCapitaliserSlack bytes; gives the end.
    char* Put(const char* text, std::size_t n, char* out);

private:
    ByteMap lower_;
    bool capitaliseNext_ = true;
};

// CapitaliseWords over parts.
class WordCapitaliser {
public:
    WordCapitaliser();
    // As SentenceCapitaliser::Put; the result is never longer than the part.
    char* Put(const char* text, std::size_t n, char* out);

private:
    ByteMap lower_;
    // Each lower-cased character to what it becomes at a word's start.
    ByteMap capital_;
    ByteMap dropSpaces_;
    // The lower-cased block, after the character before it; the same block
    // capitalised where a word starts.
    std::vector<char> lowered_, capitalised_;
    bool capitaliseNext_ = true;
};

}  // namespace runeshift
