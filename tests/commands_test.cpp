// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "core_fixture.hpp"
#include "gui_support.hpp"
#include "qt_dialogs.hpp"
#include "text_pane.hpp"

namespace runeshift::testing {
namespace {

// Rejects whatever modal dialog is still open after five seconds, so that a
// test whose dialog never closes fails instead of hanging.
class ModalGuard {
public:
    // Create it on the stack just before the call that opens the dialog. That call blocks, but the
    // dialog's own event loop still delivers the timeout. Leaving the scope destroys the timer, so
    // the guard cannot reject a dialog opened later.
    ModalGuard() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            // With no modal widget open the cast yields null and the timeout does nothing.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        timer_.start(5000);
    }

private:
    QTimer timer_;
};

using CommandsTest = GuiTest;

TEST_F(CommandsTest, PresetCommandsFillTheTableAndDecode) {
    struct Case {
        // Sets the table that the command starts from. It matters because the command that keeps
        // breaks leaves entries 9, 10 and 13 as it finds them.
        CommandId before;
        CommandId command;
        Text decoded;
    };
    // Holds five control codes: 01, tab, CR, LF and 1F. RemoveControlCodes writes a space for
    // each, so its result is still 8 characters long, while RemoveControlCodesKeepBreaks drops 01
    // and 1F altogether.
    const Text source = "a\x01\tb\r\nc\x1F";
    const Case cases[] = {
        {CommandId::RemoveControlCodes, CommandId::PlainSet, source},
        {CommandId::PlainSet, CommandId::RemoveControlCodes, "a  b  c "},
        {CommandId::PlainSet, CommandId::ControlCodesToSpacesKeepBreaks, "a \tb\r\nc "},
        {CommandId::RemoveControlCodes, CommandId::ControlCodesToSpacesKeepBreaks, "a \tb\r\nc "},
        {CommandId::PlainSet, CommandId::RemoveControlCodesKeepBreaks, "a\tb\r\nc"},
        // Removing keeps 9, 10 and 13 as they were: here spaces.
        {CommandId::RemoveControlCodes, CommandId::RemoveControlCodesKeepBreaks, "a b  c"},
    };
    Window().SetText(ControlId::SourcePane, source);
    for (const Case& c : cases) {
        const int command = static_cast<int>(c.command);
        Command(c.before);
        // A marker that no decode of this source gives, so a command that fails to decode cannot
        // pass on the text left by the one before it.
        Window().SetText(ControlId::DecodedPane, "stale");
        Command(c.command);
        EXPECT_EQ(TextOf(ControlId::DecodedPane), c.decoded) << "command " << command;
        EXPECT_EQ(State().table[0], "{0}") << "command " << command;
        // The grid must follow the table for every code, not just for those the source uses.
        for (int k = 0; k < 256; ++k) {
            ASSERT_EQ(TextOf(CellControl(k)), State().table[static_cast<std::size_t>(k)])
                << "command " << command << ", code " << k;
        }
    }
}

TEST_F(CommandsTest, SubstitutionAssignsTheFieldsCharactersToTheFirstCodes) {
    // The field starts with "podst", whose characters go to the codes 1 to 5 in order, so 06 and
    // 07 keep their own entries. Code 0 receives the first character as well.
    Window().SetText(ControlId::SourcePane, "\x01\x02\x03\x04\x05\x06\x07");
    Command(CommandId::Substitute);
    EXPECT_EQ(State().table[0], "p");
    EXPECT_EQ(TextOf(CellControl(0)), "p");
    EXPECT_EQ(TextOf(CellControl(5)), "t");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "podst\x06\x07");

    // Typed Cyrillic enters the table as its Windows-1251 letters.
    QLineEdit* field = Window().SubstitutionFieldEdit();
    FocusOn(field);
    // Selecting everything makes the typed word replace "podst" instead of joining it.
    field->selectAll();
    TypeText(field, QStringLiteral("привет"));
    Settle();
    Command(CommandId::Substitute);
    // Six letters now reach code 6, which becomes 0xF2, the letter т; only 07 is left as it was.
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "\xEF\xF0\xE8\xE2\xE5\xF2\x07");
    const TextPane* decoded = Window().Pane(ControlId::DecodedPane);
    // The pane stores the raw byte 07 but draws it as the control picture U+2407, so the displayed
    // text is checked apart from the stored one.
    EXPECT_EQ(decoded->DisplayText(0, decoded->GetText().size()), QStringLiteral("привет\u2407"));
    EXPECT_EQ(Window().Cell(6)->text(), QStringLiteral("т"));
}

