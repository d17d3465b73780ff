// SPDX-License-Identifier: GPL-3.0-or-later
// The built decoder against what the machine can do to a run: too little
// memory for each kind of run, and outputs in odd places (a FIFO, a device, a
// symbolic link, a dangling one, a file with two names, a read-only file or
// folder, a full file system, one of the inputs), with inputs that fail. Each
// row states the exit status and the message, and every file of the scene is
// checked afterwards: nothing loses data and no temporary file is left.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "charset_file.hpp"
#include "cli_test_support.hpp"
#include "headless_controls.hpp"
#include "finder_fixtures.hpp"
#include "layout_pairs.hpp"
#include "substitution_table.hpp"

namespace runeshift::cli {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;

using testing::kNobody;
constexpr int kEither = -2;  // a row whose run may fail for want of memory, but cleanly

// The table of --layout lower, as --save-charset writes it.
std::string FormatPlainLower() {
    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    ApplyLayoutPairs(state, LayoutMode::LowerCase);
    return FormatCharset(state.table);
}

// "priwet" through --layout lower.
constexpr char kDecoded[] = "\xEF\xF0\xE8\xE2\xE5\xF2";

struct Outcome {
    int status = -1;
    std::string err;
    std::string out;
};

struct RunAs {
    std::uint64_t addressSpace = 0;  // RLIMIT_AS of the child, 0 for none
    bool nobody = false;             // as the user nobody when the tests run as root
};

// Starts the decoder in a child with the given limits; standard input is
// /dev/null and the streams go to the given files.
pid_t Start(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath, RunAs as, const std::string& workingDirectory = {}) {
    return testing::StartChild(RUNESHIFT_DECODE_PROGRAM, args, outPath, errPath,
                               {workingDirectory, as.nobody, as.addressSpace});
}

int WaitFor(pid_t pid) { return testing::WaitForChild(pid); }

// Runs the decoder to its end, its streams captured in `captures`.
Outcome Spawn(const std::vector<std::string>& args, const ScratchFolder& captures, RunAs as,
              const std::string& workingDirectory = {}) {
    const std::string outPath = captures.Path("stdout");
    const std::string errPath = captures.Path("stderr");
    Outcome outcome;
    outcome.status = WaitFor(Start(args, outPath, errPath, as, workingDirectory));
    outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

// Reads a FIFO while a run writes to it, without ever blocking the test.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Run(); }) {}
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    ~FifoReader() { Finish(); }
    // Once the writer is gone: everything it wrote.
    std::string Finish() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return bytes_;
    }

private:
    void Run() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                bytes_.append(buffer, static_cast<std::size_t>(got));
            } else if (done_) {
                return;  // the writer has exited and everything is drained
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    int fd_;
    std::atomic<bool> done_{false};
    std::string bytes_;
    std::thread thread_;
};

// The files of one row and what must hold for each afterwards.
struct Scene {
    explicit Scene(ScratchFolder& scratch) : folder(scratch) {}
    ScratchFolder& folder;
    std::vector<std::string> args;
    std::map<std::string, std::string> contents;  // path -> the bytes it must hold
    std::vector<std::string> links;               // paths that must still be symbolic links
    std::vector<std::string> devices;             // paths that must still be devices or FIFOs
    std::map<std::string, struct stat> owners;    // paths whose owner and mode must stay
    std::optional<std::string> fifo;              // a FIFO to read while the run writes
    std::string fifoExpected;
    std::function<void()> cleanUp;
    std::string skipped;                // why the row cannot run here
    std::optional<std::string> output;  // a run short of memory: its -o file
    bool inFolder = false;              // the run's working directory is the folder
    std::vector<std::string> created;   // files the run makes

    std::string Keep(const std::string& name, const std::string& bytes) {
        const std::string path = folder.Write(name, bytes);
        contents[path] = bytes;
        return path;
    }
    std::string Input() { return Keep("in.txt", "priwet"); }
};

struct Row {
    std::string name;
    std::function<void(Scene&)> setup;
    int status;           // or kEither
    const char* message;  // a part of the one line on stderr; "" for none at all
    RunAs as = {};
};

