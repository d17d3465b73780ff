// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_edit.hpp"

#include <QScrollBar>

namespace runeshift {

// Compares the scroll bar's value with the last one known, on valueChanged and before painting,
// and emits once per difference.
PaneEdit::PaneEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PaneEdit::CheckFirstLine);
}

void PaneEdit::AcceptFirstLine() { knownFirstLine_ = verticalScrollBar()->value(); }

void PaneEdit::CheckFirstLine() {
    const int line = verticalScrollBar()->value();
    if (line == knownFirstLine_) return;
    // Stored before the emit, so that a slot that scrolls again is compared with this line.
    knownFirstLine_ = line;
    emit FirstLineMoved();
}

void PaneEdit::paintEvent(QPaintEvent* event) {
    CheckFirstLine();
    QPlainTextEdit::paintEvent(event);
}

}  // namespace runeshift
