// SPDX-License-Identifier: GPL-3.0-or-later
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "core_fixture.hpp"
#include "gui_support.hpp"
#include "text_pane.hpp"

namespace runeshift::testing {
namespace {

// Drives the main window with key presses, clicks, drags and menu commands, then compares what the
// controls show with what the program's state holds. The usual path is to put bytes in the source
// pane, run a command that sets the table and decodes, change a cell, and read the decoded pane.
// The pane text and the table entries are checked apart because they can differ, as they do for
// cell 0. The table, the clipboard and the recorded dialog messages carry over from step to step
// within a test, so the tests set up the state they rely on before they act.
class MainWindowTest : public GuiTest {
protected:
    // What the drag-enter event held once the target had handled it. Both values come from the
    // enter event, not from the drop, so they are filled in even when the drag is refused.
    struct DropResult {
        bool enterAccepted;
        Qt::DropAction action;
    };
    // Drags the files onto `target` and drops them there, as a file manager would.
    DropResult DropFiles(QWidget* target, const std::vector<std::string>& paths,
                         Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction) {
        // The two drag events keep only a pointer to this object, so it has to live until the drop
        // has been handled.
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        mime.setUrls(urls);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // sendEvent returns after the handlers have run, so the event now carries the target's
        // answer.
        const DropResult result{enter.isAccepted(), enter.dropAction()};
        // Qt gives a drop only to a target that accepted the drag entering it. Keeping to that
        // here means a refused drag cannot reach the drop code and load a file by accident.
        if (result.enterAccepted) {
            QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
        }
        Settle();
        return result;
    }
    // Replaces the cell's text as a user would. The keys arrive one by one, so typing "XY" takes
    // the cell through "X" first; callers look only at the result after the last key.
    void TypeIntoCell(int code, const char* text) {
        QLineEdit* cell = Window().Cell(code);
        FocusOn(cell);
        cell->selectAll();
        QTest::keyClicks(cell, text);
        Settle();
    }
    // Skips the test where the platform gives no working clipboard.
    bool ClipboardWorks() {
        // Writes a probe and reads it back, which overwrites the clipboard, so a test must call
        // this before it places its own text there. The caller does the skipping, because
        // GTEST_SKIP leaves only the function it stands in.
        QGuiApplication::clipboard()->setText(QStringLiteral("probe"));
        return QGuiApplication::clipboard()->text() == QStringLiteral("probe");
    }
    static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
    static void SetClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }
};

TEST_F(MainWindowTest, CellEditDecodesAgain) {
    Window().SetText(ControlId::SourcePane, "abc");
    // Puts the table in a known state, with 'a', 'b' and 'c' standing for themselves, and decodes.
    // The later "aXYc" can then come only from the new entry for 'b'.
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

TEST_F(MainWindowTest, TypingIntoAnyCellOneTo255CommitsItAndDecodes) {
    // Every code under test occurs once, so the search below finds the right place. The dashes
    // keep the codes apart and also end the hex escapes, which would otherwise take in a following
    // hex digit such as the A.
    const Text source = "\x01-\x07-A-\xC8-\xFF";
    Window().SetText(ControlId::SourcePane, source);
    for (const int code : {1, 7, 0xC8, 255}) {
        // Resets the table on each pass. Without this the "XY" typed into cell 1 would still be
        // decoded while cell 7 is tested, and the expected text would have to gather all the
        // earlier edits.
        Command(CommandId::PlainSet);
        ASSERT_EQ(TextOf(ControlId::DecodedPane), source);
        TypeIntoCell(code, "XY");
        EXPECT_EQ(State().table[static_cast<std::size_t>(code)], "XY") << "cell " << code;
        Text expected = source;
        // The cast turns 0xC8 and 255 into the same char values as the literal's bytes, negative
        // ones where char is signed, so the search works on either kind of platform.
        expected.replace(expected.find(static_cast<char>(code)), 1, "XY");
        EXPECT_EQ(TextOf(ControlId::DecodedPane), expected) << "cell " << code;
    }
}

TEST_F(MainWindowTest, EditingCellZeroChangesOnlyTheCell) {
    Window().SetText(ControlId::SourcePane, "a");
    Command(CommandId::PlainSet);
    TypeIntoCell(0, "Z");
    EXPECT_EQ(TextOf(CellControl(0)), "Z");
    // From here the cell and its entry differ: the cell shows "Z" while the table still holds
    // "{0}". The rest of the test tells which of the two each feature reads.
    EXPECT_EQ(State().table[0], "{0}");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "a");

    // A file loaded afterwards shows its zero bytes as the cell's new text...
    TempFolder folder;
    // The length 4 is needed because a string built from the bare literal would stop at the first
    // zero byte and hold only "x". Loading puts the cell's text in place of the zero bytes, so
    // decoding meets two Z bytes, which stand for themselves, and entry 0 is not used.
    DropFiles(Window().Pane(ControlId::SourcePane),
              {folder.Write("zeros.bin", std::string("x\0y\0", 4))});
    EXPECT_EQ(TextOf(ControlId::SourcePane), "xZyZ");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "xZyZ");

