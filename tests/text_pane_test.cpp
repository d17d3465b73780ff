// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_pane.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "gui_support.hpp"
#include "pane_text.hpp"
#include "windows1251.hpp"

namespace runeshift::testing {
namespace {

class TextPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        pane_ = std::make_unique<TextPane>();
        // A fixed-width face, as the window gives its panes, so that columns line up.
        QFont font(QStringLiteral("Courier"));
        font.setPointSize(8);
        font.setStyleHint(QFont::TypeWriter);
        pane_->setFont(font);
        pane_->resize(500, 310);
        pane_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
        pane_->activateWindow();
        pane_->setFocus();
        QApplication::processEvents();
    }

    TextPane& Pane() { return *pane_; }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(pane_.get(), static_cast<Qt::Key>(key), modifiers);
    }
    void Type(const QString& text) { TypeText(pane_.get(), text); }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(pane_->viewport(), Qt::LeftButton, modifiers, at);
    }
    // A point just inside byte `offset` on screen, nearest to its left edge.
    QPoint At(std::size_t offset) {
        const QRect rect = Pane().CharacterRect(offset);
        return {rect.left() + 1, rect.center().y()};
    }
    static bool ClipboardWorks() {
        QGuiApplication::clipboard()->setText(QStringLiteral("probe"));
        return QGuiApplication::clipboard()->text() == QStringLiteral("probe");
    }
    static Text AllBytes() {
        Text text;
        for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
        return text + "\r-\n-\n\r-\r\n-";
    }
    static Text Lines(int count, const char* end) {
        Text text;
        for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + end;
        return text;
    }

    std::unique_ptr<TextPane> pane_;
};

TEST_F(TextPaneTest, EachKindOfLineEndStartsALineOnScreen) {
    ASSERT_TRUE(Pane().SetText("a\r\nb\nc\rd"));
    EXPECT_EQ(Pane().Lines().LineCount(), 4U);
    const QRect first = Pane().CharacterRect(0);
    const int height = Pane().LineHeight();
    // 'b', 'c' and 'd' each open a line of their own, at the left edge.
    for (const auto& [offset, row] : {std::pair{3, 1}, {5, 2}, {7, 3}}) {
        const QRect rect = Pane().CharacterRect(static_cast<std::size_t>(offset));
        EXPECT_EQ(rect.top(), first.top() + row * height) << "offset " << offset;
        EXPECT_EQ(rect.left(), first.left()) << "offset " << offset;
    }
    // What the screen shows at each line is the byte found there.
    EXPECT_EQ(Pane().OffsetAt(At(5)), 5U);
    EXPECT_EQ(Pane().OffsetAt(QPoint(2, first.top() + 3 * height + 2)), 7U);
}

TEST_F(TextPaneTest, FirstVisibleLineCountsDisplayedLinesOfEveryKind) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        ASSERT_TRUE(Pane().SetText(Lines(200, end)));
        Pane().ScrollLines(120);
        EXPECT_EQ(Pane().FirstVisibleLine(), 120) << ::testing::PrintToString(end);
        // Line 120 is the top line on screen.
        const std::size_t start = Pane().Lines().LineStart(120);
        EXPECT_EQ(Pane().OffsetAt(QPoint(6, 5)), start) << ::testing::PrintToString(end);
        // Scrolling stops with the last line, the empty one after the last end, on top.
        Pane().ScrollLines(1000);
        EXPECT_EQ(Pane().FirstVisibleLine(), 200) << ::testing::PrintToString(end);
        Pane().ScrollLines(-1000);
        EXPECT_EQ(Pane().FirstVisibleLine(), 0) << ::testing::PrintToString(end);
    }
}