TEST_F(CommandsTest, SaveCharsetAppendsTheExtensionUnlessThePathEndsInIt) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // The ending is compared without regard to case and a path that has it is kept as typed.
    // Another extension is not replaced: "table.txt" becomes "table.txt.charset".
    const Case cases[] = {
        {"table", "table.charset"},
        {"table.txt", "table.txt.charset"},
        {"TABLE.CHARSET", "TABLE.CHARSET"},
        {"table.Charset", "table.Charset"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case lets the list of names below prove that exactly one file
        // was written, and none under the name without the extension.
        TempFolder folder;
        Dialogs().requests.clear();
        Dialogs().fileAnswers = {folder.Path(c.chosen)};
        Command(CommandId::SaveCharset);
        ASSERT_EQ(Dialogs().requests.size(), 1U);
        EXPECT_EQ(Dialogs().requests[0].kind, "save");
        EXPECT_EQ(Dialogs().requests[0].title, "Сохранить файл как");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{c.written}) << c.chosen;
        const std::string bytes = ReadBytes(folder.Path(c.written));
        // The first line is 9 bytes with its CR and LF. A line feed is written as [10], since a
        // raw one would break the file's one-entry-per-line form.
        EXPECT_EQ(bytes.substr(0, 9), "000={0}\r\n") << c.chosen;
        EXPECT_NE(bytes.find("\r\n010=[10]\r\n"), std::string::npos) << c.chosen;
    }
    EXPECT_TRUE(Dialogs().messages.empty());
}

TEST_F(CommandsTest, SaveCharsetCancelledWritesNothingAndAFailureIsReported) {
    TempFolder folder;
    Command(CommandId::SaveCharset);  // no answer: cancelled
    EXPECT_TRUE(Dialogs().messages.empty());

    // The folder "missing" does not exist, so the file cannot be created. The message names the
    // path with the extension already added, which is the file that was tried.
    const std::string path = folder.Path("missing/table");
    Dialogs().fileAnswers = {path};
    Command(CommandId::SaveCharset);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "Ошибка");
    EXPECT_EQ(Dialogs().messages[0].text, "Ошибка создания файла\n" + path + ".charset");
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(CommandsTest, LoadCharsetWaitsForTheNextDecode) {
    TempFolder folder;
    Window().SetText(ControlId::SourcePane, "AB");
    Command(CommandId::PlainSet);
    // Gives A a new text and leaves B with an empty entry, which removes B from the decoded text.
    Dialogs().fileAnswers = {folder.Write("t.charset", "065=Q\r\n066=\r\n")};
    Command(CommandId::LoadCharset);
    ASSERT_EQ(Dialogs().requests.size(), 1U);
    EXPECT_EQ(Dialogs().requests[0].kind, "open");
    EXPECT_EQ(Dialogs().requests[0].title, "Открыть файл");
    // The table and its cells change at once, while the decoded pane still shows the result of the
    // old table.
    EXPECT_EQ(State().table['A'], "Q");
    EXPECT_EQ(TextOf(CellControl('A')), "Q");
    EXPECT_EQ(TextOf(CellControl('B')), "");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "AB");

    // Moving the slider decodes again, now with the loaded table: A gives Q, B gives nothing, and
    // wrapping ends even a line shorter than 5 with a break.
    Window().Slider()->setValue(5);
    Settle();
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "Q\r\n");
}

TEST_F(CommandsTest, FocusChangesDuringTheLoadDecodeNothing) {
    // A real dialog takes the focus and gives it back; the control that had
    // it reports both, and those reports wait for the command to end. They
    // do not decode: the pane waits for an edit or "Перекодировать".
    struct Case {
        const char* name;
        QWidget* focus;
        Text decoded;
    };
    const Case cases[] = {
        {"cell", Window().Cell(3), "A"},
        {"source pane", Window().Pane(ControlId::SourcePane), "A"},
    };
    TempFolder folder;
    const std::string charset = folder.Write("t.charset", "065=Q\r\n");
    Window().SetText(ControlId::SourcePane, "A");
    for (const Case& c : cases) {
        // Undoes the charset loaded in the round before, so that A decodes as itself again.
        Command(CommandId::PlainSet);
        ASSERT_EQ(TextOf(ControlId::DecodedPane), "A");
        FocusOn(c.focus);
        Text decodedWhileOpen;
        // Runs while the file dialog counts as open and moves the focus away and back, as a real
        // dialog window would.
        Dialogs().whileOpen = [&] {
            c.focus->clearFocus();
            c.focus->setFocus(Qt::ActiveWindowFocusReason);
            decodedWhileOpen = TextOf(ControlId::DecodedPane);
        };
        Dialogs().fileAnswers = {charset};
        Command(CommandId::LoadCharset);
        // The callback refers to locals of this round, so it must be gone before they are.
        Dialogs().whileOpen = nullptr;
        EXPECT_EQ(decodedWhileOpen, "A") << c.name;
        EXPECT_EQ(TextOf(ControlId::DecodedPane), c.decoded) << c.name;
    }
}

