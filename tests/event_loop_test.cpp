// SPDX-License-Identifier: GPL-3.0-or-later
// The dispatch of the event loop without a window: a fake shell over headless
// controls records what the loop asks of the window, and fake dialogs answer
// from a script.

#include "event_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "dialogs.hpp"
#include "headless_controls.hpp"
#include "reference_text.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"

namespace runeshift::testing {
namespace {

// The controls of HeadlessControls plus the shell's own operations, each
// shell call written to `calls` in the order the loop makes it.
class FakeShell final : public Shell {
public:
    // The defaulted equality lets a test compare a whole list of requests in one expectation.
    struct EditRequest {
        ControlId id;
        EditAction action;
        friend bool operator==(const EditRequest&, const EditRequest&) = default;
    };

    struct Message {
        std::string title;
        std::string text;
    };

    // Tests change this member directly to play the user: such a write leaves no entry in the call
    // log and is not subject to the memory failure below.
    HeadlessControls controls;
    std::vector<Message> messages;
    std::optional<ControlId> focused;
    int selectionStart = 0;
    // Holds text, title, tool tip and caret calls. Edits, messages, colours and quits have records
    // of their own, and scrolling leaves no trace here.
    std::vector<std::string> calls;
    std::vector<EditRequest> edits;
    std::string title;
    std::string sliderToolTip;
    int colourWrites = 0;
    int quits = 0;
    // A control whose write runs out of memory, as a copy of a long text may.
    std::optional<ControlId> outOfMemoryOn;

    Text GetText(ControlId id) const override { return controls.GetText(id); }
    const Text& PaneText(ControlId pane) const override { return controls.PaneText(pane); }
    Text TakePaneText(ControlId pane) override { return controls.TakePaneText(pane); }
    void SetText(ControlId id, const Text& text) override {
        // An empty optional equals no id, so by default nothing throws. The throw comes before the
        // log and the write, so a failed write changes neither.
        if (outOfMemoryOn == id) throw std::bad_alloc();
        calls.push_back("SetText " + std::to_string(static_cast<int>(id)));
        controls.SetText(id, text);
    }
    int SliderPosition() const override { return controls.SliderPosition(); }
    int FirstVisibleLine(ControlId pane) const override { return controls.FirstVisibleLine(pane); }
    void ScrollLines(ControlId pane, int lines) override { controls.ScrollLines(pane, lines); }
    std::size_t PaneCapacity() const override { return controls.PaneCapacity(); }
    void ShowMessage(std::string_view caption, std::string_view text) override {
        // The views need not outlive the call, so the record keeps its own copies.
        messages.push_back({std::string(caption), std::string(text)});
    }

    std::optional<ControlId> FocusedControl() const override { return focused; }
    void SetTitle(std::string_view utf8) override {
        calls.push_back("SetTitle");
        this->title = utf8;
    }
    void SetToolTip(ControlId id, std::string_view utf8) override {
        calls.push_back("SetToolTip " + std::to_string(static_cast<int>(id)));
        // The log names the control for any tool tip, but the text is kept for the slider alone.
        if (id == ControlId::WidthSlider) sliderToolTip = utf8;
    }
    void RequestEdit(ControlId id, EditAction action) override { edits.push_back({id, action}); }
    int SelectionStart(ControlId) const override { return selectionStart; }
    Text PaneCharacter(ControlId pane, int index) const override {
        // The index counts from 0 and is raised by one for Substring, so index 0 asks for position
        // 1.
        return Substring(controls.GetText(pane), index + 1, 1);
    }
    // Text and background writes share one counter, so colouring a cell completely adds two.
    void SetCellTextColour(int, Colour) override { ++colourWrites; }
    void SetCellBackgroundColour(int, Colour) override { ++colourWrites; }
    void ReshapeCaret() override { calls.push_back("ReshapeCaret"); }
    void Quit() override { ++quits; }
};

class FakeDialogs final : public Dialogs {
public:
    // The save, open and source file dialogs and the text file dialog draw from this one queue, so
    // a test lists its answers in the order the dialogs open.
    std::deque<std::string> fileAnswers;
    std::deque<std::string> lineAnswers;
    std::vector<std::string> asked;   // the titles, in order
    std::function<void()> whileOpen;  // runs inside each dialog, as a modal loop would