TEST_F(TextPaneTest, CaretKeysCountBytesAndStepOverCrLfAsOne) {
    ASSERT_TRUE(Pane().SetText("ab\r\ncd\nef gh"));
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::size_t caret;
    };
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 1},
        {Qt::Key_Right, Qt::NoModifier, 2},  // before CR LF
        {Qt::Key_Right, Qt::NoModifier, 4},  // CR LF is one step
        {Qt::Key_Left, Qt::NoModifier, 2},
        {Qt::Key_Down, Qt::NoModifier, 6},  // the same column one line down: before the LF
        {Qt::Key_Down, Qt::NoModifier, 9},
        {Qt::Key_Up, Qt::NoModifier, 6},  // and back up to where the column was kept
        {Qt::Key_Home, Qt::NoModifier, 4},
        {Qt::Key_End, Qt::NoModifier, 6},
        {Qt::Key_End, Qt::ControlModifier, 12},
        {Qt::Key_Left, Qt::ControlModifier, 10},  // by word: the start of "gh"
        {Qt::Key_Left, Qt::ControlModifier, 7},   // "ef"
        {Qt::Key_Home, Qt::ControlModifier, 0},
        {Qt::Key_Right, Qt::ControlModifier, 2},
        {Qt::Key_PageDown, Qt::NoModifier, 9},  // the last line, in the same column
        {Qt::Key_PageUp, Qt::NoModifier, 2},
    };
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        EXPECT_EQ(Pane().CaretPosition(), step.caret) << "key " << step.key;
    }
    // A caret set inside a CR LF goes before it.
    Pane().SetSelection(3, 3);
    EXPECT_EQ(Pane().CaretPosition(), 2U);
}

TEST_F(TextPaneTest, EditsAndUndoKeepTheBytesExact) {
    const Text original = AllBytes();
    ASSERT_TRUE(Pane().SetText(original));
    Key(Qt::Key_Home, Qt::ControlModifier);
    Type(QStringLiteral("жx"));  // through the codec: 0xE6 'x'
    Key(Qt::Key_Return);         // Enter writes the text's own line end
    EXPECT_EQ(Pane().GetText(), "\xE6x\r\n" + original);
    Key(Qt::Key_Backspace);  // CR LF goes as one step
    EXPECT_EQ(Pane().GetText(), "\xE6x" + original);
    Type(QStringLiteral("\u4E2D"));  // not in Windows-1251: read as "?"
    EXPECT_EQ(Pane().GetText(), "\xE6x?" + original);

    // The lone CR and LF at the end stay exactly as they are; Delete takes
    // a whole CR LF.
    Key(Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 2; ++i) Key(Qt::Key_Left);  // over "-" and CR LF
    Key(Qt::Key_Delete);
    EXPECT_EQ(Pane().GetText(), "\xE6x?" + original.substr(0, original.size() - 4) + "--");

    for (int i = 0; i < 10 && Pane().CanUndo(); ++i) Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Pane().GetText(), original);
    EXPECT_FALSE(Pane().CanUndo());
    for (int i = 0; i < 10 && Pane().CanRedo(); ++i)
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Pane().GetText(), "\xE6x?" + original.substr(0, original.size() - 4) + "--");

    // A program's new text starts a new history.
    ASSERT_TRUE(Pane().SetText("new"));
    EXPECT_FALSE(Pane().CanUndo());
    EXPECT_FALSE(Pane().CanRedo());
}

