// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>

namespace runeshift {

// A pane's editor that reports every move of its first visible line. The
// editor moves its own scroll bar with signals blocked when keys or page
// steps scroll it, so the move is noticed where it shows: before each paint.
class PaneEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PaneEdit(QWidget* parent = nullptr);

    // The program itself moved the view: this position is not the user's move.
    void AcceptFirstLine();

signals:
    void FirstLineMoved();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CheckFirstLine();

    int knownFirstLine_ = 0;
};

}  // namespace runeshift
