// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.hpp"

#include <QApplication>
#include <QStyleFactory>

#include "file_io.hpp"
#include "qt_dialogs.hpp"
#include "source_decoding.hpp"

namespace runeshift {

Program::Program(std::unique_ptr<Dialogs> dialogs) : dialogs_(std::move(dialogs)) {
    QtDialogs* qtDialogs = nullptr;
    if (!dialogs_) {
        auto owned = std::make_unique<QtDialogs>();
        qtDialogs = owned.get();
        dialogs_ = std::move(owned);
    }
    window_ = std::make_unique<MainWindow>(*dialogs_);
    if (qtDialogs != nullptr) qtDialogs->SetParent(window_.get());
    state_ = std::unique_ptr<ProgramState>(new ProgramState{SubstitutionTable{}, *window_});
    loop_ = std::make_unique<EventLoop>(*state_, *window_, *dialogs_, [this] {
        // One drain on Qt's own loop takes every event that waits by then.
        if (drainScheduled_) return;
        drainScheduled_ = true;
        QMetaObject::invokeMethod(
            window_.get(),
            [this] {
                drainScheduled_ = false;
                loop_->Drain();
            },
            Qt::QueuedConnection);
    });
    window_->SetEventLoop(loop_.get());
}

Program::~Program() {
    window_->SetEventLoop(nullptr);
    window_->StopTimer();
}

void Program::StartUp(const std::optional<std::string>& firstArgument) {
    window_->show();
    ApplyPreset(*state_, PresetKind::Plain);
    if (firstArgument && LoadSourceFile(*state_, *firstArgument))
        window_->SourceFileLoaded(*firstArgument);
    const std::string startupFile = "scrolly.txt";
    if (FileSize(startupFile) > 0) LoadSourceFile(*state_, startupFile);
    loop_->Start();
}

int RunProgram(int argc, char** argv) {
    QApplication application(argc, argv);
    // One style everywhere, so that the menus draw their icon column and the
    // right-aligned shortcut hints the same on every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("Runeshift"));
    QApplication::setDesktopFileName(QStringLiteral("runeshift"));

    // Qt has taken its own options (-platform, -style, ...) out of argv by now.
    std::optional<std::string> first;
    if (argc > 1) first = std::string(argv[1]);

    Program program;
    program.StartUp(first);
    if (program.Loop().Running()) QApplication::exec();
    // Shutdown: the timer stops and everything is released with the program.
    return 0;
}

}  // namespace runeshift
