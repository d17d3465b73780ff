// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <array>

namespace runeshift {

// The sizes in pixels the application icon is drawn at.
inline constexpr std::array<int, 3> kApplicationIconSizes{16, 32, 48};

// The application icon at size x size pixels, QImage::Format_ARGB32: a page of
// text with a capital and a small letter, and a round badge with two opposed
// arrows for the remapping; at 16 pixels, drawn pixel by pixel, only the
// capital. Drawn from shapes, so it needs no fonts and no QGuiApplication.
[[nodiscard]] QImage ApplicationIconImage(int size);

// The application icon at every size of kApplicationIconSizes. Needs a
// QGuiApplication.
[[nodiscard]] QIcon ApplicationIcon();

// The 15 x 15 floppy disk of the "save set" menu item, QImage::Format_RGB888,
// its right column and bottom row light grey.
[[nodiscard]] QImage SaveMenuIconImage();

// SaveMenuIconImage() as an icon. Needs a QGuiApplication.
[[nodiscard]] QIcon SaveMenuIcon();

}  // namespace runeshift
