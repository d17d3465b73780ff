// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace runeshift {

// Ends the program the way "Выход" does when a signal asks it to end: Ctrl+C
// in the terminal it was started from (SIGINT), that terminal closing
// (SIGHUP), a logout or a service manager (SIGTERM). Left to their default,
// these end the process at once and the table and the source text the user
// was working on are lost. The handler only writes a byte into a pipe that
// Qt's loop watches, which is all a handler may safely do; the loop then
// calls `quit`. A second signal ends the program at once, as by default, so
// that one that no longer answers can still be stopped.
class QuitOnSignals : public QObject {
public:
    explicit QuitOnSignals(std::function<void()> quit);
    ~QuitOnSignals() override;
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

    // False when the pipe or a handler could not be set up; the signals
    // then keep their default.
    [[nodiscard]] bool Installed() const { return notifier_ != nullptr; }

private:
    void Drain();

    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace runeshift
