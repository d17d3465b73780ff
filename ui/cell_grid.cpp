// SPDX-License-Identifier: GPL-3.0-or-later
#include "cell_grid.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "character_names.hpp"
#include "display_codec.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

// Shows a table of 256 byte values as edit boxes, 32 to a row, each painting its own text. A text
// passes through ToDisplay on its way into a cell and through FromDisplay on its way out. For
// painting, the shown form is split into glyphs, which are measured, shrunk until they fit and
// then drawn. The grid keeps the colours of each cell and rebuilds the cell's palette from them,
// and painting compares that palette with the application's to recognise a highlight. Arrow keys
// move between cells through the parent grid.
constexpr int kColumns = 32;
constexpr int kCellSize = 20;
constexpr int kGridWidth = 1000;
constexpr int kLabelPixels = 9;

constexpr char16_t kControlPictures = 0x2400;
// The smallest font a fitted text is drawn in, in pixels.
constexpr int kSmallestPixelSize = 6;

QRect CellPlace(int code) {
    // Cells of 20 pixels stand 30 apart across and 24 apart down, starting at (8, 350). Code 33 is
    // column 1 of row 1, so it lies at (38, 374).
    return {(code % kColumns) * 30 + 8, (code / kColumns) * 24 + 350, kCellSize, kCellSize};
}

class Windows1251Validator final : public QValidator {
public:
    using QValidator::QValidator;

    // The answer is either Invalid or Acceptable, never Intermediate, so a refused character does
    // not enter the box even for a moment. Placeholders such as {U+4E2D} pass because they are
    // spelled in ASCII.
    State validate(QString& input, int& /*position*/) const override {
        for (const QChar c : input) {
            const char16_t unit = c.unicode();
            if (unit == u'\r' || unit == u'\n') continue;
            // The pictures of codes 1 to 31 pass although Windows-1251 lacks them, since a cell
            // shows control codes that way. The picture of code 0 is left to the table lookup
            // below.
            if (unit > kControlPictures && unit < kControlPictures + 0x20) continue;
            // A surrogate is half of a character above U+FFFF, and validation looks at one UTF-16
            // unit at a time.
            if (c.isSurrogate() || !Windows1251Byte(unit)) return Invalid;
        }
        return Acceptable;
    }
};

// "0x41" for 65.
QString HexCode(int code) {
    return QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(2, u'0');
}

// A placeholder drawn as what it stands for: the character, or for a byte
// that a code page leaves undefined the replacement character.
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kOpenBox = 0x2423;  // ␣
constexpr char16_t kEmptySet = 0x2205;  // ∅
constexpr char16_t kEllipsis = 0x2026;

// The placeholder at `at` ("{U+XXXX}" with 4 to 6 hex digits, "{xHH}"): the
// character it stands for and its length, or a length of 0.
std::pair<QString, int> PlaceholderAt(const QString& shown, int at) {
    if (shown[at] != u'{') return {{}, 0};
    const int close = static_cast<int>(shown.indexOf(u'}', at));
    if (close < 0) return {{}, 0};
    const QStringView inside = QStringView(shown).mid(at + 1, close - at - 1);
    bool ok = false;
    // The sizes count "U+" as well: 2 plus 4 to 6 digits.
    if (inside.startsWith(u"U+") && inside.size() >= 6 && inside.size() <= 8) {
        const uint point = inside.mid(2).toUInt(&ok, 16);
        // Surrogates and values past U+10FFFF are no characters, so such a text stays as typed and
        // is drawn letter by letter.
        if (!ok || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return {{}, 0};
        const char32_t c = point;
        // The length covers both braces: "{U+4E2D}" at 0 closes at 7 and gives 8.
        return {QString::fromUcs4(&c, 1), close - at + 1};
    }
    if (inside.startsWith(u'x') && inside.size() == 3) {
        (void)inside.mid(1).toUInt(&ok, 16);
        // The value itself is not needed, only that both characters are hex digits: every such
        // byte is shown as the same replacement character.
        if (ok) return {QString(QChar(kReplacement)), close - at + 1};
    }
    return {{}, 0};
}

// One glyph as laid out in a font.
struct Placed {
    CellGlyph glyph;
    int width;
};

// A mark is drawn smaller than the text, in a frame of its own.
constexpr qreal kMarkScale = 0.8;
constexpr int kMarkPadding = 1;
// The alpha of what is drawn faintly: placeholders and spaces.
constexpr int kFaintAlpha = 120;

QFont MarkFont(const QFont& font) {
    QFont mark = font;
    // The font must have its size set in pixels, since pixelSize() is -1 for one set in points.
    // The product is cut to a whole number, so 13 gives 10, and it is held at 1 or more because Qt
    // takes no size of 0.
    mark.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * kMarkScale)));
    return mark;
}

