// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QSize>

namespace runeshift {
namespace {

TEST(ApplicationIcon, IsRenderedAtEachSizeInArgb) {
    for (const int size : kApplicationIconSizes) {
        SCOPED_TRACE(size);
        const QImage image = ApplicationIconImage(size);
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(image.depth(), 32);
        // Transparent around the page, opaque on it.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 4, size / 2)), 255);
    }
    // 16 pixels is the pixel-by-pixel drawing, not the large one scaled down:
    // the apex of its one-pixel capital is pure blue.
    EXPECT_EQ(ApplicationIconImage(16).pixel(5, 3), qRgb(0x1D, 0x5F, 0xBF));
    EXPECT_TRUE(ApplicationIconImage(20).isNull());
    const QList<QSize> sizes = ApplicationIcon().availableSizes();
    for (const int size : kApplicationIconSizes)
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

TEST(SaveMenuIcon, IsAFifteenPixelRgbFloppyWithALightGreyEdge) {
    const QImage image = SaveMenuIconImage();
    ASSERT_EQ(image.size(), QSize(15, 15));
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.depth(), 24);
    const QRgb light_grey = qRgb(192, 192, 192);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(image.pixel(14, i), light_grey) << "right column, row " << i;
        EXPECT_EQ(image.pixel(i, 14), light_grey) << "bottom row, column " << i;
    }
    EXPECT_EQ(image.pixel(0, 7), qRgb(0, 0, 0));        // outline
    EXPECT_EQ(image.pixel(1, 7), qRgb(128, 128, 0));    // body
    EXPECT_EQ(image.pixel(6, 3), qRgb(255, 255, 255));  // label, upper half
    EXPECT_EQ(image.pixel(4, 11), qRgb(0, 0, 0));       // shutter, lower part
    EXPECT_EQ(image.pixel(7, 11), light_grey);          // its slot
    EXPECT_FALSE(SaveMenuIcon().isNull());
}

}  // namespace
}  // namespace runeshift

int main(int argc, char** argv) {
    // Test discovery runs this outside ctest's environment as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
