// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTranslator>
#include <memory>
#include <optional>
#include <string>

#include "event_loop.hpp"
#include "main_window.hpp"
#include "substitution_table.hpp"

namespace runeshift {

class Dialogs;

// Everything that lives for the whole run: the window, the table, the
// dialogs and the event loop, created and released together.
class Program {
public:
    // Without dialogs of its own the program uses Qt's.
    explicit Program(std::unique_ptr<Dialogs> dialogs = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the window, applies the plain table, loads the file named first
    // on the command line and then "scrolly.txt", and starts the loop.
    void StartUp(const std::optional<std::string>& firstArgument);

    // Ends the window as its close button does, for a signal that asks the
    // program to end: a dialog open at that moment is cancelled first, so
    // that the command waiting on it ends and the close that waits behind
    // the command follows.
    void CloseOnRequest();

    [[nodiscard]] MainWindow& Window() { return *window_; }
    [[nodiscard]] ProgramState& State() { return *state_; }
    [[nodiscard]] EventLoop& Loop() { return *loop_; }
    [[nodiscard]] Dialogs& DialogBoxes() { return *dialogs_; }

private:
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ProgramState> state_;
    std::unique_ptr<EventLoop> loop_;
    bool drainScheduled_ = false;
};

// The name, version and domain that Qt's dialogs, settings paths and the
// desktop use for this program; needs no application object.
void SetApplicationIdentity();

// Qt's own texts (file dialogs, buttons) in Russian, from the translations
// that Qt installs; null where they are not installed.
[[nodiscard]] std::unique_ptr<QTranslator> InstallQtTranslations();

// Gives the threads that Qt starts a stack of 1 MiB when the process has an
// address-space limit, so that they can start under it; false when the
// default cannot be set.
[[nodiscard]] bool FitThreadsToAddressSpace();

// The program's entry: the command line, then start-up, the event loop and
// shutdown. Returns 0, for a usage error 2 without opening the window, and
// 1 with one line on stderr when no window can be opened (no display).
int RunProgram(int argc, char** argv);

}  // namespace runeshift