bool Framed(CellGlyph::Kind kind) {
    return kind == CellGlyph::Kind::Mark || kind == CellGlyph::Kind::Placeholder;
}

std::vector<Placed> Layout(const std::vector<CellGlyph>& glyphs, const QFont& font) {
    const QFontMetrics text(font);
    const QFontMetrics mark(MarkFont(font));
    std::vector<Placed> placed;
    placed.reserve(glyphs.size());
    for (const CellGlyph& glyph : glyphs) {
        // Framed glyphs get 4 pixels beyond their text for the frame and its padding, so an
        // advance of 7 takes 11. PaintText draws with the same fonts, which keeps the measured and
        // drawn widths alike.
        const int width = glyph.kind == CellGlyph::Kind::Mark
                              ? mark.horizontalAdvance(glyph.text) + 2 * kMarkPadding + 2
                          : glyph.kind == CellGlyph::Kind::Placeholder
                              ? text.horizontalAdvance(glyph.text) + 2 * kMarkPadding + 2
                              : text.horizontalAdvance(glyph.text);
        // A glyph with no advance of its own, such as a combining mark, still takes one pixel.
        placed.push_back({glyph, std::max(1, width)});
    }
    return placed;
}

int TotalWidth(const std::vector<Placed>& glyphs) {
    int width = 0;
    for (const Placed& glyph : glyphs) width += glyph.width;
    return width;
}

}  // namespace

QString CellMark(QChar shown) {
    const char16_t unit = shown.unicode();
    // Caret notation: ^@ .. ^_ for the control codes, ^? for DEL.
    if (unit > kControlPictures && unit < kControlPictures + 0x20)
        return QStringLiteral("^") + QChar(u'@' + (unit - kControlPictures));
    // The same for a control code pasted as itself rather than as its picture.
    if (unit > 0 && unit < 0x20) return QStringLiteral("^") + QChar(u'@' + unit);
    switch (unit) {
        case 0x007F:
            return QStringLiteral("^?");
        case 0x0098:  // no character in Windows-1251
            return QStringLiteral("\u00D7");
        case 0x00A0:
            return QStringLiteral("nb");
        case 0x00AD:
            return QStringLiteral("-");
        default:
            return {};
    }
}

// Splits the text without gaps or overlaps. Each glyph keeps its start and length in UTF-16 units
// of `shown`, the units of the edit box's caret and selection, so PaintText can compare them
// directly. "A {x98}" gives a plain glyph at 0, a space at 1 and a placeholder of length 5 at 2.
std::vector<CellGlyph> CellGlyphs(const QString& shown) {
    std::vector<CellGlyph> glyphs;
    const int size = static_cast<int>(shown.size());
    for (int i = 0; i < size;) {
        // Placeholders are tried first, as their opening brace would otherwise count as a plain
        // character.
        if (const auto [character, length] = PlaceholderAt(shown, i); length > 0) {
            glyphs.push_back({CellGlyph::Kind::Placeholder, character, i, length});
            i += length;
            continue;
        }
        const QChar c = shown[i];
        if (const QString mark = CellMark(c); !mark.isEmpty())
            glyphs.push_back({CellGlyph::Kind::Mark, mark, i, 1});
        else if (c == u' ')
            glyphs.push_back({CellGlyph::Kind::Space, QString(QChar(kOpenBox)), i, 1});
        else
            glyphs.push_back({CellGlyph::Kind::Plain, QString(c), i, 1});
        ++i;
    }
    return glyphs;
}