    std::string SaveFileName(std::string_view title) override { return Open(title, fileAnswers); }
    std::string OpenFileName(std::string_view title) override { return Open(title, fileAnswers); }
    std::string OpenSourceFileName(std::string_view title) override {
        return Open(title, fileAnswers);
    }
    std::optional<TextFileChoice> SaveTextFileName(std::string_view title) override {
        std::string path = Open(title, fileAnswers);
        // An empty answer stands for a cancelled dialog and becomes an empty optional; otherwise
        // the encoding is fixed to Windows-1251.
        if (path.empty()) return std::nullopt;
        return TextFileChoice{std::move(path), TextEncoding::Windows1251};
    }
    std::string LineInput(std::string_view title, std::string_view, std::string_view) override {
        return Open(title, lineAnswers);
    }
    // Records the title alone: it takes no answer and does not run the hook.
    void Message(std::string_view title, std::string_view) override { asked.emplace_back(title); }

private:
    // Notes the title, runs the hook as if the dialog were on screen, and then takes the next
    // answer. An exhausted queue gives an empty string, the same as a cancelled dialog.
    std::string Open(std::string_view title, std::deque<std::string>& answers) {
        asked.emplace_back(title);
        if (whileOpen) whileOpen();
        if (answers.empty()) return {};
        // Copied before the pop, which destroys the element that front refers to.
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// A started loop over the Plain table. Posting drains at once, as the window's
// loop would soon after; `manualDrain` keeps events waiting until Drain.
class EventLoopTest : public ::testing::Test {
protected:
    // Applies the preset through the shell and then empties the log, so a test sees just the calls
    // made after set-up. The loop is not started here, which lets a test post events beforehand.
    EventLoopTest() {
        ApplyPreset(state, PresetKind::Plain);
        shell.calls.clear();
    }

    void Start() { loop.Start(); }
    void Post(Event event) { loop.Post(std::move(event)); }
    Text Source() const { return shell.GetText(ControlId::SourcePane); }
    Text Decoded() const { return shell.GetText(ControlId::DecodedPane); }
    void SetSource(const Text& text) { shell.controls.SetText(ControlId::SourcePane, text); }
    void SetDecoded(const Text& text) { shell.controls.SetText(ControlId::DecodedPane, text); }
    // A user's edit of a cell: the cell changes and the window reports it.
    void UserEditsCell(int code, const Text& text) {
        // Posts no notification; a test that wants the loop to notice the edit posts the event
        // itself.
        shell.controls.SetText(CellControl(code), text);
    }

    FakeShell shell;
    FakeDialogs dialogs;
    // The state refers to the shell, and the loop to the state, the shell and the dialogs, so each
    // is declared after what it uses.
    ProgramState state{{}, shell};
    bool manualDrain = false;
    int wakes = 0;
    // The wake callback counts its calls and, unless a test drains by hand, drains within the same
    // Post. It refers to the loop member being initialised here, so it must not run before
    // construction ends.
    EventLoop loop{state, shell, dialogs, [this] {
                       ++wakes;
                       if (!manualDrain) loop.Drain();
                   }};
};

TEST_F(EventLoopTest, EventsPostedBeforeStartWaitForIt) {
    SetSource("abc");
    shell.focused = ControlId::SourcePane;
    Post(Event::CommandEvent(CommandId::PlainSet));
    Post(Event::Of(EventKind::Timer));  // a tick while start-up shows a message
    // Of the two events posted, the command waits and the timer tick is dropped.
    EXPECT_EQ(loop.Waiting(), 1U) << "the tick is not kept";
    EXPECT_EQ(Decoded(), "");
    Start();
    EXPECT_EQ(loop.Waiting(), 0U);
    EXPECT_EQ(Decoded(), "abc");
    // The source pane has the focus, so a tick that had been kept would have coloured cells by
    // now.
    EXPECT_EQ(shell.colourWrites, 0);
}

TEST_F(EventLoopTest, DropLoadsOnlyTheFirstPath) {
    Start();
    TempFolder folder;
    const std::string first = folder.Write("first.txt", "one");
    const std::string second = folder.Write("second.txt", "two");
    // The third path does not exist, so the empty message list below shows that the loop did not
    // even try to read it.
    Post(Event::DropEvent({first, second, folder.Path("missing")}));
    EXPECT_EQ(Source(), "one");
    EXPECT_EQ(Decoded(), "one");
    EXPECT_TRUE(shell.messages.empty());

    // A drop without paths loads nothing.
    Post(Event::DropEvent({}));
    EXPECT_EQ(Source(), "one");
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(EventLoopTest, DropOfAnUnreadablePathKeepsTheSource) {
    Start();
    TempFolder folder;
    SetSource("kept");
    // The path is the folder itself, which exists but cannot be read as a file.
    Post(Event::DropEvent({folder.Root().string()}));
    EXPECT_EQ(Source(), "kept");
    ASSERT_EQ(shell.messages.size(), 1U);
    EXPECT_EQ(shell.messages[0].title, "error");
    EXPECT_EQ(shell.messages[0].text, "Error reading\n" + folder.Root().string());
}

TEST_F(EventLoopTest, CellNotificationsCommitOnlyTextChangesOfCellsOneTo255) {
    // The flag commits means that the entry takes the cell's text, and decodes that the decoded
    // pane is written anew. Cell 0 shows that the two are separate.
    struct Case {
        int control;
        Notification notification;
        bool commits;
        bool decodes;
    };
    const Case cases[] = {
        {1, Notification::TextChanged, true, true},
        {7, Notification::TextChanged, true, true},
        {255, Notification::TextChanged, true, true},
        {0, Notification::TextChanged, false, true},  // cell 0's text is not an entry
        // Only a text change decodes: focus changes come and go with dialogs.
        {7, Notification::FocusGained, false, false},
        {7, Notification::FocusLost, false, false},
        {7, Notification::Update, false, false},
        {256, Notification::TextChanged, false, false},  // the source pane: no decode
        {257, Notification::TextChanged, false, false},
        {300, Notification::TextChanged, false, false},  // the substitution field: nothing
        {302, Notification::TextChanged, false, false},  // no such control
        {-1, Notification::TextChanged, false, false},
    };
    Start();
    for (const Case& c : cases) {
        // For an id that is not a cell, cell 7 is edited instead, so there is a pending edit that
        // the event must leave alone.
        const int code = c.control >= 0 && c.control <= 255 ? c.control : 7;
        // Undoes the commit of the round before, so that each case starts from the same entries.
        ApplyPreset(state, PresetKind::Plain);
        // The source holds the byte whose entry may change, so a commit is visible in the decoded
        // text. Cell 0 uses z instead of its own code.
        SetSource(Ch(code == 0 ? 'z' : code) + "q");
        SetDecoded("stale");
        UserEditsCell(code, "XY");
        Post(Event::ControlEvent(static_cast<ControlId>(c.control), c.notification));
        // For code 7 the entry is "XY" after a commit and the byte 7 itself otherwise; entry 0
        // keeps "{0}".
        const Text entry = c.commits ? "XY" : code == 0 ? "{0}" : Ch(code);
        EXPECT_EQ(state.table[static_cast<std::size_t>(code)], entry) << "control " << c.control;
        // The expected text is computed from the table as it stands after the event, so it
        // includes a committed entry; "stale" surviving means that no decode took place.
        const Text decoded = c.decodes ? DecodeText(Source(), state.table) : "stale";
        EXPECT_EQ(Decoded(), decoded) << "control " << c.control;
    }
}

TEST_F(EventLoopTest, TextChangeCommitsBeforeTheDecode) {
    // The slider width shows that the closing decode reads the new entry.
    Start();
    shell.controls.SetSliderPosition(2);
    SetSource("aba");
    UserEditsCell('b', "XYZ");
    Post(Event::ControlEvent(CellControl('b'), Notification::TextChanged));
    // The source aba decodes to aXYZa, which width 2 cuts into aX, YZ and a. With the old entry
    // the result would have been ab and a.
    EXPECT_EQ(Decoded(), "aX\r\nYZ\r\na\r\n");
}

TEST_F(EventLoopTest, EventsPostedWhileACommandRunsWaitAndFollowInOrder) {
    Start();
    SetSource("abcdef");
    shell.controls.SetSliderPosition(4);
    dialogs.lineAnswers = {"3"};
    std::vector<std::string> callsWhileOpen;
    std::size_t waitingWhileOpen = 0;
    // Runs inside the length dialog, in the middle of the command: it posts three events and notes
    // what has been called and what is waiting at that moment.
    dialogs.whileOpen = [&] {
        loop.Post(Event::ControlEvent(ControlId::SourcePane, Notification::FocusLost));
        loop.Post(Event::ControlEvent(ControlId::WidthSlider, Notification::SliderMoved));
        loop.Post(Event::ControlEvent(ControlId::SourcePane, Notification::FocusGained));
        callsWhileOpen = shell.calls;
        waitingWhileOpen = loop.Waiting();
    };
    Post(Event::CommandEvent(CommandId::SplitByLength));

    // With the dialog open, the command has written nothing yet and none of the three events has
    // been handled.
    EXPECT_TRUE(callsWhileOpen.empty());
    EXPECT_EQ(waitingWhileOpen, 3U);
    // The one wake comes from the command's own Post, which reached an idle loop.
    EXPECT_EQ(wakes, 1) << "the running drain takes the events posted meanwhile";
    // The command finishes both of its writes before the first waiting event is taken, and the
    // three events then follow in the order they were posted.
    const std::vector<std::string> expected = {
        "SetText 256",  "SetText 257",                    // the split and its decode
        "ReshapeCaret",                                   // source pane, focus lost
        "SetTitle",     "SetToolTip 301", "SetText 257",  // the slider handler
        "ReshapeCaret",                                   // source pane, focus gained
    };
    EXPECT_EQ(shell.calls, expected);
    EXPECT_EQ(Source(), "abc\r\ndef\r\n");
    EXPECT_EQ(loop.Waiting(), 0U);
}

TEST_F(EventLoopTest, SplitThatThePaneCannotHoldIsRefused) {
    Start();
    SetSource("abcdef");
    shell.controls.SetPaneCapacity(10);
    // Each piece is followed by CR LF: length 1 makes 6 pieces of 3 characters, and length 3 makes
    // 2 pieces of 5.
    dialogs.lineAnswers = {"1", "3"};  // 18 characters, then exactly 10
    Post(Event::CommandEvent(CommandId::SplitByLength));
    // Stops here if there is no message, because the next lines index into the list.
    ASSERT_EQ(shell.messages.size(), 1U);
    EXPECT_EQ(shell.messages[0].title, "Ошибка ввода");
    EXPECT_EQ(shell.messages[0].text, "Введено:\n1");
    EXPECT_EQ(Source(), "abcdef");

    Post(Event::CommandEvent(CommandId::SplitByLength));
    // The count is still 1, so the second split raised no message: a result that exactly fills the
    // pane is accepted.
    EXPECT_EQ(shell.messages.size(), 1U);
    EXPECT_EQ(Source(), "abc\r\ndef\r\n");
}

TEST_F(EventLoopTest, ACommandShortOfMemoryIsAbandonedAndTheLoopGoesOn) {
    Start();
    SetSource("abc. def");
    shell.controls.SetText(ControlId::DecodedPane, "kept");
    // Set after the pane was filled, so what fails is the command's own write of its result.
    shell.outOfMemoryOn = ControlId::DecodedPane;
    Post(Event::CommandEvent(CommandId::CapitaliseSentences));
    // The exception must not leave Post. The pane keeps its old text and the loop stays usable, as
    // the repeated command below shows.
    EXPECT_EQ(Decoded(), "kept");
    EXPECT_EQ(Source(), "abc. def");
    EXPECT_EQ(shell.quits, 0);
    EXPECT_EQ(loop.Waiting(), 0U);

    shell.outOfMemoryOn.reset();
    Post(Event::CommandEvent(CommandId::CapitaliseSentences));
    EXPECT_EQ(Decoded(), "Abc. Def");
}

TEST_F(EventLoopTest, TimerTicksPostedWhileACommandRunsAreDropped) {
    Start();
    SetSource("a");
    shell.focused = ControlId::SourcePane;
    dialogs.lineAnswers = {"abc"};  // an input error: the command shows a message and ends
    // The tick arrives while the dialog is open, with the source pane focused, so it would colour
    // cells if it were kept.
    dialogs.whileOpen = [&] { loop.Post(Event::Of(EventKind::Timer)); };
    Post(Event::CommandEvent(CommandId::SplitByLength));
    EXPECT_EQ(shell.colourWrites, 0);
    EXPECT_EQ(loop.Waiting(), 0U);

    // Outside a command the same tick highlights the cell at the caret.
    Post(Event::Of(EventKind::Timer));
    // That makes 514 writes, which matches both colours for each of the 256 cells and two more for
    // the highlighted one.
    EXPECT_EQ(shell.colourWrites, 2 * 256 + 2);
}

TEST_F(EventLoopTest, EscapeQuitsAfterTheEventInHandAndDropsTheRest) {
    Start();
    manualDrain = true;
    SetSource("a");
    // Gives the first command something to restore, which proves that it ran.
    state.table['a'] = "changed";
    // Reported directly and not through the queue, so the key already counts as down when the
    // first event is taken.
    loop.EscapePressed();
    Post(Event::CommandEvent(CommandId::PlainSet));
    Post(Event::CommandEvent(CommandId::Substitute));
    Post(Event::Of(EventKind::Close));
    loop.Drain();

    EXPECT_FALSE(loop.Running());
    EXPECT_EQ(state.table['a'], "a") << "the command in hand still runs";
    EXPECT_EQ(state.table[2], "\x02") << "the waiting substitution never runs";
    // The substitution and the close event are both discarded, so the close cannot ask for a
    // second quit.
    EXPECT_EQ(loop.Waiting(), 0U);
    EXPECT_EQ(shell.quits, 1);

    // Nothing is taken after the quit, and Quit is not asked for again.
    Post(Event::CommandEvent(CommandId::Substitute));
    loop.Drain();
    EXPECT_EQ(state.table[2], "\x02");
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(EventLoopTest, EscapeQuitsOnlyWhileDownAndNewlyPressed) {
    Start();
    manualDrain = true;

    // Pressed and released before the poll: the key is up by then.
    loop.EscapePressed();
    loop.EscapeReleased();
    // This event has no effect of its own; it gives the loop something to take, after which the
    // key is checked.
    Post(Event::Of(EventKind::Other));
    loop.Drain();
    EXPECT_TRUE(loop.Running());

    // A press still held at the poll quits.
    loop.EscapePressed();
    Post(Event::Of(EventKind::Other));
    loop.Drain();
    EXPECT_FALSE(loop.Running());
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(EventLoopTest, EscapeKeyMessagesTakeEffectWhenTheLoopTakesThem) {
    Start();
    manualDrain = true;
    // A release alone, or a press already released, does not quit.
    Post(Event::EscapeEvent(EscapeKey::Released));
    loop.Drain();
    EXPECT_TRUE(loop.Running());

    // A tap queued behind nothing: the press is taken first and quits, the
    // events behind it are never handled.
    Post(Event::EscapeEvent(EscapeKey::Pressed));
    Post(Event::EscapeEvent(EscapeKey::Released));
    Post(Event::CommandEvent(CommandId::Substitute));
    // The press travels through the queue here, so the key goes down when its event is taken. The
    // check after that event quits before the release behind it can count.
    loop.Drain();
    EXPECT_FALSE(loop.Running());
    EXPECT_EQ(state.table[2], "\x02");
    EXPECT_EQ(shell.quits, 1);
}

TEST_F(EventLoopTest, ExitAndCloseQuit) {
    const Event quits[] = {Event::CommandEvent(CommandId::Exit),
                           Event::Of(EventKind::Close)};
    for (const Event& event : quits) {
        FakeShell otherShell;
        FakeDialogs otherDialogs;
        ProgramState otherState{{}, otherShell};
        // Each round needs its own loop because one that has quit takes no more events. It gets an
        // empty wake callback, so the test drains it by hand.
        EventLoop otherLoop(otherState, otherShell, otherDialogs, {});
        otherLoop.Start();
        otherLoop.Post(event);
        otherLoop.Drain();
        EXPECT_FALSE(otherLoop.Running());
        EXPECT_EQ(otherShell.quits, 1);
    }
}

TEST_F(EventLoopTest, CommandsOutsideTheTableAreIgnored) {
    Start();
    SetSource("abc");
    SetDecoded("stale");
    state.table['a'] = "changed";
    // Numbers on both sides of the valid range, cast to the enum without a check, so the loop
    // itself has to turn them away.
    for (const int command : {-1, 17, 18, 1000})
        Post(Event::CommandEvent(static_cast<CommandId>(command)));
    Post(Event::Of(EventKind::Other));
    EXPECT_TRUE(loop.Running());
    // The pane still holds "stale", so an unknown command does not trigger the decode that follows
    // a known one.
    EXPECT_EQ(Decoded(), "stale");
    EXPECT_EQ(state.table['a'], "changed");
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(EventLoopTest, SliderShowsItsWidthInTitleAndToolTipThenDecodes) {
    Start();
    SetSource(std::string(20, 'x'));
    struct Case {
        int position;
        std::string title;
        const char* toolTip;
        Text decoded;
    };
    const std::string title(kWindowTitle);
    // Width 17 cuts the 20 characters into 17 and 3, each line ended by CR LF. Width 80 leaves one
    // line but still ends it, and width 0 means no wrapping and no added break.
    const Case cases[] = {
        {17, title + ", w:17", "17", std::string(17, 'x') + "\r\nxxx\r\n"},
        {80, title + ", w:80", "80", std::string(20, 'x') + "\r\n"},
        {0, title + ", w:0", "0", std::string(20, 'x')},
    };
    for (const Case& c : cases) {
        // The event carries no position, so the slider must be moved before it is posted; the
        // handler reads the width from the control.
        shell.controls.SetSliderPosition(c.position);
        Post(Event::ControlEvent(ControlId::WidthSlider, Notification::SliderMoved));
        EXPECT_EQ(shell.title, c.title);
        EXPECT_EQ(shell.sliderToolTip, c.toolTip);
        EXPECT_EQ(Decoded(), c.decoded);
    }
}

TEST_F(EventLoopTest, SliderMovesQueuedBehindANewerOneAreSkipped) {
    Start();
    SetSource(std::string(20, 'x'));
    manualDrain = true;
    // By the time of the drain the slider stands at 17, so handling the older moves too would give
    // the same final text. The call counts below are what prove the skipping.
    for (const int position : {3, 9, 17}) {
        shell.controls.SetSliderPosition(position);
        Post(Event::ControlEvent(ControlId::WidthSlider, Notification::SliderMoved));
    }
    // Another event in between does not keep the older moves alive.
    Post(Event::Of(EventKind::Other));
    shell.calls.clear();
    loop.Drain();
    // Three moves were queued, and just one of them reaches the title.
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "SetTitle"), 1);
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "SetText 257"), 1)
        << "one decode for the whole drag";
    EXPECT_EQ(shell.title, std::string(kWindowTitle) + ", w:17");
    EXPECT_EQ(shell.sliderToolTip, "17");
    EXPECT_EQ(Decoded(), std::string(17, 'x') + "\r\nxxx\r\n");
}

TEST_F(EventLoopTest, EditCommandsGoToTheFocusedControlExceptCellZero) {
    struct Case {
        std::optional<ControlId> focused;
        bool forwarded;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {CellControl(0), false},
        {CellControl(5), true},
        {CellControl(255), true},
        {ControlId::SourcePane, true},
        {ControlId::DecodedPane, true},
        {ControlId::SubstitutionField, true},
        {ControlId::WidthSlider, true},  // the window's slider ignores them itself
    };
    const std::pair<CommandId, EditAction> commands[] = {
        {CommandId::Paste, EditAction::Paste},
        {CommandId::Cut, EditAction::Cut},
        {CommandId::Copy, EditAction::Copy},
        {CommandId::SelectAll, EditAction::SelectAll},
    };
    Start();
    for (const Case& c : cases) {
        for (const auto& [command, action] : commands) {
            // The loop asks for the focused control while it handles the command, so the focus has
            // to be set before the post.
            shell.focused = c.focused;
            shell.edits.clear();
            Post(Event::CommandEvent(command));
            std::vector<FakeShell::EditRequest> expected;
            // A forwarded command reaches the focused control exactly once; in the other cases the
            // list stays empty. Cell 0 is refused although it has the focus.
            if (c.forwarded) expected.push_back({*c.focused, action});
            EXPECT_EQ(shell.edits, expected)
                << "command " << static_cast<int>(command) << ", focus "
                << (c.focused ? static_cast<int>(*c.focused) : -1);
        }
    }
}

TEST_F(EventLoopTest, PaneNotificationsSyncOnUpdateAndReshapeTheSourceCaret) {
    Start();
    Text lines;
    for (int i = 0; i < 10; ++i) lines += "line\r\n";
    SetSource(lines);
    SetDecoded(lines);
    // Scrolls the control without telling the loop, so the panes are out of step until an event
    // arrives.
    shell.controls.ScrollLines(ControlId::SourcePane, 6);

    Post(Event::ControlEvent(ControlId::SourcePane, Notification::FocusGained));
    // Gaining the focus reshapes the caret but does not bring the other pane along; that takes an
    // update.
    EXPECT_EQ(shell.FirstVisibleLine(ControlId::DecodedPane), 0);
    EXPECT_EQ(shell.calls, std::vector<std::string>{"ReshapeCaret"});

    Post(Event::ControlEvent(ControlId::SourcePane, Notification::Update));
    EXPECT_EQ(shell.FirstVisibleLine(ControlId::DecodedPane), 6);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"ReshapeCaret", "ReshapeCaret"}));

    shell.controls.ScrollLines(ControlId::DecodedPane, -4);
    Post(Event::ControlEvent(ControlId::DecodedPane, Notification::FocusGained));
    EXPECT_EQ(shell.FirstVisibleLine(ControlId::SourcePane), 6);
    Post(Event::ControlEvent(ControlId::DecodedPane, Notification::Update));
    EXPECT_EQ(shell.FirstVisibleLine(ControlId::SourcePane), 2);
    EXPECT_EQ(shell.calls.size(), 2U) << "the decoded pane reshapes no caret";
}

}  // namespace
}  // namespace runeshift::testing
