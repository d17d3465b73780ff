// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_codec.hpp"

#include <array>
#include <cstdint>

#include "windows1251.hpp"

namespace runeshift {

namespace {

constexpr char16_t kControlPictures = 0x2400;  // U+2400 + b pictures control code b

// A read-table entry that needs a look at the mode or the next character.
constexpr std::uint8_t kSpecial = 0;

struct Tables {
    std::array<char16_t, 256> show{};          // byte -> shown UTF-16 unit
    std::array<std::uint8_t, 0x10000> read{};  // UTF-16 unit -> byte, or kSpecial
};

Tables MakeTables() {
    Tables t;
    for (std::size_t b = 0; b < 256; ++b) {
        t.show[b] = static_cast<char16_t>(kWindows1251CodePoints[b]);
    }
    // Byte 0 never occurs in a text; should it, it shows as the NUL picture,
    // which reads back as "?".
    for (std::size_t b = 0; b < 0x20; ++b) {
        if (b != '\t') t.show[b] = static_cast<char16_t>(kControlPictures + b);
    }

    t.read.fill('?');
    for (std::size_t b = 1; b < 256; ++b) {
        t.read[kWindows1251CodePoints[b]] = static_cast<std::uint8_t>(b);
    }
    // Pictures and raw control codes alike: a pasted TAB or pasted picture
    // both mean their byte.
    for (std::size_t b = 1; b < 0x20; ++b) {
        t.read[kControlPictures + b] = static_cast<std::uint8_t>(b);
    }
    t.read[u'\n'] = kSpecial;
    t.read[u'\r'] = kSpecial;
    t.read[0x2028] = kSpecial;  // QChar::LineSeparator
    t.read[0x2029] = kSpecial;  // QChar::ParagraphSeparator
    for (std::size_t high = 0xD800; high < 0xDC00; ++high) t.read[high] = kSpecial;
    return t;
}

// Lookup tables, not Windows1251Byte() per character: panes hold megabytes.
const Tables& GetTables() {
    static const Tables tables = MakeTables();
    return tables;
}

}  // namespace

QString ToDisplay(std::string_view text, DisplayMode mode) {
    // Never longer than the text; filled through a raw pointer because this
    // runs over whole panes of many megabytes.
    const std::array<char16_t, 256>& show = GetTables().show;
    QString display(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(display.data());
    char16_t* const begin = out;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r' && mode == DisplayMode::Pane && i + 1 < size && text[i + 1] == '\n') {
            *out++ = u'\n';
            ++i;
        } else if (byte == '\t' && mode == DisplayMode::Cell) {
            // A cell is too narrow to show a tab's width: show its picture.
            *out++ = static_cast<char16_t>(kControlPictures + '\t');
        } else {
            *out++ = show[byte];
        }
    }
    display.truncate(out - begin);
    return display;
}

Text FromDisplay(QStringView display, DisplayMode mode) {
    const std::array<std::uint8_t, 0x10000>& read = GetTables().read;
    const bool pane = mode == DisplayMode::Pane;
    const auto* in = reinterpret_cast<const char16_t*>(display.data());
    const auto size = static_cast<std::size_t>(display.size());
    // A pane's line break doubles in length; a cell never grows.
    Text text(pane ? 2 * size : size, '\0');
    char* out = text.data();
    char* const begin = out;
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t unit = in[i];
        const std::uint8_t byte = read[unit];
        if (byte != kSpecial) {
            *out++ = static_cast<char>(byte);
        } else if (unit >= 0xD800) {
            // A high surrogate with its low half is one character outside the
            // charset: one "?"; a lone half is a "?" of its own.
            if (i + 1 < size && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
            *out++ = '?';
        } else if (pane) {
            // Qt breaks a paragraph at CR LF, CR, LF and both separators
            // alike; CR LF is one break.
            if (unit == u'\r' && i + 1 < size && in[i + 1] == u'\n') ++i;
            *out++ = '\r';
            *out++ = '\n';
        } else if (unit == u'\r' || unit == u'\n') {
            *out++ = static_cast<char>(unit);
        } else {
            *out++ = '?';  // U+2028, U+2029: no such character in the charset
        }
    }
    text.resize(static_cast<std::size_t>(out - begin));
    return text;
}

}  // namespace runeshift
