// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own commands beyond the menus of old: opening and saving text,
// recent files, the command history, the table kept between runs and the
// pane zoom.
#include <sys/stat.h>

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "cell_grid.hpp"
#include "charset_file.hpp"
#include "core_fixture.hpp"
#include "gui_support.hpp"
#include "headless_controls.hpp"
#include "qt_dialogs.hpp"
#include "quit_signals.hpp"
#include "reference_text.hpp"
#include "source_decoding.hpp"
#include "state_files.hpp"
#include "status_line.hpp"
#include "temp_folder.hpp"
#include "text_pane.hpp"
#include "view_settings.hpp"
#include "windows1251.hpp"

namespace runeshift::testing {
namespace {

// Every byte a text can hold, 1..255, with the bytes of a line break too.
Text EveryByte() {
    Text bytes;
    // The loop yields LF and CR apart and in that order, so the CR LF pair has to be added after
    // it.
    for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes + "\r\nend";
}

// Drives the running window as a user would. Command and PressKey give the orders, and Dialogs()
// answers from lists filled beforehand, in order, and records the requests and messages it gets. A
// list that has run out counts as a cancelled dialog. Results are read from the panes, the cells
// and State(). StartProgram begins a new run while the files on disk stay, which is how the tests
// check what is remembered.
class WindowCommandsTest : public GuiTest {
protected:
    void SetUp() override {
        // Both files outlast a run, so they are removed before the base class sets up: a window
        // started with them would take over the zoom, size or options that the last test left.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(SettingsPath());
        std::filesystem::remove(ViewStatePath());
        GuiTest::SetUp();
    }
    std::string LastCharset() { return Window().LastCharsetPath(); }
    // The user types over the whole of a cell.
    void Retype(int code, const QString& text) {
        QLineEdit* cell = Window().Cell(code);
        FocusOn(cell);
        // With the contents selected the typing replaces them. Otherwise Retype('A', "Ж") would
        // add to the A already in the cell.
        cell->selectAll();
        TypeText(cell, text);
        Settle();
    }
    double PaneFontSize(ControlId id) { return Window().Pane(id)->font().pointSizeF(); }

    // GoogleTest makes a new fixture object for each test, so no test sees another's files.
    TempFolder folder;
};

TEST_F(WindowCommandsTest, OpenedFileSavesBackByteForByteInBothEncodings) {
    const std::string source = folder.Write("every.bin", EveryByte());
    Dialogs().fileAnswers = {source};
    Command(CommandId::OpenSourceFile);
    ASSERT_EQ(TextOf(ControlId::SourcePane), EveryByte());
    // The table maps each code to itself at the start, so decoding must change nothing, control
    // codes and line breaks included.
    ASSERT_EQ(TextOf(ControlId::DecodedPane), EveryByte());

    Dialogs().fileAnswers = {folder.Path("out-1251.txt"), folder.Path("out-utf8.txt")};
    // The answers go in pairs: the first save takes out-1251.txt with Windows1251, the second
    // out-utf8.txt with Utf8.
    Dialogs().encodings = {TextEncoding::Windows1251, TextEncoding::Utf8};
    Command(CommandId::SaveDecodedText);
    Command(CommandId::SaveDecodedText);
    EXPECT_EQ(ReadBytes(folder.Path("out-1251.txt")), EveryByte());
    const std::string utf8 = ReadBytes(folder.Path("out-utf8.txt"));
    EXPECT_EQ(utf8, Windows1251ToUtf8(EveryByte()));
    // The comparison above uses the program's own conversion, so a loss on the way to UTF-8 would
    // pass it. Converting back shows the loss. Byte 0x98, which has no character in Windows-1251,
    // must return as well.
    const Utf8Conversion back = Utf8ToWindows1251(utf8);
    ASSERT_EQ(back.status, Utf8Conversion::Status::Ok);
    EXPECT_EQ(back.text, EveryByte());
    EXPECT_TRUE(Dialogs().messages.empty());
}

TEST_F(WindowCommandsTest, SaveTextThatCannotBeWrittenKeepsTheOldFileAndSaysSo) {
    Window().SetText(ControlId::DecodedPane, "new");
    // The folder of this path does not exist, so the file cannot be created.
    const std::string inMissingFolder = folder.Path("missing/out.txt");
    Dialogs().fileAnswers = {inMissingFolder};
    Command(CommandId::SaveDecodedText);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "Ошибка");
    EXPECT_EQ(Dialogs().messages[0].text, "Ошибка создания файла\n" + inMissingFolder);
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));

    // The save before this one used up the only file answer.
    Command(CommandId::SaveDecodedText);  // cancelled: nothing at all
    EXPECT_EQ(Dialogs().messages.size(), 1U);
}

TEST_F(WindowCommandsTest, OpenedFilesAreRecentAndReopenFromTheirMenu) {
    const std::string first = folder.Write("first.txt", "one");
    const std::string second = folder.Write("second.txt", "two");
    const std::string missing = folder.Path("missing.txt");
    // The first file is opened twice and must move to the front of the list without standing in it
    // twice.
    Dialogs().fileAnswers = {first, second, first, missing};
    for (int i = 0; i < 4; ++i) Command(CommandId::OpenSourceFile);
    // Newest first, each once; a file that did not load is not listed.
    EXPECT_EQ(Window().RecentFiles(),
              (QStringList{QString::fromStdString(first), QString::fromStdString(second)}));
    ASSERT_EQ(Dialogs().messages.size(), 1U) << "the missing file's read error";

    QMenu* recent = Window().RecentFilesMenu();
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions()[1]->text(), QString::fromStdString(second));
    // Opening from the menu counts as a use too: the second entry is loaded and moves to the
    // front.
    recent->actions()[1]->trigger();
    Settle();
    EXPECT_EQ(TextOf(ControlId::SourcePane), "two");
    EXPECT_EQ(Window().RecentFiles().front(), QString::fromStdString(second));

    // The list is the user's across runs, and holds the last ten only.
    for (int i = 0; i < 12; ++i) {
        // Twelve names, f0 to f11, join the two already listed, so the oldest must fall off. f11
        // is the newest and is looked for at the front after the restart.
        Dialogs().fileAnswers = {folder.Write(std::string(1, 'f').append(std::to_string(i)), "x")};
        Command(CommandId::OpenSourceFile);
    }
    StartProgram();
    ASSERT_EQ(Window().RecentFilesMenu()->actions().size(), 10);
    EXPECT_EQ(Window().RecentFiles().front(), QString::fromStdString(folder.Path("f11")));
}

