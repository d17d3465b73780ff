// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core_fixture.hpp"

namespace runeshift {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

// A pipe holding `bytes` whose writer has gone, as standard input may be.
Result<InputFile> PipeOf(const std::string& bytes) {
    int ends[2];
    if (::pipe(ends) != 0) return Error{ErrorKind::OpenFailed, "pipe", errno};
    // The whole content goes in before anyone reads, so it must fit the pipe's buffer; a larger
    // one would block here for good.
    EXPECT_EQ(WriteAll(ends[1], bytes.data(), bytes.size()), 0);
    ::close(ends[1]);
    // With the write end closed, a reader meets end of file after the last byte. Were it still
    // open, reading past the content would block, since this process would count as a writer.
    Result<InputFile> file = BorrowInput(ends[0], "pipe");
    if (file) file.value().fd = FileDescriptor(ends[0]);
    return file;
}

TEST(ReadAll, TakesUpToTheLimitFromAFileOrAPipe) {
    const TempFolder folder;
    constexpr std::uint64_t kLimit = 1000;
    // Empty, one below the limit, exactly at it, one above and far above. The limit is inclusive:
    // 1000 bytes are read, 1001 are refused.
    for (const std::size_t size : {std::size_t{0}, std::size_t{999}, std::size_t{1000},
                                   std::size_t{1001}, std::size_t{70000}}) {
        const std::string bytes(size, 'b');
        Result<InputFile> file = OpenInput(folder.Write("f", bytes), Blocking::Never);
        Result<InputFile> pipe = PipeOf(bytes.substr(0, 60000));  // what a pipe buffers
        ASSERT_TRUE(file && pipe);
        // Each input is paired with the length it really holds: for size 70000 the file has all of
        // it, the pipe only 60000.
        const std::pair<InputFile*, std::size_t> inputs[] = {
            {&file.value(), size}, {&pipe.value(), std::min<std::size_t>(size, 60000)}};
        for (const auto& [input, length] : inputs) {
            const Result<std::string> read = ReadAll(*input, kLimit);
            if (length <= kLimit) {
                ASSERT_TRUE(read) << input->path << " of " << length;
                EXPECT_EQ(read.value(), std::string(length, 'b'));
            } else {
                ASSERT_FALSE(read) << input->path << " of " << length;
                EXPECT_EQ(read.error().kind, ErrorKind::TooLarge);
            }
        }
    }
}

TEST(OutputFile, TheTargetChangesOnlyAtCommitAndNothingIsLeftBehind) {
    for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
        const bool named = temporary == Temporary::Named;
        const TempFolder folder;
        const std::string target = folder.Write("out.txt", "old");
        {
            Result<OutputFile> out =
                OutputFile::Create(target, Blocking::Never, Destination::AnyFile, temporary);
            ASSERT_TRUE(out);
            ASSERT_EQ(WriteAll(out.value().Descriptor(), "new", 3), 0);
            // Until the commit the new bytes live in the temporary alone, which shows up in the
            // folder as a second entry only when it is named.
            EXPECT_EQ(ReadBytes(target), "old");
            // An unnamed temporary has no name a killed run could leave.
            EXPECT_EQ(folder.Names().size(), named ? 2u : 1u);
        }  // dropped without a commit
        EXPECT_EQ(ReadBytes(target), "old");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});

        Result<OutputFile> out =
            OutputFile::Create(target, Blocking::Never, Destination::AnyFile, temporary);
        ASSERT_TRUE(out);
        ASSERT_EQ(WriteAll(out.value().Descriptor(), "new", 3), 0);
        // The output is still alive during the checks below, so the commit itself must bring the
        // new content and clear the temporary, not the destructor.
        ASSERT_TRUE(out.value().Commit());
        EXPECT_EQ(ReadBytes(target), "new");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
    }
}

// A child that prepares an output, writes into it and then ends as `end`
// says; the parent sees what is left.
int ChildWritesAndEnds(const std::string& target, Temporary temporary,
                       const std::function<void(pid_t)>& end) {
    // The child sends one byte through this pipe once its output is written, so the parent never
    // ends it too early.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        Result<OutputFile> out =
            OutputFile::Create(target, Blocking::Never, Destination::AnyFile, temporary);
        // Leaves without running the exit handlers copied from the test process. The parent then
        // gets -3, which no signal number can equal.
        if (!out || WriteAll(out.value().Descriptor(), "new", 3) != 0) ::_exit(3);
        (void)!::write(ready[1], "r", 1);
        // The child must never return into the test body. The loop is needed because pause()
        // returns whenever a signal handler does.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child exits early, this read returns 0 instead of hanging, because the parent has
    // closed its own copy of the write end; `end` is then not called.
    const bool wrote = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (wrote) end(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Positive for death by a signal, zero or negative for an ordinary exit: a killed child gives
    // SIGKILL, an exit with 3 gives -3.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST(OutputFile, SignalsThatEndARunTakeTheNamedTemporaryWithThem) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        const TempFolder folder;
        const std::string target = folder.Write("out.txt", "old");
        const int ended = ChildWritesAndEnds(target, Temporary::Named,
                                             [&](pid_t child) { ::kill(child, signal); });
        // A child that caught the signal, tidied up and called exit would give zero or less, so
        // equality demands that the signal itself killed it.
        EXPECT_EQ(ended, signal) << "the signal still ends the process";
        EXPECT_EQ(ReadBytes(target), "old");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"}) << strsignal(signal);
    }
}

