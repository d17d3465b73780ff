// SPDX-License-Identifier: GPL-3.0-or-later
#include "cell_grid.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QValidator>
#include <algorithm>
#include <vector>

#include "character_names.hpp"
#include "display_codec.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

constexpr int kColumns = 32;
constexpr int kCellSize = 20;

constexpr char16_t kControlPictures = 0x2400;
// The smallest font a fitted text is drawn in, in pixels.
constexpr int kSmallestPixelSize = 6;

QRect CellPlace(int code) {
    return {(code % kColumns) * 30 + 8, (code / kColumns) * 24 + 350, kCellSize, kCellSize};
}

class Windows1251Validator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*position*/) const override {
        for (const QChar c : input) {
            const char16_t unit = c.unicode();
            if (unit == u'\r' || unit == u'\n') continue;
            if (unit > kControlPictures && unit < kControlPictures + 0x20) continue;
            if (c.isSurrogate() || !Windows1251Byte(unit)) return Invalid;
        }
        return Acceptable;
    }
};

// "0x41" for 65.
QString HexCode(int code) {
    return QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(2, u'0');
}

// One character of a cell as drawn: itself, or its mark in a frame.
struct Glyph {
    QString text;
    bool mark;
    int width;
};

// A mark is drawn smaller than the text, in a frame of its own.
constexpr qreal kMarkScale = 0.8;
constexpr int kMarkPadding = 1;

QFont MarkFont(const QFont& font) {
    QFont mark = font;
    mark.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * kMarkScale)));
    return mark;
}

std::vector<Glyph> Layout(const QString& shown, const QFont& font) {
    const QFontMetrics text(font);
    const QFontMetrics mark(MarkFont(font));
    std::vector<Glyph> glyphs;
    glyphs.reserve(static_cast<std::size_t>(shown.size()));
    for (const QChar c : shown) {
        const QString picture = CellMark(c);
        if (picture.isEmpty()) {
            glyphs.push_back({QString(c), false, text.horizontalAdvance(c)});
        } else {
            glyphs.push_back(
                {picture, true, mark.horizontalAdvance(picture) + 2 * kMarkPadding + 2});
        }
    }
    return glyphs;
}

int TotalWidth(const std::vector<Glyph>& glyphs) {
    int width = 0;
    for (const Glyph& glyph : glyphs) width += glyph.width;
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

QString CodeDescription(int code) {
    const auto name = kCharacterNames[static_cast<std::size_t>(code)];
    QString text = HexCode(code) + QStringLiteral(" (%1)").arg(code);
    if (name.empty()) return text + QStringLiteral(": нет символа в Windows-1251");
    const char32_t point = kWindows1251CodePoints[static_cast<std::size_t>(code)];
    return text + QStringLiteral(": U+%1 %2")
                      .arg(static_cast<uint>(point), 4, 16, QLatin1Char('0'))
                      .toUpper()
                      .arg(Utf8ToQString(name));
}

void RefuseOutsideWindows1251(QLineEdit* edit) {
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

bool TableCell::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The short tooltip first, then the code in hex and its character's name.
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(),
                           toolTip() + QLatin1Char('\n') + CodeDescription(code_), this);
        return true;
    }
    return QLineEdit::event(event);
}

void TableCell::paintEvent(QPaintEvent* event) {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);

    // The largest font up to the cell's own in which the whole text fits.
    QFont font = this->font();
    int pixels = QFontInfo(font).pixelSize();
    font.setPixelSize(pixels);
    std::vector<Glyph> glyphs = Layout(text(), font);
    while (pixels > kSmallestPixelSize && TotalWidth(glyphs) > area.width()) {
        font.setPixelSize(--pixels);
        glyphs = Layout(text(), font);
    }
    // A text too long even so is edited as the edit box shows it, scrolling
    // with the caret.
    if (hasFocus() && TotalWidth(glyphs) > area.width()) {
        QLineEdit::paintEvent(event);
        return;
    }

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(area);
    const QFont markFont = MarkFont(font);
    const int selectionStart = hasSelectedText() ? this->selectionStart() : -1;
    const int selectionEnd = selectionStart + static_cast<int>(selectedText().size());
    const bool caret = hasFocus() && !hasSelectedText();
    // Centred where it fits, from the left edge where it does not.
    int x = area.left() + std::max(0, (area.width() - TotalWidth(glyphs)) / 2);
    for (int i = 0; i <= static_cast<int>(glyphs.size()); ++i) {
        if (caret && i == cursorPosition())
            painter.fillRect(QRect(x, area.top() + 1, 1, area.height() - 2),
                             palette().color(QPalette::Text));
        if (i == static_cast<int>(glyphs.size())) break;
        const Glyph& glyph = glyphs[static_cast<std::size_t>(i)];
        const QRect box(x, area.top(), glyph.width, area.height());
        const bool selected = i >= selectionStart && i < selectionEnd;
        if (selected) painter.fillRect(box, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        if (glyph.mark) {
            painter.setFont(markFont);
            const QRect frame = box.adjusted(0, 1, -1, -1);
            painter.drawRect(frame.adjusted(0, 0, -1, -1));
            painter.drawText(frame, Qt::AlignCenter, glyph.text);
        } else {
            painter.setFont(font);
            painter.drawText(box, Qt::AlignVCenter, glyph.text);
        }
        x += glyph.width;
    }
}

void TableCell::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    emit FocusChanged(code_, true);
}

void TableCell::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit FocusChanged(code_, false);
}

CellGrid::CellGrid(QWidget* parent) : QWidget(parent) {
    setGeometry(0, 0, CellPlace(kCells - 1).right() + 1, CellPlace(kCells - 1).bottom() + 1);
    for (int k = 0; k < kCells; ++k) {
        auto* cell = new TableCell(k, this);
        cell->setGeometry(CellPlace(k));
        cell->setToolTip(QString::number(k) + QLatin1Char(':') +
                         ToDisplay(CharText(k), DisplayMode::Cell));
        cell->setAccessibleName(QStringLiteral("Байт %1 (%2)").arg(HexCode(k)).arg(k));
        cell->setAccessibleDescription(CodeDescription(k));
        cell->setFrame(true);
        connect(cell, &QLineEdit::textEdited, this, [this, k] { emit CellEdited(k); });
        connect(cell, &TableCell::FocusChanged, this, &CellGrid::CellFocusChanged);
        cells_[static_cast<std::size_t>(k)] = cell;
    }
    // Cells are created in ascending code, which is also their focus order.
    for (int k = 1; k < kCells; ++k) QWidget::setTabOrder(Cell(k - 1), Cell(k));
}

int CellGrid::CodeOf(const QObject* widget) const {
    const auto* cell = qobject_cast<const TableCell*>(widget);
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

Colour CellGrid::TextColour(int code) const { return text_[static_cast<std::size_t>(code)]; }

Colour CellGrid::BackgroundColour(int code) const {
    return background_[static_cast<std::size_t>(code)];
}

void CellGrid::SetTextColour(int code, Colour colour) {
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
    QPalette palette = QApplication::palette(cell);
    const Colour text = text_[static_cast<std::size_t>(code)];
    const Colour back = background_[static_cast<std::size_t>(code)];
    if (!text.IsNone()) palette.setColor(QPalette::Text, QColor(text.red, text.green, text.blue));
    if (!back.IsNone()) palette.setColor(QPalette::Base, QColor(back.red, back.green, back.blue));
    cell->setPalette(palette);
}

}  // namespace runeshift