QString CurrentTextDescription(const Text& text) {
    if (text.empty()) return QStringLiteral("Сейчас: пусто, байт пропадает");
    QString description =
        QStringLiteral("Сейчас: «%1»").arg(ToDisplay(text, DisplayMode::Cell));
    if (text.size() == 1) {
        const int code = static_cast<unsigned char>(text[0]);
        description += QStringLiteral(", ") + CodeDescription(code);
    } else if (const auto [character, length] = PlaceholderAt(ToDisplay(text, DisplayMode::Cell), 0);
               length == static_cast<int>(text.size())) {
        // This branch is for a text that is one placeholder from end to end: its length equals
        // that of the whole text. Taking off the braces leaves "U+4E2D" of "{U+4E2D}".
        description += character == QString(QChar(kReplacement))
                           ? QStringLiteral(", байт, которому кодовая страница не даёт символа")
                           : QStringLiteral(", символ %1, которого нет в Windows-1251")
                                 .arg(ToDisplay(text, DisplayMode::Cell).mid(1, length - 2));
    } else {
        description += QStringLiteral(", %1 знаков").arg(text.size());
    }
    return description;
}

QString CodeDescription(int code) {
    // The code indexes both tables directly, so it must lie in 0 to 255.
    const auto name = kCharacterNames[static_cast<std::size_t>(code)];
    QString text = HexCode(code) + QStringLiteral(" (%1)").arg(code);
    if (name.empty()) return text + QStringLiteral(": нет символа в Windows-1251");
    // Upper case is applied after the number is filled in but before the name, so the hex digits
    // become capitals and the name keeps its own case. Code 65 begins "0x41 (65): U+0041".
    const char32_t point = kWindows1251CodePoints[static_cast<std::size_t>(code)];
    return text + QStringLiteral(": U+%1 %2")
                      .arg(static_cast<uint>(point), 4, 16, QLatin1Char('0'))
                      .toUpper()
                      .arg(Utf8ToQString(name));
}

void RefuseOutsideWindows1251(QLineEdit* edit) {
    // The box is the validator's parent and so deletes it. It is also the context of the
    // connection below, which ends with it.
    edit->setValidator(new Windows1251Validator(edit));
    // The refused character stays out, and the box says why.
    QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit] {
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())),
                           QStringLiteral("Такого символа нет в Windows-1251"), edit);
    });
}

TableCell::TableCell(int code, QWidget* parent) : QLineEdit(parent), code_(code) {
    RefuseOutsideWindows1251(this);
}

// PaintText reads the level: below 0 the cell is drawn plainly, at 0 it is dimmed, and above 0 it
// is tinted, more strongly up to 255.
void TableCell::SetFrequencyLevel(int level) {
    if (level_ == level) return;
    level_ = level;
    update();
}

bool TableCell::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The short tooltip first, then the code in hex and its character's name.
        auto* help = static_cast<QHelpEvent*>(event);
        // The text is put together at each showing, so it describes what the cell holds now,
        // unfinished typing included.
        QToolTip::showText(help->globalPos(),
                           toolTip() + QLatin1Char('\n') + CodeDescription(code_) +
                               QLatin1Char('\n') +
                               CurrentTextDescription(FromDisplay(text(), DisplayMode::Cell)) +
                               (IsUnsure() ? QLatin1Char('\n') + unsure_ : QString()),
                           this);
        // The event ends here; the base class would put the short tooltip in place of this one.
        return true;
    }
    return QLineEdit::event(event);
}

