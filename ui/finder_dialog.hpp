// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "dialogs.hpp"

class QTreeWidget;

namespace runeshift {

// The tables offered for a text, best first: each with its name, its score
// and the start of the text under it. Enter, "Применить" or a double click
// choose the selected one; Escape and "Отмена" cancel.
class TableChoiceDialog final : public QDialog {
    Q_OBJECT

public:
    TableChoiceDialog(const QString& title, const std::vector<TableChoice>& choices,
                      QWidget* parent);
    // The row chosen, -1 for none.
    [[nodiscard]] int ChosenRow() const;
    [[nodiscard]] QTreeWidget* Tables() const { return tables_; }

private:
    QTreeWidget* tables_;
};

// Runs `work` on a thread of its own while a window-modal progress dialog
// with a cancel button shows how far it got; the window keeps painting and
// answering meanwhile. Returns once the work has ended (after a cancel, at its
// next report of progress).
void RunWithProgress(const QString& title, const std::function<void(const ProgressReport&)>& work,
                     QWidget* parent);

}  // namespace runeshift
