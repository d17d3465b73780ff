// SPDX-License-Identifier: GPL-3.0-or-later
// What the disk can do to the program: reads and writes that fail partway,
// come back short or interrupted, files that shrink while they are read, and
// files that are devices. Each case shows that nothing is lost: the table, the
// panes and the file on disk stay as they were, and the user is told.
//
// This executable is linked with --wrap for read, write, fsync, close and
// renameat, so the project's own calls (its libraries are linked in statically)
// come through the wrappers below. They pass every call through unless a test
// has armed a fault.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "charset_file.hpp"
#include "charset_lines.hpp"
#include "core_fixture.hpp"
#include "decode_run.hpp"
#include "file_io.hpp"
#include "ordinary_user.hpp"
#include "source_decoding.hpp"

extern "C" {
ssize_t __real_read(int fd, void* buffer, size_t size);
ssize_t __real_write(int fd, const void* buffer, size_t size);
int __real_fsync(int fd);
int __real_close(int fd);
int __real_renameat(int fromFolder, const char* from, int toFolder, const char* to);
}

namespace runeshift {
namespace {

using testing::CoreTest;
using testing::ReadBytes;
using testing::TempFolder;

enum class Call { Read, Write, Fsync, Close, Rename };

enum class Effect {
    Fail,       // fails with `error` once `passBytes` have gone through
    Short,      // moves one byte a call
    Interrupt,  // every other call fails with EINTR before doing anything
    Shrink,     // a read: once `passBytes` are read, the file is cut to them
};

struct Fault {
    Call call = Call::Read;
    Effect effect = Effect::Fail;
    std::size_t passBytes = 0;
    int error = 0;
};

// Reads are faulted only on the file the test names, so that nothing else the
// process reads meanwhile is disturbed.
struct Armed {
    Fault fault;
    std::string readPath;
    std::size_t moved = 0;
    bool interruptNext = true;
    bool truncated = false;
};
std::optional<Armed> armed;

// Arms a fault for the life of the object.
class FaultScope {
public:
    explicit FaultScope(const Fault& fault, std::string readPath = {}) {
        armed = Armed{fault, std::move(readPath)};
    }
    FaultScope(const FaultScope&) = delete;
    FaultScope& operator=(const FaultScope&) = delete;
    ~FaultScope() { armed.reset(); }
};

bool IsTheReadFile(int fd) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::stat(armed->readPath.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool Strikes(Call call, int fd = -1) {
    return armed && armed->fault.call == call && (call != Call::Read || IsTheReadFile(fd));
}

// A read or a write of up to `size` bytes, with the armed fault applied;
// `real` moves the bytes it is asked to.
template <typename Real>
ssize_t Transfer(Call call, int fd, std::size_t size, Real real) {
    if (!Strikes(call, fd)) return real(size);
    Armed& a = *armed;
    const std::size_t left = a.fault.passBytes - std::min(a.moved, a.fault.passBytes);
    switch (a.fault.effect) {
        case Effect::Fail:
            if (left == 0) {
                errno = a.fault.error;
                return -1;
            }
            size = std::min(size, left);
            break;
        case Effect::Short:
            size = std::min<std::size_t>(size, 1);
            break;
        case Effect::Interrupt:
            a.interruptNext = !a.interruptNext;
            if (!a.interruptNext) {
                errno = EINTR;
                return -1;
            }
            break;
        case Effect::Shrink:
            if (left == 0 && !a.truncated) {
                a.truncated = true;
                if (::truncate(a.readPath.c_str(), static_cast<off_t>(a.moved)) != 0) return -1;
            }
            if (left > 0) size = std::min(size, left);
            break;
    }
    const ssize_t moved = real(size);
    if (moved > 0) a.moved += static_cast<std::size_t>(moved);
    return moved;
}

int Failure() {
    errno = armed->fault.error;
    return -1;
}

}  // namespace
}  // namespace runeshift

extern "C" {
ssize_t __wrap_read(int fd, void* buffer, size_t size) {
    using namespace runeshift;
    return Transfer(Call::Read, fd, size,
                    [&](std::size_t n) { return __real_read(fd, buffer, n); });
}
ssize_t __wrap_write(int fd, const void* buffer, size_t size) {
    using namespace runeshift;
    return Transfer(Call::Write, fd, size,
                    [&](std::size_t n) { return __real_write(fd, buffer, n); });
}
int __wrap_fsync(int fd) {
    using namespace runeshift;
    return Strikes(Call::Fsync) ? Failure() : __real_fsync(fd);
}
int __wrap_close(int fd) {
    using namespace runeshift;
    // As on Linux, the descriptor is gone even when close reports an error.
    const int result = __real_close(fd);
    return Strikes(Call::Close) ? Failure() : result;
}
int __wrap_renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    using namespace runeshift;
    return Strikes(Call::Rename) ? Failure() : __real_renameat(fromFolder, from, toFolder, to);
}
}

