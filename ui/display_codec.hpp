// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

#include "text.hpp"

namespace runeshift {

// How a control shows line breaks.
enum class DisplayMode {
    Pane,  // a pane's text as plain text, as the clipboard carries it: CR LF is "\n"
    Cell,  // single-line field: CR LF is two visible characters
};

// The Unicode a control shows for a Windows-1251 text. Bytes 1..31 become the
// control pictures U+2401..U+241F, so that a lone CR or LF stays apart from a
// line break; a pane keeps TAB as a tab and shows CR LF as "\n".
[[nodiscard]] QString ToDisplay(std::string_view text, DisplayMode mode);

// The Windows-1251 text a control's content stands for: the inverse of
// ToDisplay for every text of bytes 1..255. Control pictures give their
// control bytes, and every character the charset lacks gives one "?" (a
// surrogate pair counts as one character). In Pane mode "\n", a lone CR,
// CR LF, U+2028 and U+2029 (the line and paragraph separators that other
// editors put on the clipboard) each give CR LF.
[[nodiscard]] Text FromDisplay(QStringView display, DisplayMode mode);

// Texts that are not Windows-1251 (titles, messages, file names) into Qt.
[[nodiscard]] inline QString Utf8ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace runeshift