TEST_F(CommandsTest, LoadCharsetCancelledOrUnreadableChangesNothing) {
    // A copy, so that the comparisons below would notice a change to the live table.
    const SubstitutionTable before = State().table;
    Command(CommandId::LoadCharset);  // cancelled
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(State().table, before);

    TempFolder folder;
    const std::string missing = folder.Path("missing.charset");
    Dialogs().fileAnswers = {missing};
    Command(CommandId::LoadCharset);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "Ошибка");
    EXPECT_EQ(Dialogs().messages[0].text, "Ошибка чтения\n" + missing);
    EXPECT_EQ(State().table, before);
}

TEST_F(CommandsTest, SplitAsksForTheLengthAndSplitsTheSource) {
    Window().SetText(ControlId::SourcePane, "abcdefg");
    // Seven characters at length 3 give pieces of 3, 3 and 1, and the short last piece gets a line
    // break too. The source pane itself is rewritten, and the decoded pane follows it.
    Dialogs().lineAnswers = {"3"};
    Command(CommandId::SplitByLength);
    ASSERT_EQ(Dialogs().requests.size(), 1U);
    EXPECT_EQ(Dialogs().requests[0].kind, "line");
    EXPECT_EQ(Dialogs().requests[0].title, "Введите длину текста");
    EXPECT_EQ(Dialogs().requests[0].prompt, "длина строки");
    EXPECT_EQ(Dialogs().requests[0].defaultAnswer, "0032");
    EXPECT_EQ(TextOf(ControlId::SourcePane), "abc\r\ndef\r\ng\r\n");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "abc\r\ndef\r\ng\r\n");
    EXPECT_TRUE(Dialogs().messages.empty());
}

TEST_F(CommandsTest, SplitReportsAnUnusableAnswerAndChangesNothing) {
    Window().SetText(ControlId::SourcePane, "abcdefg");
    // Not a number, zero, negative, empty and cancelled. Cancelling is reported like an empty
    // answer, with nothing after "Введено:".
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>("abc"), std::optional<std::string>("0"),
          std::optional<std::string>("-3"), std::optional<std::string>(""),
          std::optional<std::string>()}) {
        const std::string shown = answer.value_or("");
        Window().SetText(ControlId::DecodedPane, "stale");
        Dialogs().messages.clear();
        Dialogs().lineAnswers.clear();
        if (answer) Dialogs().lineAnswers = {*answer};  // none queued: the dialog was cancelled
        Command(CommandId::SplitByLength);
        ASSERT_EQ(Dialogs().messages.size(), 1U) << "answer '" << shown << "'";
        EXPECT_EQ(Dialogs().messages[0].title, "Ошибка ввода");
        EXPECT_EQ(Dialogs().messages[0].text, "Введено:\n" + shown);
        EXPECT_EQ(TextOf(ControlId::SourcePane), "abcdefg");
        // The old text still standing shows that no decode ran after the refused answer.
        EXPECT_EQ(TextOf(ControlId::DecodedPane), "stale");
    }
}

TEST_F(CommandsTest, CapitalisationWritesTheDecodedPaneWithoutDecoding) {
    Window().Slider()->setValue(3);  // a decode would wrap at 3
    Settle();
    const SubstitutionTable before = State().table;
    struct Case {
        CommandId command;
        Text source;
        Text decoded;
    };
    // Sentences start at the beginning and after a full stop or an exclamation mark; after the
    // question mark "yes" stays small. Capitalising words also removes the spaces. Cyrillic works
    // on Windows-1251 bytes, where the cases lie 0x20 apart: D0 becomes F0 and E2 becomes C2.
    const Case cases[] = {
        {CommandId::CapitaliseSentences, "HELLO. WORLD! how? yes", "Hello. World! How? yes"},
        {CommandId::CapitaliseWords, "  the QUICK  fox", "TheQuickFox"},
        {CommandId::CapitaliseWords, "\xCF\xD0\xC8 \xE2\xE5\xF2",
         "\xCF\xF0\xE8\xC2\xE5\xF2"},                   // ПРИ вет
        {CommandId::CapitaliseSentences, "", "stale"},  // an empty source: nothing
        {CommandId::CapitaliseWords, "", "stale"},
    };
    for (const Case& c : cases) {
        Window().SetText(ControlId::SourcePane, c.source);
        Window().SetText(ControlId::DecodedPane, "stale");
        Command(c.command);
        EXPECT_EQ(TextOf(ControlId::DecodedPane), c.decoded) << c.source;
        // Only the decoded pane is written; the source stays as it was set.
        EXPECT_EQ(TextOf(ControlId::SourcePane), c.source);
    }
    EXPECT_EQ(State().table, before);
}

