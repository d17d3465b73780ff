#include "event_loop.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "caret_tracking.hpp"
#include "charset_file.hpp"
#include "dialogs.hpp"
#include "layout_pairs.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "text_tools.hpp"

namespace runeshift {

namespace {

void SaveCharsetCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().SaveFileName("Сохранить файл как");
    if (chosen.empty()) return;
    (void)SaveCharsetFile(loop.State(), WithCharsetExtension(chosen));
}

void LoadCharsetCommand(EventLoop& loop) {
    const std::string chosen = loop.DialogBoxes().OpenFileName("Открыть файл");
    if (chosen.empty()) return;
    (void)LoadCharsetFile(loop.State(), chosen);
}

template <PresetKind kind>
void PresetCommand(EventLoop& loop) {
    ApplyPreset(loop.State(), kind);
    Redecode(loop.State());
}

template <LayoutMode mode>
void LayoutCommand(EventLoop& loop) {
    ApplyLayoutPairs(loop.State(), mode);
}

void SplitCommand(EventLoop& loop) {
    Controls& controls = loop.State().controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    // The answer is UTF-8; ParseNumber reads only ASCII, so it parses alike.
    const std::string answer =
        loop.DialogBoxes().LineInput("Введите длину текста", "длина строки", "0032");
    const std::optional<std::int32_t> length = ParseSplitLength(answer);
    // Each piece gains a CR LF, so a short length may triple the text: one the
    // pane cannot hold is refused like a length that makes no sense.
    const auto n = static_cast<std::size_t>(length.value_or(1));
    const std::size_t splitLength = source.size() + 2 * ((source.size() + n - 1) / n);
    if (!length || splitLength > std::min(kMaxTextLength, controls.PaneCapacity())) {
        controls.ShowMessage("Ошибка ввода", "Введено:\n" + answer);
        return;
    }
    controls.SetText(ControlId::SourcePane, SplitByLength(source, *length));
    Redecode(loop.State());
}

template <Text (*capitalise)(std::string_view)>
void CapitaliseCommand(EventLoop& loop) {
    Controls& controls = loop.State().controls;
    const Text& source = controls.PaneText(ControlId::SourcePane);
    if (source.empty()) return;
    controls.SetText(ControlId::DecodedPane, capitalise(source));
}

template <EditAction action>
void EditCommand(EventLoop& loop) {
    const std::optional<ControlId> focused = loop.WindowShell().FocusedControl();
    // Cell 0 takes no edit requests: its text is what a zero byte becomes, not an entry.
    if (!focused || *focused == CellControl(0)) return;
    loop.WindowShell().RequestEdit(*focused, action);
}

using CommandHandler = void (*)(EventLoop&);

// Indexed by command id.
constexpr std::array<CommandHandler, kCommandCount> kCommands{
    SaveCharsetCommand,                                              // 0
    LoadCharsetCommand,                                              // 1
    [](EventLoop& loop) { loop.RequestQuit(); },                     // 2
    [](EventLoop& loop) { ApplySubstitutionString(loop.State()); },  // 3
    PresetCommand<PresetKind::Plain>,                                // 4
    PresetCommand<PresetKind::ControlToSpace>,                       // 5
    PresetCommand<PresetKind::ControlToSpaceKeepBreaks>,             // 6
    LayoutCommand<LayoutMode::UpperCase>,                            // 7
    LayoutCommand<LayoutMode::LowerCase>,                            // 8
    SplitCommand,                                                    // 9
    PresetCommand<PresetKind::ControlRemoveKeepBreaks>,              // 10
    CapitaliseCommand<CapitaliseSentences>,                          // 11
    CapitaliseCommand<CapitaliseWords>,                              // 12
    EditCommand<EditAction::Paste>,                                  // 13
    EditCommand<EditAction::Cut>,                                    // 14
    EditCommand<EditAction::Copy>,                                   // 15
    EditCommand<EditAction::SelectAll>,                              // 16
};

}  // namespace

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
        Handle(event);
    }
    busy_ = false;
    if (quit_) {
        // The events still waiting are never handled.
        queue_.clear();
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

void EventLoop::Handle(const Event& event) {
    if (event.escape == EscapeKey::Pressed) EscapePressed();
    if (event.escape == EscapeKey::Released) EscapeReleased();
    PollEscape();
    if (event.kind == EventKind::Drop && !event.paths.empty()) {
        LoadSourceFile(state_, event.paths.front());
    }
    if (event.kind == EventKind::Control && event.notification == Notification::TextChanged) {
        const int id = static_cast<int>(event.control);
        if (id >= 1 && id <= 255) CommitCellEdit(state_, id);
    }
    switch (event.kind) {
        case EventKind::Timer:
            CaretTrackerTick(shell_);
            break;
        case EventKind::Command:
            if (event.command >= 0 && event.command < kCommandCount)
                kCommands[event.command](*this);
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
            HandleWidthSlider(*this);
            return;
        case ControlId::SubstitutionField:
            return;
    }
    if (IsTableCell(event.control)) Redecode(state_);
}

}  // namespace runeshift