TEST_F(WindowCommandsTest, EachKindOfCommandIsUndoneAndRedoneAsAWhole) {
    const std::string charset = folder.Write("x.charset", "065=X\r\n066=\r\n");
    struct Case {
        const char* name;
        CommandId command;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"preset", CommandId::RemoveControlCodes, [] {}},
        {"substitution", CommandId::Substitute, [] {}},
        {"layout", CommandId::LayoutLower, [] {}},
        {"set load", CommandId::LoadCharset, [&] { Dialogs().fileAnswers = {charset}; }},
        {"split", CommandId::SplitByLength, [&] { Dialogs().lineAnswers = {"2"}; }},
    };
    for (const Case& c : cases) {
        // A new run gives each case an empty history, which the check after the undo relies on.
        StartProgram();
        Window().SetText(ControlId::SourcePane, "AB\x01q");
        Retype('q', QStringLiteral("Щ"));  // a user's own edit first
        // Taken after the user's edit of the cell q, so undo has to return to a table that holds Щ
        // and not to the plain one.
        const SubstitutionTable table = State().table;
        const Text cellA = TextOf(CellControl('A'));
        c.prepare();
        Command(c.command);
        const SubstitutionTable changed = State().table;
        const Text changedSource = TextOf(ControlId::SourcePane);
        // A command that did nothing would pass the comparisons with the old table below without
        // undoing anything.
        ASSERT_TRUE(changed != table || changedSource != "AB\x01q") << c.name;

        Command(CommandId::UndoCommand);
        EXPECT_EQ(State().table, table) << c.name;
        EXPECT_EQ(TextOf(CellControl('A')), cellA) << c.name;
        EXPECT_EQ(TextOf(CellControl('q')), "\xD9") << c.name;
        EXPECT_EQ(TextOf(ControlId::SourcePane), "AB\x01q") << c.name;
        // The decoded pane has to match the restored table and source, not merely the text it
        // showed before the command.
        EXPECT_EQ(TextOf(ControlId::DecodedPane), DecodeText("AB\x01q", table)) << c.name;
        // One undo empties the history, so the user's edit of a cell is not a step of it.
        EXPECT_FALSE(Window().Action(CommandId::UndoCommand)->isEnabled()) << c.name;

        Command(CommandId::RedoCommand);
        EXPECT_EQ(State().table, changed) << c.name;
        EXPECT_EQ(TextOf(ControlId::SourcePane), changedSource) << c.name;
        // Redo is compared cell by cell, since the table could be right while a cell on screen
        // still shows the old text.
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(TextOf(CellControl(k)), changed[static_cast<std::size_t>(k)]) << c.name;
    }
}

// Undo and redo write back only the codes that the command changed: the
// user's own edit of another cell, made after it, stays.
TEST_F(WindowCommandsTest, UndoAndRedoKeepALaterEditOfACellTheCommandLeftAlone) {
    Window().SetText(ControlId::SourcePane, "A\x01");
    Command(CommandId::RemoveControlCodes);  // codes 1..31 become spaces
    Retype('A', QStringLiteral("Z"));
    ASSERT_EQ(TextOf(ControlId::DecodedPane), "Z ");

    // The table as it was before the command had A at 'A'. Putting it back whole would wipe out
    // the later Z, so only codes 1 to 31 may return.
    Command(CommandId::UndoCommand);
    EXPECT_EQ(State().table[1], "\x01");
    EXPECT_EQ(State().table['A'], "Z");
    EXPECT_EQ(TextOf(CellControl('A')), "Z");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "Z\x01");

    Command(CommandId::RedoCommand);
    EXPECT_EQ(State().table[1], " ");
    EXPECT_EQ(TextOf(CellControl('A')), "Z");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "Z ");
}

TEST_F(WindowCommandsTest, StatusBarNamesTheFileAndTheTableAsTheyChange) {
    const auto table = [this] { return Window().Status().TableText().toStdString(); };
    // Brings the bar up to date at once, so that the checks need not wait for it. The result is
    // true merely to let the call stand inside ASSERT_TRUE.
    const auto refreshed = [this] {
        Window().RefreshStatus();
        return true;
    };
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(Window().Status().FileText(), QStringLiteral("файл не открыт"));
    EXPECT_EQ(table(), "Простой набор");

    Dialogs().fileAnswers = {folder.Write("письмо.txt", "\xC1\xC2")};
    Command(CommandId::OpenSourceFile);
    Command(ShippedTableId(1));
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(Window().Status().FileText(), QStringLiteral("письмо.txt"));
    EXPECT_EQ(table(), "KOI8-R");
    Retype(0xC1, QStringLiteral("Z"));
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(table(), "KOI8-R, изменён");
    Retype(0xC2, QStringLiteral("Y"));  // marked once
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(table(), "KOI8-R, изменён");

    Dialogs().fileAnswers = {folder.Write("мой.charset", "065=Q\r\n")};
    Command(CommandId::LoadCharset);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(table(), "набор: мой.charset");
    // The name and its mark belong to the history step: undoing the load brings back KOI8-R
    // together with the note that it was changed, and redo brings back the name of the charset
    // file.
    Command(CommandId::UndoCommand);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(table(), "KOI8-R, изменён");
    Command(CommandId::RedoCommand);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(table(), "набор: мой.charset");
    Command(CommandId::RemoveControlCodes);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(table(), "Убрать коды 0-31");
}

TEST_F(WindowCommandsTest, StatusBarShowsWhereTheCaretStandsAndTheCodeThere) {
    Window().SetText(ControlId::SourcePane, "ab\r\n\xC1z");
    TextPane* source = Window().Pane(ControlId::SourcePane);
    FocusOn(source);
    struct Case {
        std::size_t caret;
        const char* shown;
    };
    // Lines and columns count from 1 and bytes from 0. The text has six bytes: the CR is byte 2,
    // 0xC1 is byte 4 after the CR LF, and offset 6 is past the last byte, where there is no code
    // to show.
    const Case cases[] = {
        {0, "исходный: стр. 1, кол. 1, байт 0, код 0x61 (97)"},
        {2, "исходный: стр. 1, кол. 3, байт 2, код 0x0D (13)"},
        {4, "исходный: стр. 2, кол. 1, байт 4, код 0xC1 (193)"},
        {6, "исходный: стр. 2, кол. 3, байт 6, конец текста"},
    };
    for (const Case& c : cases) {
        source->SetSelection(c.caret, c.caret);
        Settle();
        EXPECT_EQ(Window().Status().CaretText().toStdString(), c.shown);
    }
    // Typed into, the text keeps a gap where the typing was; the bar reads
    // the bytes on either side of it as they are.
    source->SetSelection(2, 2);
    TypeText(source, QStringLiteral("Q"));
    // The Q typed at byte 2 moves what follows by one: the CR from 2 to 3, 0xC1 from 4 to 5 and
    // the end from 6 to 7.
    const Case typed[] = {
        {2, "исходный: стр. 1, кол. 3, байт 2, код 0x51 (81)"},
        {3, "исходный: стр. 1, кол. 4, байт 3, код 0x0D (13)"},
        {5, "исходный: стр. 2, кол. 1, байт 5, код 0xC1 (193)"},
        {7, "исходный: стр. 2, кол. 3, байт 7, конец текста"},
    };
    for (const Case& c : typed) {
        source->SetSelection(c.caret, c.caret);
        Settle();
        EXPECT_EQ(Window().Status().CaretText().toStdString(), c.shown);
    }
    EXPECT_EQ(TextOf(ControlId::SourcePane), "abQ\r\n\xC1z");
    // The decoded pane's caret once it has the focus.
    FocusOn(Window().Pane(ControlId::DecodedPane));
    Window().RefreshStatus();
    EXPECT_TRUE(Window().Status().CaretText().startsWith(QStringLiteral("результат: стр. 1")));
}