TEST_F(CommandsTest, SliderShowsItsWidthInTitleAndToolTipAndWraps) {
    Window().SetText(ControlId::SourcePane, Text(20, 'x'));
    QSlider* slider = Window().Slider();
    struct Case {
        int position;
        std::string title;
        const char* toolTip;
        Text decoded;
    };
    const std::string title(kWindowTitle);
    // Twenty characters at width 17 make lines of 17 and 3, each with a break, while width 0 turns
    // wrapping off and adds none. QSlider signals only a changed value, so 0 comes after 17 to be
    // a real change.
    const Case cases[] = {
        {17, title + ", w:17", "17", Text(17, 'x') + "\r\nxxx\r\n"},
        {0, title + ", w:0", "0", Text(20, 'x')},
    };
    for (const Case& c : cases) {
        slider->setValue(c.position);
        Settle();
        EXPECT_EQ(Window().windowTitle().toStdString(), c.title);
        EXPECT_EQ(slider->toolTip().toStdString(), c.toolTip);
        EXPECT_EQ(TextOf(ControlId::DecodedPane), c.decoded) << "width " << c.position;
    }

    // By the keyboard, the slider goes up to 80 and no further.
    FocusOn(slider);
    // End jumps to the maximum; the Right after it must not go past it.
    PressKey(Qt::Key_End);
    PressKey(Qt::Key_Right);
    EXPECT_EQ(slider->value(), 80);
    EXPECT_EQ(Window().windowTitle().toStdString(), std::string(kWindowTitle) + ", w:80");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), Text(20, 'x') + "\r\n");
}