// gtest names a row by its name rather than by its bytes.
[[maybe_unused]] void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The run of `args` without any limit, as the rows short of memory must give it.
std::string Reference(const std::vector<std::string>& args, const ScratchFolder& captures) {
    std::vector<std::string> toStdout;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o") {
            ++i;
            continue;
        }
        toStdout.push_back(args[i]);
    }
    const Outcome outcome = Spawn(toStdout, captures, {});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
}

// The large inputs of the rows short of memory, each written when a row
// first needs it: every row runs in a process of its own.
class BigInputs {
public:
    static BigInputs& Get() {
        static BigInputs inputs;
        return inputs;
    }
    [[nodiscard]] std::string Path(const std::string& name) const { return folder_.Path(name); }
    // Writes the input an argument names, if it is one of these.
    void Ensure(const std::string& arg) const {
        for (const auto& [name, make] : kMakers) {
            const std::string path = Path(name);
            if (arg == path && !std::filesystem::exists(path)) folder_.Write(name, make());
        }
    }

private:
    static std::string Text() {
        std::string text;
        while (text.size() < (std::size_t{16} << 20)) text += "the quick brown fox. jumps over\r\n";
        return text;
    }
    inline static const std::pair<const char*, std::string (*)()> kMakers[] = {
        {"big.txt", Text},
        // Decoded through the long entry, 77 MiB: more than the smallest limit holds.
        {"few.txt", [] { return std::string(std::size_t{256} << 10, 'a'); }},
        {"long.charset", [] { return "097=" + std::string(300, 'z') + "\r\n"; }},
        {"huge-line.charset", [] { return "113=" + std::string(std::size_t{96} << 20, 'z'); }},
        {"tiny.txt", [] { return std::string("no such letter here"); }},
        {"third-line.charset",
         [] { return "065=A\r\n066=B\r\n067=" + std::string(std::size_t{96} << 20, 'z'); }},
    };
    ScratchFolder folder_;
};

// Unused under AddressSanitizer, which leaves these rows out.
[[maybe_unused]] std::vector<Row> MemoryRows() {
    struct Mode {
        const char* name;
        std::vector<std::string> args;
        bool streams;  // runs in bounded memory, so it must succeed
    };
    const BigInputs& big = BigInputs::Get();
    const std::string text = big.Path("big.txt");
    const std::string longEntries = big.Path("long.charset");
    const std::string few = big.Path("few.txt");
    const std::string hugeLine = big.Path("huge-line.charset");
    const std::string tiny = big.Path("tiny.txt");
    const Mode modes[] = {
        {"decode", {text}, true},
        {"--width", {"--width", "80", text}, true},
        {"--utf8", {"--utf8", "--layout", "lower", text}, true},
        {"long entries", {"--charset", longEntries, few}, true},
        {"--split", {"--split", "1", text}, true},
        {"--capitalise words", {"--capitalise", "words", text}, true},
        {"--capitalise sentences", {"--capitalise", "sentences", text}, true},
        {"--split of long entries", {"--charset", longEntries, "--split", "7", few}, true},
        // A charset costs memory by its longest line, which here is more than
        // the smaller limits hold: refused, or taken whole.
        {"a charset line of 96 MiB", {"--charset", hugeLine, tiny}, false},
        {"--solve", {"--solve", text}, false},
    };
    std::vector<Row> rows;
    // Refused with the line's number rather than taken in four copies.
    rows.push_back({"a charset line longer than memory holds, by its number",
                    [third = big.Path("third-line.charset"), tiny](Scene& scene) {
                        BigInputs::Get().Ensure(third);
                        BigInputs::Get().Ensure(tiny);
                        scene.args = {"--charset", third, tiny};
                    },
                    1, "third-line.charset: line 3 is longer than memory holds",
                    RunAs{std::uint64_t{64} << 20, false}});
    for (const std::uint64_t mib : {64, 128, 256}) {
        for (const Mode& mode : modes) {
            const std::string name = std::string(mode.name) + " in " + std::to_string(mib) + " MiB";
            rows.push_back({name,
                            [args = mode.args](Scene& scene) {
                                for (const std::string& arg : args) BigInputs::Get().Ensure(arg);
                                scene.output = scene.folder.Write("out.txt", "keep");
                                scene.args = {"-o", *scene.output};
                                scene.args.insert(scene.args.end(), args.begin(), args.end());
                            },
                            mode.streams ? 0 : kEither, "", RunAs{mib << 20, false}});
        }
    }
    return rows;
}

