// SPDX-License-Identifier: GPL-3.0-or-later
// The files the window keeps for itself: the settings with the recent files,
// and the table kept between runs. Whatever sits in their place (a FIFO, a
// device, a link to either, a list grown long by hand, a name that is not
// UTF-8) the window starts, never waits, and never writes through or over it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QMenu>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "fifo_guard.hpp"
#include "gui_support.hpp"
#include "recent_files.hpp"
#include "state_files.hpp"
#include "temp_folder.hpp"

namespace runeshift::testing {
namespace {

// The configuration and state folders of one test, restored afterwards.
class OwnFilesTest : public GuiTest {
protected:
    // Both variables must point into the test's own folder before the test calls StartProgram, so
    // that the settings and the kept table are looked for there and not in the real home of
    // whoever runs the tests.
    void SetUp() override {
        savedConfig_ = qgetenv("XDG_CONFIG_HOME");
        savedState_ = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.Path("config")));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(folder.Path("state")));
        // Made up front because the tests put nodes, links and files straight into these folders
        // before the program has run, and mkfifo, mknod and symlink do not create missing parents.
        std::filesystem::create_directories(folder.Path("config/runeshift.github.io"));
        std::filesystem::create_directories(folder.Path("state/runeshift"));
    }
    // The base class cleans up while the variables still point at the test's folder. A variable
    // that was unset before comes back set but empty, which the XDG rules treat alike.
    void TearDown() override {
        GuiTest::TearDown();
        qputenv("XDG_CONFIG_HOME", savedConfig_);
        qputenv("XDG_STATE_HOME", savedState_);
    }
    // Opens a file through the menu, which makes it a recent file.
    void OpenSource(const std::string& path) {
        // Assigned rather than appended, so an answer left over from an earlier opening cannot be
        // taken first. It has to be there before the command asks for a file.
        Dialogs().fileAnswers = {path};
        Command(CommandId::OpenSourceFile);
    }

    TempFolder folder;

private:
    QByteArray savedConfig_;
    QByteArray savedState_;
};

