// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "command_table.hpp"
#include "shell.hpp"

class QAction;
class QMenu;
class QLineEdit;
class QSlider;
class QTimer;
class QUndoStack;

namespace runeshift {

class BusyIndicator;
class CellGrid;
class RecentFiles;
class StatusLine;
class ViewSettings;
class UndoHistory;
class Dialogs;
class EventLoop;
class TextPane;
struct Event;

// The one fixed-size window with its 260 controls and menus. It implements
// the controls for the core and the shell for the event loop; everything the
// user does becomes an event posted to the loop.
class MainWindow final : public QMainWindow, public Shell {
    Q_OBJECT

public:
    explicit MainWindow(Dialogs& dialogs);
    ~MainWindow() override;

    void SetEventLoop(EventLoop* loop) { loop_ = loop; }
    // What Quit calls to end the application's event loop with the exit
    // code; QCoreApplication::exit by default. A test process, whose later
    // dialogs would all return at once after a real exit, puts in its own.
    void SetApplicationExit(std::function<void(int)> exit) { exit_ = std::move(exit); }

    // Controls
    [[nodiscard]] Text GetText(ControlId id) const override;
    [[nodiscard]] const Text& PaneText(ControlId pane) const override;
    void SetText(ControlId id, const Text& text) override;
    void SetText(ControlId id, Text&& text) override;
    [[nodiscard]] int SliderPosition() const override;
    [[nodiscard]] int FirstVisibleLine(ControlId pane) const override;
    void ScrollLines(ControlId pane, int lines) override;
    [[nodiscard]] std::size_t PaneCapacity() const override;
    [[nodiscard]] Text TakePaneText(ControlId pane) override;
    void ShowMessage(std::string_view title, std::string_view text) override;

    // Shell
    [[nodiscard]] std::optional<ControlId> FocusedControl() const override;
    void SetTitle(std::string_view utf8) override;
    void SetToolTip(ControlId id, std::string_view utf8) override;
    void RequestEdit(ControlId id, EditAction action) override;
    [[nodiscard]] int SelectionStart(ControlId pane) const override;
    [[nodiscard]] Text PaneCharacter(ControlId pane, int index) const override;
    void SetCellTextColour(int code, Colour colour) override;
    void SetCellBackgroundColour(int code, Colour colour) override;
    void MarkUnsureCells(const std::vector<CellNote>& notes) override;
    void ReshapeCaret() override;
    void Quit() override;
    void SourceFileLoaded(const std::string& path) override;
    void SourceFileShown(const std::string& path) override;
    void TableNamed(std::string_view utf8) override;
    void TableEdited() override;
    [[nodiscard]] std::string TableName() const override { return tableName_; }
    [[nodiscard]] bool TakeStaleWarning() override;
    void EventsHandled() override;
    [[nodiscard]] std::optional<ControlId> ActivePane() const override;
    [[nodiscard]] std::pair<std::size_t, std::size_t> PaneSelection(ControlId pane) const override;
    [[nodiscard]] const LineIndex* PaneLines(ControlId pane) const override;
    void SelectInPane(ControlId pane, std::size_t start, std::size_t end) override;
    [[nodiscard]] std::string LastCharsetPath() const override;
    [[nodiscard]] std::string LastSourcePath() const override;
    [[nodiscard]] bool SourceDiffersFromItsFile() const override;
    void RecordStep(std::string_view label, CommandStep step) override;
    [[nodiscard]] HistoryMove UndoStep() override;
    [[nodiscard]] HistoryMove RedoStep() override;
    void ZoomPanes(int step) override;
    void ToggleView(ViewOption option) override;
    [[nodiscard]] bool LargeWindow() const { return large_; }
    [[nodiscard]] bool FrequencyTintShown() const { return tint_; }
    void WorkStarting(std::uint64_t bytes) override;
    void WorkFinished() override;
    // Whether the window shows that it is busy: the wait cursor, and for the
    // largest texts a progress window.
    [[nodiscard]] bool ShowsBusy() const;
    [[nodiscard]] bool ShowsProgress() const;
    // From how many bytes of text (both panes and a file to load) work shows
    // the wait cursor, and from how many the progress window as well.
    void SetBusySizes(std::uint64_t busy, std::uint64_t progress);
    // How often the program has written the decoded pane: every decode, and
    // the tools that fill it themselves.
    [[nodiscard]] std::uint64_t DecodedWrites() const { return decodedWrites_; }