void TableCell::SetUnsure(const QString& note) {
    unsure_ = note;
    // The cell's text at the time of the note is kept beside it.
    unsureText_ = text();
    update();
}

// A cell to check shows an amber corner, which the caret highlight's
// background leaves visible.
void TableCell::DrawUnsureCorner() {
    if (!IsUnsure()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE0, 0x8A, 0x00));
    // A cell 20 wide gets a triangle with sides of 6; the minimum of 4 keeps it visible in a
    // narrower one.
    const int side = std::max(4, width() / 3);
    const QPoint corner = rect().topRight();
    painter.drawPolygon(QPolygon({corner, corner - QPoint(side, 0), corner + QPoint(0, side)}));
}

void TableCell::paintEvent(QPaintEvent* event) {
    // The corner comes second so that it lies over the text and background. PaintText's painter
    // has ended by then, and a widget can have only one active painter at a time.
    PaintText(event);
    DrawUnsureCorner();
}

void TableCell::PaintText(QPaintEvent* event) {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const std::vector<CellGlyph> shown = CellGlyphs(text());

    // The largest font up to the cell's own in which the whole text fits.
    QFont font = this->font();
    // QFontInfo gives a size in pixels even where the font was set in points, which the steps
    // below and MarkFont rely on.
    int pixels = QFontInfo(font).pixelSize();
    font.setPixelSize(pixels);
    std::vector<Placed> glyphs = Layout(shown, font);
    // Each step takes off one pixel and measures afresh, because widths do not shrink in strict
    // proportion. A font that starts at or below the smallest size is left as it is.
    while (pixels > kSmallestPixelSize && TotalWidth(glyphs) > area.width()) {
        font.setPixelSize(--pixels);
        glyphs = Layout(shown, font);
    }
    const bool fits = TotalWidth(glyphs) <= area.width();
    // A text too long even so is edited as the edit box shows it, scrolling
    // with the caret; unfocused, its start shows, elided.
    if (hasFocus() && !fits) {
        QLineEdit::paintEvent(event);
        return;
    }
    if (!fits) {
        // Whole glyphs are dropped from the end, so no placeholder or mark is cut in two. Three
        // glyphs of 6 in an area of 16 with an ellipsis of 6 leave one, as 12 + 6 is still too
        // wide. The ellipsis has length 0, since it stands for no position in the text.
        const int ellipsis = QFontMetrics(font).horizontalAdvance(QChar(kEllipsis));
        while (!glyphs.empty() && TotalWidth(glyphs) + ellipsis > area.width()) glyphs.pop_back();
        const int end = glyphs.empty() ? 0 : glyphs.back().glyph.start + glyphs.back().glyph.length;
        glyphs.push_back({{CellGlyph::Kind::Plain, QString(QChar(kEllipsis)), end, 0}, ellipsis});
    }

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(area);
    // The caret's highlight has colours of its own: no tint over it.
    const bool highlighted =
        palette().color(QPalette::Base) != QApplication::palette(this).color(QPalette::Base);
    if (level_ > 0 && !highlighted) {
        QColor tint = palette().color(QPalette::Highlight);
        // The alpha runs from 20 at level 1 to 140 at level 255, so even a rare byte shows a trace
        // of tint.
        tint.setAlpha(20 + level_ * 120 / 255);
        painter.fillRect(area, tint);
    }
    QColor ink = palette().color(QPalette::Text);
    // A byte that the source never holds: the cell is dimmed.
    if (level_ == 0 && !highlighted) ink.setAlpha(90);
    QColor faint = ink;
    // In a dimmed cell the ink's alpha of 90 is the lower one, so faint marks never stand out more
    // than the text would.
    faint.setAlpha(std::min(ink.alpha(), kFaintAlpha));
    if (shown.empty() && !hasFocus()) {
        // Empty: the byte decodes to nothing, which a blank would not tell
        // apart from a space.
        painter.setPen(faint);
        painter.setFont(MarkFont(font));
        painter.drawText(area, Qt::AlignCenter, QString(QChar(kEmptySet)));
        // An empty cell with the focus does not end here: it goes on to get its caret.
        return;
    }
    const QFont markFont = MarkFont(font);
    // With nothing selected both ends come to -1, and no glyph passes the overlap test below.
    const int selectionStart = hasSelectedText() ? this->selectionStart() : -1;
    const int selectionEnd = selectionStart + static_cast<int>(selectedText().size());
    const bool caret = hasFocus() && !hasSelectedText();
    bool caretDrawn = false;
    // Centred where it fits, from the left edge where it does not.
    int x = area.left() + std::max(0, (area.width() - TotalWidth(glyphs)) / 2);
    // The lambda holds x by reference, so the caret lands wherever the loop has got to.
    const auto drawCaret = [&] {
        painter.fillRect(QRect(x, area.top() + 1, 1, area.height() - 2), ink);
        caretDrawn = true;
    };
    for (const Placed& placed : glyphs) {
        const CellGlyph& glyph = placed.glyph;
        // A caret inside a placeholder is drawn after it: with "{x98}A" and the caret at 2, the
        // first glyph to start at or past it is the A at 5.
        if (caret && !caretDrawn && cursorPosition() <= glyph.start) drawCaret();
        const QRect box(x, area.top(), placed.width, area.height());
        // Touching one character of a placeholder marks the whole of it as selected, as it is
        // drawn as one glyph.
        const bool selected =
            glyph.start < selectionEnd && glyph.start + glyph.length > selectionStart;
        if (selected) painter.fillRect(box, palette().color(QPalette::Highlight));
        const QColor colour = selected ? palette().color(QPalette::HighlightedText) : ink;
        QColor light = colour;
        light.setAlpha(kFaintAlpha);
        switch (glyph.kind) {
            case CellGlyph::Kind::Mark:
                painter.setPen(colour);
                painter.setFont(markFont);
                break;
            case CellGlyph::Kind::Placeholder:
                painter.setPen(QPen(light, 1, Qt::DashLine));
                painter.setFont(font);
                break;
            case CellGlyph::Kind::Space:
                painter.setPen(light);
                painter.setFont(font);
                break;
            case CellGlyph::Kind::Plain:
                painter.setPen(colour);
                painter.setFont(font);
                break;
        }
        if (Framed(glyph.kind)) {
            const QRect frame = box.adjusted(0, 1, -1, -1);
            // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
            // height, hence the further cut on the right and bottom.
            painter.drawRect(frame.adjusted(0, 0, -1, -1));
            painter.setPen(glyph.kind == CellGlyph::Kind::Mark ? colour : light);
            painter.drawText(frame, Qt::AlignCenter, glyph.text);
        } else {
            painter.drawText(box, Qt::AlignVCenter, glyph.text);
        }
        x += placed.width;
    }
    // The caret stands after the last glyph, or the text is empty; x is already at the end.
    if (caret && !caretDrawn) drawCaret();
}

