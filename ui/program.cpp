// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "file_io.hpp"
#include "menu_style.hpp"
#include "qt_dialogs.hpp"
#include "runeshift_version.hpp"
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
    if (firstArgument && LoadSourceFileOrReport(*state_, *window_, *firstArgument))
        window_->SourceFileLoaded(*firstArgument);
    const std::string startupFile = "scrolly.txt";
    if (FileSize(startupFile) > 0) LoadSourceFileOrReport(*state_, *window_, startupFile);
    loop_->Start();
}

void SetApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("Runeshift"));
    QCoreApplication::setApplicationVersion(
        QString::fromUtf8(kVersion.data(), static_cast<qsizetype>(kVersion.size())));
    QCoreApplication::setOrganizationDomain(QStringLiteral("runeshift.github.io"));
    // Wayland compositors match the window to its desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.runeshift.Runeshift"));
}

std::unique_ptr<QTranslator> InstallQtTranslations() {
    auto translator = std::make_unique<QTranslator>();
    // Russian whatever the desktop's language: every text of the window is.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}

int RunProgram(int argc, char** argv) {
    SetApplicationIdentity();
    // The command line is judged before the window's application object
    // exists, so that --help, --version and mistakes need no display.
    const WindowArguments parsed =
        ParseWindowArguments(std::vector<std::string>(argv, argv + argc));
    if (parsed.action != WindowArguments::Action::Run) {
        // For the usage line, which names the program as QCoreApplication has
        // it; the plain name reads the same wherever the binary lies.
        char name[] = "runeshift";
        std::array<char*, 2> nameOnly{name, nullptr};
        int one = 1;
        const QCoreApplication core(one, nameOnly.data());
        switch (parsed.action) {
            case WindowArguments::Action::Help:
            case WindowArguments::Action::HelpAll:
                std::fputs(
                    qPrintable(WindowHelpText(parsed.action == WindowArguments::Action::HelpAll)),
                    stdout);
                return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
            case WindowArguments::Action::Version:
                std::printf("runeshift %s\n", RUNESHIFT_VERSION);
                return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
            default:
                std::fprintf(stderr, "runeshift: %s (try 'runeshift --help')\n",
                             qPrintable(parsed.error));
                return 2;
        }
    }

    QApplication application(argc, argv);
    // The desktop's style, or the one the user names, with the menus the
    // window needs drawn over it.
    QApplication::setStyle(new MenuStyle(QStyleFactory::create(QApplication::style()->name())));
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations();

    Program program;
    program.StartUp(parsed.file);
    if (program.Loop().Running()) QApplication::exec();
    // Shutdown: the timer stops and everything is released with the program.
    return 0;
}

}  // namespace runeshift