TEST_F(WindowCommandsTest, OutOfDateMarkAndRedecodeKey) {
    Window().SetText(ControlId::SourcePane, "AB");
    // SetText alone does not decode. Choosing the plain set does, so the panes agree from here on.
    Command(CommandId::PlainSet);
    Window().RefreshStatus();
    EXPECT_FALSE(Window().DecodedOutOfDate());
    EXPECT_FALSE(Window().Status().StaleShown());

    // A charset load does not decode: the pane is behind until F5.
    Dialogs().fileAnswers = {folder.Write("t.charset", "065=Q\r\n")};
    Command(CommandId::LoadCharset);
    Window().RefreshStatus();
    EXPECT_TRUE(Window().DecodedOutOfDate());
    EXPECT_TRUE(Window().Status().StaleShown());
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "AB");
    PressKey(Qt::Key_F5);
    Window().RefreshStatus();
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "QB");
    EXPECT_FALSE(Window().DecodedOutOfDate());
    EXPECT_FALSE(Window().Status().StaleShown());

    // Typing into the source does not decode either.
    TextPane* source = Window().Pane(ControlId::SourcePane);
    FocusOn(source);
    QTest::keyClicks(source, "A");
    Settle();
    EXPECT_TRUE(Window().DecodedOutOfDate());
    PressKey(Qt::Key_F5);
    // The source is now AAB, and the loaded set turns both A's into Q.
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "QQB");
    EXPECT_FALSE(Window().DecodedOutOfDate());
}

TEST_F(WindowCommandsTest, SavingAnOutOfDateTextWarnsOnceThenSaves) {
    Window().SetText(ControlId::SourcePane, "AB");
    Command(CommandId::PlainSet);
    Dialogs().fileAnswers = {folder.Write("t.charset", "065=Q\r\n")};
    Command(CommandId::LoadCharset);
    const std::string target = folder.Path("out.txt");

    Dialogs().fileAnswers = {target};
    // The warning ends the command before a file is asked for, so the answer stays in the list and
    // serves the second save.
    Command(CommandId::SaveDecodedText);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "Сохранить текст");
    EXPECT_FALSE(std::filesystem::exists(target)) << "the warning comes before the dialog";
    Command(CommandId::SaveDecodedText);
    EXPECT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(ReadBytes(target), "AB") << "saved as it is, once warned";

    // Up to date, no warning; behind again after a decode, one warning again.
    PressKey(Qt::Key_F5);
    Dialogs().fileAnswers = {target};
    Command(CommandId::SaveDecodedText);
    EXPECT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(ReadBytes(target), "QB");
    Dialogs().fileAnswers = {folder.Write("u.charset", "066=W\r\n")};
    Command(CommandId::LoadCharset);
    // No file answer is needed here. The decode in between has made the warning due again, and it
    // comes before the dialog.
    Command(CommandId::SaveDecodedText);
    EXPECT_EQ(Dialogs().messages.size(), 2U);
}

TEST_F(WindowCommandsTest, OpeningAnEmptyFileOrAFifoSaysSoAndChangesNothing) {
    Dialogs().fileAnswers = {folder.Write("kept.txt", "kept")};
    Command(CommandId::OpenSourceFile);
    const QStringList recent = Window().RecentFiles();
    const std::string fifo = folder.Path("fifo");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The kind of
    // file has to be found out without such a wait, or the test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* starts;
    };
    // /dev/null reads as empty too, but it must be reported as not being a regular file: that
    // check goes before the one for emptiness.
    const Case cases[] = {
        {folder.Write("empty.txt", ""), "Файл пуст"},
        {fifo, "Это не обычный файл"},
        {"/dev/null", "Это не обычный файл"},
    };
    for (const Case& c : cases) {
        // Cleared on each round, so the count of one belongs to this case alone.
        Dialogs().messages.clear();
        Dialogs().fileAnswers = {c.path};
        Command(CommandId::OpenSourceFile);
        ASSERT_EQ(Dialogs().messages.size(), 1U) << c.path;
        EXPECT_EQ(Dialogs().messages[0].title, "Открыть файл");
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // that the message begins with these words.
        EXPECT_EQ(Dialogs().messages[0].text.rfind(c.starts, 0), 0U) << Dialogs().messages[0].text;
        EXPECT_NE(Dialogs().messages[0].text.find(c.path), std::string::npos);
        EXPECT_EQ(TextOf(ControlId::SourcePane), "kept") << c.path;
        EXPECT_EQ(Window().RecentFiles(), recent) << c.path;
        Window().RefreshStatus();
        EXPECT_EQ(Window().Status().FileText(), QStringLiteral("kept.txt"));

        // Dropped, the same file leaves the text as quietly as ever, and is
        // neither named nor listed.
        Dialogs().messages.clear();
        // Posted straight to the loop as a drop, so it takes the quiet path instead of that of the
        // open command.
        program_->Loop().Post(Event::DropEvent({c.path}));
        Settle();
        EXPECT_TRUE(Dialogs().messages.empty()) << c.path;
        EXPECT_EQ(TextOf(ControlId::SourcePane), "kept") << c.path;
        EXPECT_EQ(Window().RecentFiles(), recent) << c.path;
        Window().RefreshStatus();
        EXPECT_EQ(Window().Status().FileText(), QStringLiteral("kept.txt")) << c.path;
    }
}

TEST_F(WindowCommandsTest, FindSelectsTheNextMatchCapitalsOrNot) {
    Window().SetText(ControlId::SourcePane, "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\r\n\xCF\xD0\xC8");
    TextPane* source = Window().Pane(ControlId::SourcePane);
    FocusOn(source);
    using Span = std::pair<std::size_t, std::size_t>;
    // Offsets count bytes. Привет takes 0 to 5, the space 6, мир 7 to 9 and the CR LF 10 and 11,
    // so ПРИ is at 12 to 15, the end not included.
    const auto selection = [source] { return Span(source->SelectionStart(), source->SelectionEnd()); };
    // The answer is UTF-8, six bytes for these three letters, and is converted to Windows-1251
    // before the search. That is why the selection is three bytes long.
    Dialogs().lineAnswers = {"при"};
    PressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(Dialogs().requests.size(), 1U);
    EXPECT_EQ(Dialogs().requests[0].title, "Найти");
    EXPECT_EQ(selection(), Span(0, 3));
    PressKey(Qt::Key_F3);
    EXPECT_EQ(selection(), Span(12, 15)) << "ПРИ, capitals";
    PressKey(Qt::Key_F3);
    EXPECT_EQ(selection(), Span(0, 3)) << "round from the start";
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(Dialogs().requests.size(), 1U) << "F3 asks nothing once there is a text";

    // The decoded pane, once it is the pane in use.
    Command(CommandId::PlainSet);
    TextPane* decoded = Window().Pane(ControlId::DecodedPane);
    FocusOn(decoded);
    // Puts the caret past the match at 0, so the next one must be at 12.
    decoded->SetSelection(5, 5);
    PressKey(Qt::Key_F3);
    EXPECT_TRUE(decoded->hasFocus());
    EXPECT_EQ(decoded->SelectionStart(), 12U);

    // The dialog offers the last text; a missing one and one that
    // Windows-1251 cannot hold are said so, and the selection stays.
    Dialogs().lineAnswers = {"нет такого"};
    Command(CommandId::Find);
    EXPECT_EQ(Dialogs().requests.back().defaultAnswer, "при");
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].text, "Не найдено: «нет такого»");
    EXPECT_EQ(decoded->SelectionStart(), 12U);
    // These characters have no byte in Windows-1251, so this is a mistake in the input and not a
    // text that was not found.
    Dialogs().lineAnswers = {"日本"};
    Command(CommandId::Find);
    ASSERT_EQ(Dialogs().messages.size(), 2U);
    EXPECT_EQ(Dialogs().messages[1].title, "Ошибка ввода");
    Dialogs().lineAnswers = {""};  // cancelled
    Command(CommandId::Find);
    EXPECT_EQ(Dialogs().messages.size(), 2U);
}