// A 64 KiB file system at the scene's "small", unmounted when the row ends;
// false, with the reason, where the test may not mount one.
bool MountSmall(Scene& s) {
    const std::string mount = s.folder.Path("small");
    EXPECT_EQ(::mkdir(mount.c_str(), 0700), 0);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=64k") != 0) {
        s.skipped = std::string("cannot mount a small file system: ") + std::strerror(errno);
        return false;
    }
    s.cleanUp = [mount] { ::umount(mount.c_str()); };
    return true;
}

std::vector<Row> OutputRows() {
    return {
        {"-o onto a FIFO",
         [](Scene& s) {
             const std::string fifo = s.folder.Path("fifo");
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             s.fifo = fifo;
             s.fifoExpected = kDecoded;
             s.devices.push_back(fifo);
             s.args = {"--layout", "lower", "-o", fifo, s.Input()};
         },
         0, ""},
        {"-o and --save-charset onto a null device",
         [](Scene& s) {
             // A device of the test's own where it may make one, so that a
             // fault could never replace the system's /dev/null.
             std::string device = s.folder.Path("null");
             if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                 device = "/dev/null";
             s.devices.push_back(device);
             s.args = {"--layout", "lower", "--save-charset", device, "-o", device, s.Input()};
         },
         2, "name the same file"},
        {"-o onto a null device",
         [](Scene& s) {
             std::string device = s.folder.Path("null");
             if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
                 device = "/dev/null";
             s.devices.push_back(device);
             s.args = {"--layout", "lower", "-o", device, s.Input()};
         },
         0, ""},
        {"--save-charset onto a null device, as an ordinary user",
         [](Scene& s) {
             s.devices.push_back("/dev/null");
             s.args = {"--save-charset", "/dev/null"};
         },
         0, "", RunAs{0, true}},
        {"-o through a symbolic link",
         [](Scene& s) {
             const std::string target = s.folder.Write("target.txt", "old");
             s.contents[target] = kDecoded;
             const std::string link = s.folder.Path("link");
             ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
             s.links.push_back(link);
             s.args = {"--layout", "lower", "-o", link, s.Input()};
         },
         0, ""},
        {"-o through a symbolic link, with a failing input",
         [](Scene& s) {
             s.Keep("target.txt", "old");
             const std::string link = s.folder.Path("link");
             ASSERT_EQ(::symlink("target.txt", link.c_str()), 0);
             s.links.push_back(link);
             s.args = {"-o", link, s.Input(), s.folder.Path("missing.txt")};
         },
         1, "missing.txt: No such file or directory"},
        {"-o onto a dangling symbolic link",
         [](Scene& s) {
             const std::string link = s.folder.Path("link");
             ASSERT_EQ(::symlink("nowhere.txt", link.c_str()), 0);
             s.links.push_back(link);
             s.args = {"-o", link, s.Input()};
         },
         1, "dangling symbolic link"},
        {"-o onto a file with two hard links",
         [](Scene& s) {
             const std::string first = s.folder.Write("first.txt", "old");
             const std::string second = s.folder.Path("second.txt");
             ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
             s.contents[first] = kDecoded;
             s.contents[second] = kDecoded;
             s.args = {"--layout", "lower", "-o", second, s.Input()};
         },
         0, ""},
        {"-o onto a file with two hard links, with a failing input",
         [](Scene& s) {
             const std::string first = s.Keep("first.txt", "old");
             const std::string second = s.folder.Path("second.txt");
             ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
             s.contents[second] = "old";
             s.args = {"-o", second, s.folder.Path("missing.txt"), s.Input()};
         },
         1, "No such file or directory"},
        {"-o onto a read-only file",
         [](Scene& s) {
             const std::string out = s.Keep("out.txt", "old");
             ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
             s.args = {"-o", out, s.Input()};
         },
         1, "Permission denied", RunAs{0, true}},
        {"-o into a read-only folder",
         [](Scene& s) {
             const std::string out = s.Keep("out.txt", "old");
             s.args = {"-o", out, s.Input()};
             ASSERT_EQ(::chmod(s.folder.Root().c_str(), 0555), 0);
             s.cleanUp = [&s] { ::chmod(s.folder.Root().c_str(), 0700); };
         },
         1, "Permission denied", RunAs{0, true}},
        {"-o onto a full file system",
         [](Scene& s) {
             if (!MountSmall(s)) return;
             const std::string out = s.folder.Write("small/out.txt", "old");
             s.contents[out] = "old";
             s.args = {"-o", out, s.Keep("big.txt", std::string(200 << 10, 'x'))};
         },
         1, "No space left on device"},
        // The new text fits beside the old one, but not a second time while
        // it is copied into the file that two names share.
        {"-o onto a file with two hard links on a file system too full for the copy",
         [](Scene& s) {
             if (!MountSmall(s)) return;
             const std::string old(8 << 10, 'o');
             const std::string first = s.folder.Write("small/first.txt", old);
             const std::string second = s.folder.Path("small/second.txt");
             ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
             s.contents[first] = old;
             s.contents[second] = old;
             s.args = {"-o", second, s.Keep("new.txt", std::string(36 << 10, 'n'))};
         },
         1, "No space left on device"},
        {"-o keeps the mode and the owner of the file it replaces",
         [](Scene& s) {
             const std::string out = s.folder.Write("out.txt", "old");
             s.contents[out] = kDecoded;
             ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
             // Another owner is only possible for root; anyone keeps the mode.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
             }
             struct stat info {};
             ASSERT_EQ(::stat(out.c_str(), &info), 0);
             s.owners[out] = info;
             s.args = {"--layout", "lower", "-o", out, s.Input()};
         },
         0, ""},
        {"-o onto one of the inputs",
         [](Scene& s) {
             const std::string in = s.Input();
             s.contents[in] = kDecoded;
             s.args = {"--layout", "lower", "-o", in, in};
         },
         0, ""},
        {"-o onto a folder",
         [](Scene& s) {
             s.args = {"-o", s.folder.Root().string(), s.Input()};
         },
         1, "Is a directory"},
        {"-o with a failing input",
         [](Scene& s) {
             s.args = {"-o", s.Keep("out.txt", "old"), s.Input(), s.folder.Path("missing.txt")};
         },
         1, "missing.txt: No such file or directory"},
        {"-o with a folder as input",
         [](Scene& s) {
             s.args = {"-o", s.Keep("out.txt", "old"), s.folder.Root().string()};
         },
         1, "Is a directory"},
        {"-o with a charset that cannot be read",
         [](Scene& s) {
             s.args = {"--charset", s.folder.Path("missing.charset"), "-o",
                       s.Keep("out.txt", "old"), s.Input()};
         },
         1, "missing.charset: No such file or directory"},
        {"-o with an empty name",
         [](Scene& s) {
             s.args = {"-o", "", s.Input()};
         },
         2, "the file name is empty"},
        {"-o with a name of 250 bytes",
         [](Scene& s) {
             const std::string out = s.folder.Write(std::string(250, 'n'), "old");
             s.contents[out] = kDecoded;
             s.args = {"--layout", "lower", "-o", out, s.Input()};
         },
         0, ""},
        // A folder so deep that a temporary named by its full path would
        // pass PATH_MAX, though the targets themselves do not.
        {"-o and --save-charset in a folder 4087 bytes deep",
         [](Scene& s) {
             std::string deep = s.folder.Root().string();
             while (deep.size() < 4087) {
                 const std::size_t room = 4087 - deep.size() - 1;
                 deep += "/" + std::string(std::min<std::size_t>(room, 200), 'd');
                 ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0) << std::strerror(errno);
             }
             s.contents[deep + "/o"] = kDecoded;
             s.contents[deep + "/c"] = FormatPlainLower();
             s.args = {"--layout", "lower", "--save-charset", deep + "/c", "-o", deep + "/o",
                       s.Input()};
             s.created = {deep + "/o", deep + "/c"};
         },
         0, ""},
        {"-o given twice",
         [](Scene& s) {
             s.args = {"-o", s.Keep("a.txt", "old"), "-o", s.Keep("b.txt", "old"), s.Input()};
         },
         2, "option '-o' given more than once"},
        {"--charset from an endless device",
         [](Scene& s) {
             // A zero device of the test's own where it may make one.
             std::string device = s.folder.Path("zero");
             if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) device = "/dev/zero";
             s.devices.push_back(device);
             s.args = {"--charset", device, "-o", s.Keep("out.txt", "old"), s.Input()};
         },
         1, "more than 64 MiB from a stream, which no charset is"},
        {"a file name with a line break, in a message",
         [](Scene& s) {
             s.args = {"-o", s.Keep("out.txt", "old"), s.folder.Path("two\nlines.txt")};
         },
         1, "two\\x0Alines.txt: No such file or directory"},
        {"--save-charset onto an input",
         [](Scene& s) {
             const std::string in = s.Input();
             s.args = {"--save-charset", in, in};
         },
         2, "in.txt: --save-charset would overwrite the input"},
        {"--save-charset onto the -o target",
         [](Scene& s) {
             const std::string out = s.Keep("out.txt", "old");
             s.args = {"--save-charset", out, "-o", out, s.Input()};
         },
         2, "out.txt: --save-charset and --output name the same file"},
        // An output called "-" is a file of that name, and is named so.
        {"--save-charset and -o both a file called -",
         [](Scene& s) {
             s.Input();
             s.inFolder = true;
             s.args = {"--save-charset", "-", "-o", "-", "in.txt"};
         },
         2, "runeshift-decode: -: --save-charset and --output name the same file"},
        // One file in any spelling: by device and inode when it is there,
        // by its resolved path when it is not yet.
        {"--save-charset and -o as ./a.cs and a.cs",
         [](Scene& s) {
             s.Input();
             s.inFolder = true;
             s.args = {"--save-charset", "./a.cs", "-o", "a.cs", "in.txt"};
         },
         2, "--save-charset and --output name the same file"},
        {"--save-charset and -o as an absolute and a relative name",
         [](Scene& s) {
             s.Input();
             s.inFolder = true;
             s.args = {"--save-charset", s.folder.Path("a.cs"), "-o", "a.cs", "in.txt"};
         },
         2, "--save-charset and --output name the same file"},
        {"--save-charset and -o as sub/../a.cs and a.cs",
         [](Scene& s) {
             s.Input();
             ASSERT_EQ(::mkdir(s.folder.Path("sub").c_str(), 0700), 0);
             s.inFolder = true;
             s.args = {"--save-charset", "sub/../a.cs", "-o", "a.cs", "in.txt"};
         },
         2, "--save-charset and --output name the same file"},
        {"--save-charset and -o through a link to the folder",
         [](Scene& s) {
             s.Input();
             const std::string link = s.folder.Path("here");
             ASSERT_EQ(::symlink(".", link.c_str()), 0);
             s.links.push_back(link);
             s.args = {"--save-charset", s.folder.Path("here/a.cs"), "-o", s.folder.Path("a.cs"),
                       s.folder.Path("in.txt")};
         },
         2, "--save-charset and --output name the same file"},
        // All or nothing: an output that cannot be made stops the run before
        // the other is written.
        {"--save-charset with an -o in a missing folder",
         [](Scene& s) {
             s.args = {"--save-charset", s.Keep("sc.charset", "old"), "-o",
                       s.folder.Path("nodir/out.txt"), s.Input()};
         },
         1, "No such file or directory"},
        {"--save-charset new with an -o in a missing folder",
         [](Scene& s) {
             s.args = {"--save-charset", s.folder.Path("sc.charset"), "-o",
                       s.folder.Path("nodir/out.txt"), s.Input()};
         },
         1, "No such file or directory"},
        {"--auto over two files of which the second is refused",
         [](Scene& s) {
             const std::string good = s.Keep("good.txt", runeshift::testing::PlainProse1251(3000));
             const std::string empty = s.Keep("empty.txt", "");
             s.args = {"--auto", "--save-charset", s.Keep("sc.charset", "old"),
                       "-o", s.Keep("out.txt", "old"), good, empty};
         },
         1, "empty.txt: empty, no table to find"},
        {"--auto to standard output with the second file refused",
         [](Scene& s) {
             const std::string good = s.Keep("good.txt", runeshift::testing::PlainProse1251(3000));
             const std::string empty = s.Keep("empty.txt", "");
             s.args = {"--auto", "--save-charset", s.Keep("sc.charset", "old"), good, empty};
         },
         1, "empty.txt: empty, no table to find"},
        {"--save-charset with a failing input",
         [](Scene& s) {
             s.args = {"--save-charset", s.Keep("t.charset", "065=A\r\n"),
                       s.folder.Path("missing.txt")};
         },
         1, "missing.txt: No such file or directory"},
    };
}