// What the program writes on stderr meanwhile, its own lines only.
class StderrCapture {
public:
    // Works on descriptor 2 itself, so text is caught whether it comes through C stdio, C++
    // streams or Qt. The flush first sends text already buffered to the old stderr, not into the
    // file.
    explicit StderrCapture(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        // Truncated on opening because the loop over nodes and ways out uses the same path each
        // time; lines of the previous round would otherwise be counted again.
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    // A copy would hold the same saved descriptor and close it a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // A failed ASSERT returns from the test early; the destructor gives stderr back even then.
    ~StderrCapture() { Restore(); }
    // Ends the capture before reading, so whatever is written after this call goes to the real
    // stderr. Lines without the program's own prefix are dropped: "runeshift: a", "other: b" gives
    // just the first.
    std::vector<std::string> Lines() {
        Restore();
        std::vector<std::string> lines;
        std::string all = ReadBytes(path_);
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = all.find('\n', start);
            // Without a final newline `end` is npos, and the count `end - start` is still far
            // larger than the text; substr then stops at the end, and the loop breaks below.
            const std::string line = all.substr(start, end - start);
            if (line.starts_with("runeshift:")) lines.push_back(line);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return lines;
    }

private:
    // Runs from both Lines and the destructor. Setting `saved_` to -1 makes the second call do
    // nothing, so the descriptor is closed once.
    void Restore() {
        if (saved_ < 0) return;
        // Flushed while descriptor 2 still leads to the file; after the dup2 the buffered text
        // would miss it.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// What sits where a file of the window's own should be.
enum class Node { Fifo, Device, LinkToFifo, LinkToDevice };

// Without a link both names are the same. Clean-up may still remove both, since removing a name
// that is already gone is no error for std::filesystem::remove.
struct Placed {
    std::string path;      // the name the window uses
    std::string node;      // the FIFO or device itself
    bool isLink = false;
    bool isFifo = false;
};

// Puts the node at `path`; false with the reason where the system forbids it.
bool Place(Node kind, const std::string& path, Placed& placed, std::string& why) {
    const bool link = kind == Node::LinkToFifo || kind == Node::LinkToDevice;
    const bool fifo = kind == Node::Fifo || kind == Node::LinkToFifo;
    // Filled in before the first system call, so the caller has the names to remove even after a
    // failure. A link at "/t/a" leads to a node at "/t/a.node"; a plain node is "/t/a" itself.
    placed = {path, link ? path + ".node" : path, link, fifo};
    if (fifo) {
        if (::mkfifo(placed.node.c_str(), 0600) != 0) {
            why = std::string("mkfifo: ") + std::strerror(errno);
            return false;
        }
    } else if (::mknod(placed.node.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0) {
        // A scratch copy of /dev/zero, so that a fault can never replace the real one.
        why = std::string("cannot make a scratch device node here (mknod: ") +
              std::strerror(errno) + ")";
        return false;
    }
    if (link && ::symlink(placed.node.c_str(), path.c_str()) != 0) {
        why = std::string("symlink: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// lstat looks at the name itself and does not follow it, so a link swapped for a regular file
// shows. For a link the second lstat refills `info` from the node, and the type check at the end
// then serves both cases.
void ExpectIntact(const Placed& placed, const std::string& trace) {
    struct stat info {};
    ASSERT_EQ(::lstat(placed.path.c_str(), &info), 0) << trace;
    if (placed.isLink) {
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << trace << ": the link was replaced";
        ASSERT_EQ(::lstat(placed.node.c_str(), &info), 0) << trace;
    }
    if (placed.isFifo) {
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << trace << ": the FIFO was replaced";
    } else {
        EXPECT_TRUE(S_ISCHR(info.st_mode)) << trace << ": the device was replaced";
    }
}

TEST_F(OwnFilesTest, FifosDevicesAndLinksToThemSurviveEveryWayOut) {
    const std::vector<WayOut> ways = WaysOut();
    const std::pair<Node, const char*> nodes[] = {{Node::Fifo, "a FIFO"},
                                                  {Node::Device, "a device"},
                                                  {Node::LinkToFifo, "a link to a FIFO"},
                                                  {Node::LinkToDevice, "a link to a device"}};
    const std::string source = folder.Write("source.txt", "text");
    for (const auto& [kind, nodeName] : nodes) {
        for (const WayOut& way : ways) {
            const std::string trace = std::string(nodeName) + ", " + way.name;
            Placed settings;
            Placed table;
            std::string why;
            if (!Place(kind, SettingsPath(), settings, why) ||
                !Place(kind, LastCharsetPath(), table, why)) {
                // Making a device node usually needs privileges. Only this combination is passed
                // over: GTEST_SKIP would leave the whole test, and the FIFO cases would go
                // unchecked with it.
                std::printf("[  SKIPPED ] %s: %s\n", trace.c_str(), why.c_str());
                std::filesystem::remove(settings.path);
                std::filesystem::remove(settings.node);
                std::filesystem::remove(table.path);
                continue;
            }
            // Opening a FIFO can block until its other end is opened, so the guards stand on the
            // nodes before the program starts. Devices need none.
            std::vector<std::unique_ptr<FifoGuard>> guards;
            for (const Placed* placed : {&settings, &table})
                if (placed->isFifo) guards.push_back(std::make_unique<FifoGuard>(placed->node));

            StderrCapture messages(folder.Path("stderr"));
            StartProgram();  // reads the settings: must neither wait nor fail
            OpenSource(source);
            EXPECT_EQ(TextOf(ControlId::SourcePane), "text") << trace;
            // The list in memory works although it cannot be saved.
            EXPECT_EQ(Window().RecentFiles().size(), 1) << trace << ": kept for this run";
            Command(CommandId::OpenLastCharset);  // reads the kept table
            way.leave();
            EXPECT_FALSE(program_->Loop().Running()) << trace;
            // Destroyed before the nodes and the captured lines are checked, so that anything done
            // on destruction counts too.
            program_.reset();

            for (const auto& guard : guards) {
                guard->Stop();
                EXPECT_FALSE(guard->Released()) << trace << ": a FIFO was opened and waited on";
            }
            ExpectIntact(settings, trace);
            ExpectIntact(table, trace);
            // One line for each file: the settings at start-up, the table at the end.
            const std::vector<std::string> lines = messages.Lines();
            // An exact count, so a warning repeated at each attempt to save fails as well. ASSERT,
            // because the lines are indexed below.
            ASSERT_EQ(lines.size(), 2u) << trace;
            EXPECT_NE(lines[0].find("ignoring the settings in " + SettingsPath() +
                                    ": not a regular file"),
                      std::string::npos)
                << lines[0];
            EXPECT_NE(lines[1].find("cannot keep the table in " + LastCharsetPath() +
                                    ": not a regular file"),
                      std::string::npos)
                << lines[1];
            // The next round uses the same names, and mkfifo, mknod and symlink all fail on a name
            // that exists. Removing a link leaves its target, hence the two calls.
            for (const Placed* placed : {&settings, &table}) {
                std::filesystem::remove(placed->path);
                std::filesystem::remove(placed->node);
            }
        }
    }
}

// A save that renamed a new file over the link's name would leave a regular file there. The text
// must arrive in the target instead, with the foreign group kept beside the new list.
TEST_F(OwnFilesTest, LinkToARegularFileIsFollowedAndStaysALink) {
    const std::string real = folder.Write("real.conf", "[Other]\nkey=value\n");
    ASSERT_EQ(::symlink(real.c_str(), SettingsPath().c_str()), 0);
    StartProgram();
    const std::string source = folder.Write("source.txt", "text");
    OpenSource(source);
    struct stat info {};
    ASSERT_EQ(::lstat(SettingsPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    const std::string written = ReadBytes(real);
    EXPECT_NE(written.find("[Other]\nkey=value\n"), std::string::npos) << written;
    EXPECT_EQ(ParseRecentFiles(written, 10), std::vector<std::string>{source});
}

TEST_F(OwnFilesTest, LongListInTheSettingsStartsWithTheNewestTen) {
    std::string list = "[General]\nrecentFiles=";
    // The newest name comes first, so /f0 to /f9 are the ten to keep. The whole list is about 2.9
    // MB, well below the 17 MiB that the test further down expects to be refused.
    for (int i = 0; i < 300000; ++i) list += (i > 0 ? ", /f" : "/f") + std::to_string(i);
    folder.Write("config/runeshift.github.io/Runeshift.conf", list + "\n");
    StartProgram();
    ASSERT_EQ(Window().RecentFilesMenu()->actions().size(), RecentFiles::kFiles);
    EXPECT_EQ(Window().RecentFiles().front(), QStringLiteral("/f0"));
    EXPECT_EQ(Window().RecentFiles().back(), QStringLiteral("/f9"));
}

TEST_F(OwnFilesTest, NameThatIsNotUtf8ReopensFromTheRecentFiles) {
    // The byte 0xFF never occurs in UTF-8, so a name passed through a plain UTF-8 conversion would
    // come back changed and the file would not be found.
    const std::string source = folder.Write("caf\xE9\xFF.txt", "bytes");
    StartProgram();
    OpenSource(source);
    StartProgram();  // from the settings file, not from memory
    ASSERT_EQ(Window().RecentFilesMenu()->actions().size(), 1);
    Window().RecentFilesMenu()->actions().front()->trigger();
    Settle();
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(TextOf(ControlId::SourcePane), "bytes");
}

TEST_F(OwnFilesTest, SettingsTooLargeToBeOursAreNeitherReadNorReplaced) {
    // The list at the top is well formed: an empty menu therefore means that the file was not
    // read, not that nothing was found in it.
    const std::string big = "[General]\nrecentFiles=/x\n" + std::string(std::size_t{17} << 20, '#');
    const std::string path = folder.Write("config/runeshift.github.io/Runeshift.conf", big);
    StartProgram();
    EXPECT_TRUE(Window().RecentFiles().isEmpty());
    // Opening a file changes the recent list, which gives the window a reason to save; the large
    // file must still match byte for byte.
    OpenSource(folder.Write("source.txt", "text"));
    EXPECT_EQ(ReadBytes(path), big);
}

TEST(RecentFilesText, ReadsWhatQtWroteAndKeepsEveryByte) {
    struct Case {
        const char* name;
        std::string settings;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"as Qt writes a list",
         "[General]\nrecentFiles=/tmp/\xD0\xBF.txt, \"/a,b\", /q\\\"x, @@at, /tab\\t\\x1z, \" sp\", "
         "back\\\\slash\n",
         {"/tmp/\xD0\xBF.txt", "/a,b", "/q\"x", "@at", "/tab\t\x01z", " sp", "back\\slash"}},
        {"keys of other groups are not ours", "[Other]\nrecentFiles=/no\n[General]\nrecentFiles=/yes\n",
         {"/yes"}},
        {"keys before any group are General's", "recentFiles=/yes\n[Other]\nx=1\n", {"/yes"}},
        {"the later of two lines", "[General]\nrecentFiles=/a\nrecentFiles=/b\n", {"/b"}},
        {"no list", "[General]\nother=1\n", {}},
        {"an empty list", "[General]\nrecentFiles=\n", {}},
    };
    // The limit of 100 is above the length of each list here, so nothing is cut off. Among the
    // escapes, "@@at" gives "@at", and "\x1z" gives byte 1 followed by "z", as z is no hex digit.
    for (const Case& c : cases) EXPECT_EQ(ParseRecentFiles(c.settings, 100), c.files) << c.name;

    std::string everyByte;
    // Starts at 1 because a file name cannot contain a zero byte. The rest includes the newline,
    // the quote, the comma and the backslash, which the format must escape or quote.
    for (int b = 1; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
    const std::vector<std::string> names{"/" + everyByte, "/\xD0\xBF\xD1\x80\xD0\xB8.txt",
                                         "/bad\xC0\xAF", ""};
    const std::string written = WithRecentFiles("[Other]\nkey=1\n", names);
    EXPECT_EQ(written.find('\r'), std::string::npos);
    // Two of the five belong to the group that was there before. One of the names holds a newline,
    // so writing it unescaped would raise the count.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5) << written;
    EXPECT_NE(written.find("[Other]\nkey=1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\xD0\xBF\xD1\x80\xD0\xB8"), std::string::npos) << "UTF-8 stays legible";
    const std::vector<std::string> kept(names.begin(), names.end() - 1);  // an empty name is none
    EXPECT_EQ(ParseRecentFiles(written, 100), kept);
    // Replaced in place, not added again.
    const std::string again = WithRecentFiles(written, {"/new"});
    EXPECT_EQ(ParseRecentFiles(again, 100), std::vector<std::string>{"/new"});
    // Still five: a second list line or a second group would add to them.
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), 5) << again;
}

}  // namespace
}  // namespace runeshift::testing