TEST_F(WindowCommandsTest, FindGoesOnInTheOtherPaneWhenThePaneInUseLacksTheText) {
    // KOI8-R bytes: the source shows them as they are, the decoded pane reads.
    Window().SetText(ControlId::SourcePane, "\xF0\xD2\xC9\xD7\xC5\xD4 \xED\xC9\xD2");
    Command(ShippedTableId(1));  // KOI8-R
    ASSERT_EQ(TextOf(ControlId::DecodedPane), "\xCF\xF0\xE8\xE2\xE5\xF2 \xCC\xE8\xF0");
    TextPane* source = Window().Pane(ControlId::SourcePane);
    TextPane* decoded = Window().Pane(ControlId::DecodedPane);
    // The search begins in the source, whose bytes read as рТЙЧЕФ нЙТ in Windows-1251 and so do
    // not hold мир in any case. The decoded pane has it at byte 7, after six letters and a space.
    FocusOn(source);
    Dialogs().lineAnswers = {"мир"};
    Command(CommandId::Find);
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_TRUE(decoded->hasFocus());
    EXPECT_EQ(decoded->SelectionStart(), 7U);
    EXPECT_EQ(decoded->SelectionEnd(), 10U);
    // What is in neither pane is still said so.
    Dialogs().lineAnswers = {"дом"};
    Command(CommandId::Find);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].text, "Не найдено: «дом»");
}

TEST_F(WindowCommandsTest, GoToLinePutsTheCaretThereAndTheOtherPaneFollows) {
    Text text;
    // The last line ends with a line feed as well, so an empty line follows it. This makes the
    // 2001 lines of the prompt.
    for (int i = 1; i <= 2000; ++i) text += "line " + std::to_string(i) + "\n";
    Window().SetText(ControlId::SourcePane, text);
    Command(CommandId::PlainSet);
    TextPane* source = Window().Pane(ControlId::SourcePane);
    FocusOn(source);
    Dialogs().lineAnswers = {"1500"};
    PressKey(Qt::Key_G, Qt::ControlModifier);
    ASSERT_EQ(Dialogs().requests.size(), 1U);
    EXPECT_EQ(Dialogs().requests[0].title, "Перейти к строке");
    EXPECT_EQ(Dialogs().requests[0].prompt, "Номер строки, от 1 до 2001:");
    EXPECT_EQ(Dialogs().requests[0].defaultAnswer, "1");
    EXPECT_EQ(source->CaretPosition(), text.find("line 1500\n"));
    const int first = source->FirstVisibleLine();
    EXPECT_LE(first, 1499);
    EXPECT_GT(first + source->VisibleLineCount(), 1499);
    EXPECT_EQ(Window().FirstVisibleLine(ControlId::DecodedPane), first);

    struct Case {
        const char* answer;
        std::size_t caret;  // npos: refused, the caret stays
    };
    // Spaces around the number are allowed, but "2x" is refused, unlike in ParseNumber, which
    // stops at the first wrong character. A number past the end leads to the last line, which is
    // empty here, so the caret stands at the size of the text.
    const Case cases[] = {
        {" 2 ", text.find("line 2\n")},
        {"99999", text.size()},  // past the end: the last line
        {"0", std::string::npos},
        {"-3", std::string::npos},
        {"abc", std::string::npos},
        {"2x", std::string::npos},
    };
    for (const Case& c : cases) {
        const std::size_t before = source->CaretPosition();
        // Messages pile up over the rows, so a refusal is seen as one more than before.
        const std::size_t messages = Dialogs().messages.size();
        Dialogs().lineAnswers = {c.answer};
        Command(CommandId::GoToLine);
        if (c.caret == std::string::npos) {
            EXPECT_EQ(Dialogs().messages.size(), messages + 1) << c.answer;
            EXPECT_EQ(source->CaretPosition(), before) << c.answer;
        } else {
            EXPECT_EQ(source->CaretPosition(), c.caret) << c.answer;
        }
    }
}

TEST_F(WindowCommandsTest, LargeWindowGivesThePanesTheRoomAndIsRemembered) {
    const QSize fixed = Window().size();
    EXPECT_EQ(Window().maximumSize(), fixed);
    Command(CommandId::LargeWindow);
    ASSERT_TRUE(Window().LargeWindow());
    EXPECT_TRUE(Window().Action(CommandId::LargeWindow)->isChecked());
    EXPECT_TRUE(Window().windowFlags() & Qt::WindowMaximizeButtonHint);
    // The fixed size becomes the lower limit: the window may grow but not shrink below the layout
    // of old.
    EXPECT_EQ(Window().minimumSize(), fixed);
    Window().resize(1600, 1000);
    Settle();
    TextPane* source = Window().Pane(ControlId::SourcePane);
    TextPane* decoded = Window().Pane(ControlId::DecodedPane);
    const QWidget* client = source->parentWidget();
    // A pane is 310 high in the fixed window. The window grows from 600 plus the status bar to
    // 1000, a little under 400 more, and nearly all of that must go to the panes.
    EXPECT_GT(source->height(), 310 + 300);
    EXPECT_EQ(source->width() + decoded->width(), 1600);
    // The grid and its controls keep their sizes and stand below the panes,
    // the field at the bottom as before.
    for (const int code : {0, 31, 255})
        EXPECT_EQ(Window().Cell(code)->size(), QSize(20, 20)) << code;
    const QLineEdit* field = Window().SubstitutionFieldEdit();
    EXPECT_EQ(field->size(), QSize(950, 20));
    EXPECT_EQ(Window().Slider()->size(), QSize(500, 20));
    // Positions are mapped to the panes' parent before they are compared, as a widget's own
    // geometry counts from whatever its parent is.
    const auto top = [client](const QWidget* w) { return w->mapTo(client, QPoint(0, 0)).y(); };
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In the fixed layout
    // the panes end at 310 and the cells begin at 350, and this gap of 40 must stay.
    EXPECT_EQ(top(Window().Cell(0)) - source->geometry().bottom() - 1, 350 - 310);
    // The field stands at 550 in an area 570 high, so its top remains 20 above the lower edge.
    EXPECT_EQ(client->height() - top(field), 570 - 550);
    EXPECT_EQ(top(Window().Cell(32)) - top(Window().Cell(0)), 24);

    // Kept for the next run, with its size.
    StartProgram();
    EXPECT_TRUE(Window().LargeWindow());
    EXPECT_EQ(Window().size(), QSize(1600, 1000));
    Command(CommandId::LargeWindow);
    EXPECT_FALSE(Window().LargeWindow());
    EXPECT_EQ(Window().size(), fixed);
    EXPECT_EQ(Window().Pane(ControlId::SourcePane)->geometry(), QRect(0, 0, 500, 310));
    // Code 255 is in the eighth row of 32 cells. The rows are 24 apart and start at 350, so its
    // top is 350 + 7 * 24 = 518.
    EXPECT_EQ(Window().Cell(255)->geometry(), QRect(938, 518, 20, 20));
    StartProgram();
    EXPECT_FALSE(Window().LargeWindow());
}

