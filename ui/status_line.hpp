// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "text.hpp"

class QAction;
class QLabel;
class QStatusBar;
class QToolButton;

namespace runeshift {

class PaneText;

// Where a caret stands in a pane's text: 1-based line and column, the byte
// offset, and the code of the byte after it (none at the end of the text).
struct CaretPlace {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t offset = 0;
    std::optional<unsigned char> code;

    friend bool operator==(const CaretPlace&, const CaretPlace&) = default;
};

[[nodiscard]] CaretPlace CaretPlaceIn(const PaneText& text, std::size_t caret);

// What the status bar shows.
struct StatusFacts {
    QString file;   // the file's name, empty when none was loaded
    QString table;  // what the table is called
    QString pane;   // the pane whose caret is shown
    CaretPlace caret;
    bool stale = false;  // the decoded pane is out of date
};

// The window's status bar: the file, the table, the caret's place and code,
// and a mark with the command to decode again while the decoded pane is out
// of date.
class StatusLine {
public:
    StatusLine(QStatusBar* bar, QAction* redecode);

    void Show(const StatusFacts& facts);
    [[nodiscard]] QString FileText() const;
    [[nodiscard]] QString TableText() const;
    [[nodiscard]] QString CaretText() const;
    [[nodiscard]] bool StaleShown() const;

private:
    QLabel* file_;
    QLabel* table_;
    QLabel* caret_;
    QLabel* stale_;
    QToolButton* redecode_;
};

}  // namespace runeshift