// Random edits of texts full of line ends, by the keys and by inserts: the
// index always matches the text, and undoing every step gives the original.
TEST_F(TextPaneTest, AnyEditsKeepTheIndexTrueAndUndoAllTheWayBack) {
    std::mt19937 random(91);
    const char bytes[] = {'\r', '\n', 'x', ' ', '\xE6'};
    const auto pick = [&](std::size_t length) {
        Text t;
        for (std::size_t i = 0; i < length; ++i) t += bytes[random() % sizeof bytes];
        return t;
    };
    const auto indexMatches = [&] {
        const LineIndex fresh(Pane().GetText());
        if (fresh.LineCount() != Pane().Lines().LineCount()) return false;
        for (std::size_t i = 0; i < fresh.LineCount(); ++i) {
            if (fresh.LineStart(i) != Pane().Lines().LineStart(i)) return false;
        }
        return true;
    };
    for (int round = 0; round < 40; ++round) {
        const Text original = pick(random() % 40);
        ASSERT_TRUE(Pane().SetText(original));
        for (int step = 0; step < 12; ++step) {
            const std::size_t size = Pane().GetText().size();
            Pane().SetSelection(random() % (size + 1), random() % (size + 1));
            switch (random() % 4) {
                case 0:
                    Pane().InsertText(pick(1 + random() % 5));
                    break;
                case 1:
                    Key(Qt::Key_Backspace);
                    break;
                case 2:
                    Key(Qt::Key_Delete);
                    break;
                default:
                    Key(Qt::Key_Return);
                    break;
            }
            ASSERT_TRUE(indexMatches()) << "round " << round << " step " << step;
            ASSERT_EQ(Pane().CaretPosition(), Pane().SelectionEnd());
        }
        while (Pane().CanUndo()) Pane().Undo();
        ASSERT_EQ(Pane().GetText(), original) << "round " << round;
        ASSERT_TRUE(indexMatches());
    }
}

TEST_F(TextPaneTest, ClipboardCarriesEveryByteBetweenPanes) {
    if (!ClipboardWorks()) GTEST_SKIP() << "no working clipboard on this platform";
    const Text text = AllBytes();
    ASSERT_TRUE(Pane().SetText(text));
    Pane().SelectAll();
    EXPECT_EQ(Pane().SelectedText(), text);
    Pane().Copy();
    // Other programs read plain text with every line end as "\n".
    const QString plain = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(plain.endsWith(QStringLiteral("\n-\n-\n\n-\n-"))) << plain.right(12).toStdString();

    TextPane other;
    ASSERT_TRUE(other.SetText("<>"));
    other.SetSelection(1, 1);
    other.Paste();
    EXPECT_EQ(other.GetText(), "<" + text + ">");

    // Cut takes the selection out, and paste puts it back.
    Pane().SetSelection(2, 10);
    Pane().Cut();
    EXPECT_EQ(Pane().GetText(), text.substr(0, 2) + text.substr(10));
    Pane().Paste();
    EXPECT_EQ(Pane().GetText(), text);
}

TEST_F(TextPaneTest, PlainTextFromOtherProgramsPastesThroughTheCodec) {
    if (!ClipboardWorks()) GTEST_SKIP() << "no working clipboard on this platform";
    ASSERT_TRUE(Pane().SetText(""));
    QGuiApplication::clipboard()->setText(QStringLiteral("при\nвет\u2028\u2400"));
    Pane().Paste();
    EXPECT_EQ(Pane().GetText(), "\xEF\xF0\xE8\r\n\xE2\xE5\xF2\r\n?");
}

// Whoever wrote the clipboard, a text never holds byte 0.
TEST_F(TextPaneTest, PastedBytesLeaveTheirNulBytesOut) {
    if (!ClipboardWorks()) GTEST_SKIP() << "no working clipboard on this platform";
    ASSERT_TRUE(Pane().SetText("<>"));
    Pane().SetSelection(1, 1);
    auto mime = std::make_unique<QMimeData>();
    mime->setData(QStringLiteral("application/x-runeshift-text"), QByteArray("a\0\r\n\0b", 6));
    QGuiApplication::clipboard()->setMimeData(mime.release());
    Pane().Paste();
    EXPECT_EQ(Pane().GetText(), "<a\r\nb>");
    EXPECT_EQ(Pane().CaretPosition(), 5U);
    EXPECT_EQ(Pane().Lines().LineCount(), 2U);
}

// The pane's word rule, written as a table of bytes, is the letters and
// digits that Qt finds among the Windows-1251 characters, and "_".
TEST(PaneWordRuleTest, WordBytesAreWhatQtCallsLettersAndDigits) {
    for (int b = 0; b < 256; ++b) {
        const auto shown =
            static_cast<char16_t>(kWindows1251CodePoints[static_cast<std::size_t>(b)]);
        const bool word = b == '_' || QChar(shown).isLetterOrNumber();
        EXPECT_EQ(IsWordByte(static_cast<unsigned char>(b)), word) << "byte " << b;
    }
}

