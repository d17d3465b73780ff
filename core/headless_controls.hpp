// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "controls.hpp"
#include "line_index.hpp"

namespace runeshift {

// Controls without a window, for the command line and the tests. The panes
// hold no wrapping: their lines are those of CountLines, as the window's
// panes count them, and scrolling stops when the last line is on top.
class HeadlessControls final : public Controls {
public:
    HeadlessControls();

    [[nodiscard]] Text GetText(ControlId id) const override;
    void SetText(ControlId id, const Text& text) override;
    // A pane takes the text over, as the window's do.
    void SetText(ControlId id, Text&& text) override;
    [[nodiscard]] const Text& PaneText(ControlId pane) const override;
    [[nodiscard]] Text TakePaneText(ControlId pane) override;
    [[nodiscard]] int SliderPosition() const override { return slider_; }
    [[nodiscard]] int FirstVisibleLine(ControlId pane) const override;
    void ScrollLines(ControlId pane, int lines) override;
    [[nodiscard]] std::size_t PaneCapacity() const override { return capacity_; }

    // Clamped to the slider's range, as a slider is.
    void SetSliderPosition(int position) { slider_ = std::clamp(position, 0, 80); }
    // Stands for a window short of memory.
    void SetPaneCapacity(std::size_t capacity) { capacity_ = capacity; }
    // How many times the program wrote each control through SetText, to show
    // what an operation touched.
    [[nodiscard]] int WriteCount(ControlId id) const;

private:
    struct Pane {
        Text text;
        int firstLine = 0;
        int writes = 0;
    };
    [[nodiscard]] const Pane* FindPane(ControlId id) const;
    Pane* FindPane(ControlId id);

    std::array<Text, 256> cells_;
    std::array<int, 256> cellWrites_{};
    Pane source_;
    Pane decoded_;
    Text field_ = "podst";
    int fieldWrites_ = 0;
    int slider_ = 0;
    std::size_t capacity_ = Controls::PaneCapacity();
};

}  // namespace runeshift
