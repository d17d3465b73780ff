// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(WriteAll(ends[1], bytes.data(), bytes.size()), 0);
    ::close(ends[1]);
    Result<InputFile> file = BorrowInput(ends[0], "pipe");
    if (file) file.value().fd = FileDescriptor(ends[0]);
    return file;
}

TEST(ReadAll, TakesUpToTheLimitFromAFileOrAPipe) {
    const TempFolder folder;
    constexpr std::uint64_t kLimit = 1000;
    for (const std::size_t size : {std::size_t{0}, std::size_t{999}, std::size_t{1000},
                                   std::size_t{1001}, std::size_t{70000}}) {
        const std::string bytes(size, 'b');
        Result<InputFile> file = OpenInput(folder.Write("f", bytes), Blocking::Never);
        Result<InputFile> pipe = PipeOf(bytes.substr(0, 60000));  // what a pipe buffers
        ASSERT_TRUE(file && pipe);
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
    const TempFolder folder;
    const std::string target = folder.Write("out.txt", "old");
    {
        Result<OutputFile> out = OutputFile::Create(target, Blocking::Never);
        ASSERT_TRUE(out);
        ASSERT_EQ(WriteAll(out.value().Descriptor(), "new", 3), 0);
        EXPECT_EQ(ReadBytes(target), "old");
        EXPECT_EQ(folder.Names().size(), 2u) << "the temporary sits beside the target";
    }  // dropped without a commit
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});

    Result<OutputFile> out = OutputFile::Create(target, Blocking::Never);
    ASSERT_TRUE(out);
    ASSERT_EQ(WriteAll(out.value().Descriptor(), "new", 3), 0);
    ASSERT_TRUE(out.value().Commit());
    EXPECT_EQ(ReadBytes(target), "new");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

// The window must never wait: a FIFO that nobody reads is refused at once,
// one that is read gets the bytes in place and stays a FIFO.
TEST(OutputFile, WritesIntoAFifoInPlaceWithoutWaitingForAReader) {
    const TempFolder folder;
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Status unread = WriteFileAtomically(fifo, "table", Blocking::Never);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().number, ENXIO);

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteFileAtomically(fifo, "table", Blocking::Never));
    char buffer[16] = {};
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "table");
    ::close(reader);
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"fifo"});
}

TEST(OutputFile, RefusesWhatIsNoFileToReplace) {
    const TempFolder folder;
    const std::string dangling = folder.Path("link");
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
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
        EXPECT_EQ(out.error().path, c.path);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"link"});
}

}  // namespace
}  // namespace runeshift
