// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_loop.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "caret_tracking.hpp"
#include "charset_file.hpp"
#include "command_history.hpp"
#include "command_table.hpp"
#include "file_commands.hpp"
#include "file_io.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "own_files.hpp"

namespace runeshift {

void HandleWidthSlider(EventLoop& loop) {
    Shell& shell = loop.WindowShell();
    const std::string width = std::to_string(shell.SliderPosition());
    shell.SetTitle(std::string(kWindowTitle) + ", w:" + width);
    shell.SetToolTip(ControlId::WidthSlider, width);
    Redecode(loop.State());
}

EventLoop::EventLoop(ProgramState& state, Shell& shell, Dialogs& dialogs,
                     std::function<void()> wake)
    : state_(state), shell_(shell), dialogs_(dialogs), wake_(std::move(wake)) {}

void EventLoop::Post(Event event) {
    if (quit_) return;
    // Ticks that fall while a command runs, or while start-up still shows a
    // message, are not handed over later.
    if ((busy_ || !started_) && event.kind == EventKind::Timer) return;
    queue_.push_back(std::move(event));
    if (started_ && !busy_ && wake_) wake_();
}

void EventLoop::Start() {
    started_ = true;
    if (!queue_.empty() && wake_) wake_();
}

void EventLoop::Drain() {
    // After the quit nothing is taken, and the shell has been told once.
    if (busy_ || !started_ || quit_) return;
    busy_ = true;
    while (!queue_.empty() && !quit_) {
        const Event event = std::move(queue_.front());
        queue_.pop_front();
        try {
            Handle(event);
        } catch (const std::bad_alloc&) {
            // The operations that can need much memory refuse on their own and
            // keep their state; anything else short of memory abandons just
            // this event rather than ending the program with the user's table.
        }
    }
    busy_ = false;
    if (!quit_) shell_.EventsHandled();
    if (quit_) {
        // The events still waiting are never handled.
        queue_.clear();
        KeepLastCharset();
        shell_.Quit();
    }
}

void EventLoop::EscapePressed() {
    escapeDown_ = true;
    escapeWentDown_ = true;
}

void EventLoop::EscapeReleased() { escapeDown_ = false; }

void EventLoop::PollEscape() {
    if (escapeDown_ && escapeWentDown_) quit_ = true;
    escapeWentDown_ = false;
}

namespace {

// Whether an event may decode or load, so that the window shows it is busy;
// the panes' own notifications only scroll and shape the caret, and quitting
// reads nothing.
bool DoesWork(const Event& event) {
    switch (event.kind) {
        case EventKind::Drop:
            return true;
        case EventKind::Command:
            return event.command != CommandId::Exit;
        case EventKind::Control:
            return event.control == ControlId::WidthSlider ||
                   (IsTableCell(event.control) && event.notification == Notification::TextChanged);
        case EventKind::Close:
        case EventKind::Timer:
        case EventKind::Other:
            return false;
    }
    return false;
}

}  // namespace

void EventLoop::Handle(const Event& event) {
    if (event.escape == EscapeKey::Pressed) EscapePressed();
    if (event.escape == EscapeKey::Released) EscapeReleased();
    PollEscape();
    const bool work = DoesWork(event);
    if (work) {
        const std::int64_t size = event.kind == EventKind::Drop && !event.paths.empty()
                                      ? FileSize(event.paths.front())
                                      : 0;
        shell_.WorkStarting(size > 0 ? static_cast<std::uint64_t>(size) : 0);
    }
    HandleWork(event);
    if (work) shell_.WorkFinished();
}

void EventLoop::HandleWork(const Event& event) {
    if (event.kind == EventKind::Drop && !event.paths.empty()) {
        if (LoadSourceFileOrReport(state_, shell_, event.paths.front()))
            shell_.SourceFileLoaded(event.paths.front());
    }
    if (event.kind == EventKind::Control && event.notification == Notification::TextChanged) {
        const int id = static_cast<int>(event.control);
        if (id >= 1 && id <= 255) {
            CommitCellEdit(state_, id);
            shell_.TableEdited();
        }
    }
    switch (event.kind) {
        case EventKind::Timer:
            CaretTrackerTick(shell_);
            break;
        case EventKind::Command:
            if (const CommandRow* row = FindCommandRow(event.command)) RunCommand(*row);
            break;
        case EventKind::Close:
            quit_ = true;
            break;
        case EventKind::Control:
            HandleControl(event);
            break;
        case EventKind::Drop:
        case EventKind::Other:
            break;
    }
}

void EventLoop::NameTable(std::string_view utf8) {
    namedInCommand_ = true;
    shell_.TableNamed(utf8);
}

namespace {

// A menu item's text without its key hint and the dots of a dialog to come.
std::string_view ItemName(std::string_view label) {
    label = label.substr(0, label.find('\t'));
    if (label.size() >= 3 && label.substr(label.size() - 3) == "...")
        label.remove_suffix(3);
    return label;
}

}  // namespace

void EventLoop::RunCommand(const CommandRow& row) {
    std::optional<TableSnapshot> before;
    if (row.history != History::NotKept) {
        try {
            before = TakeSnapshot(state_, row.history == History::KeptWithSource);
            before->tableName = shell_.TableName();
        } catch (const std::bad_alloc&) {
            // Without room for the snapshot the command still runs, unrecorded.
            before.reset();
        }
    }
    namedInCommand_ = false;
    row.handler(CommandContext{state_, shell_, dialogs_, *this});
    if (!before) return;
    try {
        if (std::optional<CommandStep> step = StepSince(std::move(*before), state_)) {
            if (step->after.codes.any() && !namedInCommand_) shell_.TableNamed(ItemName(row.label));
            step->after.tableName = shell_.TableName();
            shell_.RecordStep(row.label.substr(0, row.label.find('\t')), std::move(*step));
        }
    } catch (const std::bad_alloc&) {
        // The change stands; it only cannot be undone.
    }
}

void EventLoop::KeepLastCharset() {
    // The window is closing: a failure can only go to the terminal.
    const std::string path = shell_.LastCharsetPath();
    if (!path.empty()) (void)KeepTable(state_.table, path);
    // The source text too, where it is no longer the file's: what was typed
    // or split would otherwise be lost. An unchanged one leaves the text kept
    // by an earlier run where it is.
    const std::string source = shell_.LastSourcePath();
    if (!source.empty() && shell_.SourceDiffersFromItsFile())
        (void)WriteStateFile(source, state_.controls.PaneText(ControlId::SourcePane), "source text");
}

bool EventLoop::SliderMoveWaiting() const {
    return std::any_of(queue_.begin(), queue_.end(), [](const Event& waiting) {
        return waiting.kind == EventKind::Control && waiting.control == ControlId::WidthSlider;
    });
}

void EventLoop::HandleControl(const Event& event) {
    const bool update = event.notification == Notification::Update;
    switch (event.control) {
        case ControlId::SourcePane:
            if (update) ScrollSync(shell_, ControlId::SourcePane, ControlId::DecodedPane);
            shell_.ReshapeCaret();
            return;
        case ControlId::DecodedPane:
            if (update) ScrollSync(shell_, ControlId::DecodedPane, ControlId::SourcePane);
            return;
        case ControlId::WidthSlider:
            // A drag sends a move for every position it passes: while a newer
            // one waits, this one would only be decoded to be replaced.
            if (!SliderMoveWaiting()) HandleWidthSlider(*this);
            return;
        case ControlId::SubstitutionField:
            return;
    }
    // Only a change of a cell's text decodes: a decode on every focus change
    // would run again whenever anything (a dialog, the progress window of a
    // long decode) takes the focus and gives it back. Cells 1..255 were
    // decoded by their commit already.
    if (event.control == CellControl(0) && event.notification == Notification::TextChanged)
        Redecode(state_);
}

}  // namespace runeshift
