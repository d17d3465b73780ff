#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

#include "gui_support.hpp"

namespace runeshift::testing {
namespace {

using MainWindowTest = GuiTest;

TEST_F(MainWindowTest, CellEditDecodesAgain) {
    Window().SetText(ControlId::SourcePane, "abc");
    Command(CommandId::PlainSet);
    ASSERT_EQ(TextOf(ControlId::DecodedPane), "abc");
    QLineEdit* cell = Window().Cell('b');
    cell->setFocus();
    cell->selectAll();
    QTest::keyClicks(cell, "XY");
    Settle();
    EXPECT_EQ(State().table['b'], "XY");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "aXYc");
}

}  // namespace
}  // namespace runeshift::testing