void TableCell::keyPressEvent(QKeyEvent* event) {
    auto* grid = qobject_cast<CellGrid*>(parentWidget());
    // Arrow keys on the keypad, and on macOS all arrow keys, carry the keypad modifier, so it must
    // not count as one here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == 0;
    int target = -1;
    if (grid != nullptr && plain) {
        switch (event->key()) {
            case Qt::Key_Up:
                // From code 40 this gives 8; from the top row it gives a negative code, which is
                // caught below.
                target = code_ - kColumns;
                break;
            case Qt::Key_Down:
                target = code_ + kColumns;
                break;
            // Left and Right move the caret within the text first.
            case Qt::Key_Left:
                // A cell entered by keyboard has its whole text selected, so the next arrow moves
                // straight on to another cell. With a part selected, the edit box handles the key.
                // Moving by one code also crosses rows, from 31 to 32.
                if (cursorPosition() == 0 && !hasSelectedText()) target = code_ - 1;
                if (hasSelectedText() && selectionStart() == 0 &&
                    selectedText().size() == text().size())
                    target = code_ - 1;
                break;
            case Qt::Key_Right:
                if (cursorPosition() == static_cast<int>(text().size()) &&
                    (!hasSelectedText() || selectedText().size() == text().size()))
                    target = code_ + 1;
                break;
            default:
                break;
        }
    }
    if (target >= 0 && target < CellGrid::kCells) {
        // As Tab would: the whole text selected, ready to be typed over.
        grid->Cell(target)->setFocus(Qt::TabFocusReason);
        event->accept();
        return;
    }
    // Up and Down at the grid's edge stay in the cell.
    if (target >= CellGrid::kCells || (target < 0 && grid != nullptr && plain &&
                                       (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down))) {
        event->accept();
        return;
    }
    // Left at code 0 ends up here too: its target of -1 is the same as no target, and the edit box
    // takes the key. Right at code 255 gives 256 and was accepted above.
    QLineEdit::keyPressEvent(event);
}

