// SPDX-License-Identifier: GPL-3.0-or-later
// The display codec between Windows-1251 texts and what the controls show.
//
// Input: the first byte picks which half of the rest is read as text bytes
// and which as UTF-16 (little-endian) that a control might hold.

#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "display_codec.hpp"
#include "fuzz_check.hpp"
#include "text.hpp"

namespace runeshift {
namespace {

constexpr std::size_t kMaxInput = 8192;

std::string DescribeUnits(QStringView display) {
    std::string out;
    for (const QChar unit : display.left(100)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(unit.unicode()));
        out += hex;
    }
    return out;
}

const char* Name(DisplayMode mode) { return mode == DisplayMode::Pane ? "pane" : "cell"; }

// Every text of bytes 1..255 comes back from what a control shows of it; the
// only CR LF a pane shows is one, and a lone CR or LF is a picture.
void CheckTextRoundTrip(std::string_view text, DisplayMode mode) {
    const QString shown = ToDisplay(text, mode);
    std::size_t pairs = 0;
    if (mode == DisplayMode::Pane) {
        for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
             at = text.find("\r\n", at + 2)) {
            ++pairs;
        }
    }
    FUZZ_CHECK_EQ(static_cast<std::size_t>(shown.size()), text.size() - pairs);
    FUZZ_CHECK_EQ(shown.count(u'\r'), qsizetype{0});
    FUZZ_CHECK_EQ(static_cast<std::size_t>(shown.count(u'\n')), pairs);
    FUZZ_CHECK_EQ(FromDisplay(shown, mode), text);
}

// Byte 0 is outside every text; should one get in, it shows as the NUL
// picture and reads back as "?".
void CheckZeroBytes(std::string_view text, DisplayMode mode) {
    Text expected(text);
    for (char& c : expected) {
        if (c == '\0') c = '?';
    }
    FUZZ_CHECK_EQ(FromDisplay(ToDisplay(text, mode), mode), expected);
}

// The line breaks a pane reads as CR LF: "\n", CR LF, a lone CR, U+2028 and
// U+2029, all as "\n".
QString WithPaneBreaks(QStringView display) {
    QString out;
    for (qsizetype i = 0; i < display.size(); ++i) {
        const char16_t unit = display[i].unicode();
        if (unit == u'\r' && i + 1 < display.size() && display[i + 1] == u'\n') continue;
        out += unit == u'\r' || unit == 0x2028 || unit == 0x2029 ? QChar(u'\n') : display[i];
    }
    return out;
}

void CheckAnyDisplay(QStringView display) {
    const Text cell = FromDisplay(display, DisplayMode::Cell);
    const Text pane = FromDisplay(display, DisplayMode::Pane);
    FUZZ_CHECK_MSG(cell.find('\0') == Text::npos && pane.find('\0') == Text::npos,
                   DescribeUnits(display));
    // One character per unit in a cell, a surrogate pair being one; a
    // pane's break is two.
    std::size_t pairs = 0;
    for (qsizetype i = 0; i + 1 < display.size(); ++i) {
        if (display[i].isHighSurrogate() && display[i + 1].isLowSurrogate()) {
            ++pairs;
            ++i;
        }
    }
    FUZZ_CHECK_MSG(cell.size() == static_cast<std::size_t>(display.size()) - pairs,
                   DescribeUnits(display));
    FUZZ_CHECK(pane.size() <= 2 * static_cast<std::size_t>(display.size()));

    const QString breaks = WithPaneBreaks(display);
    FUZZ_CHECK_MSG(FromDisplay(breaks, DisplayMode::Pane) == pane, DescribeUnits(display));
    // Without line breaks a pane and a cell read alike.
    if (!breaks.contains(u'\n')) FUZZ_CHECK_EQ(pane, cell);

    // What was read is a text, and shows and reads back as itself.
    for (const auto& [text, mode] :
         {std::pair{&cell, DisplayMode::Cell}, std::pair{&pane, DisplayMode::Pane}}) {
        FUZZ_CHECK_MSG(FromDisplay(ToDisplay(*text, mode), mode) == *text,
                       std::string(Name(mode)) + " " + DescribeUnits(display));
    }
}

}  // namespace
}  // namespace runeshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    if (size == 0 || size > kMaxInput) return 0;
    const std::size_t split = 1 + (static_cast<std::size_t>(data[0]) * (size - 1)) / 255;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), split - 1);

    Text text(bytes);
    std::erase(text, '\0');
    for (const DisplayMode mode : {DisplayMode::Cell, DisplayMode::Pane}) {
        CheckTextRoundTrip(text, mode);
        CheckZeroBytes(bytes, mode);
    }

    QString display;
    for (std::size_t i = split; i + 1 < size; i += 2) {
        display += QChar(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    CheckAnyDisplay(display);
    return 0;
}