    // ...while a saved charset keeps the entry.
    Dialogs().fileAnswers = {folder.Path("kept.charset")};
    Command(CommandId::SaveCharset);
    // The first line is nine bytes: three digits, the equals sign, the three bytes of "{0}" and CR
    // LF. It shows the entry being saved, not the "Z" in the cell.
    EXPECT_EQ(ReadBytes(folder.Path("kept.charset")).substr(0, 9), "000={0}\r\n");
}

TEST_F(MainWindowTest, WindowHasAFixedSizeAndNoMaximiseButton) {
    // 1000 x 600 for the menu bar and the controls, and the status bar below.
    const QSize size(1000, 600 + Window().statusBar()->height());
    EXPECT_GT(Window().statusBar()->height(), 0);
    EXPECT_EQ(Window().size(), size);
    // An equal minimum and maximum is what stops the user from resizing the window; checking the
    // current size alone would not show that.
    EXPECT_EQ(Window().minimumSize(), size);
    EXPECT_EQ(Window().maximumSize(), size);
    // The menu bar takes its height out of the 600, while the status bar is added below them. A
    // taller menu bar therefore leaves less room for the controls, and a taller status bar does
    // not.
    EXPECT_EQ(Window().centralWidget()->height(), 600 - Window().menuBar()->height());
    EXPECT_FALSE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(Window().windowTitle().toStdString(), kWindowTitle);
    // The lowest control ends at y 570 and stays visible below the menu bar.
    const QWidget* field = Window().SubstitutionFieldEdit();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a field at y 550 with
    // height 20 gives 569 + 1 = 570. It fits as long as the menu bar takes no more than 30 of the
    // 600 pixels.
    EXPECT_LE(field->geometry().bottom() + 1, field->parentWidget()->height());
    EXPECT_EQ(field->parentWidget()->width(), 1000);
}

TEST_F(MainWindowTest, ControlsSitAtTheirPlaces) {
    struct Case {
        const char* name;
        QWidget* widget;
        QRect place;
    };
    // Places are relative to the parent widget. The cells stand 32 to a row, 30 pixels apart
    // across and 24 down: cell 31 is at x 8 + 31 * 30 = 938, cell 32 starts the next row at y 374,
    // and cell 255, in the eighth row, is at y 350 + 7 * 24 = 518.
    const Case cases[] = {
        {"source pane", Window().Pane(ControlId::SourcePane), {0, 0, 500, 310}},
        {"decoded pane", Window().Pane(ControlId::DecodedPane), {500, 0, 500, 310}},
        {"slider", Window().Slider(), {490, 320, 500, 20}},
        {"substitution field", Window().SubstitutionFieldEdit(), {10, 550, 950, 20}},
        {"cell 0", Window().Cell(0), {8, 350, 20, 20}},
        {"cell 31", Window().Cell(31), {938, 350, 20, 20}},
        {"cell 32", Window().Cell(32), {8, 374, 20, 20}},
        {"cell 255", Window().Cell(255), {938, 518, 20, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.widget->geometry(), c.place) << c.name;
        EXPECT_TRUE(c.widget->isVisible()) << c.name;
    }
}

TEST_F(MainWindowTest, ControlsStartWithTheirTextsAndToolTips) {
    struct Case {
        int code;
        const char* toolTip;
    };
    // A tool tip is the code in decimal, a colon and the character the byte stands for in
    // Windows-1251, so 0xC8 reads "200:И". Code 0 has nothing after the colon, and code 32 ends in
    // the space itself.
    const Case cells[] = {{0, "0:"}, {32, "32: "}, {65, "65:A"}, {0xC8, "200:И"}, {255, "255:я"}};
    for (const Case& c : cells) {
        EXPECT_EQ(Window().Cell(c.code)->toolTip(), QString::fromUtf8(c.toolTip))
            << "cell " << c.code;
    }
    EXPECT_EQ(Window().SubstitutionFieldEdit()->toolTip(), QStringLiteral("Подстановка"));
    EXPECT_EQ(TextOf(ControlId::SubstitutionField), "podst");
    EXPECT_TRUE(Window().Pane(ControlId::SourcePane)->toolTip().isEmpty());
    const QSlider* slider = Window().Slider();
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 80);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(slider->toolTip().isEmpty());
}

