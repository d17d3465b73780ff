// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_tools.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace runeshift {
namespace {

// Checks cutting a text into pieces and capitalising its sentences or words, first through
// whole-text functions against fixed rows, then through classes fed part by part. PieceCutter and
// the two capitalisers carry their place in the text from one Put to the next, so the joined
// output must equal the whole-text result wherever the parts are cut. Room and kCapitaliserSlack
// tell the caller how large a buffer a Put needs, and CutLength gives the size of a finished
// split. The cutter also needs End after its last part. Random input comes from fixed seeds.
struct SplitCase {
    std::string text;
    std::int32_t n;
    std::string expected;
};

TEST(SplitByLength, CutsIntoPiecesEachEndedByCrLf) {
    // A length that divides the text evenly adds no empty piece: "abcdef" at 3 makes two. An empty
    // text makes none, so it gets no CR LF either.
    const SplitCase cases[] = {
        {"abcdefg", 3, "abc\r\ndef\r\ng\r\n"},
        {"x", 1, "x\r\n"},
        {"abc", 1, "a\r\nb\r\nc\r\n"},
        {"ab\r\ncd", 3, "ab\r\r\n\ncd\r\n"},  // a CR LF of the text may be cut
        {"abcdefghij", 2147483647, "abcdefghij\r\n"},
        {"abcdefghij", 10, "abcdefghij\r\n"},
        {"abcdefghij", 11, "abcdefghij\r\n"},
        {"abcdef", 3, "abc\r\ndef\r\n"},
        {"", 5, ""},
        {"", 2147483647, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitByLength(c.text, c.n), c.expected) << c.text << " / " << c.n;
}

TEST(CutLength, CountsEachPieceWithItsCrLfAndRefusesWhatPassesTheLimit) {
    struct Case {
        std::size_t length;
        std::uint64_t width;
        std::size_t limit;
        std::optional<std::size_t> expected;
    };
    // The result is the length plus two for each piece begun: 9 at 4 makes three pieces, so 9 + 6
    // = 15. With the width UINT64_MAX, rounding up by adding width - 1 would wrap around and count
    // no piece at all where one is due.
    const Case cases[] = {
        {0, 3, SIZE_MAX, 0},
        {1, 3, SIZE_MAX, 3},
        {3, 3, SIZE_MAX, 5},
        {4, 3, SIZE_MAX, 8},
        {9, 4, SIZE_MAX, 15},
        {10, 2147483647, SIZE_MAX, 12},
        {10, UINT64_MAX, SIZE_MAX, 12},
        {4, 3, 8, 8},  // just the limit
        {4, 3, 7, std::nullopt},
        {9, 1, 10, std::nullopt},
        {SIZE_MAX / 2, 1, SIZE_MAX, std::nullopt},  // would wrap around
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutLength(c.length, c.width, c.limit), c.expected)
            << c.length << " at " << c.width << " within " << c.limit;
    }
}

// The room promised for n characters suffices wherever the piece in hand
// stands, and the split is exactly as long as CutLength says.
TEST(PieceCutter, NeverWritesPastTheRoomItPromises) {
    for (std::uint64_t width = 1; width <= 7; ++width) {
        for (std::size_t column = 0; column < width; ++column) {
            for (std::size_t n = 0; n <= 20; ++n) {
                // A cutter remembers its column, so each combination starts with a new one and is
                // brought to the wanted column by a first Put.
                PieceCutter cutter(width);
                // Larger than the largest output, so that a broken promise shows in the comparison
                // and not as a write outside the vector: 20 characters at width 1 come to 20 + 40
                // = 60 bytes.
                std::vector<char> out(64);
                const Text text(column + n, 'x');
                (void)cutter.Put(text.data(), column, out.data());
                // Writes over the first Put's output, since only the length of this one is
                // measured.
                const char* end = cutter.Put(text.data() + column, n, out.data());
                EXPECT_LE(static_cast<std::size_t>(end - out.data()), cutter.Room(n))
                    << "width " << width << ", column " << column << ", n " << n;
            }
            const Text text(column, 'x');
            // The text is shorter than the width here, so it makes one piece, or none at column 0.
            EXPECT_EQ(SplitByLength(text, static_cast<std::int32_t>(width)).size(),
                      CutLength(column, width));
        }
    }
}

TEST(ParseSplitLength, TakesTheLow32BitsAndAcceptsOneAndMore) {
    // The low 32 bits are read as a signed number, which must then be at least 1. 4294967297 is
    // 2^32 + 1 and gives 1, while 2147483648 becomes negative and is refused. Text without a
    // number reads as 0 and is refused with it.
    const std::pair<std::string, std::optional<std::int32_t>> cases[] = {
        {"0032", 32},
        {"$20", 32},
        {"%101", 5},
        {"003216", 3216},
        {"  7 lines", 7},
        {"1", 1},
        {"2147483647", 2147483647},
        {"4294967297", 1},
        {"abc", std::nullopt},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"2147483648", std::nullopt},
        {"4294967296", std::nullopt},
        {"-4294967295", 1},
    };
    for (const auto& [answer, expected] : cases)
        EXPECT_EQ(ParseSplitLength(answer), expected) << "\"" << answer << "\"";
}

