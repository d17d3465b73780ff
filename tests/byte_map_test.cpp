// SPDX-License-Identifier: GPL-3.0-or-later
// Every kernel the processor can run must give the same bytes as a plain
// concatenation of the texts, for every byte value, at every alignment of the
// input and wherever the input is cut into parts.

#include "byte_map.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace runeshift {
namespace {

using Texts = std::array<Text, 256>;

struct TableCase {
    const char* name;
    // A function rather than a ready table, so that the 256 strings are built inside the test,
    // once for each kernel.
    std::function<Texts()> make;
};

Texts Identity() {
    Texts texts;
    for (int b = 0; b < 256; ++b)
        texts[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(b));
    return texts;
}

const TableCase kTables[] = {
    {"identity", Identity},
    {"reversed",
     [] {
         Texts texts;
         for (int b = 0; b < 256; ++b)
             texts[static_cast<std::size_t>(b)] = std::string(1, static_cast<char>(255 - b));
         return texts;
     }},
    {"upper half only, as a code page change",
     [] {
         Texts texts = Identity();
         // 7 is odd, so b * 7 + 3 modulo 128 gives each upper byte a different upper byte: 128
         // becomes 131 and 255 becomes 252. The lower half stays the identity.
         for (int b = 128; b < 256; ++b)
             texts[static_cast<std::size_t>(b)] =
                 std::string(1, static_cast<char>((b * 7 + 3) % 128 + 128));
         return texts;
     }},
    {"zero byte as three characters",
     [] {
         Texts texts = Identity();
         texts[0] = "{0}";
         return texts;
     }},
    {"lengths 0 to 70, every byte its own",
     [] {
         Texts texts;
         for (int b = 0; b < 256; ++b) {
             // 71 is prime, so the bytes 0 to 70 take each length from 0 to 70 once: byte 1 gets
             // 11 characters, byte 7 gets 6. Bytes 0, 71, 142 and 213 get an empty text.
             const auto length = static_cast<std::size_t>((b * 11) % 71);
             Text text;
             // The letters start at a place that depends on b. Bytes 1 and 72 both have 11
             // characters, but one text starts with B and the other with U, so a mix-up of equal
             // lengths still shows.
             for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('A' + (b + k) % 26);
             texts[static_cast<std::size_t>(b)] = text;
         }
         return texts;
     }},
    {"mostly one character, a few empty and a few long",
     [] {
         Texts texts = Identity();
         texts[1] = "";
         texts[31] = "";
         texts[0x80] = std::string(33, 'x');
         texts[0xFF] = "ab";
         texts['e'] = "twelve chars";
         return texts;
     }},
    {"control codes removed, as a preset does",
     [] {
         Texts texts = Identity();
         for (std::size_t b = 0; b < 32; ++b) {
             // Tab, line feed and carriage return stay; the other 29 codes below the space vanish.
             if (b != 9 && b != 10 && b != 13) texts[b] = "";
         }
         return texts;
     }},
    {"only the space dropped",
     [] {
         Texts texts = Identity();
         texts[' '] = "";
         return texts;
     }},
    {"all empty", [] { return Texts{}; }},
};

// Every byte value in several orders, with runs of one value and of bytes
// whose texts are long or empty, so that every density of them is met.
std::string Input() {
    static const char kRuns[] = {0, ' ', static_cast<char>(0xA0), static_cast<char>(0xF0)};
    std::string input;
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b)
            input += static_cast<char>((b * (2 * round + 1) + round) % 256);
        // The runs grow from 40 to 43 bytes, which also shifts where the following round starts.
        // The whole input comes to 1334 bytes.
        input += std::string(static_cast<std::size_t>(40 + round), kRuns[round]);
        input += "abcdefghijklmnopqrstuvwxyz0123456789";
    }
    return input;
}

std::string Reference(const Texts& texts, std::string_view input) {
    std::string expected;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    for (const char c : input) expected += texts[static_cast<unsigned char>(c)];
    return expected;
}

// Maps `input` in parts of `part` bytes into exactly the room the contract
// asks for, so that the sanitizers see any write beyond it.
std::string MapInParts(const ByteMap& map, std::string_view input, std::size_t part) {
    std::string out;
    for (std::size_t at = 0; at < input.size(); at += part) {
        const std::size_t n = std::min(part, input.size() - at);
        // Room for the worst case, where each byte of the part has the longest text, plus the
        // slack. With a table of empty texts only the slack is left.
        std::vector<char> room(n * map.LongestText() + ByteMap::kSlack);
        const char* end =
            map.Map(reinterpret_cast<const unsigned char*>(input.data() + at), n, room.data());
        // Only what lies before the returned end is the result; the room behind it is ignored.
        out.append(room.data(), static_cast<std::size_t>(end - room.data()));
    }
    return out;
}