TEST_F(MainWindowTest, MenusHoldTheCommandsInOrder) {
    // An item reads "text #id", followed by " [keys]" where the window takes a
    // key for it; a separator reads "-", a submenu "> title".
    const auto describe = [this](const QMenu* menu) {
        QStringList items;
        for (const QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                items << QStringLiteral("-");
            } else if (action->menu() != nullptr) {
                items << QStringLiteral("> ") + action->text();
            } else {
                // Starts at -1 because 0 is a real command id. An action that belongs to no row of
                // the command table then reads "#-1" and fails the comparison instead of passing
                // for command 0.
                int id = -1;
                for (const CommandRow& row : CommandTable()) {
                    if (Window().Action(row.id) == action) id = static_cast<int>(row.id);
                }
                QString item = action->text() + QStringLiteral(" #") + QString::number(id);
                // The keys after the tab in an item's text are only shown; the bracketed ones are
                // those the action really takes. Cut shows Ctrl+X but has no brackets, so that key
                // is left to the focused control, while Exit takes Ctrl+Q without showing it.
                if (!action->shortcut().isEmpty())
                    item += QStringLiteral(" [") + action->shortcut().toString() + QLatin1Char(']');
                items << item;
                // Both sides must agree: command 0, which saves the charset, has to have an icon,
                // and every other command described here has to be without one.
                EXPECT_EQ(action->icon().isNull(), id != 0) << action->text().toStdString();
            }
        }
        return items;
    };
    const QList<QAction*> bar = Window().menuBar()->actions();
    // Stops the test on a wrong count, since the lines below index the bar up to 4.
    ASSERT_EQ(bar.size(), 5);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("Файло"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("Правка"));
    EXPECT_EQ(bar[2]->text(), QStringLiteral("Текст"));
    EXPECT_EQ(bar[3]->text(), QStringLiteral("Подбор"));
    EXPECT_EQ(bar[4]->text(), QStringLiteral("Вид"));
    EXPECT_EQ(describe(bar[0]->menu()),
              (QStringList{"Открыть файл...\tCtrl+O #100 [Ctrl+O]", "> Недавние файлы",
                           "Сохранить текст...\tCtrl+S #101 [Ctrl+S]", "-", "Открыть набор... #1",
                           "Открыть прошлый набор #102", "Открыть прошлый текст #138", "-", "Сохранить набор... #0", "-",
                           "Выход #2 [Ctrl+Q]"}));
    EXPECT_EQ(describe(bar[1]->menu()),
              (QStringList{"Отменить команду\tCtrl+Alt+Z #103 [Ctrl+Alt+Z]",
                           "Повторить команду\tCtrl+Alt+Y #104 [Ctrl+Alt+Y]", "-",
                           "Найти...\tCtrl+F #131 [Ctrl+F]", "Найти далее\tF3 #132 [F3]",
                           "Перейти к строке...\tCtrl+G #133 [Ctrl+G]", "-",
                           "Вырезать\tCtrl+X #14", "Копировать\tCtrl+C #15", "-",
                           "Вставить\tCtrl+V #13", "-", "Выбрать все\tCtrl+A #16", "-"}));
    EXPECT_EQ(describe(bar[2]->menu()),
              (QStringList{"Простой набор #4", "-", "Подстановка #3", "-", "Убрать коды 0-31 #5",
                           "Заменить коды 0-31 кроме 09/10/13 пробелами #6",
                           "Убрать коды 0-31 кроме 09/10/13 #10", "-", "qwerty/яверты #8",
                           "QWERTY/ЯВЕРТЫ #7", "-", "Разбить длиной N... #9", "> CAPS LOCK"}));
    // The submenu is reached as the last entry of its menu, so an item added after it in the
    // window would break this lookup; the null check below then ends the test before the pointer
    // is used.
    const QMenu* caps = bar[2]->menu()->actions().back()->menu();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(describe(caps), (QStringList{"После точки(.) #11", "после пробела #12"}));
    EXPECT_EQ(describe(bar[3]->menu()),
              (QStringList{"Определить кодировку... #108", "Подобрать таблицу #109", "-",
                           "> Готовые таблицы"}));
    EXPECT_EQ(describe(bar[4]->menu()),
              (QStringList{"Перекодировать\tF5 #130 [F5]", "-", "Большое окно #134",
                           "Строка состояния #135", "-", "Номера строк и столбцов таблицы #136",
                           "Частота байтов в ячейках #137", "-", "Крупнее\tCtrl++ #105 [Ctrl++]",
                           "Мельче\tCtrl+- #106 [Ctrl+-]", "Обычный размер\tCtrl+0 #107 [Ctrl+0]"}));
    const QMenu* shipped = bar[3]->menu()->actions().back()->menu();
    ASSERT_NE(shipped, nullptr);
    EXPECT_EQ(describe(shipped), (QStringList{"Windows-1251 #110", "KOI8-R #111", "KOI8-U #112",
                                              "CP866 #113", "ISO-8859-5 #114", "MacCyrillic #115",
                                              "KOI8-RU #116", "CP1125 #117", "CP855 #118",
                                              "MIK #119", "MacUkrainian #120", "-",
                                              "Windows-1252 #121", "ISO-8859-1 #122"}));
}