TEST_F(WindowCommandsTest, ViewOptionsAndZoomAreRemembered) {
    const QSize withStatus = Window().size();
    Command(CommandId::StatusBar);
    EXPECT_TRUE(Window().statusBar()->isHidden());
    EXPECT_EQ(Window().size(), QSize(1000, 600)) << "without it, the window of old";
    Command(CommandId::HexLabels);
    Command(CommandId::FrequencyTint);
    Command(CommandId::ZoomIn);
    const double zoomed = PaneFontSize(ControlId::SourcePane);

    StartProgram();
    EXPECT_TRUE(Window().statusBar()->isHidden());
    EXPECT_FALSE(Window().Action(CommandId::StatusBar)->isChecked());
    EXPECT_TRUE(Window().Grid()->HexLabelsShown());
    EXPECT_TRUE(Window().Action(CommandId::HexLabels)->isChecked());
    EXPECT_TRUE(Window().FrequencyTintShown());
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), zoomed);
    // Putting the options back and starting once more shows that a return to the usual values is
    // remembered too, and not only a departure from them.
    Command(CommandId::StatusBar);
    Command(CommandId::ZoomReset);
    StartProgram();
    EXPECT_EQ(Window().size(), withStatus);
    EXPECT_TRUE(Window().Action(CommandId::StatusBar)->isChecked());
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), 8);
}

TEST_F(WindowCommandsTest, ViewFileReadsWhatItWritesAndSkipsNonsense) {
    ViewState state;
    state.largeWindow = true;
    state.statusBar = false;
    state.paneFontPoints = 13;
    state.frame = QRect(-5, 20, 1400, 900);
    // The file holds one entry to a line, so a line feed inside a folder name must be written in
    // another form or it would end the entry. 0xFF is not valid UTF-8 and has to survive as a
    // byte.
    state.textFolder = "/tmp/a\nb\xFF";
    state.textAsUtf8 = true;
    const ViewState back = ParseViewState(FormatViewState(state));
    EXPECT_TRUE(back.largeWindow);
    EXPECT_FALSE(back.statusBar);
    EXPECT_EQ(back.paneFontPoints, 13);
    EXPECT_EQ(back.frame, state.frame);
    EXPECT_EQ(back.textFolder, state.textFolder);
    EXPECT_TRUE(back.textAsUtf8);

    // An entry that cannot be read leaves its default in place: the status bar stays on, the frame
    // unset and the font size 0. One bad line does not spoil the rest, and a CR before the line
    // feed is no part of the value, so hexLabels is still read.
    const ViewState odd = ParseViewState(
        "largeWindow=yes\nstatusBar\n=1\nframe=1,2,0,4\nframe=1,2\ntextFolder=abc\n"
        "paneFontPoints=12pt\nhexLabels=1\r\n\xFF\xFE=1\n");
    EXPECT_FALSE(odd.largeWindow);
    EXPECT_TRUE(odd.statusBar);
    EXPECT_FALSE(odd.frame);
    EXPECT_EQ(odd.textFolder, "");
    EXPECT_EQ(odd.paneFontPoints, 0);
    EXPECT_TRUE(odd.hexLabels);
}

TEST_F(WindowCommandsTest, FrequencyTintFollowsTheSource) {
    Window().SetText(ControlId::SourcePane, "AAAAB");
    Command(CommandId::FrequencyTint);
    const CellGrid* grid = Window().Grid();
    // The levels keep the order of the counts: A occurs four times and B once, so A stands higher
    // and B still above 0.
    EXPECT_GT(grid->Cell('A')->FrequencyLevel(), grid->Cell('B')->FrequencyLevel());
    EXPECT_GT(grid->Cell('B')->FrequencyLevel(), 0);
    EXPECT_EQ(grid->Cell('C')->FrequencyLevel(), 0) << "never in the source: dimmed";
    // A change of the source is counted after a pause.
    Window().SetText(ControlId::SourcePane, "C");
    Settle();
    // Longer than the pause after a change. Without the wait the levels would still be those of
    // AAAAB.
    QTest::qWait(400);
    Settle();
    EXPECT_EQ(grid->Cell('A')->FrequencyLevel(), 0);
    EXPECT_GT(grid->Cell('C')->FrequencyLevel(), 0);
    Command(CommandId::FrequencyTint);
    // With the tint off the level is -1, which differs from the 0 of a code that does not occur.
    EXPECT_EQ(grid->Cell('C')->FrequencyLevel(), -1);
}