namespace runeshift {
namespace {

class IoFaultsTest : public CoreTest {
protected:
    void SetUp() override {
        SetSource("kept");
        Redecode(state);
    }

    TempFolder folder;
};

const char kOldCharset[] = "065=good\r\n";
const char kThreeLines[] = "065=x\r\n066=y\r\n067=z\r\n";

TEST_F(IoFaultsTest, FailedSaveKeepsThePreviousFileByteForByte) {
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"disk full at the first write", {Call::Write, Effect::Fail, 0, ENOSPC}},
        {"disk full partway", {Call::Write, Effect::Fail, 100, ENOSPC}},
        {"quota exceeded partway", {Call::Write, Effect::Fail, 1000, EDQUOT}},
        {"write I/O error", {Call::Write, Effect::Fail, 0, EIO}},
        {"fsync reports a lost write", {Call::Fsync, Effect::Fail, 0, EIO}},
        {"close reports a lost write", {Call::Close, Effect::Fail, 0, EIO}},
        {"rename fails", {Call::Rename, Effect::Fail, 0, EIO}},
    };
    const std::string path = folder.Write("t.charset", kOldCharset);
    for (const Case& c : cases) {
        std::optional<Status> saved;
        {
            const FaultScope fault(c.fault);
            saved = SaveCharsetFile(state.table, path);
        }
        ASSERT_FALSE(*saved) << c.name;
        EXPECT_EQ(saved->error().kind, ErrorKind::WriteFailed) << c.name;
        EXPECT_EQ(saved->error().path, path) << c.name;
        EXPECT_EQ(saved->error().number, c.fault.error) << c.name;
        EXPECT_EQ(ReadBytes(path), kOldCharset) << c.name;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"t.charset"}) << c.name;
    }
}

TEST_F(IoFaultsTest, ShortAndInterruptedWritesStillSaveTheWholeTable) {
    const std::string path = folder.Write("t.charset", kOldCharset);
    for (const Effect effect : {Effect::Short, Effect::Interrupt}) {
        {
            const FaultScope fault({Call::Write, effect});
            EXPECT_TRUE(SaveCharsetFile(state.table, path));
        }
        EXPECT_EQ(ReadBytes(path), FormatCharset(state.table));
    }
}

// How a loader must come out of a faulty read of `kThreeLines`.
struct ReadCase {
    const char* name;
    Fault fault;
    bool reported;       // the read error is returned and nothing changes
    std::size_t intact;  // otherwise: how many of the file's bytes arrive
};

const ReadCase kReadCases[] = {
    {"short reads", {Call::Read, Effect::Short}, false, sizeof kThreeLines - 1},
    {"interrupted reads", {Call::Read, Effect::Interrupt}, false, sizeof kThreeLines - 1},
    {"file shrinks after its first line", {Call::Read, Effect::Shrink, 7}, false, 7},
    {"I/O error after the first line", {Call::Read, Effect::Fail, 7, EIO}, true, 0},
    {"I/O error at once", {Call::Read, Effect::Fail, 0, EIO}, true, 0},
};

