// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_pane_edit.hpp"

#include <QApplication>
#include <QPainter>
#include <QTimerEvent>

namespace runeshift {

SourcePaneEdit::SourcePaneEdit(QWidget* parent) : PaneEdit(parent) {
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        // Moving the caret shows it at once, as a blinking caret should.
        if (blockSize_.isValid()) RestartBlink();
    });
}

void SourcePaneEdit::SetBlockCaret(QSize size) {
    blockSize_ = size;
    // Qt's own caret would draw a bar beside the block.
    setCursorWidth(0);
    RestartBlink();
}

QRect SourcePaneEdit::BlockCaretRect() const {
    if (!blockSize_.isValid()) return {};
    return QRect(cursorRect().topLeft(), blockSize_);
}

void SourcePaneEdit::RestartBlink() {
    visible_ = hasFocus();
    // The flash time is a whole cycle: half of it between two inversions.
    const int half = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && half > 0) {
        blink_.start(half, this);
    } else {
        blink_.stop();
    }
    UpdateCaretArea();
}

void SourcePaneEdit::UpdateCaretArea() {
    viewport()->update(drawnAt_);
    viewport()->update(BlockCaretRect());
}

void SourcePaneEdit::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    visible_ = !visible_;
    UpdateCaretArea();
}

void SourcePaneEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (blockSize_.isValid()) RestartBlink();
}

void SourcePaneEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    blink_.stop();
    visible_ = false;
    UpdateCaretArea();
}

void SourcePaneEdit::paintEvent(QPaintEvent* event) {
    PaneEdit::paintEvent(event);
    drawnAt_ = {};
    if (!visible_ || !blockSize_.isValid() || !hasFocus()) return;
    drawnAt_ = BlockCaretRect();
    QPainter painter(viewport());
    // Inverting keeps the character under the caret readable, as a solid
    // system caret does.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(drawnAt_, Qt::white);
}

}  // namespace runeshift