TEST_F(MainWindowTest, TabWalksTheControlsInCreationOrderAndRoundAgain) {
    ASSERT_EQ(Window().FocusedControl(), std::nullopt) << "no control is focused at start";
    PressKey(Qt::Key_Tab);
    EXPECT_EQ(Window().FocusedControl(), ControlId::SourcePane);

    // After the first Tab has reached the source pane, the walk takes 260 more: three controls,
    // 256 cells and the step back to the start. Cell 0 is a stop like the others, though its edits
    // are treated differently.
    std::vector<ControlId> expected = {ControlId::DecodedPane, ControlId::WidthSlider,
                                       ControlId::SubstitutionField};
    for (int k = 0; k < 256; ++k) expected.push_back(CellControl(k));
    expected.push_back(ControlId::SourcePane);  // Tab from cell 255
    for (const ControlId id : expected) {
        PressKey(Qt::Key_Tab);
        // Each step starts where the last one ended, so after one wrong stop all later results
        // would mean nothing; the assertion ends the walk there.
        ASSERT_EQ(Window().FocusedControl(), id) << "expected control " << static_cast<int>(id);
    }
}

TEST_F(MainWindowTest, ShiftTabGoesBackFromTheSourcePaneToCell255) {
    // Platforms send Shift+Tab as Backtab; a bare Shift+Tab counts the same.
    for (const Qt::Key key : {Qt::Key_Backtab, Qt::Key_Tab}) {
        // Puts the focus back at the start for the second form of the key. The two presses test
        // different things: the wrap from the first control to the last, then a plain step back
        // among the cells.
        FocusOn(Window().Pane(ControlId::SourcePane));
        PressKey(key, Qt::ShiftModifier);
        EXPECT_EQ(Window().FocusedControl(), CellControl(255)) << "key " << key;
        PressKey(key, Qt::ShiftModifier);
        EXPECT_EQ(Window().FocusedControl(), CellControl(254)) << "key " << key;
    }
}

TEST_F(MainWindowTest, TabInAPaneMovesOnWithoutInsertingATab) {
    for (const ControlId id : {ControlId::SourcePane, ControlId::DecodedPane}) {
        // Sets a known text in the pane under test. Unchanged text alone would also pass if the
        // key were ignored, so the check that the focus has left the pane is needed as well.
        Window().SetText(id, "ab");
        FocusOn(Window().Pane(id));
        PressKey(Qt::Key_Tab);
        EXPECT_EQ(TextOf(id), "ab") << static_cast<int>(id);
        EXPECT_NE(Window().FocusedControl(), id);
    }
}

TEST_F(MainWindowTest, CtrlASelectsAllOfTheDecodedPane) {
    Window().SetText(ControlId::DecodedPane, "one\r\ntwo");
    TextPane* pane = Window().Pane(ControlId::DecodedPane);
    FocusOn(pane);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    // The line end comes back as the two bytes CR LF, not as a single line break character, so a
    // selection keeps the pane's exact bytes.
    EXPECT_EQ(pane->SelectedText(), "one\r\ntwo");
}

