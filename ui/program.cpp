// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "command_line.hpp"
#include "file_commands.hpp"
#include "file_io.hpp"
#include "menu_style.hpp"
#include "qt_dialogs.hpp"
#include "quit_signals.hpp"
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

void Program::CloseOnRequest() {
    if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
    loop_->Post(Event::Of(EventKind::Close));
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

bool FitThreadsToAddressSpace() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
    // Qt's threads (the raster engine's helpers among them) start with the
    // default stack, which follows the stack limit, 8 MiB here; under an
    // address-space limit a few of those fail to start, and Qt then waits
    // for work that no thread will do. None of them needs more than this.
    constexpr std::size_t kThreadStack = std::size_t{1} << 20;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return false;
    const bool set = ::pthread_attr_setstacksize(&attributes, kThreadStack) == 0 &&
                     ::pthread_setattr_default_np(&attributes) == 0;
    ::pthread_attr_destroy(&attributes);
    return set;
}

namespace {

// Whether threads start at all: Qt does not wait well for one that did not.
bool ThreadsStart() {
    try {
        std::array<std::thread, 4> threads;
        for (std::thread& thread : threads) thread = std::thread([] {});
        for (std::thread& thread : threads) thread.join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// What Qt said about its platform while the application object was made.
QString gPlatformTrouble;
QtMessageHandler gPreviousHandler = nullptr;

// Qt ends a program that it cannot give a window with an abort and a
// paragraph about plugins; the user gets one line and status 1 instead.
void StartUpMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool platform = context.category != nullptr &&
                          std::string_view(context.category).starts_with("qt.qpa");
    if (type == QtFatalMsg) {
        QString reason = gPlatformTrouble.isEmpty() ? QStringLiteral("no display") : gPlatformTrouble;
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            reason += QStringLiteral(" (DISPLAY and WAYLAND_DISPLAY are not set)");
        std::fprintf(stderr, "runeshift: cannot open a window: %s\n",
                     qPrintable(reason.simplified()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (platform && type >= QtWarningMsg) {
        if (gPlatformTrouble.isEmpty()) gPlatformTrouble = text;
        return;
    }
    if (gPreviousHandler != nullptr) gPreviousHandler(type, context, text);
}

}  // namespace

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

    if (!FitThreadsToAddressSpace() || !ThreadsStart()) {
        std::fprintf(stderr, "runeshift: cannot start: too little memory for its threads\n");
        return 1;
    }
    gPreviousHandler = qInstallMessageHandler(StartUpMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(gPreviousHandler);
    // The desktop's style, or the one the user names, with the menus the
    // window needs drawn over it.
    QApplication::setStyle(new MenuStyle(QStyleFactory::create(QApplication::style()->name())));
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations();

    Program program;
    program.StartUp(parsed.file);
    // Ctrl+C in the terminal, its hang-up or a logout's TERM end the window
    // as its close button does, keeping the table and the text.
    const QuitOnSignals endSignals([&program] { program.CloseOnRequest(); });
    if (program.Loop().Running()) QApplication::exec();
    // Shutdown: the timer stops and everything is released with the program.
    return 0;
}

}  // namespace runeshift
