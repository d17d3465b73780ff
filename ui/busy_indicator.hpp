// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

class QFrame;
class QLabel;
class QWidget;

namespace runeshift {

// The wait cursor, and for the largest texts a progress panel, while work on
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
    void BuildPanel();

    QWidget* window_;
    // A panel over the window's own controls rather than a window of its
    // own: a second window takes the activation, and with it the focus, from
    // the control in use, which then reports losing and regaining it around
    // every long piece of work.
    QFrame* panel_ = nullptr;
    QLabel* label_ = nullptr;
    int depth_ = 0;
    bool shown_ = false;
    // Measured on the panes: a load or a decode takes about 3 to 6 ms for
    // each MiB of source text and as much again of decoded text, so 64 MiB
    // of both is a fifth of a second and 320 MiB about a second.
    std::uint64_t busyBytes_ = std::uint64_t{64} << 20;
    std::uint64_t progressBytes_ = std::uint64_t{320} << 20;
};

}  // namespace runeshift
