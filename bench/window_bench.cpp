// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own costs: a user's keystroke in a cell until the decoded pane
// holds its new text, and loading a file until both panes show it. Runs the
// real widgets under Qt's offscreen platform.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.hpp"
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

// Lines of about 70 characters of Windows-1251 prose-like bytes.
Text MakeText(std::size_t bytes) {
    static const char kWords[][8] = {"\xef\xf0\xe8", "\xe2\xe5\xf2", "abc",    "\xec\xe8\xf0",
                                     "text",         "\xe4\xee\xec", "qwerty", "e"};
    Text text;
    text.reserve(bytes + 80);
    std::uint32_t x = 7;
    std::size_t lineStart = 0;
    while (text.size() < bytes) {
        x = x * 1103515245u + 12345u;
        text += kWords[(x >> 16) % 8];
        if (text.size() - lineStart > 70) {
            text += "\r\n";
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    return text;
}

std::unique_ptr<Program> StartedProgram() {
    auto program = std::make_unique<Program>(std::make_unique<SilentDialogs>());
    program->StartUp(std::nullopt);
    (void)QTest::qWaitForWindowExposed(&program->Window());
    return program;
}

void Settle(Program& program) {
    do {
        QCoreApplication::processEvents();
    } while (program.Loop().Waiting() > 0);
}

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

void BM_CellKeystroke(benchmark::State& bench) {
    auto program = StartedProgram();
    MainWindow& window = program->Window();
    window.SetText(ControlId::SourcePane, MakeText(static_cast<std::size_t>(bench.range(0)) << 20));
    Redecode(program->State());
    Settle(*program);
    QLineEdit* cell = window.Cell('e');
    cell->setFocus();
    Settle(*program);
    bool upper = false;
    std::vector<double> times;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        cell->selectAll();
        upper = !upper;
        QTest::keyClick(cell, upper ? Qt::Key_E : Qt::Key_X);
        Settle(*program);
        benchmark::DoNotOptimize(window.Pane(ControlId::DecodedPane)->GetText().size());
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
        bench.SetIterationTime(took.count() / 1000.0);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) bench.counters["median_ms"] = times[times.size() / 2];
    bench.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_CellKeystroke)
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

void BM_LoadFile(benchmark::State& bench) {
    const std::string path = "/tmp/runeshift-window-bench.txt";
    {
        std::ofstream file(path, std::ios::binary);
        const Text text = MakeText(static_cast<std::size_t>(bench.range(0)) << 20);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    auto program = StartedProgram();
    bool empty = true;
    for (auto _ : bench) {
        // Alternate with an empty pane so that every load replaces the text.
        bench.PauseTiming();
        program->Window().SetText(ControlId::SourcePane, empty ? "" : "x");
        Redecode(program->State());
        Settle(*program);
        empty = !empty;
        bench.ResumeTiming();
        if (!LoadSourceFile(program->State(), path))
            bench.SkipWithError("the file cannot be loaded");
        Settle(*program);
    }
    std::remove(path.c_str());
    bench.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_LoadFile)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace runeshift

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
