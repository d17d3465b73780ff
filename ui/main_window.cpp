// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.hpp"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QFileInfo>
#include <QSlider>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "cell_grid.hpp"
#include "command_table.hpp"
#include "dialogs.hpp"
#include "display_codec.hpp"
#include "event_loop.hpp"
#include "icons.hpp"
#include "memory_budget.hpp"
#include "text_pane.hpp"
#include "busy_indicator.hpp"
#include "recent_files.hpp"
#include "state_files.hpp"
#include "status_line.hpp"
#include "undo_history.hpp"
#include "view_settings.hpp"

namespace runeshift {

namespace {

constexpr int kClientWidth = 1000;
constexpr int kClientHeight = 600;
constexpr int kCaretTimerMs = 500;
// The lowest control, the substitution field, ends here.
constexpr int kControlsBottom = 570;
constexpr int kPaneHeight = 310;
constexpr int kSliderTop = 320;
constexpr int kSliderWidth = 500;
constexpr int kSliderHeight = 20;
constexpr int kFieldLeft = 10;
constexpr int kFieldTop = 550;
constexpr int kFieldWidth = 950;
// Room for a window manager's title bar and border around the window.
const QSize kFrameAllowance(16, 48);
constexpr int kPaneFontPoints = 8;
constexpr int kSmallestPaneFont = 4;
constexpr int kLargestPaneFont = 48;

// "Courier" where a font of that very name exists. Debian has none: fontconfig
// stands a thin PostScript clone in for it (Nimbus Mono PS), hard to read at
// 8 points, so the panes take DejaVu Sans Mono (fonts-dejavu-core), crisp at
// small sizes and with every Cyrillic letter; failing both, whatever
// typewriter face fontconfig finds.
QFont PaneFont() {
    for (const QString& family : {QStringLiteral("Courier"), QStringLiteral("DejaVu Sans Mono")}) {
        QFont font(family, kPaneFontPoints);
        if (QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0) return font;
    }
    QFont font(QStringLiteral("Courier"), kPaneFontPoints);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Counts the program's writes so that the signals they raise are not taken
// for the user's edits.
class ProgramWrite {
public:
    explicit ProgramWrite(int& depth) : depth_(depth) { ++depth_; }
    ProgramWrite(const ProgramWrite&) = delete;
    ProgramWrite& operator=(const ProgramWrite&) = delete;
    ~ProgramWrite() { --depth_; }

private:
    int& depth_;
};

}  // namespace

MainWindow::MainWindow(Dialogs& dialogs) : dialogs_(dialogs) {
    setWindowTitle(Utf8ToQString(kWindowTitle));
    // Minimise and close, but no maximise; the fixed size keeps it from resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ApplicationIcon());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAcceptDrops(true);

    // The controls sit at fixed places on a client area of their own, which
    // scrolls where a scaled desktop makes the window smaller than that area.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    content_ = new QWidget;
    // The client area holds the focus at start, so that no control has it.
    content_->setFocusPolicy(Qt::NoFocus);
    content_->setMinimumSize(kClientWidth, kControlsBottom);
    scroll->setWidget(content_);
    setCentralWidget(scroll);
    QWidget* central = content_;

    BuildControls();
    history_ = std::make_unique<UndoHistory>(this);
    busy_ = std::make_unique<BusyIndicator>(this);
    BuildActions();
    BuildMenus();
    BuildStatusBar();
    QAction* undo = Action(CommandId::UndoCommand);
    QAction* redo = Action(CommandId::RedoCommand);
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(History(), &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(History(), &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    // The window watches its own controls only: keys, drops and the panes'
    // focus, whichever control has them. Dialogs and menus keep their keys.
    installEventFilter(this);
    central->installEventFilter(this);
    grid_->installEventFilter(this);
    for (QWidget* control : tabOrder_) {
        control->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
            area->viewport()->installEventFilter(this);
    }

    // F10 opens the first menu; the arrows then walk the menus.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(Qt::Key_F10);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (!menus.isEmpty()) menuBar()->setActiveAction(menus.front());
    });
    addAction(menuKey);

    FitToScreen();
    CentreOnScreen();

    // The view as the user last left it.
    view_ = std::make_unique<ViewSettings>();
    const ViewState& view = view_->State();
    if (!view.statusBar) {
        statusBar()->hide();
        FitToScreen();
        CentreOnScreen();
    }
    Action(CommandId::StatusBar)->setChecked(view.statusBar);
    grid_->SetHexLabels(view.hexLabels);
    Action(CommandId::HexLabels)->setChecked(view.hexLabels);
    if (view.paneFontPoints > 0) SetPaneFontSize(view.paneFontPoints);
    tintTimer_ = new QTimer(this);
    tintTimer_->setSingleShot(true);
    tintTimer_->setInterval(300);
    connect(tintTimer_, &QTimer::timeout, this, [this] { CountFrequencies(); });
    if (view.frequencyTint) SetFrequencyTint(true);
    if (view.largeWindow) SetLargeWindow(true);
}

void MainWindow::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - std::min(area.width(), width())) / 2,
             area.y() + (area.height() - std::min(area.height(), height())) / 2);
    }
}