TEST_F(TextPaneTest, MouseSelectsByCharacterWordAndLine) {
    ASSERT_TRUE(Pane().SetText("one two\nthree\r\nfour"));
    Click(At(5));
    EXPECT_EQ(Pane().CaretPosition(), 5U);
    EXPECT_FALSE(Pane().HasSelection());
    Click(At(10), Qt::ShiftModifier);
    EXPECT_EQ(Pane().SelectedText(), "wo\nth");

    QTest::mouseDClick(Pane().viewport(), Qt::LeftButton, Qt::NoModifier, At(9));
    EXPECT_EQ(Pane().SelectedText(), "three");
    // A third click soon after selects the whole line with its line end.
    QTest::mousePress(Pane().viewport(), Qt::LeftButton, Qt::NoModifier, At(9));
    QTest::mouseRelease(Pane().viewport(), Qt::LeftButton, Qt::NoModifier, At(9));
    EXPECT_EQ(Pane().SelectedText(), "three\r\n");

    QTest::mousePress(Pane().viewport(), Qt::LeftButton, Qt::NoModifier, At(1));
    QTest::mouseMove(Pane().viewport(), At(17));
    QTest::mouseRelease(Pane().viewport(), Qt::LeftButton, Qt::NoModifier, At(17));
    EXPECT_EQ(Pane().Anchor(), 1U);
    EXPECT_EQ(Pane().CaretPosition(), 17U);
}

TEST_F(TextPaneTest, DraggingBelowTheViewAndTheWheelScrollIt) {
    ASSERT_TRUE(Pane().SetText(Lines(300, "\n")));
    QSignalSpy moved(&Pane(), &TextPane::FirstLineMoved);
    QWidget* view = Pane().viewport();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, At(1));
    QTest::mouseMove(view, QPoint(20, view->height() + 20));
    const int afterMove = Pane().FirstVisibleLine();
    // Held there, the selection goes on growing line by line.
    QTest::qWait(600);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, view->height() + 20));
    const int first = Pane().FirstVisibleLine();
    EXPECT_GE(first, afterMove + 3);
    EXPECT_EQ(Pane().Anchor(), 1U);
    EXPECT_GE(Pane().Lines().LineOf(Pane().CaretPosition()),
              static_cast<std::size_t>(first + Pane().VisibleLineCount() - 1));
    EXPECT_GT(moved.count(), 0);

    moved.clear();
    QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_GT(Pane().FirstVisibleLine(), first);
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(TextPaneTest, ContextMenuOffersTheEditingCommandsThatApply) {
    if (!ClipboardWorks()) GTEST_SKIP() << "no working clipboard on this platform";
    ASSERT_TRUE(Pane().SetText("one two"));
    Pane().SetSelection(0, 4);
    QStringList enabled;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        QAction* cut = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const QString name = action->text().section(QLatin1Char('\t'), 0, 0);
            if (action->isEnabled()) enabled << name;
            if (name == QStringLiteral("Вырезать")) cut = action;
        }
        menu->close();
        if (cut != nullptr) cut->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, At(1), Pane().viewport()->mapToGlobal(At(1)));
    QApplication::sendEvent(Pane().viewport(), &event);
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("Вырезать"), QStringLiteral("Копировать"),
                                    QStringLiteral("Вставить"), QStringLiteral("Удалить"),
                                    QStringLiteral("Выбрать все")}));
    EXPECT_EQ(Pane().GetText(), "two");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one "));
}