    // Whether the decoded pane shows something other than the decode of the
    // source through the table as they are now: after a charset load, or
    // typing into the source pane, until the next decode.
    [[nodiscard]] bool DecodedOutOfDate() const;
    [[nodiscard]] const StatusLine& Status() const { return *status_; }
    // Brings the status bar up to date now rather than when the loop is idle.
    void RefreshStatus();

    // The widgets, for tests and the start-up code.
    [[nodiscard]] TextPane* Pane(ControlId id) const;
    [[nodiscard]] QLineEdit* Cell(int code) const;
    [[nodiscard]] CellGrid* Grid() const { return grid_; }
    [[nodiscard]] QLineEdit* SubstitutionFieldEdit() const { return field_; }
    [[nodiscard]] QSlider* Slider() const { return slider_; }
    [[nodiscard]] QAction* Action(CommandId id) const;
    [[nodiscard]] QTimer* CaretTimer() const { return timer_; }
    [[nodiscard]] QUndoStack* History() const;
    [[nodiscard]] QMenu* RecentFilesMenu() const;
    // The source files loaded last, newest first, as absolute paths.
    [[nodiscard]] QStringList RecentFiles() const;
    [[nodiscard]] Colour CellTextColour(int code) const;
    [[nodiscard]] Colour CellBackgroundColour(int code) const;
    void StopTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void FitToScreen();
    [[nodiscard]] QSize FixedClientSize() const;
    void CentreOnScreen();
    void SetLargeWindow(bool on);
    void LayOutControls();
    void KeepFrame();
    void SetFrequencyTint(bool on);
    void CountFrequencies();
    void BuildActions();
    void BuildMenus();
    void AddMenuEntries(QMenu* menu, std::span<const MenuEntry> entries);
    void SetPaneFontSize(int points);
    void BuildStatusBar();
    void ScheduleStatus();
    void NoteDecodedWrite();
    void UpdateLastCharsetAction();
    void Post(Event event);
    void WatchPane(ControlId id);
    QWidget* Widget(ControlId id) const;
    std::optional<ControlId> IdOf(const QObject* widget) const;
    bool HandleKey(QObject* watched, QKeyEvent* key);
    bool HandleDrag(QEvent* event);
    [[nodiscard]] bool IsPaneViewport(const QObject* watched) const;
    void MoveFocus(bool forward);

    Dialogs& dialogs_;
    EventLoop* loop_ = nullptr;
    // Set while the program writes a control: what it sends then is not the user's.
    int programWrites_ = 0;
    std::array<TextPane*, 2> panes_{};
    QSlider* slider_ = nullptr;
    QLineEdit* field_ = nullptr;
    QWidget* content_ = nullptr;  // the client area that the controls sit on
    CellGrid* grid_ = nullptr;
    std::map<CommandId, QAction*> actions_;
    std::vector<QWidget*> tabOrder_;
    QTimer* timer_ = nullptr;
    std::function<void(int)> exit_ = [](int code) { QCoreApplication::exit(code); };
    std::unique_ptr<UndoHistory> history_;
    std::unique_ptr<runeshift::RecentFiles> recent_;
    std::unique_ptr<BusyIndicator> busy_;
    int paneFontSize_ = 0;
    std::uint64_t decodedWrites_ = 0;
    std::unique_ptr<StatusLine> status_;
    bool statusPending_ = false;
    // The source pane's text changes count up; a decode notes the count and
    // the table it decoded with, so that the window knows when it is behind.
    std::uint64_t sourceRevision_ = 0;
    std::uint64_t decodedSourceRevision_ = 0;
    // The source's revision when a file last filled it.
    std::uint64_t loadedSourceRevision_ = 0;
    SubstitutionTable decodedTable_{};
    bool staleWarned_ = false;
    QString fileName_;
    std::string tableName_;
    // The pane whose caret the status bar shows: the one focused last.
    ControlId caretPane_ = ControlId::SourcePane;
    std::unique_ptr<ViewSettings> view_;
    bool large_ = false;
    bool tint_ = false;
    std::uint64_t tintRevision_ = ~std::uint64_t{0};
    // Counting the bytes of a long source waits for a pause in the typing.
    QTimer* tintTimer_ = nullptr;
    bool shownOnce_ = false;
};

}  // namespace runeshift