void MainWindow::ToggleView(ViewOption option) {
    switch (option) {
        case ViewOption::LargeWindow:
            SetLargeWindow(!large_);
            view_->Update([this](ViewState& state) { state.largeWindow = large_; });
            break;
        case ViewOption::StatusBar: {
            const bool shown = statusBar()->isHidden();
            statusBar()->setVisible(shown);
            Action(CommandId::StatusBar)->setChecked(shown);
            if (!large_) FitToScreen();
            view_->Update([shown](ViewState& state) { state.statusBar = shown; });
            break;
        }
        case ViewOption::HexLabels: {
            const bool shown = !grid_->HexLabelsShown();
            grid_->SetHexLabels(shown);
            Action(CommandId::HexLabels)->setChecked(shown);
            view_->Update([shown](ViewState& state) { state.hexLabels = shown; });
            break;
        }
        case ViewOption::FrequencyTint:
            SetFrequencyTint(!tint_);
            view_->Update([this](ViewState& state) { state.frequencyTint = tint_; });
            break;
    }
}

void MainWindow::SetLargeWindow(bool on) {
    if (large_ && !on) KeepFrame();
    large_ = on;
    Action(CommandId::LargeWindow)->setChecked(on);
    const bool visible = isVisible();
    // Changing the flags hides a shown window; it is shown again below.
    setWindowFlag(Qt::WindowMaximizeButtonHint, on);
    if (on) {
        setMinimumSize(FixedClientSize());
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect free = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        // Where the user left it, if that is still on the screen; otherwise
        // most of the screen, centred.
        QRect frame = view_->State().frame.value_or(QRect());
        if (!frame.isValid() || !free.intersects(frame)) {
            const QSize size = (free.size() * 9 / 10).expandedTo(minimumSize());
            frame = QRect(free.x() + (free.width() - size.width()) / 2,
                          free.y() + (free.height() - size.height()) / 2, size.width(),
                          size.height());
        }
        resize(frame.size().expandedTo(minimumSize()));
        move(frame.topLeft());
    } else {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        FitToScreen();
        CentreOnScreen();
    }
    if (visible) show();
    LayOutControls();
}

void MainWindow::KeepFrame() {
    if (!large_ || isMaximized() || isMinimized()) return;
    const QRect frame(pos(), size());
    view_->Update([frame](ViewState& state) { state.frame = frame; });
}

// In the large window the panes take the room; the slider, the field and
// the grid keep their sizes and stay below the panes.
void MainWindow::LayOutControls() {
    const int width = large_ ? std::max(kClientWidth, content_->width()) : kClientWidth;
    const int extra = large_ ? std::max(0, content_->height() - kControlsBottom) : 0;
    panes_[0]->setGeometry(0, 0, width / 2, kPaneHeight + extra);
    panes_[1]->setGeometry(width / 2, 0, width - width / 2, kPaneHeight + extra);
    slider_->setGeometry(width / 2 - 10, kSliderTop + extra, kSliderWidth, kSliderHeight);
    field_->setGeometry(kFieldLeft, kFieldTop + extra, kFieldWidth, kSliderHeight);
    grid_->move(0, extra);
}

void MainWindow::SetFrequencyTint(bool on) {
    tint_ = on;
    Action(CommandId::FrequencyTint)->setChecked(on);
    if (!on) {
        tintTimer_->stop();
        grid_->SetFrequencies(nullptr);
        tintRevision_ = ~std::uint64_t{0};
        return;
    }
    CountFrequencies();
}

