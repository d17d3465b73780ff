// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.hpp"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <algorithm>
#include <string_view>

namespace runeshift {

namespace {

// The design is laid out on a 48-unit grid and scaled to each size.
constexpr double kGrid = 48.0;

void DrawApplicationIcon(QPainter& painter, int size) {
    const double scale = size / kGrid;
    painter.scale(scale, scale);
    // Strokes never thinner than one pixel, so smaller sizes keep their lines.
    const double pixel = 1.0 / scale;
    const auto stroke = [pixel](double units) { return std::max(units, pixel); };

    // The page with its top right corner folded.
    const QPolygonF page{
        {QPointF(7, 3), QPointF(29, 3), QPointF(38, 12), QPointF(38, 45), QPointF(7, 45)}};
    painter.setPen(
        QPen(QColor(0x3A, 0x44, 0x50), stroke(2.0), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(QColor(0xFB, 0xFB, 0xF6));
    painter.drawPolygon(page);
    painter.setBrush(QColor(0xD8, 0xDD, 0xE3));
    painter.drawPolygon(QPolygonF{{QPointF(29, 3), QPointF(29, 12), QPointF(38, 12)}});

    // A capital A.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(QColor(0x1D, 0x5F, 0xBF), stroke(3.2), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPainterPath capital;
    capital.moveTo(10.5, 23);
    capital.lineTo(16.5, 7.5);
    capital.lineTo(22.5, 23);
    capital.moveTo(13, 17.5);
    capital.lineTo(20, 17.5);
    painter.drawPath(capital);

    // A small a: a bowl and its stem.
    painter.setPen(QPen(QColor(0xC8, 0x32, 0x2A), stroke(2.6), Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(QPointF(28.5, 19.5), 3.4, 3.4);
    painter.drawLine(QPointF(32.6, 14.5), QPointF(32.6, 23.2));

    // Lines of text.
    painter.setPen(QPen(QColor(0x9A, 0xA4, 0xAE), stroke(2.4), Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(11, 28.5), QPointF(34, 28.5));
    painter.drawLine(QPointF(11, 33.5), QPointF(25, 33.5));

    // The badge: two opposed arrows, bytes remapped both ways.
    painter.setPen(QPen(QColor(0x9E, 0x52, 0x08), stroke(1.5)));
    painter.setBrush(QColor(0xEE, 0x8A, 0x1C));
    const QPointF centre(35.5, 35.5);
    painter.drawEllipse(centre, 11.0, 11.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const double shaft = stroke(2.6) / 2;
    // Right arrow above, left arrow below.
    painter.drawPolygon(QPolygonF{{QPointF(28, 32 - shaft), QPointF(38, 32 - shaft),
                                   QPointF(38, 28), QPointF(43.5, 32), QPointF(38, 36),
                                   QPointF(38, 32 + shaft), QPointF(28, 32 + shaft)}});
    painter.drawPolygon(QPolygonF{{QPointF(43, 39 - shaft), QPointF(33, 39 - shaft),
                                   QPointF(33, 35), QPointF(27.5, 39), QPointF(33, 43),
                                   QPointF(33, 39 + shaft), QPointF(43, 39 + shaft)}});
}

// At 16 pixels the scaled drawing blurs into grey; this size is drawn pixel
// by pixel instead, the same design with a one-pixel A and crisp arrows.
// k outline, w page, f fold, b capital, g text line, o/d badge, W arrow.
constexpr std::array<std::string_view, 16> kSmallApplicationIcon{
    ".kkkkkkkk.......",  //
    ".kwwwwwwkk......",  //
    ".kwwwwwwkfk.....",  //
    ".kwwwbwwkffk....",  //
    ".kwwbwbwkkkkk...",  //
    ".kwwbwbwwwwwk...",  //
    ".kwbbbbbwwwwk...",  //
    ".kwbwwwbwddddd..",  //
    ".kwbwwwbdoooood.",  //
    ".kwwwwwdooooWood",  //
    ".kwggggdWWWWWWod",  //
    ".kwwwwwdooooWood",  //
    ".kwgggwdooWooood",  //
    ".kwwwwwdoWWWWWWd",  //
    ".kwwwwwwdoWoood.",  //
    ".kkkkkkkkddddd..",  //
};

QRgb SmallApplicationIconColour(char key) {
    switch (key) {
        case 'k':
            return qRgb(0x3A, 0x44, 0x50);
        case 'w':
            return qRgb(0xFB, 0xFB, 0xF6);
        case 'f':
            return qRgb(0xD8, 0xDD, 0xE3);
        case 'b':
            return qRgb(0x1D, 0x5F, 0xBF);
        case 'g':
            return qRgb(0x9A, 0xA4, 0xAE);
        case 'o':
            return qRgb(0xEE, 0x8A, 0x1C);
        case 'd':
            return qRgb(0x9E, 0x52, 0x08);
        case 'W':
            return qRgb(0xFF, 0xFF, 0xFF);
        default:
            return qRgba(0, 0, 0, 0);
    }
}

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
    if (size == static_cast<int>(kSmallApplicationIcon.size())) {
        return FromPixelMap(kSmallApplicationIcon, QImage::Format_ARGB32,
                            SmallApplicationIconColour);
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawApplicationIcon(painter, size);
    }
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