TEST_F(CommandsTest, ExitCloseAndEscapeEndTheLoop) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"exit", [this] { Command(CommandId::Exit); }},
        {"close",
         [this] {
             Window().close();
             Settle();
         }},
        {"escape held",
         [this] {
             // Keys go to the focused widget as they would for a user, and to the window itself
             // when nothing has the focus.
             QWidget* target =
                 QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &Window();
             // Press and release are delivered separately here, so the release arrives after the
             // press has been handled and must not cause a second exit.
             QTest::keyPress(target, Qt::Key_Escape);
             Settle();
             QTest::keyRelease(target, Qt::Key_Escape);
             Settle();
         }},
        // Press and release both reach the window before the loop runs.
        {"escape tapped", [this] { PressKey(Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        // Each case ends the loop, so the next one needs a newly started program.
        StartProgram();
        ASSERT_TRUE(program_->Loop().Running()) << c.name;
        c.act();
        EXPECT_FALSE(program_->Loop().Running()) << c.name;
        EXPECT_FALSE(Window().CaretTimer()->isActive()) << c.name;
        EXPECT_EQ(exitCodes_, std::vector<int>{0}) << c.name << ": one exit, with code 0";
    }
}

TEST_F(CommandsTest, EscapeInACellEndsTheLoopBeforeTheNextCommand) {
    FocusOn(Window().Cell(7));
    // Nothing is settled between the key and the command, so both are waiting when the events are
    // processed, with the key first.
    QTest::keyPress(Window().Cell(7), Qt::Key_Escape);
    Window().Action(CommandId::Substitute)->trigger();  // waits behind the key
    Settle();
    EXPECT_FALSE(program_->Loop().Running());
    // Had the substitution run, code 2 would hold "o", the second character of "podst".
    EXPECT_EQ(State().table[2], "\x02") << "a command still waiting is never run";
    QTest::keyRelease(Window().Cell(7), Qt::Key_Escape);
}

// The real input dialog, answered by keys sent once it runs.
TEST_F(CommandsTest, LineInputAnswersOnEnterAndCancelsOnEscapeOrClose) {
    struct Case {
        const char* name;
        std::function<void(LineInputDialog&)> act;
        std::string answer;
    };
    // The answer starts as "0032" with the cursor at its end and nothing selected, so typing 16
    // adds to it. Escape and closing the window both come back as an empty string.
    const Case cases[] = {
        {"enter", [](LineInputDialog& d) { QTest::keyClick(d.AnswerEdit(), Qt::Key_Return); },
         "0032"},
        {"typing without clearing",
         [](LineInputDialog& d) {
             QTest::keyClicks(d.AnswerEdit(), "16");
             QTest::keyClick(d.AnswerEdit(), Qt::Key_Return);
         },
         "003216"},
        {"ok button", [](LineInputDialog& d) { d.findChild<QPushButton*>()->click(); }, "0032"},
        {"escape", [](LineInputDialog& d) { QTest::keyClick(d.AnswerEdit(), Qt::Key_Escape); }, ""},
        {"close", [](LineInputDialog& d) { d.close(); }, ""},
    };
    for (const Case& c : cases) {
        // The real dialogs, used here in place of the prepared answers of the other tests.
        QtDialogs dialogs;
        dialogs.SetParent(&Window());
        // Needed because a dialog rejected by the guard also returns an empty answer: without this
        // flag the escape and close cases could pass with their action never run.
        bool seen = false;
        QTimer run;
        run.setSingleShot(true);
        // LineInput blocks until its dialog closes, so the keys have to be sent from a timer that
        // fires inside the dialog's event loop.
        QObject::connect(&run, &QTimer::timeout, [&] {
            // The dialog is created inside LineInput and has to be looked up among the top-level
            // widgets.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<LineInputDialog*>(widget);
                if (dialog == nullptr || !dialog->isVisible()) continue;
                seen = true;
                EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Введите длину текста"));
                EXPECT_EQ(dialog->findChild<QLabel*>()->text(), QStringLiteral("длина строки"));
                EXPECT_EQ(dialog->findChildren<QPushButton*>().size(), 1);
                EXPECT_EQ(dialog->AnswerEdit()->cursorPosition(), 4);
                EXPECT_FALSE(dialog->AnswerEdit()->hasSelectedText());
                c.act(*dialog);
                // Rejecting here frees LineInput at once instead of leaving it to the five-second
                // guard.
                if (dialog->isVisible()) {
                    ADD_FAILURE() << c.name << ": the dialog is still open";
                    dialog->reject();
                }
                return;
            }
            run.start(10);  // not shown yet
        });
        // Started before the blocking call. While no visible dialog is found, the callback starts
        // the timer again after 10 ms.
        run.start(0);
        ModalGuard guard;
        const std::string answer =
            dialogs.LineInput("Введите длину текста", "длина строки", "0032");
        EXPECT_TRUE(seen) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        Settle();
        // Escape in the main window would end the loop, so this shows that the dialog's Escape did
        // not reach it.
        EXPECT_TRUE(program_->Loop().Running()) << c.name << ": keys of the dialog are its own";
    }
}

// The real message box, read while it runs: a long path on its second line
// must be shown whole, and a short text must still leave room for the title.
TEST_F(CommandsTest, MessageBoxShowsEveryLineWholeAndItsTitle) {
    struct Case {
        const char* title;
        const char* text;
    };
    // Two texts have a path on the second line that is much longer than the first; in the last
    // case the title is wider than the text and must set the width.
    const Case cases[] = {
        {"error",
         "Error reading\n/tmp/some/very/long/folder/name/with-a-long-name-of-the-file.txt"},
        {"Ошибка", "Ошибка чтения\n/home/user/.local/state/runeshift/last.charset"},
        {"Ошибка создания файла", "x"},
    };
    for (const Case& c : cases) {
        QtDialogs dialogs;
        dialogs.SetParent(&Window());
        bool seen = false;
        QTimer run;
        run.setSingleShot(true);
        QObject::connect(&run, &QTimer::timeout, [&] {
            // Message blocks just as LineInput does, so the box is found from the timer, through
            // the active modal widget.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                run.start(10);  // not shown yet
                return;
            }
            seen = true;
            // This is the object name Qt gives the label that holds the text of a message box.
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            const QFontMetrics metrics(label->font());
            // Each line is measured by itself, because the label must be as wide as its longest
            // line, not as the whole text set in one row.
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                EXPECT_GE(label->contentsRect().width(), metrics.horizontalAdvance(line))
                    << c.title << ": cut line " << line.toStdString();
            // The window system draws the title, so its width is estimated with the box's own
            // font.
            EXPECT_GT(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()))
                << c.title;
            // Closes the box, which lets Message return.
            box->accept();
        });
        run.start(0);
        ModalGuard guard;
        dialogs.Message(c.title, c.text);
        EXPECT_TRUE(seen) << c.title;
    }
}

}  // namespace
}  // namespace runeshift::testing
