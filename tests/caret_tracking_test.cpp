// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>

#include "gui_support.hpp"
#include "text_pane.hpp"

namespace runeshift::testing {
namespace {

constexpr Colour kBlue{0, 0, 255};
constexpr Colour kWhite{255, 255, 255};

class CaretTrackingTest : public GuiTest {
protected:
    void Tick() {
        program_->Loop().Post(Event::Of(EventKind::Timer));
        Settle();
    }
    // The one highlighted cell, or -1; fails when the colours are inconsistent.
    int Highlighted() {
        int found = -1;
        for (int k = 0; k < 256; ++k) {
            const Colour back = Window().CellBackgroundColour(k);
            const Colour text = Window().CellTextColour(k);
            if (back.IsNone() && text.IsNone()) continue;
            EXPECT_EQ(back, kBlue) << "cell " << k;
            EXPECT_EQ(text, kWhite) << "cell " << k;
            EXPECT_EQ(found, -1) << "more than one cell highlighted";
            found = k;
        }
        return found;
    }
    void PlaceCaret(ControlId id, int anchor, int position) {
        TextPane* pane = Window().Pane(id);
        pane->setFocus();
        pane->SetSelection(static_cast<std::size_t>(anchor), static_cast<std::size_t>(position));
        Settle();
    }
    static Text Lines(int count, const char* prefix) {
        Text text;
        for (int i = 0; i < count; ++i) text.append(prefix).append(std::to_string(i)).append("\r\n");
        return text;
    }
};

TEST_F(CaretTrackingTest, HighlightsTheCellOfTheCharacterAfterTheCaret) {
    struct Case {
        const char* text;
        int anchor;
        int position;
        int cell;
    };
    // Byte positions: CR and LF count one each, whichever line end they make.
    const Case cases[] = {
        {"ab\r\ncd e\tf", 0, 0, 'a'}, {"ab\r\ncd e\tf", 2, 2, '\r'},  // before CR LF
        {"ab\r\ncd e\tf", 4, 4, 'c'},  // the first character of the second line
        {"ab\r\ncd e\tf", 6, 6, ' '}, {"ab\r\ncd e\tf", 8, 8, '\t'},
        {"ab\r\ncd e\tf", 1, 5, 'b'},  // a selection highlights its first character...
        {"ab\r\ncd e\tf", 5, 1, 'b'},  // ...whichever way it was made
        {"ab\ncd\re", 2, 2, '\n'},     // before a lone LF
        {"ab\ncd\re", 3, 3, 'c'},     {"ab\ncd\re", 5, 5, '\r'},  // before a lone CR
        {"ab\ncd\re", 6, 6, 'e'},
    };
    for (const Case& c : cases) {
        Window().SetText(ControlId::SourcePane, c.text);
        PlaceCaret(ControlId::SourcePane, c.anchor, c.position);
        Tick();
        EXPECT_EQ(Highlighted(), c.cell) << "caret " << c.anchor << ".." << c.position;
    }
}

TEST_F(CaretTrackingTest, NothingChangesAtTheEndOrOutsideThePanes) {
    Window().SetText(ControlId::SourcePane, "xy");
    PlaceCaret(ControlId::SourcePane, 0, 0);
    Tick();
    ASSERT_EQ(Highlighted(), 'x');

    PlaceCaret(ControlId::SourcePane, 2, 2);  // at the end of the text
    Tick();
    EXPECT_EQ(Highlighted(), 'x');

    Window().Cell('y')->setFocus();
    Settle();
    Tick();
    EXPECT_EQ(Highlighted(), 'x');

    Window().SubstitutionFieldEdit()->setFocus();
    Settle();
    Tick();
    EXPECT_EQ(Highlighted(), 'x');
}

TEST_F(CaretTrackingTest, DecodedPaneHighlightsTheDecodedCharacter) {
    Window().SetText(ControlId::SourcePane, "a");
    Window().Cell('a')->setFocus();
    Window().Cell('a')->selectAll();
    QTest::keyClicks(Window().Cell('a'), "Q");
    Settle();
    ASSERT_EQ(TextOf(ControlId::DecodedPane), "Q");
    PlaceCaret(ControlId::DecodedPane, 0, 0);
    Tick();
    EXPECT_EQ(Highlighted(), 'Q');
}

TEST_F(CaretTrackingTest, ScrollingOnePaneScrollsTheOther) {
    Window().SetText(ControlId::SourcePane, Lines(300, "s"));
    Command(CommandId::PlainSet);
    QScrollBar* source = Window().Pane(ControlId::SourcePane)->verticalScrollBar();
    QScrollBar* decoded = Window().Pane(ControlId::DecodedPane)->verticalScrollBar();

    source->setValue(120);  // as the user's drag of the scroll bar does
    Settle();
    EXPECT_EQ(decoded->value(), 120);

    decoded->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Settle();
    EXPECT_EQ(source->value(), decoded->value());
    EXPECT_GT(source->value(), 120);

    // The caret keys scroll the view too.
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    Settle();
    EXPECT_GT(source->value(), 250);
    EXPECT_EQ(decoded->value(), source->value());
}

TEST_F(CaretTrackingTest, SyncTowardsAShorterPaneStopsAtItsLastLine) {
    Window().SetText(ControlId::SourcePane, Lines(300, "s"));
    Command(CommandId::PlainSet);
    // A program write gives the decoded pane 10 lines and starts no sync.
    Window().SetText(ControlId::DecodedPane, Lines(10, "d"));
    Settle();
    QScrollBar* source = Window().Pane(ControlId::SourcePane)->verticalScrollBar();
    QScrollBar* decoded = Window().Pane(ControlId::DecodedPane)->verticalScrollBar();
    source->setValue(200);
    Settle();
    // Ten lines and the empty one after the last CR LF: line 10 is the last.
    EXPECT_EQ(decoded->value(), 10);
    EXPECT_EQ(source->value(), 200);
}

TEST_F(CaretTrackingTest, ProgramWritesStartNoSync) {
    Window().SetText(ControlId::SourcePane, Lines(300, "s"));
    Command(CommandId::PlainSet);
    QScrollBar* source = Window().Pane(ControlId::SourcePane)->verticalScrollBar();
    QScrollBar* decoded = Window().Pane(ControlId::DecodedPane)->verticalScrollBar();
    source->setValue(150);
    Settle();
    ASSERT_EQ(decoded->value(), 150);

    // A decode replaces the decoded text and restores its first line itself;
    // a capitalisation resets the decoded pane to its top, and the source
    // pane must not follow it there.
    Window().Slider()->setValue(3);
    Settle();
    EXPECT_EQ(decoded->value(), 150);
    Command(CommandId::CapitaliseWords);
    EXPECT_EQ(decoded->value(), 0);
    EXPECT_EQ(source->value(), 150);
}

TEST_F(CaretTrackingTest, SourceNotificationsMakeTheCaretABlock) {
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    ASSERT_FALSE(pane->BlockCaretSize().isValid());
    pane->setFocus();
    Settle();
    EXPECT_EQ(pane->BlockCaretSize(), QSize(8, 16));
    EXPECT_EQ(QApplication::cursorFlashTime(), 1000) << "500 ms between inversions";
    EXPECT_EQ(pane->BlockCaretRect().size(), QSize(8, 16));
}

}  // namespace
}  // namespace runeshift::testing