void TableCell::focusInEvent(QFocusEvent* event) {
    // The base class goes first, so receivers of the signal find the box's own focus handling
    // already done.
    QLineEdit::focusInEvent(event);
    emit FocusChanged(code_, true);
}

void TableCell::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit FocusChanged(code_, false);
}

// The height comes to 538: the last cell starts at 518 and its bottom pixel is 537.
CellGrid::CellGrid(QWidget* parent) : QWidget(parent) {
    // As wide as the client area: the row labels stand right of the cells.
    setGeometry(0, 0, kGridWidth, CellPlace(kCells - 1).bottom() + 1);
    for (int k = 0; k < kCells; ++k) {
        // The grid is the parent and deletes the cells; cells_ only points to them.
        auto* cell = new TableCell(k, this);
        cell->setGeometry(CellPlace(k));
        cell->setToolTip(QString::number(k) + QLatin1Char(':') +
                         ToDisplay(CharText(k), DisplayMode::Cell));
        cell->setAccessibleName(QStringLiteral("Байт %1 (%2)").arg(HexCode(k)).arg(k));
        cell->setAccessibleDescription(CodeDescription(k));
        cell->setFrame(true);
        // textEdited comes from the user's editing alone, so texts set by the program are not
        // reported as edits.
        connect(cell, &QLineEdit::textEdited, this, [this, k] { emit CellEdited(k); });
        connect(cell, &TableCell::FocusChanged, this, &CellGrid::CellFocusChanged);
        cells_[static_cast<std::size_t>(k)] = cell;
    }
    // Cells are created in ascending code, which is also their focus order.
    for (int k = 1; k < kCells; ++k) QWidget::setTabOrder(Cell(k - 1), Cell(k));
}

int CellGrid::CodeOf(const QObject* widget) const {
    const auto* cell = qobject_cast<const TableCell*>(widget);
    // A null widget, another kind of widget and a cell of a different grid all give -1.
    return cell != nullptr && cell->parent() == this ? cell->Code() : -1;
}

Text CellGrid::CellText(int code) const {
    return FromDisplay(Cell(code)->text(), DisplayMode::Cell);
}

void CellGrid::SetCellText(int code, const Text& text) {
    TableCell* cell = Cell(code);
    // setText raises textChanged only, never textEdited: no CellEdited.
    cell->setText(ToDisplay(text, DisplayMode::Cell));
    // Show the start of a long text, not its end.
    cell->setCursorPosition(0);
}

void CellGrid::SetHexLabels(bool shown) {
    hexLabels_ = shown;
    update();
}