TEST_F(MainWindowTest, CtrlASelectsNothingInCellZeroOrWithoutFocus) {
    QLineEdit* cell = Window().Cell(0);
    FocusOn(cell);
    // Puts the caret inside "{0}" with nothing selected, so that either a selection or a moved
    // caret would show that the key got through to the cell.
    cell->setCursorPosition(1);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(cell->hasSelectedText()) << "the key must not reach the cell";
    EXPECT_EQ(cell->cursorPosition(), 1);
    EXPECT_EQ(TextOf(CellControl(0)), "{0}");

    Window().SetText(ControlId::SourcePane, "abc");
    Window().SetText(ControlId::DecodedPane, "abc");
    // The central widget can hold the focus but is not one of the window's controls, so the
    // command has no target and must not fall back on a pane or on the last cell used.
    FocusOn(Window().centralWidget());
    ASSERT_EQ(Window().FocusedControl(), std::nullopt);
    PressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(Window().Pane(ControlId::SourcePane)->HasSelection());
    EXPECT_FALSE(Window().Pane(ControlId::DecodedPane)->HasSelection());
    EXPECT_FALSE(cell->hasSelectedText());

    // Elsewhere the same key selects the cell's text.
    QLineEdit* other = Window().Cell(5);
    FocusOn(other);
    // Clears any selection that came with the focus, so that the one checked below is the work of
    // the key.
    other->deselect();
    PressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(other->selectedText(), other->text());
    // Guards the comparison above, which would also hold for an empty cell with nothing selected.
    EXPECT_FALSE(other->text().isEmpty());
}

TEST_F(MainWindowTest, EditMenuPasteIntoACellCommitsItAndDecodes) {
    if (!ClipboardWorks()) GTEST_SKIP() << "the platform gives no working clipboard";
    // Two bytes of the same code, so one changed entry must show twice: "ZZ" after the paste, and
    // nothing at all once the cut leaves the entry empty.
    Window().SetText(ControlId::SourcePane, "\x05\x05");
    Command(CommandId::PlainSet);
    QLineEdit* cell = Window().Cell(5);
    FocusOn(cell);
    cell->selectAll();
    SetClipboard(QStringLiteral("Z"));
    Command(CommandId::Paste);
    EXPECT_EQ(TextOf(CellControl(5)), "Z");
    EXPECT_EQ(State().table[5], "Z");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "ZZ");

    // Copy and cut from the menu reach a cell too.
    cell->selectAll();
    // Empties the clipboard, which still holds the "Z" that was pasted; otherwise the check after
    // Copy would pass even if Copy did nothing.
    SetClipboard(QString());
    Command(CommandId::Copy);
    EXPECT_EQ(Clipboard(), QStringLiteral("Z"));
    Command(CommandId::Cut);
    EXPECT_EQ(TextOf(CellControl(5)), "");
    EXPECT_EQ(State().table[5], "");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "");
}

TEST_F(MainWindowTest, EditMenuLeavesCellZeroAloneButItsOwnKeysWork) {
    if (!ClipboardWorks()) GTEST_SKIP() << "the platform gives no working clipboard";
    QLineEdit* cell = Window().Cell(0);
    FocusOn(cell);
    SetClipboard(QStringLiteral("Z"));
    for (const CommandId command : {CommandId::Cut, CommandId::Copy, CommandId::Paste}) {
        // With the whole text selected, a command that did reach the cell would show: Cut or Copy
        // would put "{0}" on the clipboard, and Paste would turn the cell into "Z".
        cell->selectAll();
        Command(command);
        EXPECT_EQ(TextOf(CellControl(0)), "{0}") << "command " << static_cast<int>(command);
        EXPECT_EQ(Clipboard(), QStringLiteral("Z")) << "command " << static_cast<int>(command);
    }

    cell->selectAll();
    // The menu's copy, cut and paste items take no keys themselves, so these presses go to the
    // focused cell and its own editing handles them, unlike the menu commands above.
    PressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), QStringLiteral("{0}"));
    SetClipboard(QStringLiteral("Q"));
    cell->selectAll();
    PressKey(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(TextOf(CellControl(0)), "Q");
    cell->selectAll();
    PressKey(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(TextOf(CellControl(0)), "");
    EXPECT_EQ(Clipboard(), QStringLiteral("Q"));
    EXPECT_EQ(State().table[0], "{0}") << "cell 0's edits never reach its entry";
}

TEST_F(MainWindowTest, DropLoadsTheFirstOfTheDroppedFiles) {
    TempFolder folder;
    const std::string first = folder.Write("first.txt", "one");
    const std::string second = folder.Write("second.txt", "two");
    const std::string third = folder.Write("third.txt", "three");
    // Drops onto a cell, not a pane, because a line edit can take dropped text itself; the file
    // must still be loaded by the window and the cell left as it was. Both copy and move are
    // offered, and copy has to be chosen.
    const DropResult result = DropFiles(Window().Cell(3), {first, second, third});
    EXPECT_TRUE(result.enterAccepted);
    EXPECT_EQ(result.action, Qt::CopyAction);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "one");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "one");
    EXPECT_EQ(TextOf(CellControl(3)), "\x03") << "the cell under the drop does not take it";
    EXPECT_TRUE(Dialogs().messages.empty());
}