TEST_F(WindowCommandsTest, FileDialogsOpenWhereTheLastFileWasChosen) {
    // The real Qt dialogs, not the scripted ones, since the folder is remembered in them.
    QtDialogs dialogs;
    dialogs.SetParent(&Window());
    const std::string file = folder.Write("picked.txt", "x");
    const QString start = QDir::currentPath();
    QString opened;
    const auto answer = [&](const QString& path) {
        // The call that opens the dialog returns only after it is closed, so the answer is queued
        // beforehand and runs in the dialog's own event loop. The path is captured by value
        // because the lambda outlives this call.
        QTimer::singleShot(0, [&opened, path] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) return;
            opened = dialog->directory().absolutePath();
            dialog->selectFile(path);
            // QFileDialog::accept is protected, so the slot is called by its name.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    answer(QString::fromStdString(file));
    EXPECT_EQ(dialogs.OpenSourceFileName("Открыть файл"), file);
    EXPECT_EQ(opened, start) << "at first, the working directory";
    answer(QString::fromStdString(folder.Path("saved.txt")));
    (void)dialogs.SaveTextFileName("Сохранить текст");
    // Opening and saving text share a folder: the save dialog starts where the opened file was
    // picked.
    EXPECT_EQ(opened, QString::fromStdString(folder.Root().string()));
    // Charsets keep a folder of their own.
    answer(QString::fromStdString(folder.Path("t.charset")));
    (void)dialogs.OpenFileName("Открыть файл");
    EXPECT_EQ(opened, start);
}

TEST_F(WindowCommandsTest, SourceTextThatDiffersFromItsFileIsKeptAtExitAndOffered) {
    const std::string kept = Window().LastSourcePath();
    // The kept file outlasts a run, so one left from before would make the checks below
    // meaningless.
    std::filesystem::remove(kept);
    EXPECT_FALSE(Window().Action(CommandId::OpenLastSource)->isEnabled());
    // Loaded and left as it is: nothing to keep.
    Dialogs().fileAnswers = {folder.Write("plain.txt", "as loaded")};
    Command(CommandId::OpenSourceFile);
    Command(CommandId::Exit);
    EXPECT_FALSE(std::filesystem::exists(kept));

    // Typed into: kept at the exit, byte for byte, and offered back.
    StartProgram();
    Dialogs().fileAnswers = {folder.Path("plain.txt")};
    Command(CommandId::OpenSourceFile);
    TextPane* source = Window().Pane(ControlId::SourcePane);
    FocusOn(source);
    // The caret goes to the end first, so that the typing follows the loaded text. The Return key
    // puts in CR LF, as the expected text shows.
    QTest::keyClick(source, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(source, Qt::Key_Return);
    QTest::keyClicks(source, "typed");
    Settle();
    const Text typed = TextOf(ControlId::SourcePane);
    ASSERT_EQ(typed, "as loaded\r\ntyped");
    PressKey(Qt::Key_Escape);
    // The text is kept on the way out, so the file may be read only after the loop has stopped.
    ASSERT_FALSE(program_->Loop().Running());
    EXPECT_EQ(ReadBytes(kept), typed);

    StartProgram();
    EXPECT_TRUE(Window().Action(CommandId::OpenLastSource)->isEnabled());
    Command(CommandId::OpenLastSource);
    EXPECT_EQ(TextOf(ControlId::SourcePane), typed);
    EXPECT_EQ(TextOf(ControlId::DecodedPane), typed);
    // Bringing back the kept text can be undone, whereas opening a file starts a new history. The
    // source was empty before it, and so it is again.
    Command(CommandId::UndoCommand);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "") << "a step of the history";

    // A kept file that is no text of ours changes nothing.
    std::filesystem::remove(kept);
    // The length is given because a string built from the pointer alone would end at the zero
    // byte, and that byte is what makes the file unacceptable. The old file had to go first, as
    // copy_file fails on an existing target.
    std::filesystem::copy_file(folder.Write("zero.txt", std::string("a\0b", 3)), kept);
    Window().SetText(ControlId::SourcePane, "mine");
    Command(CommandId::OpenLastSource);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].text, "Ошибка чтения\n" + kept);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "mine");
}

// A later edit of a cell that the command did change stays too, through the
// undo and the redo after it; the command's other cells go back and forth.
TEST_F(WindowCommandsTest, UndoKeepsLaterCellEdits) {
    Window().SetText(ControlId::SourcePane, "\xC1\xC2");
    Command(ShippedTableId(1));  // KOI8-R
    const SubstitutionTable koi8 = State().table;
    ASSERT_EQ(koi8[0xC1], "\xE0");  // а
    Retype(0xC1, QStringLiteral("Z"));

    // A code goes back only while it holds what the command gave it. 0xC1 holds Z and no longer
    // 0xE0, so it stays, while 0xC2 is as the command left it and returns to itself.
    Command(CommandId::UndoCommand);
    EXPECT_EQ(TextOf(CellControl(0xC1)), "Z");
    EXPECT_EQ(State().table[0xC1], "Z");
    EXPECT_EQ(State().table[0xC2], "\xC2") << "the command's other codes go back";
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "Z\xC2");

    Command(CommandId::RedoCommand);
    EXPECT_EQ(TextOf(CellControl(0xC1)), "Z");
    EXPECT_EQ(State().table[0xC2], koi8[0xC2]);
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "Z" + koi8[0xC2]);

    // An edit made after the undo stands through the redo as well.
    Command(CommandId::UndoCommand);
    // The same rule holds the other way: redo writes a code only if it still has the text that the
    // undo put back. 0xC2 has Y by now and is passed over, while 0xC3 is changed again.
    Retype(0xC2, QStringLiteral("Y"));
    Command(CommandId::RedoCommand);
    EXPECT_EQ(State().table[0xC2], "Y");
    EXPECT_EQ(State().table[0xC3], koi8[0xC3]);
}

// The split's text goes back only while the source is as the split left it:
// typing into the pane afterwards is the user's own and stays.
TEST_F(WindowCommandsTest, UndoOfASplitKeepsLaterTypingInTheSource) {
    Window().SetText(ControlId::SourcePane, "abcd");
    Dialogs().lineAnswers = {"2"};
    Command(CommandId::SplitByLength);
    ASSERT_EQ(TextOf(ControlId::SourcePane), "ab\r\ncd\r\n");
    TextPane* pane = Window().Pane(ControlId::SourcePane);
    FocusOn(pane);
    QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(pane, "x");
    Settle();
    // The step remembers the text that the split produced. The x in front makes the source differ
    // from it, so the old text is not written back over the typing.
    Command(CommandId::UndoCommand);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "xab\r\ncd\r\n");

    // Untouched, it goes back and forth.
    Dialogs().lineAnswers = {"3"};
    // The source has nine bytes with its line breaks, so a length of 3 cuts it into three pieces
    // and surely changes it.
    Command(CommandId::SplitByLength);
    const Text split = TextOf(ControlId::SourcePane);
    Command(CommandId::UndoCommand);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "xab\r\ncd\r\n");
    Command(CommandId::RedoCommand);
    EXPECT_EQ(TextOf(ControlId::SourcePane), split);
}

// Undoing a split made before another file was opened must not put the
// first file's text back over the second.
TEST_F(WindowCommandsTest, OpeningAFileStartsANewHistory) {
    const std::string first = folder.Write("first.txt", "abcdef");
    const std::string second = folder.Write("second.txt", "second");
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"open file",
         [&] {
             Dialogs().fileAnswers = {second};
             Command(CommandId::OpenSourceFile);
         }},
        // A recent file loads as a drop of it does.
        {"recent file",
         [&] {
             for (QAction* action : Window().RecentFilesMenu()->actions())
                 if (action->text() == QString::fromStdString(second)) action->trigger();
             Settle();
         }},
    };
    Dialogs().fileAnswers = {second};
    Command(CommandId::OpenSourceFile);  // so that it is a recent file
    for (const Case& c : cases) {
        // The list of recent files lives on through the restart, while the history starts empty.
        // The split is therefore the one step that opening the second file has to drop.
        StartProgram();
        Dialogs().fileAnswers = {first};
        Command(CommandId::OpenSourceFile);
        Dialogs().lineAnswers = {"2"};
        Command(CommandId::SplitByLength);
        ASSERT_EQ(TextOf(ControlId::SourcePane), "ab\r\ncd\r\nef\r\n") << c.name;
        c.open();
        ASSERT_EQ(TextOf(ControlId::SourcePane), "second") << c.name;
        EXPECT_FALSE(Window().Action(CommandId::UndoCommand)->isEnabled()) << c.name;
        // Given although the action is disabled, to show that the first file's text does not come
        // back by this way either.
        Command(CommandId::UndoCommand);
        EXPECT_EQ(TextOf(ControlId::SourcePane), "second") << c.name;
        EXPECT_EQ(TextOf(ControlId::DecodedPane), "second") << c.name;
    }
}

