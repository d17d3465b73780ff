// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>
#include <array>

namespace runeshift {

// The sizes in pixels the application icon is rendered at, from
// data/icons/runeshift-16.svg for 16 and from the scalable icon for the
// others; the build's list in ui/codec_icons.cmake must name the same.
inline constexpr std::array<int, 5> kApplicationIconSizes{16, 32, 48, 64, 128};

// The application icon at size x size pixels, QImage::Format_ARGB32: a page of
// text with a capital and a small letter, and a round badge with two opposed
// arrows for the remapping; at 16 pixels, drawn pixel by pixel, only the
// capital. A null image for a size that was not rendered. Needs no
// QGuiApplication.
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
