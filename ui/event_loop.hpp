// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_ids.hpp"
#include "controls.hpp"
#include "substitution_table.hpp"

namespace runeshift {

class Dialogs;
class Shell;
struct CommandRow;

enum class EventKind { Control, Command, Close, Drop, Timer, Other };

// What a control reports. TextChanged and Update carry the codes that the
// loop tests; the slider reports one kind for all its moves.
enum class Notification : int {
    None = 0,
    FocusGained = 1,
    FocusLost = 2,
    SliderMoved = 3,
    Scrolled = 4,
    TextChanged = 768,
    Update = 1024,
};

// A change of the Escape key that an event brings with it.
enum class EscapeKey { Unchanged, Pressed, Released };

struct Event {
    EventKind kind = EventKind::Other;
    ControlId control = ControlId::SourcePane;
    Notification notification = Notification::None;
    int command = -1;
    std::vector<std::string> paths;  // a drop's paths, in the order of the drop
    EscapeKey escape = EscapeKey::Unchanged;

    [[nodiscard]] static Event ControlEvent(ControlId id, Notification n) {
        return {EventKind::Control, id, n, -1, {}, EscapeKey::Unchanged};
    }
    [[nodiscard]] static Event CommandEvent(int id) {
        return {EventKind::Command,  ControlId::SourcePane, Notification::None, id, {},
                EscapeKey::Unchanged};
    }
    [[nodiscard]] static Event Of(EventKind kind) {
        return {kind, ControlId::SourcePane, Notification::None, -1, {}, EscapeKey::Unchanged};
    }
    [[nodiscard]] static Event DropEvent(std::vector<std::string> paths) {
        return {EventKind::Drop,  ControlId::SourcePane, Notification::None, -1,
                std::move(paths), EscapeKey::Unchanged};
    }
    // The window's own key message for Escape. The key state it carries takes
    // effect when the loop takes the message, so that a tap is not lost while
    // the loop is still busy with earlier events.
    [[nodiscard]] static Event EscapeEvent(EscapeKey change) {
        Event event = Of(EventKind::Other);
        event.escape = change;
        return event;
    }
};

// The program's one queue of events. Each is handled to its end before the
// next; events posted while a command runs (a modal dialog spins a nested
// loop) wait and are handled in order afterwards.
class EventLoop {
public:
    // `wake` is called when the queue needs draining; the window schedules
    // Drain on its own loop, tests may drain at once.
    EventLoop(ProgramState& state, Shell& shell, Dialogs& dialogs, std::function<void()> wake);

    // Queues an event; events posted before Start wait for it.
    void Post(Event event);
    // From now on events are handled; start-up ends here.
    void Start();
    // Handles the waiting events unless one is already being handled.
    void Drain();

    // The keyboard state that the Escape poll reads, fed by the window.
    void EscapePressed();
    void EscapeReleased();

    [[nodiscard]] bool Running() const { return !quit_; }
    [[nodiscard]] std::size_t Waiting() const { return queue_.size(); }

    ProgramState& State() { return state_; }
    Shell& WindowShell() { return shell_; }
    Dialogs& DialogBoxes() { return dialogs_; }
    void RequestQuit() { quit_ = true; }
    // Names the table the command in hand has filled, UTF-8; a command that
    // fills the table without naming it gives it the name of its menu item.
    void NameTable(std::string_view utf8);
    // The text that "Найти..." asked for last, Windows-1251.
    Text& SearchNeedle() { return searchNeedle_; }

private:
    void Handle(const Event& event);
    void PollEscape();
    // What an event does once the Escape poll has run.
    void HandleWork(const Event& event);
    void HandleControl(const Event& event);
    // Runs a command, recording what it changed where its row keeps history.
    void RunCommand(const CommandRow& row);
    // Writes the table where the shell keeps it between runs.
    void KeepLastCharset();
    [[nodiscard]] bool SliderMoveWaiting() const;

    ProgramState& state_;
    Shell& shell_;
    Dialogs& dialogs_;
    std::function<void()> wake_;
    std::deque<Event> queue_;
    bool started_ = false;
    bool busy_ = false;
    bool quit_ = false;
    bool escapeDown_ = false;
    bool escapeWentDown_ = false;
    bool namedInCommand_ = false;
    Text searchNeedle_;
};

// Loads a file into the source pane; a file that cannot be read is shown in
// the message box "Error reading" and changes nothing.
// Returns whether the source pane now shows the file's text: false also for
// an empty file, a FIFO or a device, which leave the text as it was.
bool LoadSourceFileOrReport(ProgramState& state, Shell& shell, const std::string& path);

// The slider handler: title and tooltip show the width, then a decode.
void HandleWidthSlider(EventLoop& loop);

}  // namespace runeshift