void CellGrid::paintEvent(QPaintEvent* /*event*/) {
    if (!hexLabels_) return;
    QPainter painter(this);
    QFont font = this->font();
    font.setPixelSize(kLabelPixels);
    painter.setFont(font);
    QColor faint = palette().color(QPalette::WindowText);
    faint.setAlpha(160);
    painter.setPen(faint);
    // Columns in the gap above the first row, rows right of the last column.
    for (int c = 0; c < kColumns; ++c) {
        const QRect cell = CellPlace(c);
        // The label is 4 pixels wider than its cell on each side and ends just above it: for a
        // cell at 350 it covers 340 to 349.
        painter.drawText(QRect(cell.left() - 4, cell.top() - kLabelPixels - 1, cell.width() + 8,
                               kLabelPixels + 1),
                         Qt::AlignCenter, QString::number(c, 16).toUpper().rightJustified(2, u'0'));
    }
    for (int r = 0; r < kCells / kColumns; ++r) {
        const QRect cell = CellPlace(r * kColumns + kColumns - 1);
        // The last cell ends at 957, so the row labels start at 961 and have 39 pixels up to the
        // grid's right edge.
        painter.drawText(QRect(cell.right() + 4, cell.top(), kGridWidth - cell.right() - 4,
                               cell.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(r * kColumns, 16).toUpper().rightJustified(2, u'0'));
    }
}

void CellGrid::SetFrequencies(const std::array<std::uint64_t, kCells>* counts) {
    std::uint64_t most = 0;
    // A null pointer means that there are no counts, and every cell goes back to level -1.
    if (counts != nullptr) most = *std::max_element(counts->begin(), counts->end());
    for (int k = 0; k < kCells; ++k) {
        int level = -1;
        if (counts != nullptr) {
            // A count of 0 is kept apart as level 0, which also keeps the division from a zero
            // divisor: any n above 0 makes `most` at least 1. With a highest count of 1000, a
            // count of 10 gives 89 and 1000 gives 255.
            const std::uint64_t n = (*counts)[static_cast<std::size_t>(k)];
            // A log scale: a letter that occurs a thousand times as often as
            // another is not a thousand times as dark.
            level = n == 0 ? 0
                           : 1 + static_cast<int>(254.0 * std::log1p(static_cast<double>(n)) /
                                                   std::log1p(static_cast<double>(most)));
        }
        Cell(k)->SetFrequencyLevel(level);
    }
}

Colour CellGrid::TextColour(int code) const { return text_[static_cast<std::size_t>(code)]; }

Colour CellGrid::BackgroundColour(int code) const {
    return background_[static_cast<std::size_t>(code)];
}

void CellGrid::SetTextColour(int code, Colour colour) {
    // An unchanged colour stops here, so resetting many cells rebuilds only the palettes that
    // differ.
    if (text_[static_cast<std::size_t>(code)] == colour) return;
    text_[static_cast<std::size_t>(code)] = colour;
    ApplyPalette(code);
}

void CellGrid::SetBackgroundColour(int code, Colour colour) {
    if (background_[static_cast<std::size_t>(code)] == colour) return;
    background_[static_cast<std::size_t>(code)] = colour;
    ApplyPalette(code);
}

void CellGrid::ApplyPalette(int code) {
    TableCell* cell = Cell(code);
    // Each rebuild starts from the application's palette, not the cell's present one, so a colour
    // set to none falls back to the default. PaintText compares the base colour with this same
    // palette, so a highlight is recognised only by a background that differs from it.
    QPalette palette = QApplication::palette(cell);
    const Colour text = text_[static_cast<std::size_t>(code)];
    const Colour back = background_[static_cast<std::size_t>(code)];
    if (!text.IsNone()) palette.setColor(QPalette::Text, QColor(text.red, text.green, text.blue));
    if (!back.IsNone()) palette.setColor(QPalette::Base, QColor(back.red, back.green, back.blue));
    cell->setPalette(palette);
}

}  // namespace runeshift
