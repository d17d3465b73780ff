// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "command_context.hpp"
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
    CommandId command{-1};
    std::vector<std::string> paths;  // a drop's paths, in the order of the drop
    EscapeKey escape = EscapeKey::Unchanged;

    [[nodiscard]] static Event ControlEvent(ControlId id, Notification n) {
        Event event = Of(EventKind::Control);
        event.control = id;
        event.notification = n;
        return event;
    }
    // A command by its id; an id that names no command is ignored.
    [[nodiscard]] static Event CommandEvent(CommandId id) {
        Event event = Of(EventKind::Command);
        event.command = id;
        return event;
    }
    [[nodiscard]] static Event Of(EventKind kind) {
        Event event;
        event.kind = kind;
        return event;
    }
    [[nodiscard]] static Event DropEvent(std::vector<std::string> paths) {
        Event event = Of(EventKind::Drop);
        event.paths = std::move(paths);
        return event;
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
class EventLoop final : public CommandSession {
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
    // CommandSession
    void RequestQuit() override { quit_ = true; }
    void NameTable(std::string_view utf8) override;
    Text& SearchNeedle() override { return searchNeedle_; }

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

// The slider handler: title and tooltip show the width, then a decode.
void HandleWidthSlider(EventLoop& loop);

}  // namespace runeshift