TEST(OutputFile, KilledRunLeavesNoUnnamedTemporaryAndANamedOneIsClearedLater) {
    const TempFolder folder;
    const std::string target = folder.Write("out.txt", "old");
    const auto kill = [](pid_t child) { ::kill(child, SIGKILL); };
    ASSERT_EQ(ChildWritesAndEnds(target, Temporary::Unnamed, kill), SIGKILL);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});

    // SIGKILL cannot be caught, so no handler in the child gets a chance to unlink the named
    // temporary.
    ASSERT_EQ(ChildWritesAndEnds(target, Temporary::Named, kill), SIGKILL);
    std::vector<std::string> names = folder.Names();
    ASSERT_EQ(names.size(), 2u) << "nothing can remove it at the moment of the kill";
    const std::string stale = folder.Path(names[0] == "out.txt" ? names[1] : names[0]);
    // Alike in all but what makes them ours to remove: a live process's
    // temporary, and a file of the user's that only looks like one.
    const std::string live = folder.Write(".rs.1.abcdef", "init's");
    const std::string users = folder.Write(".rs.notours", "mine");
    // Access and modification times both go back a minute, for all three files alike, so age
    // cannot be what tells the stale one from the two that must stay.
    const struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    for (const std::string& path : {stale, live, users})
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    // What the first write of a run into the folder does (the fault matrix
    // shows it done by the next run).
    const int folderFd = ::open(folder.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folderFd, 0);
    EXPECT_EQ(RemoveStaleTemporaries(folderFd), 0);
    ::close(folderFd);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{".rs.1.abcdef", ".rs.notours", "out.txt"}));
}

TEST(OutputFile, CopyOfAFileOfSeveralLinksIsReadableByItsWriterAlone) {
    const TempFolder folder;
    const std::string first = folder.Write("first.txt", "secret");
    ASSERT_EQ(::chmod(first.c_str(), 0600), 0);
    // With two links, renaming a new file over one name would leave the other on the old content.
    ASSERT_EQ(::link(first.c_str(), folder.Path("second.txt").c_str()), 0);
    Result<OutputFile> out = OutputFile::Create(first, Blocking::Never);
    ASSERT_TRUE(out);
    struct stat copy {};
    ASSERT_EQ(::fstat(out.value().Descriptor(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 0777, 0600u) << "the recovery copy would show the new content";
}

TEST(OutputFile, CopyInThatAKillLeftIsFinishedByTheNextWrite) {
    const TempFolder folder;
    // The torn file has 12 bytes and the finished copy 11, so the check below also fails if
    // recovery overwrites without cutting off the last byte.
    const std::string first = folder.Write("first.txt", "newXXXXXXXXX");  // torn: new, then old
    const std::string second = folder.Path("second.txt");
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    char recovery[64];
    // The name is built from device and inode, in hex, not from a path, so the copy left for
    // first.txt is found when second.txt is opened. Two 64-bit numbers need at most 40 bytes with
    // the terminator.
    std::snprintf(recovery, sizeof recovery, ".rs.r.%llx.%llx",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    folder.Write(recovery, "new content");
    // The next write starts from the finished copy, then writes its own.
    Result<OutputFile> out = OutputFile::Create(second, Blocking::Never);
    ASSERT_TRUE(out);
    // Nothing has been written or committed yet, so creating the output must already have restored
    // the content and removed the recovery copy.
    EXPECT_EQ(ReadBytes(first), "new content");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"first.txt", "second.txt"}));
    ASSERT_EQ(WriteAll(out.value().Descriptor(), "newest", 6), 0);
    ASSERT_TRUE(out.value().Commit());
    // Both names show the new bytes, so the commit kept the shared inode.
    EXPECT_EQ(ReadBytes(first), "newest");
    EXPECT_EQ(ReadBytes(second), "newest");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"first.txt", "second.txt"}));
}

// The window must never wait: a FIFO that nobody reads is refused at once,
// one that is read gets the bytes in place and stays a FIFO.
TEST(OutputFile, WritesIntoAFifoInPlaceWithoutWaitingForAReader) {
    const TempFolder folder;
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // This has to come before the reader is opened: a non-blocking open for writing fails with
    // ENXIO only while nobody reads.
    const Status unread = WriteFileAtomically(fifo, "table", Blocking::Never);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().number, ENXIO);

    // O_NONBLOCK lets this open return although there is no writer yet. Holding the reader open
    // also keeps the bytes in the FIFO after the writer closes it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteFileAtomically(fifo, "table", Blocking::Never));
    // Zeroed, so the 5 bytes read are followed by a terminator for the string below.
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "table");
    ::close(reader);
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    // A rename over the path would have left a regular file here.
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"fifo"});
}

TEST(OutputFile, RefusesWhatIsNoFileToReplace) {
    const TempFolder folder;
    const std::string dangling = folder.Path("link");
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    // The last two cases share ENOENT, so the kind is what tells a dangling link from a missing
    // folder.
    const struct {
        std::string path;
        ErrorKind kind;
        int number;
    } cases[] = {
        {folder.Root().string(), ErrorKind::WriteFailed, EISDIR},
        {dangling, ErrorKind::DanglingLink, ENOENT},
        {folder.Path("no/such/folder/out"), ErrorKind::WriteFailed, ENOENT},
    };
    for (const auto& c : cases) {
        const Result<OutputFile> out = OutputFile::Create(c.path, Blocking::Never);
        ASSERT_FALSE(out) << c.path;
        EXPECT_EQ(out.error().kind, c.kind) << c.path;
        EXPECT_EQ(out.error().number, c.number) << c.path;
        // The error names the path as the caller gave it, for the link too, not the target it
        // points to.
        EXPECT_EQ(out.error().path, c.path);
    }
    // The refusals leave no temporary, and "nowhere" was not created through the link.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"link"});
}

}  // namespace
}  // namespace runeshift
