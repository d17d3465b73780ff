// SPDX-License-Identifier: GPL-3.0-or-later
#include "cell_grid.hpp"

#include <QApplication>
#include <QFocusEvent>

#include "display_codec.hpp"

namespace runeshift {

namespace {

constexpr int kColumns = 32;
constexpr int kCellSize = 20;

QRect CellPlace(int code) {
    return {(code % kColumns) * 30 + 8, (code / kColumns) * 24 + 350, kCellSize, kCellSize};
}

}  // namespace

TableCell::TableCell(int code, QWidget* parent) : QLineEdit(parent), code_(code) {}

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