TEST_F(WindowCommandsTest, HistoryHoldsAHundredStepsAndSkipsCommandsThatChangeNothing) {
    Command(CommandId::PlainSet);  // the table is already plain: no step
    EXPECT_FALSE(Window().Action(CommandId::UndoCommand)->isEnabled());
    Window().SetText(ControlId::SourcePane, "\x01");
    // Each round makes two steps, since the first command turns code 1 into a space and the second
    // turns it back. Fifty rounds fill the history to a hundred, and all of them can be undone.
    for (int i = 0; i < 50; ++i) {
        Command(CommandId::RemoveControlCodes);
        Command(CommandId::PlainSet);
    }
    EXPECT_EQ(Window().History()->count(), 100);
    for (int i = 0; i < 100; ++i) Command(CommandId::UndoCommand);
    EXPECT_FALSE(Window().Action(CommandId::UndoCommand)->isEnabled());
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "\x01");
    Command(CommandId::RedoCommand);
    EXPECT_EQ(TextOf(ControlId::DecodedPane), " ");
    // A new command after an undo drops the steps that could be redone.
    Command(CommandId::Substitute);
    EXPECT_FALSE(Window().Action(CommandId::RedoCommand)->isEnabled());
}

TEST_F(WindowCommandsTest, HistoryKeysAreNotTheEditBoxesOwn) {
    Window().SetText(ControlId::SourcePane, "\x01");
    Command(CommandId::RemoveControlCodes);
    QLineEdit* cell = Window().Cell(5);
    FocusOn(cell);
    TypeText(cell, QStringLiteral("z"));
    Settle();
    // The cell has the focus, so Ctrl+Z takes back its typing and leaves the space that the
    // command put there. Code 1 shows that the history was not touched; it moves with Ctrl+Alt+Z
    // and Ctrl+Alt+Y.
    PressKey(Qt::Key_Z, Qt::ControlModifier);  // the cell's own undo of its typing
    EXPECT_EQ(TextOf(CellControl(5)), " ");
    EXPECT_EQ(State().table[1], " ") << "the command is not undone by Ctrl+Z";
    PressKey(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(State().table[1], "\x01");
    PressKey(Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(State().table[1], " ");
}

TEST_F(WindowCommandsTest, TableIsKeptOnEveryWayOutAndOpensAgain) {
    for (const WayOut& c : WaysOut()) {
        // Removed before each way out, so that the file found afterwards was written by this one
        // and not by the round before.
        std::filesystem::remove(LastCharset());
        StartProgram();
        Retype('A', QStringLiteral("Ж"));
        c.leave();
        ASSERT_FALSE(program_->Loop().Running()) << c.name;
        // The state can still be read after the loop has stopped. It is copied here because the
        // next StartProgram begins with a new one.
        SubstitutionTable expected = State().table;
        EXPECT_EQ(ReadBytes(LastCharset()), FormatCharset(expected)) << c.name;

        StartProgram();  // start-up itself leaves the kept table alone
        EXPECT_EQ(State().table['A'], "A") << c.name;
        // A marker that no decode of the empty source could produce, so it stays only if the load
        // leaves the decoded pane alone.
        Window().SetText(ControlId::DecodedPane, "stale");
        Command(CommandId::OpenLastCharset);
        EXPECT_EQ(State().table, expected) << c.name;
        EXPECT_EQ(TextOf(CellControl('A')), "\xC6") << c.name;
        EXPECT_EQ(TextOf(ControlId::DecodedPane), "stale") << "a set load does not decode";
    }
    // Without a kept table there is nothing to offer; one removed while the
    // program runs is found missing when a menu opens, and a load that still
    // finds it gone reports its read error.
    StartProgram();
    EXPECT_TRUE(Window().Action(CommandId::OpenLastCharset)->isEnabled());
    std::filesystem::remove(LastCharset());
    // Opening a menu is the moment when the program looks for the file again. popup() returns at
    // once, where exec() would wait for a choice.
    Window().menuBar()->actions().front()->menu()->popup(QPoint(0, 0));
    Settle();
    Window().menuBar()->actions().front()->menu()->hide();
    EXPECT_FALSE(Window().Action(CommandId::OpenLastCharset)->isEnabled());
    StartProgram();
    EXPECT_FALSE(Window().Action(CommandId::OpenLastCharset)->isEnabled());
    Command(CommandId::OpenLastCharset);
    EXPECT_TRUE(Dialogs().messages.empty());
    // The command above did nothing because its action is disabled. Posting the event passes by
    // the menu, so the load is tried and has to report the missing file.
    program_->Loop().Post(Event::CommandEvent(CommandId::OpenLastCharset));
    Settle();
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].text, "Ошибка чтения\n" + LastCharset());
}

// Ctrl+C in the terminal, its hang-up and a logout's TERM end the window as
// its close button does: the table is kept. A second signal finds the
// default again.
TEST_F(WindowCommandsTest, SignalsToEndQuitAsTheCloseButtonDoesAndKeepTheTable) {
    for (const int number : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(number);
        StartProgram();
        // Removed after the start, so the table loaded below can come only from the exit that the
        // signal causes.
        std::filesystem::remove(LastCharset());
        Command(CommandId::LayoutLower);
        const SubstitutionTable table = State().table;
        const QuitOnSignals quit([this] { program_->CloseOnRequest(); });
        ASSERT_TRUE(quit.Installed());
        // raise() returns after the handler has run in this thread. The handler must have put the
        // default action back by then, which the next check reads.
        ASSERT_EQ(std::raise(number), 0);
        // Until the window has quit, a second signal would end it at once.
        struct sigaction now {};
        ASSERT_EQ(::sigaction(number, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        // The handler does not close the window itself; that happens later in the event loop, so
        // the test keeps the loop turning for up to five seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !program_->Loop().Running(); }, 5000));
        EXPECT_EQ(exitCodes_, std::vector<int>{0});
        // The file is loaded into a second state that has no window, so the comparison shows what
        // is on disk and not what the program has in memory.
        HeadlessControls controls;
        ProgramState kept{{}, controls};
        ASSERT_TRUE(LoadCharsetFile(kept, LastCharset()).ok());
        EXPECT_EQ(kept.table, table);
    }
}

// A dialog open when the signal comes is cancelled, so that the command
// waiting on it ends and the window closes after it.
TEST_F(WindowCommandsTest, ASignalToEndCancelsTheDialogThatIsOpen) {
    std::filesystem::remove(LastCharset());
    Command(CommandId::LayoutLower);
    const QuitOnSignals quit([this] { program_->CloseOnRequest(); });
    ASSERT_TRUE(quit.Installed());
    QDialog dialog(&Window());
    // Queued for the dialog's own event loop, since exec() does not return before the dialog is
    // closed.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // Should the signal not end it, the dialog ends by itself.
    QTimer::singleShot(5000, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !program_->Loop().Running(); }, 5000));
    EXPECT_TRUE(std::filesystem::exists(LastCharset()));
}

