// SPDX-License-Identifier: GPL-3.0-or-later
// The contract of Controls, written in controls.hpp, checked once for every
// implementation: the headless controls of the command line and the tests, and
// the window's.

#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>
#include <climits>
#include <memory>
#include <string>

#include "controls.hpp"
#include "gui_support.hpp"
#include "headless_controls.hpp"
#include "main_window.hpp"

namespace runeshift::testing {
namespace {

// Runs one set of typed tests against two implementations of Controls, so a behaviour they do not
// share fails under the name of one type. Each subject struct owns its implementation, hands it
// out through Get as a Controls reference and adds MoveSlider, since moving the slider is not part
// of that interface. The fixture holds a new subject for each test. The tests write, scroll and
// take texts through the reference and read the outcome back through it, so they depend on nothing
// else inside either implementation.
struct HeadlessSubject {
    HeadlessControls headless;
    Controls& Get() { return headless; }
    // The slider's own way of moving, which the contract does not cover.
    void MoveSlider(int position) { headless.SetSliderPosition(position); }
};

struct WindowSubject {
    // The window is built from the dialogs, so they must be declared first: members are
    // constructed in declaration order and destroyed in reverse.
    ScriptedDialogs dialogs;
    MainWindow window{dialogs};
    WindowSubject() {
        // Scrolling needs a laid-out view.
        window.show();
        // ASSERT macros return from the function and cannot stand in a constructor, so a window
        // that is not exposed in time is recorded as a failure and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    Controls& Get() { return window; }
    void MoveSlider(int position) { window.Slider()->setValue(position); }
};

template <typename Subject>
class ControlsContract : public ::testing::Test {
protected:
    Subject subject;
    // Initialised from the member above, so the order of the two matters. Tests write
    // this->controls because the base class depends on the template parameter.
    Controls& controls = subject.Get();
};

using Implementations = ::testing::Types<HeadlessSubject, WindowSubject>;
TYPED_TEST_SUITE(ControlsContract, Implementations);

// Lines "line 0" .. "line N-1", each ended by CR LF but the last.
Text Lines(int count) {
    Text text;
    for (int i = 0; i < count; ++i) {
        // The break goes in front of each line but the first, so Lines(300) has exactly 300 lines,
        // with indexes 0 to 299 and no empty line at the end.
        if (i > 0) text += "\r\n";
        text += "line " + std::to_string(i);
    }
    return text;
}

constexpr ControlId kPanes[] = {ControlId::SourcePane, ControlId::DecodedPane};

TYPED_TEST(ControlsContract, EveryControlGivesBackTheTextItWasGiven) {
    Text allBytes;
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    // The closing empty text checks that a control filled with all the bytes can be cleared again.
    const Text texts[] = {"", "abc", "a\r\nb", "\r", "\n", "\n\r", "a\rb\nc", allBytes, ""};
    const ControlId ids[] = {CellControl(0),
                             CellControl(10),
                             CellControl(13),
                             CellControl(255),
                             ControlId::SourcePane,
                             ControlId::DecodedPane,
                             ControlId::SubstitutionField};
    for (const ControlId id : ids) {
        const bool pane = id == ControlId::SourcePane || id == ControlId::DecodedPane;
        // Alternates between passing a constant text and a moved one: with nine texts per control,
        // the even positions are passed as constants and the odd ones are moved in.
        bool takeOver = false;
        for (const Text& text : texts) {
            if (takeOver) {
                // The move may empty its argument, so a copy is given away and the original stays
                // for the comparisons below.
                Text moved = text;
                this->controls.SetText(id, std::move(moved));
            } else {
                this->controls.SetText(id, text);
            }
            takeOver = !takeOver;
            EXPECT_EQ(this->controls.GetText(id), text) << "control " << static_cast<int>(id);
            EXPECT_EQ(this->controls.PaneText(id), pane ? text : Text())
                << "control " << static_cast<int>(id);
        }
    }
    // The number 299 belongs to no control: the write must be ignored and the read must give an
    // empty text.
    this->controls.SetText(static_cast<ControlId>(299), "nowhere");
    EXPECT_EQ(this->controls.GetText(static_cast<ControlId>(299)), "");
}

TYPED_TEST(ControlsContract, ANewTextIsShownFromItsFirstLineAndTheSameTextStaysPut) {
    for (const ControlId pane : kPanes) {
        this->controls.SetText(pane, Lines(300));
        this->controls.ScrollLines(pane, 40);
        // Stops here on failure, because the checks below mean nothing unless the view has really
        // left the first line.
        ASSERT_EQ(this->controls.FirstVisibleLine(pane), 40);
        this->controls.SetText(pane, Lines(300));
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 40) << "the same text moved the view";
        this->controls.SetText(pane, Lines(299));
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 0) << "a new text kept the old view";
    }
}

TYPED_TEST(ControlsContract, ATakenPaneTextIsHandedOverAndThePaneLeftEmpty) {
    for (const ControlId pane : kPanes) {
        this->controls.SetText(pane, Lines(300));
        this->controls.ScrollLines(pane, 40);
        EXPECT_EQ(this->controls.TakePaneText(pane), Lines(300));
        EXPECT_EQ(this->controls.GetText(pane), "");
        EXPECT_EQ(this->controls.PaneText(pane), "");
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 0);
        // Given back, it is a new text again, shown from its first line.
        this->controls.SetText(pane, Lines(300));
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 0);
        EXPECT_EQ(this->controls.TakePaneText(pane), Lines(300));
        EXPECT_EQ(this->controls.TakePaneText(pane), "");
    }
    // Only the panes give their text away.
    this->controls.SetText(CellControl(7), "seven");
    this->controls.SetText(ControlId::SubstitutionField, "field");
    EXPECT_EQ(this->controls.TakePaneText(CellControl(7)), "");
    EXPECT_EQ(this->controls.TakePaneText(ControlId::SubstitutionField), "");
    EXPECT_EQ(this->controls.GetText(CellControl(7)), "seven");
    EXPECT_EQ(this->controls.GetText(ControlId::SubstitutionField), "field");
}