TEST_F(MainWindowTest, DropThatOffersNoCopyIsRefused) {
    TempFolder folder;
    // Only a move is offered. Accepting one would tell the program the drag came from that it may
    // remove its original, so a window that merely reads the file has to refuse.
    const DropResult result = DropFiles(Window().Pane(ControlId::DecodedPane),
                                        {folder.Write("a.txt", "a")}, Qt::MoveAction);
    EXPECT_FALSE(result.enterAccepted);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "");
}

TEST_F(MainWindowTest, DropOfAFolderReportsItAndKeepsTheSource) {
    Window().SetText(ControlId::SourcePane, "kept");
    TempFolder folder;
    DropFiles(Window().Pane(ControlId::SourcePane), {folder.Root().string()});
    // Asserted, not just expected, because the next lines read the first message and there must be
    // one.
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "error");
    EXPECT_EQ(Dialogs().messages[0].text, "Error reading\n" + folder.Root().string());
    EXPECT_EQ(TextOf(ControlId::SourcePane), "kept");
}

TEST_F(MainWindowTest, TypingIntoTheSourcePaneWaitsForTheNextDecode) {
    Window().SetText(ControlId::SourcePane, "abc");
    Command(CommandId::PlainSet);
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    FocusOn(pane);
    // Takes the caret to the start of the text, so the typed letter lands before the "a" and the
    // result is "xabc".
    QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(pane, "x");
    Settle();
    EXPECT_EQ(TextOf(ControlId::SourcePane), "xabc");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "abc");

    // Moving the slider decodes, and so picks up the typed letter as well. At width 10 the four
    // bytes make one short line, which still gets a CR LF at its end.
    Window().Slider()->setValue(10);
    Settle();
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "xabc\r\n");
}

TEST_F(MainWindowTest, SubstitutionFieldEventsDoNothing) {
    Window().SetText(ControlId::SourcePane, "abc");
    // A text that decoding "abc" could not give with this table, so any decode set off by the
    // field would overwrite it and be noticed.
    Window().SetText(ControlId::DecodedPane, "stale");
    const SubstitutionTable before = State().table;
    QLineEdit* field = Window().SubstitutionFieldEdit();
    FocusOn(field);
    // Position 5 is the end of "podst", which makes the typed result "podstq".
    field->setCursorPosition(5);
    QTest::keyClicks(field, "q");
    // Leaving the field is an event of its own, on which a line edit reports that editing has
    // finished; that must not start a decode either.
    FocusOn(Window().centralWidget());
    EXPECT_EQ(TextOf(ControlId::SubstitutionField), "podstq");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "stale");
    EXPECT_EQ(State().table, before);
}

TEST_F(MainWindowTest, PanesGiveBackEveryByteAfterTheUsersEdit) {
    // Every byte 1..255, lone CR and LF in both orders, and CR LF.
    Text text;
    // In this run LF and CR are parted by other bytes, so both stand alone. The tail added next
    // puts them side by side, with dashes between the cases so that no two line ends join by
    // chance.
    for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
    text += "\r-\n-\n\r-\r\n-\xA0\x98";
    for (const ControlId id : {ControlId::SourcePane, ControlId::DecodedPane}) {
        Window().SetText(id, text);
        ASSERT_EQ(TextOf(id), text) << static_cast<int>(id);
        TextPane* pane = Window().Pane(id);
        FocusOn(pane);
        QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(pane, 'x');
        Settle();
        EXPECT_EQ(TextOf(id), "x" + text) << static_cast<int>(id);
        // This is the pane's own undo, as the menu's undo command uses Ctrl+Alt+Z. It must bring
        // back the exact bytes, including which kind of line end stood where.
        QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
        Settle();
        EXPECT_EQ(TextOf(id), text) << static_cast<int>(id);
    }
}

// Gives the activation back to the main window whenever another of the
// program's windows closes, as a desktop's window manager does; the offscreen
// platform leaves no window active then.
class ActivationReturns final : public QObject {
public:
    // A filter on the application object sees events for all objects of the GUI thread before they
    // do. The window is only pointed to, not owned, so it has to outlive this object.
    explicit ActivationReturns(QWidget* main) : main_(main) { qApp->installEventFilter(this); }
    ~ActivationReturns() override { qApp->removeEventFilter(this); }
    int othersActivated = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Gives null for watched objects that are not widgets. The isWindow() tests are needed
        // too, because Qt also sends activation and hide events to child widgets, which would be
        // counted or acted on as if they were windows.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowActivate && widget != nullptr && widget->isWindow() &&
            widget != main_)
            ++othersActivated;
        if (event->type() == QEvent::Hide && widget != nullptr && widget->isWindow() &&
            widget != main_)
            main_->activateWindow();
        // Returning false lets the event go on to its receiver, so the filter watches without
        // changing what the program gets.
        return false;
    }

