// SPDX-License-Identifier: GPL-3.0-or-later
#include "quit_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

namespace runeshift {

namespace {

constexpr std::array kSignals{SIGINT, SIGHUP, SIGTERM};

// The pipe's two ends: the handler can reach nothing but globals.
int gReadEnd = -1;
int gWriteEnd = -1;

extern "C" void WakeOnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    (void)!::write(gWriteEnd, &byte, 1);
    errno = saved;
}

void Restore() {
    for (const int number : kSignals) std::signal(number, SIG_DFL);
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void()> quit) : quit_(std::move(quit)) {
    if (gReadEnd >= 0) return;  // one at a time: the handler has one pipe
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
    gReadEnd = ends[0];
    gWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = WakeOnSignal;
    ::sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the second signal finds the default again.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            Restore();
            ::close(gReadEnd);
            ::close(gWriteEnd);
            gReadEnd = gWriteEnd = -1;
            return;
        }
    }
    notifier_ = new QSocketNotifier(gReadEnd, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

QuitOnSignals::~QuitOnSignals() {
    if (notifier_ == nullptr) return;
    Restore();
    delete notifier_;
    ::close(gReadEnd);
    ::close(gWriteEnd);
    gReadEnd = gWriteEnd = -1;
}

void QuitOnSignals::Drain() {
    std::array<char, 16> bytes{};
    bool woken = false;
    while (::read(gReadEnd, bytes.data(), bytes.size()) > 0) woken = true;
    if (woken && quit_) quit_();
}

}  // namespace runeshift