TEST_F(TextPaneTest, ProgramWritesRaiseNoSignalsAndUserActionsDo) {
    ASSERT_TRUE(Pane().SetText(Lines(300, "\n")));
    QSignalSpy edited(&Pane(), &TextPane::TextEdited);
    QSignalSpy moved(&Pane(), &TextPane::FirstLineMoved);
    QSignalSpy caret(&Pane(), &TextPane::CaretMoved);
    QSignalSpy sideways(&Pane(), &TextPane::HorizontallyScrolled);
    const auto counts = [&] {
        return std::array{edited.count(), moved.count(), caret.count(), sideways.count()};
    };
    const auto clear = [&] {
        edited.clear();
        moved.clear();
        caret.clear();
        sideways.clear();
    };

    ASSERT_TRUE(Pane().SetText(Lines(300, "\r\n")));
    Pane().ScrollLines(40);
    Pane().ScrollLines(-10);
    EXPECT_EQ(counts(), (std::array<qsizetype, 4>{0, 0, 0, 0})) << "the program's own writes";

    Type(QStringLiteral("x"));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(caret.count(), 1);
    EXPECT_EQ(moved.count(), 1) << "typing brings the caret, at the top, back into view";
    clear();

    Pane().verticalScrollBar()->setValue(100);  // a drag of the scroll bar
    EXPECT_EQ(counts(), (std::array<qsizetype, 4>{0, 1, 0, 0}));
    Pane().SetSelection(Pane().Lines().LineStart(100), Pane().Lines().LineStart(100));
    clear();

    Key(Qt::Key_PageDown);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(caret.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    clear();

    ASSERT_TRUE(Pane().SetText(std::string(2000, 'w')));
    Key(Qt::Key_End);
    EXPECT_EQ(sideways.count(), 1);
    EXPECT_EQ(caret.count(), 1);
}

TEST_F(TextPaneTest, BlockCaretSitsAtTheCaretWithItsSize) {
    ASSERT_TRUE(Pane().SetText("abc\ndef"));
    Pane().SetBlockCaret(QSize(8, 16));
    Pane().SetSelection(5, 5);
    EXPECT_EQ(Pane().BlockCaretRect(), QRect(Pane().CharacterRect(5).topLeft(), QSize(8, 16)));
}

// The regions that a widget is asked to paint, gathered until read.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

// Where the block stood must be painted again when the caret leaves, or the
// old block stays on screen beside the new one.
TEST_F(TextPaneTest, ACaretThatMovesRepaintsWhereItWas) {
    ASSERT_TRUE(Pane().SetText("abc\r\ndef\nghi\rjkl"));
    Pane().SetBlockCaret(QSize(8, 16));
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"down", [&] { Key(Qt::Key_Down); }},
        {"ctrl+end", [&] { Key(Qt::Key_End, Qt::ControlModifier); }},
        {"click", [&] { Click(At(9)); }},
    };
    for (const auto& [name, move] : moves) {
        Pane().SetSelection(1, 1);
        QApplication::processEvents();
        const QRect before = Pane().BlockCaretRect();
        PaintedRegions painted(Pane().viewport());
        move();
        QApplication::processEvents();
        ASSERT_NE(Pane().BlockCaretRect().top(), before.top()) << name;
        EXPECT_TRUE(painted.region.contains(before)) << name << ": the old block stays drawn";
    }
}

