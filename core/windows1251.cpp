// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows1251.hpp"

#include <algorithm>
#include <utility>

namespace runeshift {

namespace {

// clang-format off
constexpr std::array<char32_t, 256> kCodePoints{
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 0x00
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 0x10
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x20
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x30
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x40
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x50
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x60
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 0x70
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x80
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x90
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA0
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB0
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 0xC0
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 0xD0
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // 0xE0
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // 0xF0
};
// clang-format on

// The 64 code points of bytes 0x80..0xBF with their bytes, sorted by code point.
using ReverseEntry = std::pair<char32_t, unsigned char>;

// Covers only bytes 0x80..0xBF, whose code points follow no order; Windows1251Byte works out ASCII
// and 0xC0..0xFF by arithmetic. Byte 0x88, for one, becomes the entry {0x20AC, 0x88}.
constexpr std::array<ReverseEntry, 64> MakeReverse(const std::array<char32_t, 256>& points) {
    std::array<ReverseEntry, 64> reverse{};
    for (std::size_t i = 0; i < 64; ++i) {
        reverse[i] = {points[0x80 + i], static_cast<unsigned char>(0x80 + i)};
    }
    // Pairs compare by code point first, which is the order the binary search in Windows1251Byte
    // relies on.
    std::sort(reverse.begin(), reverse.end());
    return reverse;
}

constexpr std::array<ReverseEntry, 64> kReverse = MakeReverse(kCodePoints);

}  // namespace

const std::array<char32_t, 256> kWindows1251CodePoints = kCodePoints;

std::optional<unsigned char> Windows1251Byte(char32_t codePoint) {
    // Refused before the ASCII branch, which would otherwise return byte 0. Utf8ToWindows1251
    // therefore reports a zero byte in its input as Unencodable with code point 0.
    if (codePoint == 0) return std::nullopt;
    if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
    // The letters А..я stand in the same order in Unicode and in the charset, so an offset is
    // enough: U+0416 is 6 past U+0410 and gives 0xC6. Ё and ё (U+0401, U+0451) lie outside this
    // run and are found by the search below.
    if (codePoint >= 0x0410 && codePoint <= 0x044F) {
        return static_cast<unsigned char>(0xC0 + (codePoint - 0x0410));
    }
    // Byte 0 makes the probe sort before the real entry of the same code point, so lower_bound
    // lands on that entry and not after it.
    const auto found =
        std::lower_bound(kReverse.begin(), kReverse.end(), ReverseEntry{codePoint, 0});
    // The search gives the first entry not below the probe, which may be a neighbour: U+00A1 lands
    // on U+00A4 and must be turned down. Anything above U+2122, the largest entry, lands on the
    // end.
    if (found != kReverse.end() && found->first == codePoint) return found->second;
    return std::nullopt;
}

std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six: U+0416 gives 0xD0, then 0x96.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Four bits, then six and six: U+20AC gives 0xE2 0x82 0xAC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::string Windows1251ToUtf8(std::string_view text) {
    std::string out;
    // An estimate, not a bound: ASCII takes one byte, Cyrillic two, but signs such as U+2014 take
    // three, and the string then grows by itself.
    out.reserve(text.size() * 2);
    // The cast keeps bytes from 0x80 up from becoming negative indices where char is signed.
    for (const char c : text) out += EncodeUtf8(kCodePoints[static_cast<unsigned char>(c)]);
    return out;
}

Utf8Sequence DecodeUtf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads 0xC0 and 0xC1 are left out of this range, as they could only begin overlong forms
        // of ASCII.
        length = 2;
        point = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        // Lead 0xE0 can still carry too small a value: 0xE0 0x9F 0xBF decodes to 0x7FF and fails
        // the check against this minimum.
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {};
    }
    // Must come before the loop, which reads up to bytes[length - 1].
    if (bytes.size() < length) return {};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) return {};
        // Each continuation byte adds six low bits: 0xD0 0x96 starts from 0x10 and ends at 0x416.
        point = (point << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (point < minimum || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return {};
    return {point, length};
}

Utf8Conversion Utf8ToWindows1251(std::string_view utf8) {
    Utf8Conversion result;
    std::size_t i = 0;
    // Takes i by reference, so the offset is that of the sequence being read when it is called.
    // The text converted so far is dropped: a failed result never carries a partial text.
    const auto fail = [&](Utf8Conversion::Status status, char32_t point) {
        result.status = status;
        result.offset = i;
        result.codePoint = point;
        result.text.clear();
        return result;
    };
    while (i < utf8.size()) {
        const Utf8Sequence sequence = DecodeUtf8(utf8.substr(i));
        if (sequence.length == 0) return fail(Utf8Conversion::Status::InvalidUtf8, 0);
        const auto byte = Windows1251Byte(sequence.codePoint);
        if (!byte) return fail(Utf8Conversion::Status::Unencodable, sequence.codePoint);
        result.text += static_cast<char>(*byte);
        // Moved on only after the byte is stored, so i stays at the start of a sequence that
        // fails.
        i += sequence.length;
    }
    // Status is still its default Ok here; empty input comes straight to this line with an empty
    // text.
    return result;
}

}  // namespace runeshift