void MainWindow::CountFrequencies() {
    if (!tint_ || tintRevision_ == sourceRevision_) return;
    // Four tables side by side: a byte that repeats does not wait on its own count.
    std::array<std::array<std::uint64_t, 256>, 4> partial{};
    // Over the pane's text as it lies, on either side of its last edit:
    // typing goes on there, and the text made whole would move back.
    const auto& source = panes_[0]->Model();
    const auto [before, after] = source.Pieces(0, source.Size());
    for (const std::string_view piece : {before, after}) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
        std::size_t i = 0;
        for (; i + 4 <= piece.size(); i += 4) {
            ++partial[0][bytes[i]];
            ++partial[1][bytes[i + 1]];
            ++partial[2][bytes[i + 2]];
            ++partial[3][bytes[i + 3]];
        }
        for (; i < piece.size(); ++i) ++partial[0][bytes[i]];
    }
    std::array<std::uint64_t, 256> counts{};
    for (const auto& part : partial) {
        for (std::size_t b = 0; b < 256; ++b) counts[b] += part[b];
    }
    grid_->SetFrequencies(&counts);
    tintRevision_ = sourceRevision_;
}

MainWindow::~MainWindow() {
    KeepFrame();
    // Destroying the controls moves the focus among them; what they report
    // then must not reach a window that is already half gone.
    grid_->disconnect(this);
    for (TextPane* pane : panes_) pane->disconnect(this);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QSize MainWindow::FixedClientSize() const {
    // The menu bar takes its height out of this area, as the controls expect;
    // the status bar adds its own, so that it takes nothing from the controls.
    QSize size(kClientWidth, kClientHeight);
    if (!statusBar()->isHidden()) size.rheight() += statusBar()->sizeHint().height();
    return size;
}

void MainWindow::FitToScreen() {
    QSize size = FixedClientSize();
    // Scaled up by the desktop, the window can outgrow the screen: it then
    // takes the screen's free area, less its frame, and the controls scroll.
    // Unscaled it keeps the size that the controls' places are laid out for.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && screen->devicePixelRatio() > 1.0) {
        const QRect free = screen->availableGeometry();
        size = size.boundedTo(free.size() - kFrameAllowance);
    }
    setFixedSize(size);
}

void MainWindow::BuildControls() {
    QWidget* central = content_;
    const auto makePane = [&](ControlId id, int x) {
        auto* pane = new TextPane(central);
        pane->setGeometry(x, 0, 500, 310);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Left-aligned: centred and right-aligned at once cannot both be shown,
        // and left keeps the columns of a fixed-width text where they belong.
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
        panes_[id == ControlId::SourcePane ? 0 : 1] = pane;
        if (id == ControlId::SourcePane) {
            pane->setAccessibleName(QStringLiteral("Исходный текст"));
            pane->setAccessibleDescription(
                QStringLiteral("Байты файла, каждый как текст своей ячейки таблицы"));
        } else {
            pane->setAccessibleName(QStringLiteral("Результат"));
            pane->setAccessibleDescription(
                QStringLiteral("Исходный текст через таблицу замен, с переносом по ширине строки"));
        }
        tabOrder_.push_back(pane);
        WatchPane(id);
    };
    makePane(ControlId::SourcePane, 0);
    makePane(ControlId::DecodedPane, 500);

    timer_ = new QTimer(this);
    timer_->setInterval(kCaretTimerMs);
    connect(timer_, &QTimer::timeout, this, [this] { Post(Event::Of(EventKind::Timer)); });
    timer_->start();

    for (TextPane* pane : panes_) pane->setFont(PaneFont());
    paneFontSize_ = kPaneFontPoints;

    slider_ = new QSlider(Qt::Horizontal, central);
    slider_->setGeometry(490, 320, 500, 20);
    slider_->setRange(0, 80);
    slider_->setValue(0);
    slider_->setAccessibleName(QStringLiteral("Ширина строки"));
    slider_->setAccessibleDescription(
        QStringLiteral("Длина строк расшифрованного текста, от 0 (без переноса) до 80"));
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (programWrites_ == 0)
            Post(Event::ControlEvent(ControlId::WidthSlider, Notification::SliderMoved));
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        Post(Event::ControlEvent(ControlId::WidthSlider, Notification::SliderMoved));
    });
    tabOrder_.push_back(slider_);

    field_ = new QLineEdit(QStringLiteral("podst"), central);
    field_->setGeometry(10, 550, 950, 20);
    field_->setToolTip(QStringLiteral("Подстановка"));
    field_->setCursorPosition(0);
    RefuseOutsideWindows1251(field_);
    field_->setAccessibleName(QStringLiteral("Подстановка"));
    field_->setAccessibleDescription(
        QStringLiteral("Символы, которые команда «Подстановка» отдаёт кодам с нуля по порядку"));
    tabOrder_.push_back(field_);

    grid_ = new CellGrid(central);
    // Below the panes, the slider and the field, whose places it spans.
    grid_->lower();
    connect(grid_, &CellGrid::CellEdited, this, [this](int k) {
        Post(Event::ControlEvent(CellControl(k), Notification::TextChanged));
    });
    connect(grid_, &CellGrid::CellFocusChanged, this, [this](int k, bool gained) {
        Post(Event::ControlEvent(CellControl(k),
                                 gained ? Notification::FocusGained : Notification::FocusLost));
    });
    for (int k = 0; k < CellGrid::kCells; ++k) tabOrder_.push_back(grid_->Cell(k));
    for (std::size_t i = 1; i < tabOrder_.size(); ++i)
        QWidget::setTabOrder(tabOrder_[i - 1], tabOrder_[i]);
}

