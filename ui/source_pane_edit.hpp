// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBasicTimer>
#include <QSize>

#include "pane_edit.hpp"

namespace runeshift {

// The source pane's editor. Qt's caret is a bar as high as the line; this one
// draws a solid block of a fixed size instead, inverting what is under it,
// and blinks it at the application's cursor flash time.
class SourcePaneEdit final : public PaneEdit {
    Q_OBJECT

public:
    explicit SourcePaneEdit(QWidget* parent = nullptr);

    // Makes the caret a solid block of `size` and restarts its blinking.
    void SetBlockCaret(QSize size);
    [[nodiscard]] QSize BlockCaretSize() const { return blockSize_; }
    // Where the block is drawn, in viewport coordinates; empty before SetBlockCaret.
    [[nodiscard]] QRect BlockCaretRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void RestartBlink();
    void UpdateCaretArea();

    QSize blockSize_;
    QRect drawnAt_;
    QBasicTimer blink_;
    bool visible_ = false;
};

}  // namespace runeshift
