// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace runeshift::testing {

// Guards a test against hanging on a FIFO, without timing anything: should the
// code under test open the FIFO and wait for a writer, the guard becomes that
// writer after a while, so the wait ends and the test can fail on Released().
class FifoGuard {
public:
    explicit FifoGuard(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Run(); }) {}
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;
    ~FifoGuard() { Stop(); }

    // Ends the guard; afterwards Released() tells whether anyone waited.
    void Stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] bool Released() const { return released_; }

private:
    void Run() {
        for (int i = 0; i < 100 && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done_) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::string fifo_;
    std::atomic<bool> done_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

}  // namespace runeshift::testing