void MainWindow::WatchPane(ControlId id) {
    TextPane* pane = Pane(id);
    const auto notify = [this, id](Notification n) {
        if (programWrites_ == 0) Post(Event::ControlEvent(id, n));
    };
    connect(pane, &TextPane::TextEdited, this, [this, id, notify] {
        if (id == ControlId::SourcePane) ++sourceRevision_;
        notify(Notification::Update);
        notify(Notification::TextChanged);
        ScheduleStatus();
    });
    connect(pane, &TextPane::CaretMoved, this, [this] { ScheduleStatus(); });
    // A pane redraws after a move of its view, a caret move and an edit: each
    // stands for the edit box's update notification, so the other pane follows all.
    connect(pane, &TextPane::FirstLineMoved, this, [notify] { notify(Notification::Update); });
    connect(pane, &TextPane::CaretMoved, this, [notify] { notify(Notification::Update); });
    connect(pane, &TextPane::HorizontallyScrolled, this, [this, id, notify] {
        notify(Notification::Scrolled);
        // Sideways the panes go together as well: both draw the same font, so
        // the same offset shows the same column. The other pane's move is the
        // program's own and reports nothing back.
        if (programWrites_ != 0) return;
        TextPane* from = Pane(id);
        TextPane* to = Pane(id == ControlId::SourcePane ? ControlId::DecodedPane
                                                        : ControlId::SourcePane);
        ProgramWrite write(programWrites_);
        to->horizontalScrollBar()->setValue(from->horizontalScrollBar()->value());
    });
}

void MainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    for (const MenuLayout& menu : MenuBarLayout()) {
        QMenu* dropDown = bar->addMenu(Utf8ToQString(menu.title));
        AddMenuEntries(dropDown, menu.entries);
        // The kept table may have come or gone since the menu last opened.
        connect(dropDown, &QMenu::aboutToShow, this, [this] { UpdateLastCharsetAction(); });
    }
    UpdateLastCharsetAction();
}

void MainWindow::UpdateLastCharsetAction() {
    // Enabled only once a run has kept a table (or a text) to load.
    const auto kept = [](const std::string& path) {
        return !path.empty() && QFileInfo(QFile::decodeName(path.c_str())).isFile();
    };
    Action(CommandId::OpenLastCharset)->setEnabled(kept(LastCharsetPath()));
    Action(CommandId::OpenLastSource)->setEnabled(kept(LastSourcePath()));
}

void MainWindow::BuildStatusBar() {
    tableName_ = "Простой набор";  // what start-up fills the table with
    status_ = std::make_unique<StatusLine>(statusBar(), Action(CommandId::Redecode));
    statusBar()->setSizeGripEnabled(false);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == panes_[0]) caretPane_ = ControlId::SourcePane;
        if (now == panes_[1]) caretPane_ = ControlId::DecodedPane;
        ScheduleStatus();
    });
    RefreshStatus();
}

void MainWindow::ScheduleStatus() {
    if (statusPending_) return;
    statusPending_ = true;
    QMetaObject::invokeMethod(this, [this] { RefreshStatus(); }, Qt::QueuedConnection);
}

void MainWindow::RefreshStatus() {
    statusPending_ = false;
    if (tint_ && tintRevision_ != sourceRevision_ && !tintTimer_->isActive()) tintTimer_->start();
    StatusFacts facts;
    facts.file = fileName_;
    facts.table = Utf8ToQString(tableName_);
    const TextPane* pane = Pane(caretPane_);
    facts.pane = caretPane_ == ControlId::SourcePane ? QStringLiteral("исходный")
                                                     : QStringLiteral("результат");
    facts.caret = CaretPlaceIn(pane->Model(), pane->CaretPosition());
    facts.stale = DecodedOutOfDate();
    status_->Show(facts);
}

void MainWindow::EventsHandled() { ScheduleStatus(); }