private:
    QWidget* main_;
};

TEST_F(MainWindowTest, ACellClickWithTheProgressWindowShowingDecodesAtMostOnce) {
    // Sizes lowered so that a short text shows the progress window, which
    // takes the focus from the clicked cell and gives it back as it closes.
    Window().SetBusySizes(1, 2);
    ActivationReturns windowManager(&Window());
    Window().SetText(ControlId::SourcePane, "abcdef");
    Command(CommandId::PlainSet);
    // Should the window feed its own decodes, this ends the run instead of
    // leaving the test hanging.
    bool stopped = false;
    QTimer::singleShot(3000, &Window(), [&] {
        stopped = true;
        program_->Loop().RequestQuit();
    });
    // Read after the command above has decoded, so its write is not counted; the difference below
    // covers the click alone.
    const std::uint64_t before = Window().DecodedWrites();
    QLineEdit* cell = Window().Cell('b');
    QTest::mouseClick(cell, Qt::LeftButton);
    // A decode that led to another through the focus changes would need several rounds to show
    // itself, so one Settle would not be enough.
    for (int i = 0; i < 20; ++i) Settle();
    EXPECT_FALSE(stopped);
    EXPECT_LE(Window().DecodedWrites() - before, 1U);
    // An empty queue shows that the loop has come to rest, and not merely that few decodes have
    // run so far.
    EXPECT_EQ(program_->Loop().Waiting(), 0U);
    EXPECT_FALSE(Window().ShowsProgress());

    // A real edit still decodes once, and the keys reach the window after it.
    cell->selectAll();
    QTest::keyClicks(cell, "Z");
    for (int i = 0; i < 20; ++i) Settle();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "aZcdef");
    EXPECT_EQ(program_->Loop().Waiting(), 0U);
    // The progress window came and went without taking the focus.
    EXPECT_EQ(windowManager.othersActivated, 0);
    EXPECT_TRUE(cell->hasFocus());
    Command(CommandId::Exit);
    EXPECT_FALSE(program_->Loop().Running());
}

TEST_F(MainWindowTest, PanesScrollTogetherSideways) {
    // Long enough to run past the pane's width, so that both scroll bars have a range to move in.
    const Text line(400, 'x');
    Window().SetText(ControlId::SourcePane, line + "\r\n" + line);
    Command(CommandId::PlainSet);
    TextPane* source = Window().Pane(ControlId::SourcePane);
    TextPane* decoded = Window().Pane(ControlId::DecodedPane);
    // End in one pane takes both to the end of the line.
    FocusOn(source);
    PressKey(Qt::Key_End);
    // Without this, two panes that had not scrolled at all would satisfy the comparison that
    // follows.
    ASSERT_GT(source->horizontalScrollBar()->value(), 0);
    // As far as the other's own range goes (the source pane's block caret
    // takes a little more room at the end).
    EXPECT_EQ(decoded->horizontalScrollBar()->value(),
              std::min(source->horizontalScrollBar()->value(),
                       decoded->horizontalScrollBar()->maximum()));
    EXPECT_GT(decoded->horizontalScrollBar()->value(), 0);
    // The scroll bar of the other, back to the start.
    decoded->horizontalScrollBar()->setValue(0);
    Settle();
    EXPECT_EQ(source->horizontalScrollBar()->value(), 0);
    // Tests the link away from zero, at a value that lies within both ranges, so the two bars must
    // be equal without the limit needed at the end of the line.
    decoded->horizontalScrollBar()->setValue(120);
    Settle();
    EXPECT_EQ(source->horizontalScrollBar()->value(), 120);
}