TEST(CapitaliseSentences, CapitalisesAfterFullStopAndExclamation) {
    // The start of the text, a full stop and an exclamation mark leave a capital pending. Spaces
    // pass it on and the first other byte uses it up, letter or not: in "end.\r\nnext" the CR
    // takes it, so next stays small.
    const std::pair<std::string, std::string> cases[] = {
        {"HELLO. WORLD! how? yes", "Hello. World! How? yes"},
        {"end.\r\nnext", "End.\r\nnext"},
        {"  lead", "  Lead"},
        {"a.b", "A.B"},
        {"x.  \ty", "X.  \ty"},  // a tab takes the pending capital
        {"1. two", "1. Two"},
        {"wait... go", "Wait... Go"},
        {"", ""},
        // ПРИВЕТ. МИР -> Привет. Мир
        {"\xCF\xD0\xC8\xC2\xC5\xD2. \xCC\xC8\xD0", "\xCF\xF0\xE8\xE2\xE5\xF2. \xCC\xE8\xF0"},
        // ёлка! ЁЖ -> Ёлка! Ёж
        {"\xB8\xEB\xEA\xE0! \xA8\xC6", "\xA8\xEB\xEA\xE0! \xA8\xE6"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CapitaliseSentences(text), expected) << text;
}

TEST(CapitaliseWords, CapitalisesEachWordAndDropsSpaces) {
    // Only a space starts a new word. In "a b\r\nc d" the c follows a line feed and stays small,
    // while the d follows a space that is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"  the QUICK  fox", "TheQuickFox"},
        {"a b\r\nc d", "AB\r\ncD"},
        {"one\ttwo", "One\ttwo"},
        {"   ", ""},
        {"", ""},
        // бЕЛЫЙ дом -> БелыйДом
        {"\xE1\xC5\xCB\xDB\xC9 \xE4\xEE\xEC", "\xC1\xE5\xEB\xFB\xE9\xC4\xEE\xEC"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CapitaliseWords(text), expected) << text;
}

// Random texts rich in what the tools react to: spaces and their runs, full
// stops, exclamation marks, line breaks, capitals of both alphabets, and any
// other byte now and then.
std::vector<Text> RandomTexts() {
    std::mt19937 random(20261222);
    // A character listed more than once is drawn more often, so the four spaces make runs of
    // spaces common.
    const std::string common = "    ..!!\r\naBzZ\xC0\xDF\xE0\xFF\xA8\xB8\x80\x90?\t";
    std::vector<Text> texts;
    for (int t = 0; t < 60; ++t) {
        Text text(std::uniform_int_distribution<std::size_t>(0, 3000)(random), ' ');
        for (char& c : text) {
            // About one byte in eight is drawn from 1..255, so a zero byte does not occur.
            c = random() % 8 == 0 ? static_cast<char>(1 + random() % 255)
                                  : common[random() % common.size()];
        }
        texts.push_back(text);
    }
    return texts;
}

// Feeds `text` to `put` in parts of random sizes (sometimes empty) and joins
// what comes out; each part gets exactly the room it is promised.
Text Streamed(const Text& text, std::mt19937& random,
              const std::function<char*(const char*, std::size_t, char*)>& put,
              const std::function<std::size_t(std::size_t)>& room) {
    Text result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t limit = random() % 4 == 0 ? 3 : 700;
        // A draw of 0 makes an empty part and leaves `at` where it is; the loop then draws again.
        // About a quarter of the parts have at most three bytes, which puts cuts inside a CR LF or
        // between a full stop and its space.
        const std::size_t n = std::min(text.size() - at, random() % (limit + 1));
        std::vector<char> out(room(n));
        const char* end = put(text.data() + at, n, out.data());
        result.append(out.data(), static_cast<std::size_t>(end - out.data()));
        at += n;
    }
    return result;
}