std::optional<ControlId> MainWindow::ActivePane() const {
    const std::optional<ControlId> focused = FocusedControl();
    if (focused == ControlId::SourcePane || focused == ControlId::DecodedPane) return focused;
    return caretPane_;
}

std::pair<std::size_t, std::size_t> MainWindow::PaneSelection(ControlId pane) const {
    const TextPane* edit = Pane(pane);
    if (edit == nullptr) return {0, 0};
    return {edit->SelectionStart(), edit->SelectionEnd()};
}

const LineIndex* MainWindow::PaneLines(ControlId pane) const {
    const TextPane* edit = Pane(pane);
    return edit != nullptr ? &edit->Lines() : nullptr;
}

void MainWindow::SelectInPane(ControlId pane, std::size_t start, std::size_t end) {
    TextPane* edit = Pane(pane);
    if (edit == nullptr) return;
    edit->setFocus(Qt::OtherFocusReason);
    edit->SetSelection(start, end);
}

void MainWindow::NoteDecodedWrite() {
    ++decodedWrites_;
    decodedSourceRevision_ = sourceRevision_;
    if (loop_ != nullptr) decodedTable_ = loop_->State().table;
    staleWarned_ = false;
    ScheduleStatus();
}

bool MainWindow::DecodedOutOfDate() const {
    if (loop_ == nullptr) return false;
    // Nothing to decode and nothing shown: nothing can be behind.
    if (panes_[0]->TextSize() == 0 && panes_[1]->TextSize() == 0) return false;
    if (sourceRevision_ != decodedSourceRevision_) return true;
    const SubstitutionTable& table = loop_->State().table;
    // Entry 0 decodes nothing: no text holds a zero byte.
    for (std::size_t k = 1; k < table.size(); ++k) {
        if (table[k] != decodedTable_[k]) return true;
    }
    return false;
}

bool MainWindow::TakeStaleWarning() {
    if (staleWarned_ || !DecodedOutOfDate()) return false;
    staleWarned_ = true;
    return true;
}

void MainWindow::SourceFileShown(const std::string& path) {
    fileName_ = QFileInfo(QFile::decodeName(path.c_str())).fileName();
    loadedSourceRevision_ = sourceRevision_;
    ScheduleStatus();
}

void MainWindow::TableNamed(std::string_view utf8) {
    tableName_ = std::string(utf8);
    ScheduleStatus();
}

void MainWindow::TableEdited() {
    static constexpr std::string_view kEdited = ", изменён";
    if (tableName_.size() < kEdited.size() ||
        tableName_.compare(tableName_.size() - kEdited.size(), kEdited.size(), kEdited) != 0)
        tableName_ += kEdited;
    ScheduleStatus();
}

void MainWindow::AddMenuEntries(QMenu* menu, std::span<const MenuEntry> entries) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuEntry::Kind::Submenu:
                AddMenuEntries(menu->addMenu(Utf8ToQString(entry.title)), entry.entries);
                break;
            case MenuEntry::Kind::Command:
                menu->addAction(Action(entry.command));
                break;
            case MenuEntry::Kind::RecentFiles:
                // Loaded as a dropped file is: the same load, through the loop.
                recent_ = std::make_unique<runeshift::RecentFiles>(
                    menu->addMenu(Utf8ToQString(entry.title)),
                    [this](const std::string& path) { Post(Event::DropEvent({path})); });
                break;
        }
    }
}

void MainWindow::BuildActions() {
    for (const CommandRow& row : CommandTable()) {
        // The part of the label after the tab is only drawn as the key hint;
        // the action takes a key only where the row gives it one.
        auto* action = new QAction(Utf8ToQString(row.label), this);
        action->setCheckable(row.checkable);
        if (!row.shortcut.empty())
            action->setShortcuts(QKeySequence::listFromString(Utf8ToQString(row.shortcut)));
        // On the window as well, so that its keys work also for the commands
        // that no menu shows.
        addAction(action);
        if (row.icon == CommandIcon::SaveSet) action->setIcon(SaveMenuIcon());
        const CommandId command = row.id;
        connect(action, &QAction::triggered, this,
                [this, command] { Post(Event::CommandEvent(command)); });
        actions_[row.id] = action;
    }
}

void MainWindow::RecordStep(std::string_view label, CommandStep step) {
    history_->Record(label, std::move(step));
}

HistoryMove MainWindow::UndoStep() { return history_->Undo(); }

HistoryMove MainWindow::RedoStep() { return history_->Redo(); }

QUndoStack* MainWindow::History() const { return history_->Stack(); }

QMenu* MainWindow::RecentFilesMenu() const { return recent_->Menu(); }