// Every name below the folder, to see what a run left behind.
std::vector<std::string> AllNames(const ScratchFolder& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder.Root(), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        names.push_back(std::filesystem::relative(it->path(), folder.Root()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Checks what a row's run left: its status and message, every file's bytes,
// the links and devices still what they were, and no stray file.
void ExpectScene(const Row& row, Scene& scene, const Outcome& outcome,
                 const std::vector<std::string>& namesBefore) {
    if (row.status == kEither) {
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << outcome.status;
    } else {
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
    }
    if (outcome.status == 0) {
        EXPECT_EQ(outcome.err, "");
    } else {
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
        if (row.status == kEither) {
            const bool memory = outcome.err.find("out of memory") != std::string::npos ||
                                outcome.err.find("too large") != std::string::npos ||
                                outcome.err.find("longer than memory holds") != std::string::npos;
            EXPECT_TRUE(memory) << outcome.err;
        }
    }
    for (const auto& [path, bytes] : scene.contents) EXPECT_EQ(ReadFile(path), bytes) << path;
    for (const std::string& link : scene.links) {
        struct stat info {};
        EXPECT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " is no longer a link";
    }
    for (const std::string& device : scene.devices) {
        struct stat info {};
        ASSERT_EQ(::stat(device.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << device << " was replaced by a file";
    }
    for (const auto& [path, before] : scene.owners) {
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << path;
        EXPECT_EQ(after.st_uid, before.st_uid) << path;
        EXPECT_EQ(after.st_gid, before.st_gid) << path;
    }
    std::vector<std::string> expected = namesBefore;
    if (outcome.status == 0) {
        for (const std::string& path : scene.created)
            expected.push_back(std::filesystem::relative(path, scene.folder.Root()).string());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(AllNames(scene.folder), expected) << "files were left or lost";
}

// One row of the table: what the run must leave of its scene.
class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, LosesNoDataAndReportsEveryFailure) {
    const Row& row = GetParam();
    const ScratchFolder captures;
    ScratchFolder folder;
    Scene scene(folder);
    row.setup(scene);
    struct CleanUp {
        Scene& scene;
        ~CleanUp() {
            if (scene.cleanUp) scene.cleanUp();
        }
    } cleanUp{scene};
    if (::testing::Test::HasFatalFailure()) return;
    // A row the platform cannot stage is said, not failed.
    if (!scene.skipped.empty()) GTEST_SKIP() << scene.skipped;
    if (row.as.nobody && ::geteuid() == 0) {
        EXPECT_EQ(::chown(folder.Root().c_str(), kNobody, kNobody), 0);
        for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
            EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    const std::vector<std::string> namesBefore = AllNames(folder);

    std::optional<FifoReader> reader;
    if (scene.fifo) reader.emplace(*scene.fifo);
    const Outcome outcome =
        Spawn(scene.args, captures, row.as, scene.inFolder ? folder.Root().string() : "");
    if (reader) {
        EXPECT_EQ(reader->Finish(), scene.fifoExpected);
    }
    if (row.as.nobody && outcome.status == 127)
        GTEST_SKIP() << "the user nobody cannot run the built decoder here";
    if (scene.output) {
        // Short of memory: the whole right output, or the old file kept.
        const std::vector<std::string> plain(scene.args.begin() + 2, scene.args.end());
        scene.contents[*scene.output] = outcome.status == 0 ? Reference(plain, captures) : "keep";
    }
    ExpectScene(row, scene, outcome, namesBefore);
}

// A row's name as a test's: letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char c : info.param.name) {
        const bool keep = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (keep) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Outputs, FaultMatrix, ::testing::ValuesIn(OutputRows()), CaseName);
// Under AddressSanitizer the child reserves its shadow memory against the
// address-space limit and cannot start; the sanitizers check the rest.
#if !defined(__SANITIZE_ADDRESS__)
INSTANTIATE_TEST_SUITE_P(ShortOfMemory, FaultMatrix, ::testing::ValuesIn(MemoryRows()), CaseName);
#endif

// Runs ended by a signal at a random moment, over and over: the target is
// always the old file or the new one, and nothing is left beside it. A file
// of two links that SIGKILL cut short in the middle of its copy may be torn,
// but then the complete new content waits beside it for the next write.
struct Interruption {
    const char* name;
    int signal;
    bool twoLinks;
    bool charset;  // --save-charset rather than -o
};

[[maybe_unused]] void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }

class Interrupted : public ::testing::TestWithParam<Interruption> {};

// Loops of child runs, bounded in count and in time.
constexpr int kMostRuns = 30;
constexpr auto kMostTime = std::chrono::seconds(3);

TEST_P(Interrupted, LeavesTheOldFileOrTheNewAndNothingBeside) {
    const Interruption& c = GetParam();
    const ScratchFolder inputs;
    const std::string input = inputs.Write("in.txt", std::string(std::size_t{8} << 20, 'p'));
    const std::vector<std::string> options{"--layout", "lower"};
    std::vector<std::string> whole = options;
    if (c.charset) {
        whole.insert(whole.end(), {"--save-charset", inputs.Path("reference")});
    } else {
        whole.insert(whole.end(), {"-o", inputs.Path("reference"), input});
    }
    ASSERT_EQ(Spawn(whole, inputs, {}).status, 0);
    const std::string fresh = ReadFile(inputs.Path("reference"));
    const std::string old = "old";

    std::mt19937 random(static_cast<unsigned>(c.signal * 7919 + c.twoLinks * 2 + c.charset));
    // A table is written within the first milliseconds, the text within tens.
    std::uniform_int_distribution<int> moment(0, c.charset ? 12000 : 40000);
    const auto deadline = std::chrono::steady_clock::now() + kMostTime;
    int runs = 0;
    int cut = 0;
    int torn = 0;
    while (runs < kMostRuns && std::chrono::steady_clock::now() < deadline) {
        ++runs;
        ScratchFolder folder;
        const std::string target = folder.Write("target", old);
        std::vector<std::string> names{"target"};
        if (c.twoLinks) {
            ASSERT_EQ(::link(target.c_str(), folder.Path("other").c_str()), 0);
            names.push_back("other");
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> args = options;
        if (c.charset) {
            args.insert(args.end(), {"--save-charset", target});
        } else {
            args.insert(args.end(), {"-o", target, input});
        }
        const pid_t child = Start(args, "/dev/null", "/dev/null", {});
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, c.signal);
        const int status = WaitFor(child);
        ASSERT_TRUE(status == 0 || status == 128 + c.signal) << status;
        if (status != 0) ++cut;

        const std::string now = ReadFile(target);
        if (c.twoLinks) {
            EXPECT_EQ(ReadFile(folder.Path("other")), now) << "the names are no longer one file";
        }
        std::vector<std::string> left = folder.Names();
        // Only SIGKILL can come between a recovery copy's making and its
        // removal; it then holds the new content for the next write.
        const auto recovery = std::find_if(left.begin(), left.end(), [](const std::string& n) {
            return n.starts_with(".rs.r.");
        });
        if (recovery != left.end()) {
            EXPECT_TRUE(c.signal == SIGKILL && c.twoLinks) << *recovery;
            EXPECT_EQ(ReadFile(folder.Path(*recovery)), fresh);
        }
        if (now != old && now != fresh) {
            ++torn;
            ASSERT_TRUE(c.signal == SIGKILL && c.twoLinks) << "a torn file after run " << runs;
            ASSERT_NE(recovery, left.end()) << "torn, with nothing to finish it from";
        }
        if (recovery != left.end()) left.erase(recovery);
        // SIGKILL between the naming of a finished temporary and its rename
        // leaves the name, which the next write into the folder removes once
        // it has settled; the clock is put back rather than waited for.
        const auto named = std::find_if(left.begin(), left.end(), [](const std::string& n) {
            return n.starts_with(".rs.") && !n.starts_with(".rs.r.");
        });
        if (named != left.end()) {
            EXPECT_EQ(c.signal, SIGKILL) << *named;
            const struct timespec earlier[2] = {{std::time(nullptr) - 60, 0},
                                                {std::time(nullptr) - 60, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path(*named).c_str(), earlier, 0), 0);
            ASSERT_EQ(Spawn(args, inputs, {}).status, 0);
            EXPECT_EQ(ReadFile(target), fresh);
            left = folder.Names();
        }
        ASSERT_EQ(left, names) << "left behind after run " << runs;
    }
    std::printf("[  NOTE    ] %d runs, %d cut short, %d torn and recoverable\n", runs, cut, torn);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    ::testing::Values(Interruption{"SIGKILL_o", SIGKILL, false, false},
                      Interruption{"SIGINT_o", SIGINT, false, false},
                      Interruption{"SIGTERM_o", SIGTERM, false, false},
                      Interruption{"SIGHUP_o", SIGHUP, false, false},
                      Interruption{"SIGKILL_o_two_links", SIGKILL, true, false},
                      Interruption{"SIGTERM_o_two_links", SIGTERM, true, false},
                      Interruption{"SIGINT_o_two_links", SIGINT, true, false},
                      Interruption{"SIGKILL_save_charset", SIGKILL, false, true},
                      Interruption{"SIGTERM_save_charset", SIGTERM, false, true},
                      Interruption{"SIGKILL_save_charset_two_links", SIGKILL, true, true}),
    [](const ::testing::TestParamInfo<Interruption>& row) { return std::string(row.param.name); });

// Two runs writing one file at once: it ends as one run's text or the
// other's, never a mixture of their blocks.
class ConcurrentWriters : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentWriters, EndWithOneRunsTextWhole) {
    const bool twoLinks = GetParam();
    const ScratchFolder inputs;
    const std::string first(std::size_t{4} << 20, 'a');
    const std::string second(std::size_t{4} << 20, 'b');
    const std::string a = inputs.Write("a.txt", first);
    const std::string b = inputs.Write("b.txt", second);
    const auto deadline = std::chrono::steady_clock::now() + kMostTime;
    for (int run = 0; run < kMostRuns && std::chrono::steady_clock::now() < deadline; ++run) {
        ScratchFolder folder;
        const std::string target = folder.Write("target", "old");
        if (twoLinks) {
            ASSERT_EQ(::link(target.c_str(), folder.Path("other").c_str()), 0);
        }
        const pid_t one = Start({"-o", target, a}, "/dev/null", "/dev/null", {});
        const pid_t two = Start({"-o", target, b}, "/dev/null", "/dev/null", {});
        EXPECT_EQ(WaitFor(one), 0);
        EXPECT_EQ(WaitFor(two), 0);
        const std::string now = ReadFile(target);
        ASSERT_TRUE(now == first || now == second) << "a mixture after run " << run;
        if (twoLinks) {
            EXPECT_EQ(ReadFile(folder.Path("other")), now);
        }
        ASSERT_EQ(folder.Names().size(), twoLinks ? 2u : 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(OneFile, ConcurrentWriters, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& row) {
                             return std::string(row.param ? "TwoLinks" : "OneLink");
                         });

}  // namespace
}  // namespace runeshift::cli
