// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own costs on the real widgets under Qt's offscreen platform:
// loading a file until both panes are painted, a cell edit, a slider move and
// a slider drag until the decoded pane is repainted, caret moves and scrolling in the
// source pane, and the memory both panes take per source byte. The text is
// Windows-1251 Cyrillic prose at about 43 bytes a line, with LF or CR LF ends.
//
// Each benchmark prints its target beside its time; none fails on a slow
// machine.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.hpp"
#include "file_commands.hpp"
#include "main_window.hpp"
#include "program.hpp"
#include "source_decoding.hpp"
#include "text_pane.hpp"

namespace runeshift {
namespace {

class SilentDialogs final : public Dialogs {
public:
    std::string SaveFileName(std::string_view) override { return {}; }
    std::string OpenFileName(std::string_view) override { return {}; }
    std::string OpenSourceFileName(std::string_view) override { return {}; }
    std::optional<TextFileChoice> SaveTextFileName(std::string_view) override {
        return std::nullopt;
    }
    std::string LineInput(std::string_view, std::string_view, std::string_view) override {
        return {};
    }
    void Message(std::string_view, std::string_view) override {}
};

// Words of Cyrillic letters with a capital now and then and some punctuation,
// broken into lines of about 43 bytes.
Text MakeText(std::size_t bytes, bool crlf) {
    Text text;
    text.reserve(bytes + 64);
    std::uint32_t x = 7;
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    std::size_t lineStart = 0;
    bool sentenceStart = true;
    while (text.size() < bytes) {
        const unsigned length = 2 + next() % 8;
        for (unsigned i = 0; i < length; ++i) {
            const auto letter = static_cast<unsigned char>(0xE0 + next() % 32);
            text += static_cast<char>(sentenceStart && i == 0 ? letter - 0x20 : letter);
        }
        sentenceStart = next() % 9 == 0;
        if (sentenceStart) text += '.';
        if (next() % 13 == 0) text += ',';
        if (text.size() - lineStart >= 40) {
            text += crlf ? "\r\n" : "\n";
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    return text;
}

long StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    }
    return -1;
}

// A started window with a file of `mib` MiB written for it.
class Fixture {
public:
    Fixture(long mib, bool crlf)
        : path_("/tmp/runeshift-window-bench-" + std::to_string(mib) + (crlf ? "-crlf" : "-lf")),
          size_(static_cast<std::size_t>(mib) << 20) {
        {
            std::ofstream file(path_, std::ios::binary);
            const Text text = MakeText(size_, crlf);
            file.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
        program_ = std::make_unique<Program>(std::make_unique<SilentDialogs>());
        program_->StartUp(std::nullopt);
        (void)QTest::qWaitForWindowExposed(&program_->Window());
        Settle();
        emptyRssKiB_ = StatusKiB("VmRSS:");
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;
    ~Fixture() { std::remove(path_.c_str()); }

    MainWindow& Window() { return program_->Window(); }
    EventLoop& Loop() { return program_->Loop(); }
    TextPane& Source() { return *Window().Pane(ControlId::SourcePane); }
    TextPane& Decoded() { return *Window().Pane(ControlId::DecodedPane); }
    // The source pane focused, its caret in the middle of the text.
    TextPane& SourceCaretInTheMiddle() {
        TextPane& pane = Source();
        pane.setFocus();
        pane.SetSelection(pane.GetText().size() / 2, pane.GetText().size() / 2);
        Settle();
        return pane;
    }
    // As the window loads a file: the status bar and the kept source then
    // know where the text came from.
    bool Load() {
        const bool loaded = LoadSourceFileOrReport(program_->State(), program_->Window(), path_);
        Settle();
        return loaded;
    }
    void Settle() {
        do {
            QCoreApplication::processEvents();
        } while (program_->Loop().Waiting() > 0);
    }
    // Paints now what the event loop would paint next.
    static void Paint(TextPane& pane) { pane.viewport()->repaint(); }
    // Bytes of resident memory above the empty window, per byte of the file.
    [[nodiscard]] double RssPerByte() const {
        return static_cast<double>(StatusKiB("VmRSS:") - emptyRssKiB_) * 1024.0 /
               static_cast<double>(size_);
    }

private:
    std::string path_;
    std::size_t size_;
    std::unique_ptr<Program> program_;
    long emptyRssKiB_ = 0;
};

// Times each iteration of `step` by the wall clock, after an untimed
// `prepare`, and reports the median, beside the target where there is one
// (a target of 0: none).
template <typename Prepare, typename Step>
void Measure(benchmark::State& bench, double targetMs, Prepare prepare, Step step) {
    std::vector<double> times;
    for (auto _ : bench) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        step();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
        bench.SetIterationTime(took.count() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) bench.counters["median_ms"] = times[times.size() / 2];
    if (targetMs > 0) bench.counters["target_ms"] = targetMs;
}

template <typename Step>
void Measure(benchmark::State& bench, double targetMs, Step step) {
    Measure(
        bench, targetMs, [] {}, step);
}

// Arguments: MiB, then 1 for CR LF or 0 for LF. The targets are set for 10
// and 100 MiB; 0 stands for none.
double Target(long mib, double at10, double at100) {
    if (mib == 10) return at10;
    return mib == 100 ? at100 : 0;
}

void BM_LoadToPainted(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    Measure(bench, Target(bench.range(0), 300, 2000), [&] {
        if (!fixture.Load()) bench.SkipWithError("the file cannot be loaded");
        Fixture::Paint(fixture.Source());
        Fixture::Paint(fixture.Decoded());
    });
    bench.counters["rss_per_byte"] = fixture.RssPerByte();
    bench.counters["rss_target"] = 3;
    bench.counters["peak_rss_MiB"] = static_cast<double>(StatusKiB("VmHWM:")) / 1024.0;
}

void BM_CellEditToRepaint(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    // A cell of a letter that occurs all over the text.
    QLineEdit* cell = fixture.Window().Cell(0xEE);
    cell->setFocus();
    fixture.Settle();
    bool upper = false;
    Measure(bench, Target(bench.range(0), 50, 250), [&] {
        cell->selectAll();
        upper = !upper;
        QTest::keyClick(cell, upper ? Qt::Key_O : Qt::Key_X);
        fixture.Settle();
        Fixture::Paint(fixture.Decoded());
    });
}

void BM_SliderMove(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    QSlider* slider = fixture.Window().Slider();
    int width = 40;
    Measure(bench, Target(bench.range(0), 100, 0), [&] {
        width = width == 40 ? 41 : 40;
        slider->setValue(width);
        fixture.Settle();
        Fixture::Paint(fixture.Decoded());
    });
}

// A drag across 40 widths: the moves arrive faster than the window decodes,
// queue up, and only the last is decoded.
void BM_SliderDrag(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    QSlider* slider = fixture.Window().Slider();
    bool wide = false;
    Measure(bench, Target(bench.range(0), 150, 150), [&] {
        wide = !wide;
        for (int step = 1; step <= 40; ++step) slider->setValue(wide ? 40 + step : 81 - step);
        fixture.Settle();
        Fixture::Paint(fixture.Decoded());
    });
}

// Ctrl+End and Ctrl+Home by turns in the source pane, each until painted,
// the decoded pane following.
void BM_CtrlEnd(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    TextPane& pane = fixture.Source();
    pane.setFocus();
    fixture.Settle();
    bool end = false;
    Measure(bench, Target(bench.range(0), 0, 16), [&] {
        end = !end;
        QTest::keyClick(&pane, end ? Qt::Key_End : Qt::Key_Home, Qt::ControlModifier);
        fixture.Settle();
        Fixture::Paint(pane);
        Fixture::Paint(fixture.Decoded());
    });
}

// One line down by the caret, with the view scrolling along, both panes painted.
void BM_CaretLineDown(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    TextPane& pane = fixture.SourceCaretInTheMiddle();
    Measure(bench, Target(bench.range(0), 0, 16), [&] {
        QTest::keyClick(&pane, Qt::Key_Down);
        fixture.Settle();
        Fixture::Paint(pane);
        Fixture::Paint(fixture.Decoded());
    });
}

// A letter typed into the middle of the source pane, then Backspace, each
// until both panes are painted.
void BM_KeystrokeToRepaint(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    TextPane& pane = fixture.SourceCaretInTheMiddle();
    bool typed = false;
    Measure(bench, Target(bench.range(0), 0, 2), [&] {
        typed = !typed;
        QTest::keyClick(&pane, typed ? Qt::Key_X : Qt::Key_Backspace);
        fixture.Settle();
        Fixture::Paint(pane);
        Fixture::Paint(fixture.Decoded());
    });
}

// The first letter typed into the middle of a text just loaded, until both
// panes are painted: the keystroke that opens the pane's gap there, moving
// the bytes and the line starts between the end and the middle once. The
// load is not timed.
void BM_FirstKeystrokeAfterLoad(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    TextPane* pane = nullptr;
    Measure(
        bench, 0,
        [&] {
            if (!fixture.Load()) bench.SkipWithError("the file cannot be loaded");
            pane = &fixture.SourceCaretInTheMiddle();
        },
        [&] {
            QTest::keyClick(pane, Qt::Key_X);
            fixture.Settle();
            Fixture::Paint(*pane);
            Fixture::Paint(fixture.Decoded());
        });
}

// A letter typed into the middle of the source pane after "Найти далее"
// (F3) read the whole text, then F3 again: the search takes the text in one
// piece, and the keystroke after it opens the gap again.
void BM_KeystrokeBetweenFinds(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    TextPane& pane = fixture.SourceCaretInTheMiddle();
    fixture.Loop().SearchNeedle() = "\xEE\xEEz\xEE";
    QAction* findNext = fixture.Window().Action(CommandId::FindNext);
    bool typed = false;
    Measure(bench, 0, [&] {
        typed = !typed;
        QTest::keyClick(&pane, typed ? Qt::Key_X : Qt::Key_Backspace);
        fixture.Settle();
        findNext->trigger();
        fixture.Settle();
        Fixture::Paint(pane);
        Fixture::Paint(fixture.Decoded());
    });
}

// "Найти далее" (F3) for a text that the source does not hold: the whole
// pane is searched, from the caret to the end and from the start back to it.
void BM_FindNextThroughThePane(benchmark::State& bench) {
    Fixture fixture(bench.range(0), bench.range(1) != 0);
    (void)fixture.Load();
    (void)fixture.SourceCaretInTheMiddle();
    // оозо: its first and last letters are frequent, so many starts are tried.
    fixture.Loop().SearchNeedle() = "\xEE\xEEz\xEE";
    QAction* findNext = fixture.Window().Action(CommandId::FindNext);
    Measure(bench, Target(bench.range(0), 0, 100), [&] {
        findNext->trigger();
        fixture.Settle();
        Fixture::Paint(fixture.Source());
    });
}

// Gives the activation back to the main window whenever another of the
// program's windows closes, as a desktop's window manager does and the
// offscreen platform does not: a window that took the focus for the length
// of a decode would then be seen to feed its own decodes.
class ActivationReturns final : public QObject {
public:
    explicit ActivationReturns(QWidget* main) : main_(main) { qApp->installEventFilter(this); }
    ~ActivationReturns() override { qApp->removeEventFilter(this); }
    ActivationReturns(const ActivationReturns&) = delete;
    ActivationReturns& operator=(const ActivationReturns&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Hide && widget != nullptr && widget->isWindow() &&
            widget != main_)
            main_->activateWindow();
        return false;
    }

private:
    QWidget* main_;
};

// A click into a cell of a file large enough for the progress window, then
// Ctrl+Q: the click decodes nothing (at most once), and the quit is taken
// within the target. One run per window, since the quit ends its loop.
void BM_CellClickThenQuit(benchmark::State& bench) {
    const long mib = bench.range(0);
    std::vector<double> decodes;
    std::vector<double> quitMs;
    for (auto _ : bench) {
        Fixture fixture(mib, false);
        if (!fixture.Load()) bench.SkipWithError("the file cannot be loaded");
        fixture.Window().activateWindow();
        (void)QTest::qWaitForWindowActive(&fixture.Window());
        const ActivationReturns windowManager(&fixture.Window());
        const std::uint64_t before = fixture.Window().DecodedWrites();
        const auto start = std::chrono::steady_clock::now();
        QLineEdit* cell = fixture.Window().Cell(0xEE);
        QTest::mouseClick(cell, Qt::LeftButton);
        fixture.Settle();
        decodes.push_back(static_cast<double>(fixture.Window().DecodedWrites() - before));
        const auto quitStart = std::chrono::steady_clock::now();
        QTest::keyClick(cell, Qt::Key_Q, Qt::ControlModifier);
        while (fixture.Loop().Running() &&
               std::chrono::steady_clock::now() - quitStart < std::chrono::seconds(10))
            QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        quitMs.push_back(std::chrono::duration<double, std::milli>(end - quitStart).count());
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (!decodes.empty()) {
        bench.counters["decodes"] = *std::max_element(decodes.begin(), decodes.end());
        bench.counters["decodes_target"] = 1;
        bench.counters["quit_ms"] = *std::max_element(quitMs.begin(), quitMs.end());
        bench.counters["quit_target_ms"] = 100;
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const long mib : {1L, 10L, 100L}) {
        for (const long crlf : {0L, 1L}) b->Args({mib, crlf});
    }
    b->ArgNames({"MiB", "crlf"})->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_LoadToPainted)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_CellEditToRepaint)->Apply(Sizes)->Iterations(10);
BENCHMARK(BM_SliderMove)->Apply(Sizes)->Iterations(10);
BENCHMARK(BM_SliderDrag)->Apply(Sizes)->Iterations(6);
BENCHMARK(BM_CtrlEnd)->Apply(Sizes)->Iterations(20);
BENCHMARK(BM_CaretLineDown)->Apply(Sizes)->Iterations(50);
BENCHMARK(BM_KeystrokeToRepaint)->Apply(Sizes)->Iterations(40);
BENCHMARK(BM_FirstKeystrokeAfterLoad)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_KeystrokeBetweenFinds)->Apply(Sizes)->Iterations(10);
BENCHMARK(BM_FindNextThroughThePane)->Apply(Sizes)->Iterations(10);
BENCHMARK(BM_CellClickThenQuit)
    ->Arg(170)
    ->ArgName("MiB")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace runeshift

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The table kept at the quit and the recent files go to a folder of this
    // run, never into the user's own.
    const QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