QStringList MainWindow::RecentFiles() const { return recent_->Files(); }

void MainWindow::SourceFileLoaded(const std::string& path) {
    recent_->Add(path);
    // The steps before hold the old file's text: undoing a split of it would
    // put that text back over the file just opened. A new file starts a new
    // history, as in an editor.
    history_->Stack()->clear();
}

std::string MainWindow::LastCharsetPath() const { return runeshift::LastCharsetPath(); }

std::string MainWindow::LastSourcePath() const { return runeshift::LastSourcePath(); }

bool MainWindow::SourceDiffersFromItsFile() const {
    return panes_[0]->TextSize() != 0 && sourceRevision_ != loadedSourceRevision_;
}

void MainWindow::SetPaneFontSize(int points) {
    paneFontSize_ = std::clamp(points, kSmallestPaneFont, kLargestPaneFont);
    for (TextPane* pane : panes_) {
        QFont font = pane->font();
        font.setPointSize(paneFontSize_);
        pane->setFont(font);
    }
}

void MainWindow::WorkStarting(std::uint64_t bytes) {
    std::uint64_t work = bytes;
    for (const TextPane* pane : panes_) work += pane->TextSize();
    busy_->Starting(work);
}

void MainWindow::WorkFinished() { busy_->Finished(); }

bool MainWindow::ShowsBusy() const { return busy_->Shown(); }

bool MainWindow::ShowsProgress() const { return busy_->ProgressShown(); }

void MainWindow::SetBusySizes(std::uint64_t busy, std::uint64_t progress) {
    busy_->SetSizes(busy, progress);
}

void MainWindow::ZoomPanes(int step) {
    SetPaneFontSize(step == 0 ? kPaneFontPoints : paneFontSize_ + step);
    const int kept = paneFontSize_ == kPaneFontPoints ? 0 : paneFontSize_;
    view_->Update([kept](ViewState& state) { state.paneFontPoints = kept; });
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        content_->setFocus();
    }
}

void MainWindow::Post(Event event) {
    if (loop_ != nullptr) loop_->Post(std::move(event));
}

TextPane* MainWindow::Pane(ControlId id) const {
    if (id == ControlId::SourcePane) return panes_[0];
    if (id == ControlId::DecodedPane) return panes_[1];
    return nullptr;
}

QAction* MainWindow::Action(CommandId id) const {
    const auto found = actions_.find(id);
    return found != actions_.end() ? found->second : nullptr;
}

QLineEdit* MainWindow::Cell(int code) const { return grid_->Cell(code); }

QWidget* MainWindow::Widget(ControlId id) const {
    if (IsTableCell(id)) return grid_->Cell(static_cast<int>(id));
    if (TextPane* pane = Pane(id)) return pane;
    if (id == ControlId::SubstitutionField) return field_;
    if (id == ControlId::WidthSlider) return slider_;
    return nullptr;
}

std::optional<ControlId> MainWindow::IdOf(const QObject* widget) const {
    if (widget == nullptr) return std::nullopt;
    if (widget == panes_[0]) return ControlId::SourcePane;
    if (widget == panes_[1]) return ControlId::DecodedPane;
    if (widget == slider_) return ControlId::WidthSlider;
    if (widget == field_) return ControlId::SubstitutionField;
    if (const int code = grid_->CodeOf(widget); code >= 0) return CellControl(code);
    return std::nullopt;
}

const Text& MainWindow::PaneText(ControlId pane) const {
    static const Text kNone;
    const TextPane* p = Pane(pane);
    return p != nullptr ? p->GetText() : kNone;
}

// A pane costs more than its text in memory, and a text it cannot have would
// end the program. What is left now decides, together with what the panes
// hold, which a new text frees: otherwise a machine short of memory could no
// longer decode the text it already shows.
std::size_t MainWindow::PaneCapacity() const {
    const std::size_t free = PaneCapacityFor(AvailableMemory());
    std::size_t held = 0;
    for (const TextPane* pane : panes_) held += pane->TextSize();
    // Each pane holds half of what a character of the capacity costs.
    return free > std::numeric_limits<std::size_t>::max() - held / 2 ? free : free + held / 2;
}

Text MainWindow::GetText(ControlId id) const {
    if (IsTableCell(id)) return grid_->CellText(static_cast<int>(id));
    if (const TextPane* pane = Pane(id)) return pane->GetText();
    if (id == ControlId::SubstitutionField) return FromDisplay(field_->text(), DisplayMode::Cell);
    return {};
}

