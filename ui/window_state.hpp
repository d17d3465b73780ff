// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

#include "command_history.hpp"

class QMenu;
class QProgressDialog;
class QUndoStack;
class QWidget;

namespace runeshift {

// The window's command history: one QUndoStack of table snapshots.
class UndoHistory {
public:
    static constexpr int kSteps = 100;

    explicit UndoHistory(QObject* parent);

    void Record(std::string_view label, CommandStep step);
    // The snapshot that one step back or forward restores, or nullptr.
    [[nodiscard]] const TableSnapshot* Undo();
    [[nodiscard]] const TableSnapshot* Redo();
    [[nodiscard]] QUndoStack* Stack() const { return stack_; }

private:
    QUndoStack* stack_;
    // What the step being undone or redone restores, while QUndoStack runs it.
    const TableSnapshot* restoring_ = nullptr;
};

// The source files loaded last, newest first, kept in the user's settings,
// and the submenu that offers them.
class RecentFiles {
public:
    static constexpr int kFiles = 10;

    // `open` loads a chosen file, given in the file system's own bytes.
    RecentFiles(QMenu* menu, std::function<void(const std::string&)> open);

    [[nodiscard]] static QStringList Files();
    void Add(const std::string& path);
    [[nodiscard]] QMenu* Menu() const { return menu_; }

private:
    void Fill();

    QMenu* menu_;
    std::function<void(const std::string&)> open_;
};

// Where the table is kept between runs: the XDG state folder's
// runeshift/last.charset.
[[nodiscard]] std::string LastCharsetPath();

// The wait cursor, and for the largest texts a progress window, while work on
// texts of many megabytes runs on the window's thread.
class BusyIndicator {
public:
    explicit BusyIndicator(QWidget* window);

    // `bytes`: what the work reads, the panes' texts included. Calls nest.
    void Starting(std::uint64_t bytes);
    void Finished();
    void SetSizes(std::uint64_t busy, std::uint64_t progress);
    [[nodiscard]] bool Shown() const { return shown_; }
    [[nodiscard]] bool ProgressShown() const;

private:
    QWidget* window_;
    QProgressDialog* progress_ = nullptr;
    int depth_ = 0;
    bool shown_ = false;
    // Measured on the panes: a load or a decode takes about 3 to 6 ms for
    // each MiB of source text and as much again of decoded text, so 64 MiB
    // of both is a fifth of a second and 320 MiB about a second.
    std::uint64_t busyBytes_ = std::uint64_t{64} << 20;
    std::uint64_t progressBytes_ = std::uint64_t{320} << 20;
};

}  // namespace runeshift