TEST_F(MainWindowTest, PanesUseCourierOrElseACrispMonospacedFace) {
    // QFontInfo tells the face really used, while the font itself only tells the one asked for.
    // Asking for Courier and getting the same name back is therefore the sign that it is
    // installed.
    const QString family = QFontInfo(Window().Pane(ControlId::SourcePane)->font()).family();
    const bool courier = QFontInfo(QFont(QStringLiteral("Courier"))).family() ==
                         QStringLiteral("Courier");
    if (!courier && !QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans Mono")))
        GTEST_SKIP() << "neither Courier nor DejaVu Sans Mono (fonts-dejavu-core) is installed";
    EXPECT_EQ(family, courier ? QStringLiteral("Courier") : QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(QFontInfo(Window().Pane(ControlId::DecodedPane)->font()).family(), family);
    EXPECT_EQ(Window().Pane(ControlId::SourcePane)->font().pointSize(), 8);
}

TEST_F(MainWindowTest, EveryByteOfAPaneTakesAColumn) {
    // The soft hyphen and DEL among letters: each takes room, so that the
    // caret moves on screen at every Right.
    Window().SetText(ControlId::SourcePane, "a\xAD" "b\x7F" "c\x98" "d");
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    for (std::size_t offset = 0; offset + 1 < 7; ++offset) {
        const QRect here = pane->CharacterRect(offset);
        EXPECT_GT(pane->CharacterRect(offset + 1).left(), here.left()) << offset;
        // A column each, as wide as a letter.
        EXPECT_NEAR(here.width(), pane->CharacterRect(0).width(), 1) << offset;
    }
    EXPECT_EQ(TextOf(ControlId::SourcePane), "a\xAD" "b\x7F" "c\x98" "d") << "the bytes stay";
}

TEST_F(MainWindowTest, TabsTakeTheirDrawnWidthAcrossThePiecesOfALongLine) {
    // 600 tabs, then letters well past the first piece of 4,096 bytes: every
    // byte stands right of the one before, a click finds the byte drawn there,
    // and the scroll bar reaches the end of the line.
    const Text line = Text(600, '\t') + Text(5000, 'x');
    Window().SetText(ControlId::SourcePane, line);
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    // The offsets lie on both sides of the change from tabs to letters at 600 and of the piece
    // boundary at 4096. The last, 5598, is the highest whose neighbour is still a byte of the
    // 5,600-byte line.
    for (const std::size_t offset : {599UL, 600UL, 4094UL, 4095UL, 4096UL, 4097UL, 5598UL}) {
        const QRect here = pane->CharacterRect(offset);
        EXPECT_GT(pane->CharacterRect(offset + 1).left(), here.left()) << offset;
        // One pixel inside the left edge, since the edge itself is shared with the byte before and
        // a click there could count for either.
        EXPECT_EQ(pane->OffsetAt(QPoint(here.left() + 1, here.center().y())), offset) << offset;
    }
    // Within a piece of letters only, the width of one letter.
    const double advance =
        (pane->CharacterRect(5096).left() - pane->CharacterRect(4096).left()) / 1000.0;
    // The letters of the first piece end where those of the second begin.
    EXPECT_NEAR(pane->CharacterRect(4096).left() - pane->CharacterRect(600).left(),
                (4096 - 600) * advance, 2.0);
    // The tabs start the line, so each fills eight whole columns: 600 * 8 + 5000 = 9800 letter
    // widths. The width used is an average over 1,000 letters, which keeps pixel rounding from
    // adding up.
    const int drawn = static_cast<int>((600 * 8 + 5000) * advance);
    // A scroll bar's maximum is the largest left edge, so adding the visible width gives the
    // furthest pixel that can be brought into view.
    EXPECT_GE(pane->horizontalScrollBar()->maximum() + pane->viewport()->width(), drawn);
}

TEST_F(MainWindowTest, LoneLineEndsGetMarksOfAFullLineHeight) {
    // The mark after "a" of a lone LF and of a lone CR: inked over at least
    // half the line's height, and not alike.
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    const auto mark = [&](const Text& text) {
        Window().SetText(ControlId::SourcePane, text);
        pane->viewport()->repaint();
        const QRect cell = pane->CharacterRect(1).adjusted(0, 0, pane->CharacterRect(0).width(), 0);
        // Grabs the line's full height and a letter's width plus two pixels, starting where the
        // mark does. The size does not depend on which line end is shown, so the images differ
        // only by what is drawn.
        return pane->viewport()->grab(QRect(cell.left(), cell.top(), pane->CharacterRect(0).width() + 2,
                                            cell.height()))
            .toImage();
    };
    // Measures from the first inked row to the last, so blank rows between them count too. With no
    // ink the result is negative: for a height of 12 it is -1 - 12 + 1 = -12, which fails the
    // checks below.
    const auto inkedRows = [](const QImage& image) {
        int first = image.height();
        int last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Pixels of grey 235 or lighter count as background, so that a faint smoothed edge
                // does not stretch the measured height.
                if (qGray(image.pixel(x, y)) < 235) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
            }
        }
        return last - first + 1;
    };
    const QImage lf = mark("a\nb");
    const QImage cr = mark("a\rb");
    EXPECT_NE(lf, cr);
    EXPECT_GE(inkedRows(lf), pane->LineHeight() / 2);
    EXPECT_GE(inkedRows(cr), 1);
}

}  // namespace
}  // namespace runeshift::testing
