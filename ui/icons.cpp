// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.hpp"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <string_view>

namespace runeshift {

namespace {

// The floppy, one character a pixel: K black, O olive, W white, G light grey.
constexpr std::array<std::string_view, 15> kFloppy{
    "KKKKKKKKKKKKKGG",  //
    "KOOWWWWWWWWOOKG",  // label in the upper half
    "KOOWWWWWWWWOOKG",  //
    "KOOWWWWWWWWOOKG",  //
    "KOOWWWWWWWWOOKG",  //
    "KOOWWWWWWWWOOKG",  //
    "KOOWWWWWWWWOOKG",  //
    "KOOOOOOOOOOOOKG",  //
    "KOOOOOOOOOOOOKG",  //
    "KOOKKKKKKKKOOKG",  // shutter with its slot
    "KOOKKKKGGKKOOKG",  //
    "KOOKKKKGGKKOOKG",  //
    "KOOKKKKGGKKOOKG",  //
    "KKKKKKKKKKKKKKG",  //
    "GGGGGGGGGGGGGGG",  // with the right column, the menu's light grey
};

QRgb FloppyColour(char key) {
    switch (key) {
        case 'K':
            return qRgb(0, 0, 0);
        case 'O':
            return qRgb(128, 128, 0);
        case 'W':
            return qRgb(255, 255, 255);
        default:
            return qRgb(192, 192, 192);
    }
}

template <std::size_t N>
QImage FromPixelMap(const std::array<std::string_view, N>& rows, QImage::Format format,
                    QRgb (*colour)(char)) {
    const int size = static_cast<int>(N);
    QImage image(size, size, format);
    for (int y = 0; y < size; ++y) {
        const std::string_view row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, colour(row[static_cast<std::size_t>(x)]));
    }
    return image;
}

}  // namespace

QImage ApplicationIconImage(int size) {
    // Rendered from the SVG sources when the program is built and compiled in
    // as resources, so the window and the desktop show the same pixels.
    const QImage image(QStringLiteral(":/icons/runeshift-%1.png").arg(size));
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : kApplicationIconSizes)
        icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
    return icon;
}

QImage SaveMenuIconImage() { return FromPixelMap(kFloppy, QImage::Format_RGB888, FloppyColour); }

QIcon SaveMenuIcon() { return QIcon(QPixmap::fromImage(SaveMenuIconImage())); }

}  // namespace runeshift