void MainWindow::SetText(ControlId id, const Text& text) {
    if (TextPane* pane = Pane(id)) {
        if (pane->GetText() == text) {
            if (id == ControlId::DecodedPane) NoteDecodedWrite();
            return;
        }
        Text copy;
        try {
            copy = text;
        } catch (const std::bad_alloc&) {
            return;  // the pane keeps its text
        }
        SetText(id, std::move(copy));
        return;
    }
    ProgramWrite write(programWrites_);
    if (IsTableCell(id)) {
        grid_->SetCellText(static_cast<int>(id), text);
        return;
    }
    if (id != ControlId::SubstitutionField) return;
    QLineEdit* edit = field_;
    edit->setText(ToDisplay(text, DisplayMode::Cell));
    // Show the start of a long text, not its end.
    edit->setCursorPosition(0);
}

void MainWindow::SetText(ControlId id, Text&& text) {
    TextPane* pane = Pane(id);
    if (pane == nullptr) {
        SetText(id, std::as_const(text));
        return;
    }
    ProgramWrite write(programWrites_);
    // A pane given the text it already shows keeps its view and caret.
    if (pane->GetText() != text) {
        // Shown from its first line, the caret at the start, as a new text is.
        // A text that memory cannot hold leaves the pane as it was.
        if (pane->SetText(std::move(text)) && id == ControlId::SourcePane) ++sourceRevision_;
    }
    if (id == ControlId::DecodedPane) NoteDecodedWrite();
    ScheduleStatus();
}

Text MainWindow::TakePaneText(ControlId id) {
    TextPane* pane = Pane(id);
    if (pane == nullptr) return {};
    ProgramWrite write(programWrites_);
    if (id == ControlId::SourcePane) ++sourceRevision_;
    return pane->TakeText();
}

int MainWindow::SliderPosition() const { return slider_->value(); }

int MainWindow::FirstVisibleLine(ControlId pane) const {
    const TextPane* edit = Pane(pane);
    return edit != nullptr ? edit->FirstVisibleLine() : 0;
}

void MainWindow::ScrollLines(ControlId pane, int lines) {
    TextPane* edit = Pane(pane);
    if (edit == nullptr || lines == 0) return;
    ProgramWrite write(programWrites_);
    edit->ScrollLines(lines);
}

void MainWindow::ShowMessage(std::string_view title, std::string_view text) {
    dialogs_.Message(title, text);
}

std::optional<ControlId> MainWindow::FocusedControl() const {
    if (!isActiveWindow()) return std::nullopt;
    return IdOf(QApplication::focusWidget());
}

void MainWindow::SetTitle(std::string_view utf8) { setWindowTitle(Utf8ToQString(utf8)); }

void MainWindow::SetToolTip(ControlId id, std::string_view utf8) {
    if (QWidget* widget = Widget(id)) widget->setToolTip(Utf8ToQString(utf8));
}