TEST_F(IoFaultsTest, CharsetReadFaultsApplyOnlyWhatWasRead) {
    for (const ReadCase& c : kReadCases) {
        CoreTest::controls = HeadlessControls();
        ApplyPreset(state, PresetKind::Plain);
        UserEditsCell(70, "typed");
        const SubstitutionTable before = state.table;
        const std::string path = folder.Write("t.charset", kThreeLines);
        std::optional<Status> loaded;
        {
            const FaultScope fault(c.fault, path);
            loaded = LoadCharsetFile(state, path);
        }
        EXPECT_EQ(loaded->ok(), !c.reported) << c.name;
        SubstitutionTable expected = before;
        if (c.reported) {
            EXPECT_EQ(loaded->error().kind, ErrorKind::ReadFailed) << c.name;
            EXPECT_EQ(loaded->error().number, EIO) << c.name;
            EXPECT_EQ(loaded->error().path, path) << c.name;
        } else {
            for (const CharsetLine& line : ParseCharset(std::string(kThreeLines, c.intact)))
                expected[static_cast<std::size_t>(line.code)] = line.entry;
        }
        EXPECT_EQ(state.table, expected) << c.name;
        for (const int code : {65, 66, 67})
            EXPECT_EQ(Cell(code), expected[static_cast<std::size_t>(code)]) << c.name;
        EXPECT_EQ(Cell(70), "typed") << c.name;
    }
}

TEST_F(IoFaultsTest, SourceReadFaultsLoadOnlyWhatWasRead) {
    for (const ReadCase& c : kReadCases) {
        CoreTest::controls = HeadlessControls();
        ApplyPreset(state, PresetKind::Plain);
        SetSource("kept");
        Redecode(state);
        const std::string path = folder.Write("source.txt", kThreeLines);
        std::optional<Status> loaded;
        {
            const FaultScope fault(c.fault, path);
            loaded = LoadSourceFile(state, path);
        }
        EXPECT_EQ(loaded->ok(), !c.reported) << c.name;
        if (c.reported) {
            EXPECT_EQ(loaded->error().kind, ErrorKind::ReadFailed) << c.name;
            EXPECT_EQ(loaded->error().path, path) << c.name;
            EXPECT_EQ(Source(), "kept") << c.name;
            EXPECT_EQ(Decoded(), "kept") << c.name;
        } else {
            EXPECT_EQ(Source(), std::string(kThreeLines, c.intact)) << c.name;
            EXPECT_EQ(Decoded(), Source()) << c.name;
        }
    }
}

// A device is never read: /dev/zero would never end.
TEST_F(IoFaultsTest, DevicesAreSkippedLikeEmptyFiles) {
    for (const std::string device : {"/dev/zero", "/dev/null", "/dev/urandom"}) {
        const SubstitutionTable before = state.table;
        EXPECT_TRUE(LoadCharsetFile(state, device)) << device;
        EXPECT_EQ(state.table, before) << device;
        const int decodedWrites = controls.WriteCount(ControlId::DecodedPane);
        EXPECT_TRUE(LoadSourceFile(state, device)) << device;
        EXPECT_EQ(Source(), "kept") << device;
        EXPECT_EQ(controls.WriteCount(ControlId::DecodedPane), decodedWrites + 1) << device;
    }
}

TEST_F(IoFaultsTest, FileWithoutReadPermissionIsReported) {
    const std::string path = folder.Write("secret.txt", kThreeLines);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    testing::AsOrdinaryUser(folder, [&] {
        const SubstitutionTable before = state.table;
        for (const Status& loaded : {LoadCharsetFile(state, path), LoadSourceFile(state, path)}) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error().kind, ErrorKind::OpenFailed);
            EXPECT_EQ(loaded.error().number, EACCES);
        }
        EXPECT_EQ(state.table, before);
        EXPECT_EQ(Source(), "kept");
    });
}

// The command line reads its files itself, in pieces: a read error partway is
// reported against that file, and the files after it are still decoded.
TEST(DecodeFaults, ReadErrorPartwayIsReportedAndTheNextFileStillDecodes) {
    const TempFolder folder;
    const std::string first = folder.Write("first.txt", "abcdef");
    const std::string second = folder.Write("second.txt", "ghi");
    const int output = ::memfd_create("output", MFD_CLOEXEC);
    ASSERT_GE(output, 0);
    std::vector<std::string> messages;
    cli::RunSettings settings;
    settings.outputFd = output;
    settings.reportError = [&](const std::string& m) { messages.push_back(m); };

    int status = 0;
    {
        const FaultScope fault({Call::Read, Effect::Fail, 3, EIO}, first);
        status = cli::RunMain({first, second}, settings);
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages, std::vector<std::string>{first + ": " + ErrorText(EIO)});
    const std::string written = ReadBytes("/proc/self/fd/" + std::to_string(output));
    // Like any filter, what was read before the error has gone out already.
    EXPECT_EQ(written, "abcghi");
    ::close(output);
}

}  // namespace
}  // namespace runeshift