// An edit keeps the layouts of the lines it did not touch, renumbered and
// moved, and paints again only what it changed. Whatever the edit (lines
// added or joined, a line end changed, a range across lines, undo and redo,
// lines above the view), the pane must draw and place every byte as a pane
// given the edited text afresh does, and every row whose drawing changed
// must have been painted.
TEST_F(TextPaneTest, AnEditRepaintsWhatItChangedAndDrawsTheRestAsAFreshPane) {
    // Tabs and a lone CR now and then, so that a layout kept for the wrong
    // line or offset draws differently.
    Text text;
    for (int i = 0; i < 80; ++i)
        text += "l\t" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 5), 'w') +
                (i % 7 == 3 ? "\r" : "\r\n");
    ASSERT_TRUE(Pane().SetText(text));
    TextPane fresh;
    fresh.setFont(Pane().font());
    fresh.resize(Pane().size());
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    Pane().activateWindow();
    Pane().setFocus();
    const auto lineStart = [&](std::size_t line) { return Pane().Lines().LineStart(line); };
    const auto caretTo = [&](std::size_t offset) { Pane().SetSelection(offset, offset); };
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"a letter typed",
         [&] {
             caretTo(lineStart(5) + 2);
             Type(QStringLiteral("x"));
         }},
        {"another after it", [&] { Type(QStringLiteral("y")); }},
        {"backspace", [&] { Key(Qt::Key_Backspace); }},
        {"enter", [&] { Key(Qt::Key_Return); }},
        {"backspace joining the lines", [&] { Key(Qt::Key_Backspace); }},
        {"an LF after a lone CR",
         [&] {
             caretTo(lineStart(4));
             Pane().InsertText("\n");
         }},
        {"a range across lines deleted",
         [&] {
             Pane().SetSelection(lineStart(2) + 1, lineStart(6) + 2);
             Key(Qt::Key_Delete);
         }},
        {"two lines' ends replaced, as many lines as before",
         [&] {
             Pane().SetSelection(lineStart(10) + 1, lineStart(11) + 2);
             Pane().InsertText("p\r\nq");
             Pane().SetSelection(Pane().CaretPosition(), Pane().CaretPosition());
         }},
        {"undo", [&] { Pane().Undo(); }},
        {"redo", [&] { Pane().Redo(); }},
        {"a tab typed before a kept line's text",
         [&] {
             caretTo(lineStart(8));
             Type(QStringLiteral("\t"));
         }},
        {"lines pasted above the view",
         [&] {
             Pane().ScrollLines(30);
             QApplication::processEvents();
             Pane().InsertText("a\r\nb\nc");
         }},
    };
    const auto drawn = [](TextPane& pane) { return pane.viewport()->grab().toImage(); };
    for (const auto& [what, edit] : edits) {
        // Drawn without the caret, whose blinking is no part of the text.
        Pane().clearFocus();
        const QImage before = drawn(Pane());
        Pane().setFocus();
        QApplication::processEvents();
        PaintedRegions painted(Pane().viewport());
        edit();
        QApplication::processEvents();
        const QRegion repainted = painted.region;
        Pane().clearFocus();
        Pane().SetSelection(Pane().CaretPosition(), Pane().CaretPosition());
        const QImage after = drawn(Pane());

        ASSERT_TRUE(fresh.SetText(Pane().GetText()));
        fresh.ScrollLines(Pane().FirstVisibleLine());
        fresh.horizontalScrollBar()->setValue(Pane().horizontalScrollBar()->value());
        QApplication::processEvents();  // its scroll bars laid out for the text
        EXPECT_EQ(after, drawn(fresh)) << what;
        const auto firstShown = static_cast<std::size_t>(Pane().FirstVisibleLine());
        const std::size_t lastShown =
            std::min(Pane().Lines().LineCount(),
                     firstShown + static_cast<std::size_t>(Pane().VisibleLineCount()));
        for (std::size_t offset = lineStart(firstShown);
             offset < Pane().Lines().LineStart(lastShown - 1); ++offset) {
            const QRect place = Pane().CharacterRect(offset);
            ASSERT_EQ(place, fresh.CharacterRect(offset)) << what << ": byte " << offset;
            ASSERT_EQ(Pane().OffsetAt(place.center()), fresh.OffsetAt(place.center()))
                << what << ": byte " << offset;
        }
        for (int y = 0; y < after.height(); ++y) {
            const QRect row(0, y, after.width(), 1);
            if (before.copy(row) != after.copy(row)) {
                EXPECT_TRUE((QRegion(row) - repainted).isEmpty())
                    << what << ": row " << y << " changed but was not painted";
            }
        }
    }
}