TEST_F(WindowCommandsTest, StateFolderThatCannotBeWrittenDoesNotHoldTheExitUp) {
    // The environment belongs to the whole process, so the old value is kept and put back for the
    // tests that follow.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    // A file where the folder should be: the table cannot be kept.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(folder.Write("not-a-folder", "x")));
    Command(CommandId::Exit);
    EXPECT_FALSE(program_->Loop().Running());
    // The timer has stopped, so the exit went through to its end even though the table could not
    // be kept.
    EXPECT_FALSE(Window().CaretTimer()->isActive());
    EXPECT_EQ(ReadBytes(folder.Path("not-a-folder")), "x");
    qputenv("XDG_STATE_HOME", saved);
}

TEST_F(WindowCommandsTest, KeptTableFollowsTheStateFolderOfTheDesktop) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(folder.Path("state")));
    // The variable was changed while the window was running, so the path is worked out anew on
    // each call and not kept from the start.
    EXPECT_EQ(Window().LastCharsetPath(), folder.Path("state/runeshift/last.charset"));
    // A relative setting is to be ignored by the rules of the base folders.
    qputenv("XDG_STATE_HOME", "relative");
    EXPECT_EQ(Window().LastCharsetPath(),
              QDir::homePath().toStdString() + "/.local/state/runeshift/last.charset");
    qputenv("XDG_STATE_HOME", saved);
}

TEST_F(WindowCommandsTest, ZoomChangesBothPanesFromTheStartFont) {
    const double start = PaneFontSize(ControlId::SourcePane);
    ASSERT_EQ(start, 8);
    FocusOn(Window().Cell(3));
    PressKey(Qt::Key_Plus, Qt::ControlModifier);
    // On many keyboards plus is the shifted form of the equals key, so both zoom in. Two presses
    // give start + 2. The focus is in a cell, which shows that the keys work outside the panes.
    PressKey(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), start + 2);
    EXPECT_EQ(PaneFontSize(ControlId::DecodedPane), start + 2);
    PressKey(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(PaneFontSize(ControlId::DecodedPane), start + 1);
    PressKey(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), start);
    EXPECT_EQ(PaneFontSize(ControlId::DecodedPane), start);

    // Ctrl with the wheel over either pane; the wheel alone still scrolls.
    QWidget* viewport = Window().Pane(ControlId::DecodedPane)->viewport();
    const auto wheel = [&](Qt::KeyboardModifiers modifiers, int delta) {
        // Only the angle is given and the pixel distance is left null, as with a plain mouse
        // wheel. 120 units are one notch.
        QWheelEvent event(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
        Settle();
    };
    wheel(Qt::ControlModifier, 120);
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), start + 1);
    wheel(Qt::ControlModifier, -120);
    // The first notch down takes back the one up, and this one goes below the starting size, so
    // the wheel is not held at the font of the start.
    wheel(Qt::ControlModifier, -120);
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), start - 1);
    wheel(Qt::NoModifier, -120);
    EXPECT_EQ(PaneFontSize(ControlId::SourcePane), start - 1);
}

TEST_F(WindowCommandsTest, LongWorkShowsTheWaitCursorAndTheLongestAProgressWindow) {
    struct Case {
        std::size_t sourceBytes;
        bool busy;
        bool progress;
    };
    // Smaller than the window's own sizes, which are hundreds of megabytes.
    Window().SetBusySizes(1 << 20, 4 << 20);
    // The first size is under both limits, 2 MiB lies between the limits of 1 and 4 MiB, and 5 MiB
    // is over both. So the wait cursor appears alone before the progress window joins it.
    const Case cases[] = {{1000, false, false}, {2 << 20, true, false}, {5 << 20, true, true}};
    for (const Case& c : cases) {
        Window().SetText(ControlId::SourcePane, Text(c.sourceBytes, 'a'));
        bool busy = false;
        bool progress = false;
        bool waitCursor = false;
        // The busy state is gone when Command returns, so it is read from inside, while the
        // scripted dialog is open.
        Dialogs().whileOpen = [&] {
            busy = Window().ShowsBusy();
            progress = Window().ShowsProgress();
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        };
        Dialogs().lineAnswers = {"0"};  // refused: the source stays as it is
        Command(CommandId::SplitByLength);
        EXPECT_EQ(busy, c.busy) << c.sourceBytes;
        EXPECT_EQ(waitCursor, c.busy) << c.sourceBytes;
        EXPECT_EQ(progress, c.progress) << c.sourceBytes;
        EXPECT_FALSE(Window().ShowsBusy());
        EXPECT_FALSE(Window().ShowsProgress());
        // Qt keeps override cursors on a stack, so a null pointer means that each one set has also
        // been taken off.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the cursor is given back";
    }
}

TEST_F(WindowCommandsTest, FileKeysOpenTheirDialogsFromAnyControl) {
    FocusOn(Window().Cell(200));
    PressKey(Qt::Key_O, Qt::ControlModifier);
    FocusOn(Window().Pane(ControlId::SourcePane));
    PressKey(Qt::Key_S, Qt::ControlModifier);
    // No file answers are queued, so both dialogs are cancelled after their requests were
    // recorded. Both panes are empty and agree, so no warning comes before the save dialog.
    ASSERT_EQ(Dialogs().requests.size(), 2U);
    EXPECT_EQ(Dialogs().requests[0].kind, "open source");
    EXPECT_EQ(Dialogs().requests[0].title, "Открыть файл");
    EXPECT_EQ(Dialogs().requests[1].kind, "save text");
    EXPECT_EQ(Dialogs().requests[1].title, "Сохранить текст");
}

// A decode is written over the decoded pane's old text. One that comes out
// the same leaves the pane alone, caret and view included; one that differs
// is shown whole, from the line the pane was on.
TEST_F(WindowCommandsTest, ARedecodeOverTheDecodedPaneKeepsItsPlaceAndShowsTheNewText) {
    Text lines;
    for (int i = 0; i < 400; ++i) lines += "line " + std::to_string(i) + "\r\n";
    Window().SetText(ControlId::SourcePane, lines);
    Redecode(State());
    TextPane& decoded = *Window().Pane(ControlId::DecodedPane);
    decoded.ScrollLines(100);
    decoded.SetSelection(30, 30);
    // Read after the caret is set, so scrolling caused by that is already part of the place to be
    // kept. The caret at byte 30 is on one of the first lines, far above a view scrolled by a
    // hundred.
    const int top = decoded.FirstVisibleLine();
    Redecode(State());
    EXPECT_EQ(decoded.CaretPosition(), 30U);
    EXPECT_EQ(decoded.FirstVisibleLine(), top);

    // Retyping a cell decodes by itself, so no Redecode follows. One byte replaces one byte, so
    // the lines keep their lengths.
    Retype('l', "L");
    Text upper = lines;
    std::replace(upper.begin(), upper.end(), 'l', 'L');
    EXPECT_EQ(TextOf(ControlId::DecodedPane), upper);
    // The 400 lines end with CR LF, and the empty line after the last one makes 401. A wrong count
    // would mean that the line index still belongs to the old text or lost part of the new.
    EXPECT_EQ(decoded.Lines().LineCount(), 401U);
    EXPECT_EQ(decoded.FirstVisibleLine(), top);
}

}  // namespace
}  // namespace runeshift::testing