TEST(StreamedTextTools, GiveTheWholeTextResultHoweverTheTextIsCut) {
    std::mt19937 random(7);
    // Capitalising does not lengthen a text, so a fixed slack on top of the part's length is
    // enough. Cutting adds line breaks in proportion and has to ask Room.
    const auto capitaliserRoom = [](std::size_t n) { return n + kCapitaliserSlack; };
    for (const Text& text : RandomTexts()) {
        // The texts have at most 3000 bytes, so the largest length leaves them in one piece, while
        // 1 breaks after each byte.
        for (const std::int32_t n : {1, 2, 3, 7, 80, 2147483647}) {
            SCOPED_TRACE("split " + std::to_string(n));
            PieceCutter cutter(static_cast<std::uint64_t>(n));
            Text streamed = Streamed(
                text, random,
                [&](const char* p, std::size_t k, char* out) { return cutter.Put(p, k, out); },
                [&](std::size_t k) { return cutter.Room(k); });
            // Room for one CR LF. Put cannot know that a part is the last, so the break after an
            // unfinished piece has to come from End.
            char end[2];
            streamed.append(end, static_cast<std::size_t>(cutter.End(end) - end));
            ASSERT_EQ(streamed, SplitByLength(text, n));
        }
        SentenceCapitaliser sentences;
        ASSERT_EQ(
            Streamed(
                text, random,
                [&](const char* p, std::size_t k, char* out) { return sentences.Put(p, k, out); },
                capitaliserRoom),
            CapitaliseSentences(text));
        WordCapitaliser words;
        ASSERT_EQ(Streamed(
                      text, random,
                      [&](const char* p, std::size_t k, char* out) { return words.Put(p, k, out); },
                      capitaliserRoom),
                  CapitaliseWords(text));
    }
}

// A part longer than the block the capitaliser works in: a word must start
// right after a space that ends one block, and not after one that does not.
TEST(StreamedTextTools, WordsStartAcrossTheCapitalisersOwnBlocks) {
    // The four places are the last two bytes of the first block and the first two of the second.
    // With the space at kBlock - 1 the next word begins on the first byte of a new block, where
    // the capital depends on what was remembered.
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    for (const std::size_t space : {kBlock - 2, kBlock - 1, kBlock, kBlock + 1}) {
        SCOPED_TRACE("space at " + std::to_string(space));
        Text text(3 * kBlock + 5, 'a');
        text[space] = ' ';
        text[2 * kBlock - 1] = ' ';
        WordCapitaliser words;
        std::vector<char> out(text.size() + kCapitaliserSlack);
        // The text goes in as one part, so the block boundaries crossed are the capitaliser's own
        // and not those of the caller.
        const char* end = words.Put(text.data(), text.size(), out.data());
        EXPECT_EQ(Text(out.data(), static_cast<std::size_t>(end - out.data())),
                  CapitaliseWords(text));
    }
}

}  // namespace
}  // namespace runeshift