TEST(ByteMap, EveryKernelGivesTheTextsOfEveryByteAtEveryAlignmentAndCut) {
    const std::string input = Input();
    for (const MapKernel kernel : SupportedMapKernels()) {
        SCOPED_TRACE(MapKernelName(kernel));
        for (const TableCase& table : kTables) {
            SCOPED_TRACE(table.name);
            const Texts texts = table.make();
            const ByteMap map(texts, kernel);
            for (std::size_t align = 0; align < 64; ++align) {
                // A copy at a fresh place, so that `align` is the input's own
                // distance from a vector boundary.
                std::vector<char> buffer(align + input.size());
                std::memcpy(buffer.data() + align, input.data(), input.size());
                // Dropping 0 to 6 bytes from the tail varies the end of the input as well as its
                // start. The expected text is therefore worked out anew for each alignment.
                const std::string_view shifted(buffer.data() + align, input.size() - align % 7);
                const std::string expected = Reference(texts, shifted);
                // One less than, exactly and one more than 16, 32 and 64 bytes, where a vector
                // loop hands over to its remainder. 1000 cuts the input in two, and 1 << 20 takes
                // it in one call.
                for (const std::size_t part :
                     {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 1000, 1 << 20}) {
                    ASSERT_EQ(MapInParts(map, shifted, part), expected)
                        << "alignment " << align << ", parts of " << part;
                }
            }
        }
    }
}

TEST(ByteMap, TellsWhetherBytesMapToThemselves) {
    Texts same;
    for (std::size_t b = 0; b < 256; ++b) same[b] = Text(1, static_cast<char>(b));
    Texts zeroLong = same;
    zeroLong[0] = "{0}";
    Texts oneChanged = same;
    oneChanged['a'] = 'b';
    Texts twoLong = zeroLong;
    twoLong['x'] = "";
    // Holds both 'a' and 'x', the bytes changed in oneChanged and twoLong, but no zero byte. So
    // zeroLong still leaves it as it is: the answer depends on the bytes present, not on the table
    // alone.
    const std::string plain = "plain text\xC0\xFF";
    // The zero is appended as a counted string, because a literal would end at it.
    const std::string withZero = plain + std::string(1, '\0');
    struct Case {
        const char* name;
        // A reference, so the tables above must outlive the cases.
        const Texts& texts;
        bool plainAsIs, withZeroAsIs;
    };
    const Case cases[] = {
        {"every byte itself", same, true, true},
        {"zero byte longer", zeroLong, true, false},
        {"one byte changed", oneChanged, false, false},
        {"two bytes of other lengths", twoLong, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteMap map(c.texts);
        const auto asIs = [&](const std::string& bytes) {
            return map.LeavesAsIs(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size());
        };
        EXPECT_EQ(asIs(plain), c.plainAsIs);
        EXPECT_EQ(asIs(withZero), c.withZeroAsIs);
    }
}

TEST(ByteMap, MapsWholeTextsWithinALimit) {
    Texts texts = Identity();
    texts[0] = "{0}";
    texts['x'] = "";
    const ByteMap map(texts);
    // The explicit length keeps the zero byte and the x after it. The text maps to 1 + 3 + 0 = 4
    // characters, so a limit of 4 is met exactly and 3 is refused.
    const std::string withZero("a\0x", 3);
    struct Case {
        std::string_view input;
        std::size_t limit;
        std::optional<Text> expected;
    };
    const Case cases[] = {
        {"", 0, Text{}},
        {"abc", 3, Text("abc")},
        {"abc", 2, std::nullopt},
        {withZero, 4, Text("a{0}")},
        {withZero, 3, std::nullopt},
        {"xxxx", 0, Text{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " within " + std::to_string(c.limit));
        const Result<Text> mapped = map.MapText(c.input, c.limit);
        EXPECT_EQ(mapped.ok(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(mapped.value(), *c.expected);
        } else {
            EXPECT_EQ(mapped.error().kind, ErrorKind::TooLarge);
        }
        // The length alone must follow the same limit as the mapping: the exact size where a text
        // was given, nothing where it was refused.
        EXPECT_EQ(map.MappedLength(c.input, c.limit),
                  c.expected ? std::optional<std::size_t>(c.expected->size()) : std::nullopt);
    }
}

TEST(ByteMap, LengthsThatWouldOverflowAreRefused) {
    Texts texts = Identity();
    texts['a'] = std::string(1000, 'a');
    const ByteMap map(texts);
    const std::string input(5000, 'a');
    // 5000 bytes of 1000 characters each make 5,000,000, one more than this limit.
    EXPECT_EQ(map.MappedLength(input, 4'999'999), std::nullopt);
    EXPECT_EQ(map.MappedLength(input, 5'000'000), std::optional<std::size_t>(5'000'000));
    // npos is the largest size_t and so stands for no limit at all; arithmetic that adds to the
    // limit would wrap round here.
    EXPECT_EQ(map.MappedLength(input, std::string::npos), std::optional<std::size_t>(5'000'000));
}

}  // namespace
}  // namespace runeshift
