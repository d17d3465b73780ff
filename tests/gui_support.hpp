// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs.hpp"
#include "program.hpp"

namespace runeshift::testing {

// Dialogs answered from a script: each call takes the next answer of its kind
// and records what it was asked.
class ScriptedDialogs final : public Dialogs {
public:
    struct Message {
        std::string title;
        std::string text;
    };
    struct Request {
        std::string kind;  // "save", "open", "open source", "save text" or "line"
        std::string title;
        std::string prompt;
        std::string defaultAnswer;
    };

    std::deque<std::string> fileAnswers;
    std::deque<std::string> lineAnswers;
    std::deque<TextEncoding> encodings;
    std::vector<Message> messages;
    std::vector<Request> requests;
    // Runs inside every dialog, as the events of a modal loop would.
    std::function<void()> whileOpen;
    // The table choice: each call takes the next answer (nothing chosen when
    // none is left) and keeps what it was offered.
    std::deque<std::optional<std::size_t>> tableAnswers;
    std::vector<std::vector<TableChoice>> offeredTables;
    // Long work: the progress reports answer false (cancel) from this one on.
    int cancelAtReport = -1;
    std::vector<std::string> longWork;

    std::string SaveFileName(std::string_view title) override { return NextFile("save", title); }
    std::string OpenFileName(std::string_view title) override { return NextFile("open", title); }
    std::string OpenSourceFileName(std::string_view title) override {
        return NextFile("open source", title);
    }
    // The next file answer, in the next encoding of `encodings` (Windows-1251
    // when none is left).
    std::optional<TextFileChoice> SaveTextFileName(std::string_view title) override {
        std::string path = NextFile("save text", title);
        if (path.empty()) return std::nullopt;
        TextEncoding encoding = TextEncoding::Windows1251;
        if (!encodings.empty()) {
            encoding = encodings.front();
            encodings.pop_front();
        }
        return TextFileChoice{std::move(path), encoding};
    }
    std::string LineInput(std::string_view title, std::string_view prompt,
                          std::string_view answer) override {
        requests.push_back({"line", std::string(title), std::string(prompt), std::string(answer)});
        if (whileOpen) whileOpen();
        return Take(lineAnswers);
    }
    void Message(std::string_view title, std::string_view text) override {
        messages.push_back({std::string(title), std::string(text)});
        if (whileOpen) whileOpen();
    }
    std::optional<std::size_t> ChooseTable(std::string_view title,
                                           const std::vector<TableChoice>& choices) override {
        requests.push_back({"table", std::string(title), {}, {}});
        offeredTables.push_back(choices);
        if (whileOpen) whileOpen();
        if (tableAnswers.empty()) return std::nullopt;
        const std::optional<std::size_t> answer = tableAnswers.front();
        tableAnswers.pop_front();
        return answer;
    }
    void RunCancellable(std::string_view title,
                        const std::function<void(const ProgressReport&)>& work) override {
        longWork.emplace_back(title);
        int reports = 0;
        work([&](int, int) { return cancelAtReport < 0 || reports++ < cancelAtReport; });
    }

private:
    std::string NextFile(const char* kind, std::string_view title) {
        requests.push_back({kind, std::string(title), {}, {}});
        if (whileOpen) whileOpen();
        return Take(fileAnswers);
    }
    static std::string Take(std::deque<std::string>& answers) {
        if (answers.empty()) return {};
        std::string answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

// Types text as key presses that carry it, for characters that QTest's
// keyClicks cannot send (it goes through Latin-1).
inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// A fresh program per test, started, shown and active, with scripted dialogs.
class GuiTest : public ::testing::Test {
protected:
    void StartProgram(const std::optional<std::string>& argument = std::nullopt) {
        program_.reset();  // one window at a time
        auto dialogs = std::make_unique<ScriptedDialogs>();
        dialogs_ = dialogs.get();
        program_ = std::make_unique<Program>(std::move(dialogs));
        // A real exit would end every later dialog's loop in this process.
        exitCodes_.clear();
        program_->Window().SetApplicationExit([this](int code) { exitCodes_.push_back(code); });
        BeforeStartUp();
        program_->StartUp(argument);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->Window()));
        program_->Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&program_->Window()));
        Settle();
    }
    // Runs between the program's creation and its start-up.
    virtual void BeforeStartUp() {}
    void SetUp() override { StartProgram(); }
    void TearDown() override { program_.reset(); }

    // Lets Qt deliver what is pending and the event loop handle its queue.
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void Command(CommandId id) {
        program_->Window().Action(id)->trigger();
        Settle();
    }
    // A key pressed and released where the keyboard focus is, as the user would.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : &program_->Window(), key, modifiers);
        Settle();
    }
    void FocusOn(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        Settle();
        ASSERT_TRUE(widget->hasFocus());
    }

    // Every way a user leaves the window, each named for a failure's message.
    struct WayOut {
        const char* name;
        std::function<void()> leave;
    };
    std::vector<WayOut> WaysOut() {
        return {
            {"exit", [this] { Command(CommandId::Exit); }},
            {"Ctrl+Q", [this] { PressKey(Qt::Key_Q, Qt::ControlModifier); }},
            {"close",
             [this] {
                 Window().close();
                 Settle();
             }},
            {"escape", [this] { PressKey(Qt::Key_Escape); }},
        };
    }

    MainWindow& Window() { return program_->Window(); }
    ProgramState& State() { return program_->State(); }
    ScriptedDialogs& Dialogs() { return *dialogs_; }
    Text TextOf(ControlId id) { return Window().GetText(id); }

    std::unique_ptr<Program> program_;
    ScriptedDialogs* dialogs_ = nullptr;
    // The codes the program asked the application to exit with.
    std::vector<int> exitCodes_;
};

}  // namespace runeshift::testing
