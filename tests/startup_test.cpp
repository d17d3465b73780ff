// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/stat.h>

#include <filesystem>

#include "core_fixture.hpp"
#include "fifo_guard.hpp"
#include "gui_support.hpp"

namespace runeshift::testing {
namespace {

// Start-up looks for "scrolly.txt" in the working directory, so each case
// runs in a folder of its own and the directory is restored afterwards.
class WorkingDirectory {
public:
    // previous_ is read before the body changes the directory; the other way round, the destructor
    // would return to the case's own folder. Declare the object after its TempFolder, so that the
    // directory is left before the folder object is destroyed.
    explicit WorkingDirectory(const std::filesystem::path& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // A copy would switch the directory back a second time, whenever it happened to be destroyed.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// The test body calls StartProgram once its working directory and files are ready, because
// start-up reads them.
class StartupTest : public GuiTest {
protected:
    void SetUp() override {}  // each test starts the program itself
    void BeforeStartUp() override {
        // An event posted before start-up shows whether the loop has run yet.
        // A real message box spins Qt's loop, which would drain a started one.
        program_->Loop().Post(Event::Of(EventKind::Other));
        // Runs while a message is open: processEvents gives a started loop the chance to take the
        // posted event, and the count tells whether it did.
        Dialogs().whileOpen = [this] {
            QCoreApplication::processEvents();
            waitingAtMessage_.push_back(program_->Loop().Waiting());
        };
    }

    // One count for each message shown; 1 means the posted event was still waiting, so the loop
    // had not run.
    std::vector<std::size_t> waitingAtMessage_;
};

TEST_F(StartupTest, WithoutFilesThePanesAreEmptyAndTheTableIsPlain) {
    TempFolder folder;
    const WorkingDirectory in(folder.Root());
    StartProgram();
    EXPECT_EQ(TextOf(ControlId::SourcePane), "");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "");
    EXPECT_EQ(Window().windowTitle().toStdString(), kWindowTitle);
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(Window().FocusedControl(), std::nullopt);
    EXPECT_EQ(State().table[0], "{0}");
    EXPECT_EQ(TextOf(CellControl(0)), "{0}");
    for (int k = 1; k < 256; ++k) {
        ASSERT_EQ(State().table[static_cast<std::size_t>(k)], CharText(k)) << "code " << k;
        ASSERT_EQ(TextOf(CellControl(k)), CharText(k)) << "code " << k;
    }
}

// Both files load into the same pane, so the later one wins unless it brings nothing: an empty
// file, a folder and a FIFO leave the argument's text in place, and none of them raises a message.
TEST_F(StartupTest, LoadsTheArgumentAndThenScrollyTxt) {
    enum class Scrolly { Missing, Empty, Folder, Fifo, Text };
    struct Case {
        const char* name;
        std::optional<std::string> argument;  // a name in the folder
        Scrolly scrolly;
        Text source;
    };
    const Case cases[] = {
        {"argument only", "arg.txt", Scrolly::Missing, "from arg"},
        {"both: scrolly.txt comes last", "arg.txt", Scrolly::Text, "from scrolly{0}"},
        {"empty scrolly.txt", "arg.txt", Scrolly::Empty, "from arg"},
        {"scrolly.txt is a folder", "arg.txt", Scrolly::Folder, "from arg"},
        {"scrolly.txt is a FIFO without a writer", "arg.txt", Scrolly::Fifo, "from arg"},
        {"scrolly.txt only", std::nullopt, Scrolly::Text, "from scrolly{0}"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.Write("arg.txt", "from arg");
        if (c.scrolly == Scrolly::Empty) folder.Write("scrolly.txt", "");
        // The length is given because the text is 12 characters and a zero byte, which a plain
        // literal would lose; that byte then shows as {0}.
        if (c.scrolly == Scrolly::Text)
            folder.Write("scrolly.txt", std::string("from scrolly\0", 13));
        if (c.scrolly == Scrolly::Folder)
            std::filesystem::create_directory(folder.Path("scrolly.txt"));
        if (c.scrolly == Scrolly::Fifo) {
            ASSERT_EQ(::mkfifo(folder.Path("scrolly.txt").c_str(), 0600), 0);
        }
        const WorkingDirectory in(folder.Root());
        // Watches the path in every case, though only one of them puts a FIFO there.
        FifoGuard guard(folder.Path("scrolly.txt"));
        StartProgram(c.argument);
        guard.Stop();
        EXPECT_FALSE(guard.Released()) << c.name << ": start-up waited for a writer";
        EXPECT_EQ(TextOf(ControlId::SourcePane), c.source) << c.name;
        EXPECT_EQ(TextOf(ControlId::DecodedPane), c.source) << c.name;
        EXPECT_TRUE(Dialogs().messages.empty()) << c.name;
        // Ends this program while its working directory is still set, before the next case starts
        // another.
        program_.reset();
    }
}

TEST_F(StartupTest, AnUnreadableArgumentIsReportedBeforeTheLoopAndScrollyTxtStillLoads) {
    TempFolder folder;
    folder.Write("scrolly.txt", "from scrolly");
    const WorkingDirectory in(folder.Root());
    const std::string missing = folder.Path("missing.txt");
    StartProgram(missing);
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "error");
    EXPECT_EQ(Dialogs().messages[0].text, "Error reading\n" + missing);
    // A vector of one element with the value 1: a single message, and the posted event still
    // waiting.
    EXPECT_EQ(waitingAtMessage_, std::vector<std::size_t>{1})
        << "the loop had handled an event already";
    EXPECT_EQ(TextOf(ControlId::SourcePane), "from scrolly");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "from scrolly");
    // Once start-up is over the loop has taken the event.
    EXPECT_EQ(program_->Loop().Waiting(), 0U);
}

}  // namespace
}  // namespace runeshift::testing
