// SPDX-License-Identifier: GPL-3.0-or-later
// Run once per desktop scale (QT_SCALE_FACTOR) on a 1920 x 1080 screen: the
// whole window, every control included, stays within the user's reach.
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>

#include "gui_support.hpp"
#include "text_pane.hpp"

namespace runeshift::testing {
namespace {

using WindowFitTest = GuiTest;

TEST_F(WindowFitTest, WholeWindowAndEveryControlCanBeReached) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->size() * screen->devicePixelRatio(), QSize(1920, 1080))
        << "run with the 1920 x 1080 screen of tests/data";
    const QRect free = screen->availableGeometry();
    const QRect frame = Window().frameGeometry();
    EXPECT_TRUE(free.contains(frame))
        << "window " << frame.width() << "x" << frame.height() << " on a free area of "
        << free.width() << "x" << free.height();

    auto* scroll = qobject_cast<QScrollArea*>(Window().centralWidget());
    ASSERT_NE(scroll, nullptr);
    std::vector<QWidget*> controls = {Window().Pane(ControlId::SourcePane),
                                      Window().Pane(ControlId::DecodedPane), Window().Slider(),
                                      Window().SubstitutionFieldEdit()};
    for (const int k : {0, 31, 224, 255}) controls.push_back(Window().Cell(k));
    for (QWidget* control : controls) {
        // ensureWidgetVisible would aim at an editor's caret, not the editor.
        const QRect place(control->mapTo(scroll->widget(), QPoint(0, 0)), control->size());
        scroll->ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 1,
                              place.height() / 2 + 1);
        Settle();
        const QRect shown(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
        const QRect seen = shown.intersected(scroll->viewport()->rect());
        // A pane larger than the view is reached part by part; all else whole.
        if (control->width() <= scroll->viewport()->width() &&
            control->height() <= scroll->viewport()->height()) {
            EXPECT_EQ(seen, shown) << control->metaObject()->className();
        } else {
            EXPECT_FALSE(seen.isEmpty()) << control->metaObject()->className();
        }
    }
    // At the scale of 1 the window keeps its size and needs no scrolling.
    if (screen->devicePixelRatio() == 1.0) {
        // The status bar adds its height below the controls' 1000 x 600.
        EXPECT_EQ(Window().size(), QSize(1000, 600 + Window().statusBar()->height()));
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    }
}

}  // namespace
}  // namespace runeshift::testing