TEST_F(TextPaneTest, LongLinesScrollSidewaysToTheCaret) {
    // One line of many pieces: the caret at its end is in view, in the right place.
    Text text(100000, 'm');
    text += "\nnext";
    ASSERT_TRUE(Pane().SetText(text));
    Key(Qt::Key_End);
    EXPECT_EQ(Pane().CaretPosition(), 100000U);
    const QRect caret = Pane().CaretRect();
    EXPECT_GE(caret.left(), 0);
    EXPECT_LT(caret.right(), Pane().viewport()->width());
    EXPECT_GT(Pane().horizontalScrollBar()->value(), 0);
    const int oneAndABit = Pane().CharacterRect(0).width() * 13 / 10;
    EXPECT_EQ(Pane().OffsetAt(caret.center() - QPoint(oneAndABit, 0)), 99999U);
}

TEST_F(TextPaneTest, InputMethodsCommitThroughTheCodecAndSeeTheLine) {
    ASSERT_TRUE(Pane().SetText("ab\r\ncd"));
    Pane().SetSelection(5, 5);
    QInputMethodEvent preedit(QStringLiteral("ё"), {});
    QApplication::sendEvent(&Pane(), &preedit);
    EXPECT_EQ(Pane().GetText(), "ab\r\ncd") << "a preedit string is shown, not written";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ёж"));
    QApplication::sendEvent(&Pane(), &commit);
    EXPECT_EQ(Pane().GetText(),
              "ab\r\nc\xB8\xE6"
              "d");

    EXPECT_TRUE(Pane().inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(Pane().inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("cёжd"));
    EXPECT_EQ(Pane().inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    const QRect rect = Pane().inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(Pane().rect().contains(rect.center()));
}

TEST_F(TextPaneTest, AssistiveToolsReadTheTextAndTheCaret) {
    Pane().setAccessibleName(QStringLiteral("pane"));
    ASSERT_TRUE(Pane().SetText("ab\r\ncd\nef"));
    Pane().SetSelection(4, 6);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Pane());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("pane"));
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 9);
    EXPECT_EQ(text->text(0, 9), QStringLiteral("ab\r\ncd\nef"));
    EXPECT_EQ(text->cursorPosition(), 6);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(std::pair(start, end), std::pair(4, 6));
    EXPECT_EQ(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("cd\n"));
    EXPECT_EQ(std::pair(start, end), std::pair(4, 7));
    EXPECT_EQ(text->textAfterOffset(5, QAccessible::LineBoundary, &start, &end),
              QStringLiteral("ef"));
    text->setCursorPosition(1);
    EXPECT_EQ(Pane().CaretPosition(), 1U);
}

// Assistive tools get the words a double click selects: a word whole, and
// at any other character that one position alone.
TEST_F(TextPaneTest, AssistiveToolsReadWordsByThePanesWordRule) {
    ASSERT_TRUE(Pane().SetText("one, two\r\n\xE6\xE5_9"));
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(&Pane())->textInterface();
    ASSERT_NE(text, nullptr);
    struct Case {
        int offset;
        int start, end;
        QString shown;
    };
    const Case cases[] = {
        {0, 0, 3, QStringLiteral("one")},     {2, 0, 3, QStringLiteral("one")},
        {3, 3, 4, QStringLiteral(",")},       {4, 4, 5, QStringLiteral(" ")},
        {6, 5, 8, QStringLiteral("two")},     {8, 8, 10, QStringLiteral("\r\n")},
        {11, 10, 14, QStringLiteral("же_9")},
    };
    for (const Case& c : cases) {
        int start = -1;
        int end = -1;
        EXPECT_EQ(text->textAtOffset(c.offset, QAccessible::WordBoundary, &start, &end), c.shown)
            << "offset " << c.offset;
        EXPECT_EQ(std::pair(start, end), std::pair(c.start, c.end)) << "offset " << c.offset;
    }
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAfterOffset(4, QAccessible::WordBoundary, &start, &end),
              QStringLiteral("two"));
    EXPECT_EQ(text->textBeforeOffset(5, QAccessible::WordBoundary, &start, &end),
              QStringLiteral(" "));
}

}  // namespace
}  // namespace runeshift::testing