void MainWindow::RequestEdit(ControlId id, EditAction action) {
    const auto apply = [action](auto* edit) {
        switch (action) {
            case EditAction::Paste:
                edit->paste();
                break;
            case EditAction::Cut:
                edit->cut();
                break;
            case EditAction::Copy:
                edit->copy();
                break;
            case EditAction::SelectAll:
                edit->selectAll();
                break;
        }
    };
    if (TextPane* pane = Pane(id)) {
        switch (action) {
            case EditAction::Paste:
                pane->Paste();
                break;
            case EditAction::Cut:
                pane->Cut();
                break;
            case EditAction::Copy:
                pane->Copy();
                break;
            case EditAction::SelectAll:
                pane->SelectAll();
                break;
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(Widget(id))) {
        apply(edit);
    }
}

int MainWindow::SelectionStart(ControlId pane) const {
    const TextPane* edit = Pane(pane);
    if (edit == nullptr) return 0;
    // Every position in a pane is a byte of its text, CR and LF included.
    return static_cast<int>(
        std::min<std::size_t>(edit->SelectionStart(), std::numeric_limits<int>::max()));
}

Text MainWindow::PaneCharacter(ControlId pane, int index) const {
    const TextPane* edit = Pane(pane);
    if (edit == nullptr || index < 0) return {};
    // Asked at every tick of the caret tracker: one byte, never the whole text.
    const auto& text = edit->Model();
    return static_cast<std::size_t>(index) < text.Size()
               ? Text(1, text.At(static_cast<std::size_t>(index)))
               : Text{};
}

void MainWindow::SetCellTextColour(int code, Colour colour) { grid_->SetTextColour(code, colour); }

void MainWindow::SetCellBackgroundColour(int code, Colour colour) {
    grid_->SetBackgroundColour(code, colour);
}

void MainWindow::MarkUnsureCells(const std::vector<CellNote>& notes) {
    for (int code = 0; code < CellGrid::kCells; ++code) grid_->SetUnsure(code, {});
    for (const CellNote& note : notes) grid_->SetUnsure(note.code, Utf8ToQString(note.utf8));
}

Colour MainWindow::CellTextColour(int code) const { return grid_->TextColour(code); }

Colour MainWindow::CellBackgroundColour(int code) const { return grid_->BackgroundColour(code); }

void MainWindow::ReshapeCaret() {
    // Qt counts a whole blink cycle: 1000 ms is 500 ms between inversions.
    QApplication::setCursorFlashTime(1000);
    panes_[0]->SetBlockCaret(QSize(8, 16));
}

void MainWindow::Quit() {
    KeepFrame();
    StopTimer();
    exit_(0);
}

void MainWindow::StopTimer() { timer_->stop(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // The loop decides: it quits after the close request is handled.
    event->ignore();
    Post(Event::Of(EventKind::Close));
}

void MainWindow::MoveFocus(bool forward) {
    const auto count = static_cast<int>(tabOrder_.size());
    int index = -1;
    for (int i = 0; i < count; ++i) {
        if (tabOrder_[static_cast<std::size_t>(i)] == QApplication::focusWidget()) index = i;
    }
    int next = 0;
    if (index < 0) {
        next = forward ? 0 : count - 1;
    } else {
        next = (index + (forward ? 1 : count - 1)) % count;
    }
    tabOrder_[static_cast<std::size_t>(next)]->setFocus(forward ? Qt::TabFocusReason
                                                                : Qt::BacktabFocusReason);
}

bool MainWindow::HandleKey(QObject* watched, QKeyEvent* key) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys of a dialog or a menu are theirs: Escape there closes only them.
    if (widget == nullptr || widget->window() != this) return false;
    if (key->key() == Qt::Key_Escape) {
        // Qt has no keyboard state outside the window: the window's own key
        // messages feed the Escape poll.
        if (!key->isAutoRepeat() || key->type() == QEvent::KeyPress) {
            Post(Event::EscapeEvent(key->type() == QEvent::KeyPress ? EscapeKey::Pressed
                                                                    : EscapeKey::Released));
        }
        return key->type() == QEvent::KeyPress;
    }
    if (key->type() == QEvent::KeyRelease) return false;
    if (key->matches(QKeySequence::SelectAll)) {
        Post(Event::CommandEvent(CommandId::SelectAll));
        return true;
    }
    const bool noModifiers = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && noModifiers) {
        MoveFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    return false;
}

bool MainWindow::HandleDrag(QEvent* event) {
    auto* drag = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drag->mimeData();
    if (mime == nullptr || !mime->hasUrls()) return false;
    std::vector<std::string> paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) return false;
        paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    if (paths.empty()) return false;
    if (!(drag->possibleActions() & Qt::CopyAction)) {
        drag->ignore();
        return true;
    }
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    if (event->type() == QEvent::Drop) Post(Event::DropEvent(std::move(paths)));
    return true;
}

bool MainWindow::IsPaneViewport(const QObject* watched) const {
    for (const TextPane* pane : panes_) {
        if (watched == pane || watched == pane->viewport()) return true;
    }
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) LayOutControls();
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return HandleKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::ShortcutOverride: {
            // Claim Ctrl+A before an edit box takes it as its own select-all.
            auto* key = static_cast<QKeyEvent*>(event);
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->window() == this &&
                key->matches(QKeySequence::SelectAll)) {
                event->accept();
                return true;
            }
            return false;
        }
        case QEvent::Wheel: {
            // Ctrl with the wheel over a pane zooms both panes.
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (!(wheel->modifiers() & Qt::ControlModifier) || !IsPaneViewport(watched))
                return false;
            const int delta = wheel->angleDelta().y();
            if (delta != 0) {
                Post(Event::CommandEvent(delta > 0 ? CommandId::ZoomIn : CommandId::ZoomOut));
            }
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget == nullptr || widget->window() != this) return false;
            return HandleDrag(event);
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const std::optional<ControlId> id = IdOf(watched);
            // Cells report their own focus changes; the field's do nothing.
            if (!id || IsTableCell(*id) || *id == ControlId::SubstitutionField) return false;
            Post(Event::ControlEvent(*id, event->type() == QEvent::FocusIn
                                              ? Notification::FocusGained
                                              : Notification::FocusLost));
            return false;
        }
        default:
            return false;
    }
}

}  // namespace runeshift
