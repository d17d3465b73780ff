// SPDX-License-Identifier: GPL-3.0-or-later
// What the user sees of the window beyond the texts: legible cells, refused
// characters, names for assistive tools, the menu key and Qt's own texts.
#include "cell_grid.hpp"

#include <QAccessible>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QToolTip>
#include <set>

#include "core_fixture.hpp"
#include "gui_support.hpp"
#include "text_pane.hpp"

namespace runeshift::testing {
namespace {

// Drives the real window through its controls and compares what comes out: grabbed pictures of
// cells, tooltip and accessibility strings, keyboard focus, open menus and stored table entries.
// The picture tests put text into a cell, grab it without giving it focus, and compare whole
// images, so they ask only whether two drawings differ, not how they look. The pure helpers behind
// the drawing and the tooltips are checked directly with exact strings and glyph lists, and then
// once more through the window. Several tests touch state shared by the whole process, such as the
// visible tooltip, the translator and the default locale, and put it back before they end.
class CellGridTest : public GuiTest {
protected:
    // A cell as drawn while it is not being edited.
    QImage Picture(int code) {
        // The grab renders the widget off screen. One common pixel format without alpha means that
        // comparing two images compares only the colours drawn.
        QLineEdit* cell = Window().Cell(code);
        return cell->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(CellGridTest, CellsOfInvisibleCharactersLookLikeNoOtherCell) {
    // Letters of two scripts may share a picture (Latin A, Cyrillic А); the
    // cells of characters without a picture of their own may not.
    Command(CommandId::PlainSet);
    // Six codes here and the 31 controls added below make 37 special codes.
    std::vector<int> special = {0, 0x20, 0x7F, 0x98, 0xA0, 0xAD};
    for (int b = 1; b < 0x20; ++b) special.push_back(b);
    // All 256 pictures are taken once up front, so the 37 × 255 comparisons below need no further
    // rendering.
    std::vector<QImage> pictures;
    for (int k = 0; k < 256; ++k) pictures.push_back(Picture(k));
    for (const int s : special) {
        for (int k = 0; k < 256; ++k) {
            // A cell's picture is equal to itself, so that one pair is left out.
            if (k == s) continue;
            EXPECT_NE(pictures[s], pictures[k]) << "cell " << s << " and cell " << k;
        }
    }
}

TEST_F(CellGridTest, CharactersWithoutALegiblePictureGetMarksOfTheirOwn) {
    // A set keeps one copy of equal marks, so its size shows whether any two characters share a
    // mark.
    std::set<QString> marks;
    // A control b is passed as the character U+2400 + b, the form the cell shows it in, and not as
    // the raw control.
    for (int b = 1; b < 0x20; ++b) marks.insert(CellMark(QChar(char16_t(0x2400 + b))));
    for (const char16_t c : {u'\x7F', u'\x98', u'\xA0', u'\xAD'}) marks.insert(CellMark(QChar(c)));
    // 31 controls and four others give 35 only if no two marks coincide. An empty mark would still
    // count as one element, which is why the next check looks for it.
    EXPECT_EQ(marks.size(), 31U + 4U);
    EXPECT_EQ(marks.count(QString()), 0U);
    // 0x240D is 0x2400 + 13, and 13 + 64 = 77 is the letter M.
    EXPECT_EQ(CellMark(QChar(char16_t(0x240D))), QStringLiteral("^M")) << "carriage return";
    for (const char16_t plain : {u'A', u' ', u'{', u'\x0416'})
        EXPECT_TRUE(CellMark(QChar(plain)).isEmpty()) << int(plain);
}

TEST_F(CellGridTest, LongEntryIsShrunkToFitItsCell) {
    // Cut off at the cell's edge, "{0}" would look like "{0" or "{".
    const auto pictureOf = [this](const Text& text) {
        // Every picture comes from the same cell, so a difference can come only from the text.
        Window().SetText(CellControl(5), text);
        return Picture(5);
    };
    const QImage whole = pictureOf("{0}");
    EXPECT_NE(whole, pictureOf("{0"));
    EXPECT_NE(whole, pictureOf("{"));
    EXPECT_NE(pictureOf("{1}"), whole);
}

TEST_F(CellGridTest, ToolTipNamesTheCodeInHexAndItsCharacter) {
    EXPECT_EQ(Window().Cell(65)->toolTip(), QStringLiteral("65:A")) << "the short form stays";
    // The parameter is a byte and the answer names its character: byte 0xC8 is U+0418, so the two
    // numbers agree only in the ASCII range.
    EXPECT_EQ(CodeDescription(0x41), QStringLiteral("0x41 (65): U+0041 LATIN CAPITAL LETTER A"));
    EXPECT_EQ(CodeDescription(0xC8),
              QStringLiteral("0xC8 (200): U+0418 CYRILLIC CAPITAL LETTER I"));
    EXPECT_EQ(CodeDescription(0x0D), QStringLiteral("0x0D (13): U+000D CARRIAGE RETURN"));
    EXPECT_EQ(CodeDescription(0x98), QStringLiteral("0x98 (152): нет символа в Windows-1251"));

    QLineEdit* cell = Window().Cell(0xB9);
    // The event is built by hand instead of waiting for the mouse to hover. sendEvent delivers it
    // before returning, so the tooltip's text can be read straight afterwards.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), cell->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(cell, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("185:№\n0xB9 (185): U+2116 NUMERO SIGN\n"
                                               "Сейчас: «№», 0xB9 (185): U+2116 NUMERO SIGN"));
    // The tooltip is global to the application, so it is hidden before another test looks at it.
    QToolTip::hideText();
}

// The tooltip's last line follows the cell's text, whatever it is now.
TEST_F(CellGridTest, ToolTipDescribesTheCurrentText) {
    struct Case {
        Text text;
        const char* shown;
    };
    // The left texts are Windows-1251 bytes, the right ones UTF-8: "\xC1" is a single byte for Б.
    const Case cases[] = {
        {"\xC1", "Сейчас: «Б», 0xC1 (193): U+0411 CYRILLIC CAPITAL LETTER BE"},
        {"", "Сейчас: пусто, байт пропадает"},
        {" ", "Сейчас: « », 0x20 (32): U+0020 SPACE"},
        {"{U+2500}", "Сейчас: «{U+2500}», символ U+2500, которого нет в Windows-1251"},
        {"{x98}", "Сейчас: «{x98}», байт, которому кодовая страница не даёт символа"},
        {"longtext", "Сейчас: «longtext», 8 знаков"},
    };
    QLineEdit* cell = Window().Cell(0xB9);
    for (const Case& c : cases) {
        EXPECT_EQ(CurrentTextDescription(c.text), QString::fromUtf8(c.shown));
        Window().SetText(CellControl(0xB9), c.text);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), cell->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(cell, &help);
        // Only the ending is compared, because the lines above it go on describing the cell's own
        // code 0xB9 whatever the cell holds.
        EXPECT_TRUE(QToolTip::text().endsWith(QString::fromUtf8(c.shown))) << c.shown;
        QToolTip::hideText();
    }
}

TEST_F(CellGridTest, CellsDrawWhatTheyHold) {
    using Kind = CellGlyph::Kind;
    // A shown text and the glyphs it must be cut into, in order.
    struct Case {
        QString shown;
        std::vector<CellGlyph> glyphs;
    };
    // The two numbers of a glyph are its start and length in the shown text, not in what is drawn.
    // "a{U+00E9}" gives the letter at 0 with length 1, then one é at 1 with length 8. "{U+1F600}"
    // covers 9 characters, though it draws a single one. U+D800 is half of a surrogate pair and no
    // character, so its braces stay eight plain glyphs.
    const Case cases[] = {
        {QStringLiteral("A"), {{Kind::Plain, QStringLiteral("A"), 0, 1}}},
        {QStringLiteral(" "), {{Kind::Space, QStringLiteral("\u2423"), 0, 1}}},
        {QStringLiteral(""), {}},
        {QStringLiteral("\u240D"), {{Kind::Mark, QStringLiteral("^M"), 0, 1}}},
        {QStringLiteral("{U+2500}"), {{Kind::Placeholder, QStringLiteral("\u2500"), 0, 8}}},
        {QStringLiteral("{U+1F600}"),
         {{Kind::Placeholder, QString::fromUcs4(U"\U0001F600", 1), 0, 9}}},
        {QStringLiteral("{x98}"), {{Kind::Placeholder, QStringLiteral("\uFFFD"), 0, 5}}},
        {QStringLiteral("a{U+00E9}"),
         {{Kind::Plain, QStringLiteral("a"), 0, 1},
          {Kind::Placeholder, QStringLiteral("\u00E9"), 1, 8}}},
        // Braces that make no placeholder are drawn as they are.
        {QStringLiteral("{0}"),
         {{Kind::Plain, QStringLiteral("{"), 0, 1},
          {Kind::Plain, QStringLiteral("0"), 1, 1},
          {Kind::Plain, QStringLiteral("}"), 2, 1}}},
        {QStringLiteral("{U+D800}"),
         {{Kind::Plain, QStringLiteral("{"), 0, 1}, {Kind::Plain, QStringLiteral("U"), 1, 1},
          {Kind::Plain, QStringLiteral("+"), 2, 1}, {Kind::Plain, QStringLiteral("D"), 3, 1},
          {Kind::Plain, QStringLiteral("8"), 4, 1}, {Kind::Plain, QStringLiteral("0"), 5, 1},
          {Kind::Plain, QStringLiteral("0"), 6, 1}, {Kind::Plain, QStringLiteral("}"), 7, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellGlyphs(c.shown), c.glyphs) << c.shown.toStdString();

    // Drawn: an empty cell and a space differ, and so do the box-drawing
    // placeholders of KOI8-R, each showing its own character.
    const auto pictureOf = [this](const Text& text) {
        Window().SetText(CellControl(5), text);
        return Picture(5);
    };
    EXPECT_NE(pictureOf(""), pictureOf(" "));
    EXPECT_NE(pictureOf("{U+2500}"), pictureOf("{U+2502}"));
    // The second text is a placeholder cut short, so it has to look like the loose characters it
    // consists of.
    EXPECT_NE(pictureOf("{U+2500}"), pictureOf("{U+2"));
}

TEST_F(CellGridTest, LongEntryShowsItsStartElided) {
    const auto pictureOf = [this](const Text& text) {
        Window().SetText(CellControl(5), text);
        return Picture(5);
    };
    // The start stays in view, and a longer text is told from a shorter one
    // by the ellipsis.
    const QImage longer = pictureOf("longtextlongtext");
    // The two texts differ only in their last letter, which lies in the elided part, so equal
    // pictures are expected. The next check changes the first letter instead, and that has to
    // show.
    EXPECT_EQ(longer, pictureOf("longtextlongtexx")) << "the start shows, not the end";
    EXPECT_NE(longer, pictureOf("xongtextlongtext"));
}

TEST_F(CellGridTest, ArrowKeysMoveBetweenCells) {
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // A row holds 32 cells, so Up and Down change the code by 32: 40 goes to 8 or 72. From 5 and
    // 250 that would leave 0..255, and the focus stays put. Right from 31 runs on to 32, the start
    // of the next row.
    const Case cases[] = {
        {40, Qt::Key_Up, 8},       {40, Qt::Key_Down, 72},   {40, Qt::Key_Left, 39},
        {40, Qt::Key_Right, 41},   {5, Qt::Key_Up, 5},       {250, Qt::Key_Down, 250},
        {0, Qt::Key_Left, 0},      {255, Qt::Key_Right, 255}, {31, Qt::Key_Right, 32},
    };
    for (const Case& c : cases) {
        QLineEdit* cell = Window().Cell(c.from);
        cell->setFocus(Qt::TabFocusReason);  // its text selected, as Tab leaves it
        Settle();
        PressKey(c.key);
        EXPECT_TRUE(Window().Cell(c.to)->hasFocus()) << c.from << " key " << c.key;
    }
    // Within a longer text the caret moves first.
    Window().SetText(CellControl(70), "ab");
    QLineEdit* cell = Window().Cell(70);
    FocusOn(cell);
    // The caret stands between "a" and "b". The first Right takes it to 2, the end of the text,
    // and only the second one leaves the cell.
    cell->setCursorPosition(1);
    PressKey(Qt::Key_Right);
    EXPECT_TRUE(cell->hasFocus());
    EXPECT_EQ(cell->cursorPosition(), 2);
    PressKey(Qt::Key_Right);
    EXPECT_TRUE(Window().Cell(71)->hasFocus());
    EXPECT_TRUE(Window().Cell(71)->hasSelectedText()) << "ready to be typed over";
}

TEST_F(CellGridTest, CharacterOutsideWindows1251IsRefusedNotStoredAsQuestionMark) {
    QLineEdit* cell = Window().Cell(7);
    FocusOn(cell);
    cell->selectAll();
    TypeText(cell, QStringLiteral("✓"));
    Settle();
    EXPECT_EQ(TextOf(CellControl(7)), "\x07") << "the cell keeps what it held";
    // The cell's text and the table entry are separate, so both are checked: a refusal must not
    // leave one changed and the other not.
    EXPECT_EQ(State().table[7], "\x07");
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Такого символа нет в Windows-1251"));
    QToolTip::hideText();

    QGuiApplication::clipboard()->setText(QStringLiteral("Ж😀"));
    // Some platforms do not hand back clipboard text just set, so the paste is tried only where
    // the clipboard works.
    if (QGuiApplication::clipboard()->text() == QStringLiteral("Ж😀")) {
        cell->selectAll();
        cell->paste();
        Settle();
        EXPECT_EQ(TextOf(CellControl(7)), "\x07") << "a paste with one foreign character";
    }
    // What Windows-1251 has goes in, a literal "?" too.
    cell->selectAll();
    TypeText(cell, QStringLiteral("Ж?"));
    Settle();
    // Ж is the byte 0xC6 in Windows-1251.
    EXPECT_EQ(State().table[7], "\xC6?");

    // The substitution field keeps to the charset as well.
    QLineEdit* field = Window().SubstitutionFieldEdit();
    FocusOn(field);
    // Moves the caret to the end without selecting, so that typing appends to the text and does
    // not replace it.
    field->end(false);
    TypeText(field, QStringLiteral("€😀"));
    Settle();
    // € is byte 0x88 and goes in, while the emoji typed after it has no byte and is dropped.
    EXPECT_EQ(TextOf(ControlId::SubstitutionField), "podst\x88");
}

TEST_F(CellGridTest, EveryControlHasItsOwnAccessibleNameAndDescription) {
    std::vector<QWidget*> controls = {Window().Pane(ControlId::SourcePane),
                                      Window().Pane(ControlId::DecodedPane), Window().Slider(),
                                      Window().SubstitutionFieldEdit()};
    for (int k = 0; k < 256; ++k) controls.push_back(Window().Cell(k));
    // Two panes, the slider, the substitution field and 256 cells.
    ASSERT_EQ(controls.size(), 260U);
    std::set<QString> names;
    for (QWidget* control : controls) {
        // Qt keeps ownership of the interface, so it is not deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        const QString name = accessible->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty()) << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 260U) << "no two controls share a name";
    EXPECT_EQ(Window().Cell(0x41)->accessibleName(), QStringLiteral("Байт 0x41 (65)"));
    EXPECT_EQ(Window().Cell(0x0A)->accessibleName(), QStringLiteral("Байт 0x0A (10)"));
}

TEST_F(CellGridTest, F10OpensTheFirstMenuAndTheArrowsWalkTheMenus) {
    // Starting from a cell matters: without an open menu, Right would move the focus to the next
    // cell.
    FocusOn(Window().Cell(40));
    PressKey(Qt::Key_F10);
    const QList<QAction*> menus = Window().menuBar()->actions();
    auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open, menus[0]->menu());
    QTest::keyClick(open, Qt::Key_Right);
    Settle();
    // Walking the menus replaces the open popup, so each key goes to whichever popup is active at
    // that moment and not to the first one.
    EXPECT_EQ(QApplication::activePopupWidget(), menus[1]->menu());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Left);
    Settle();
    EXPECT_EQ(QApplication::activePopupWidget(), menus[0]->menu());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(program_->Loop().Running()) << "Escape in a menu closes only the menu";
}

TEST_F(CellGridTest, QtsOwnDialogsSpeakRussian) {
    const std::unique_ptr<QTranslator> translator = InstallQtTranslations();
    // Without the installed translation files there is nothing to check, so the test is skipped
    // and does not fail.
    if (!translator) GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    for (const auto& [context, english] :
         {std::pair{"QFileDialog", "Look in:"}, std::pair{"QPlatformTheme", "Cancel"}}) {
        const QString shown = QCoreApplication::translate(context, english);
        // translate() returns the source text when it finds no translation, so a different string
        // proves that one was found.
        EXPECT_NE(shown, QString::fromLatin1(english));
        EXPECT_EQ(shown.front().script(), QChar::Script_Cyrillic) << shown.toStdString();
    }
    // Translators and the default locale apply to the whole process, and later tests would
    // otherwise run with Russian texts.
    QCoreApplication::removeTranslator(translator.get());
    QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace runeshift::testing