TYPED_TEST(ControlsContract, ScrollingIsClampedToTheSameRangeWhateverTheRoad) {
    for (const ControlId pane : kPanes) {
        this->controls.SetText(pane, Lines(300));
        this->controls.ScrollLines(pane, 7);
        this->controls.ScrollLines(pane, -3);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 4);
        this->controls.ScrollLines(pane, 0);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 4);

        this->controls.ScrollLines(pane, INT_MAX);
        const int last = this->controls.FirstVisibleLine(pane);
        // The exact end is left open here; it need only lie between 5 and 299, and the later steps
        // compare against the value found.
        EXPECT_GT(last, 4);
        EXPECT_LE(last, 299);
        this->controls.ScrollLines(pane, 1);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), last);
        // Reached in steps, the end is the same.
        this->controls.ScrollLines(pane, INT_MIN);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 0);
        // Makes 32 steps of 10, 320 lines in all, which is more than the text has, so the last
        // steps push against the end.
        for (int i = 0; i < 320; i += 10) this->controls.ScrollLines(pane, 10);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), last);
        this->controls.ScrollLines(pane, -1);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), last - 1);

        // CR LF, a lone LF and a lone CR each end a line.
        this->controls.SetText(pane, "a\nb\rc\r\nd\n\re");
        this->controls.ScrollLines(pane, INT_MAX);
        // The lines are a, b, c, d, an empty one between the LF and the CR, and e, so the last
        // index is 5. CR LF counts as one break, LF CR as two.
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 5);

        // A one-line text cannot scroll at all.
        this->controls.SetText(pane, "single");
        this->controls.ScrollLines(pane, 5);
        EXPECT_EQ(this->controls.FirstVisibleLine(pane), 0);
    }
    // Only the panes scroll.
    this->controls.ScrollLines(CellControl(5), 3);
    EXPECT_EQ(this->controls.FirstVisibleLine(CellControl(5)), 0);
}

TYPED_TEST(ControlsContract, TheSliderStaysWithinItsRange) {
    // Pairs of the position asked for and the one reported. The range is 0 to 80 with both ends
    // included, so 81 gives 80 and -1 gives 0.
    const std::pair<int, int> cases[] = {{0, 0}, {17, 17}, {80, 80}, {81, 80}, {-1, 0}, {1000, 80}};
    for (const auto& [asked, shown] : cases) {
        this->subject.MoveSlider(asked);
        EXPECT_EQ(this->controls.SliderPosition(), shown) << asked;
    }
}

}  // namespace
}  // namespace runeshift::testing
