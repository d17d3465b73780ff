// SPDX-License-Identifier: GPL-3.0-or-later
// Whole folders through the built runeshift-decode: per-file outputs, walks,
// workers, the report, and kills in the middle of an in-place run.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch_report.hpp"
#include "batch_walk.hpp"
#include "cli_test_support.hpp"
#include "decode_options.hpp"
#include "iconv_support.hpp"
#include "parse_outcome.hpp"

namespace runeshift::cli {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchFolder;


struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal
    std::string out;
    std::string err;
};

using SpawnWay = testing::ChildWay;
using testing::kNobody;

pid_t Start(const std::vector<std::string>& args, const std::string& outPath,
            const std::string& errPath, const SpawnWay& way) {
    return testing::StartChild(RUNESHIFT_DECODE_PROGRAM, args, outPath, errPath, way);
}

int Wait(pid_t pid) { return testing::WaitForChild(pid); }

// The captures live outside the tree, so that a walk never meets them.
RunResult Decode(const std::vector<std::string>& args, const SpawnWay& way = {}) {
    static const ScratchFolder captures;
    ::chmod(captures.Root().c_str(), 0777);
    const std::string out = captures.Path("stdout");
    const std::string err = captures.Path("stderr");
    // Made afresh each time, so that a child run as nobody may create them.
    fs::remove(out);
    fs::remove(err);
    RunResult run;
    run.status = Wait(Start(args, out, err, way));
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

std::string Prose() {
    static const std::string prose = runeshift::testing::ReadTestFile("russian_prose.txt");
    return prose;
}

// Russian prose in a code page, as a file of that page would hold it.
std::string ProseIn(const std::string& page, std::size_t start = 0, std::size_t length = 1200) {
    // Cut at a character: Cyrillic letters take two bytes in UTF-8.
    std::string text = Prose();
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    std::size_t end = std::min(text.size(), start + length);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    text = text.substr(start, end - start);
    if (page == "UTF-8") return text;
    const auto converted = runeshift::testing::Iconv(text, "UTF-8", page);
    if (!converted) throw std::runtime_error("iconv cannot convert the prose to " + page);
    return *converted;
}

// Every name under a folder, relative, sorted; links are not followed.
std::vector<std::string> NamesUnder(const fs::path& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it)
        names.push_back(fs::relative(it->path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A small archive: nested folders, files in three pages and in UTF-8, a name
// with a line break, a link to a file outside the tree and, when it can be
// made so, a file that cannot be read.
class Archive : public ::testing::Test {
protected:
    struct File {
        std::string name;
        std::string bytes;
    };

    void SetUp() override {
        root = folder.Root() / "archive";
        fs::create_directories(root / "sub" / "deeper");
        files = {
            {"koi.txt", ProseIn("KOI8-R", 0)},
            {"sub/dos.txt", ProseIn("CP866", 600)},
            {"sub/deeper/koi2.txt", ProseIn("KOI8-R", 1500)},
            {"sub/new\nline.txt", ProseIn("KOI8-R", 300)},
            {"win.txt", ProseIn("CP1251", 900)},  // already right: unchanged
            {"uniform.txt", std::string(500, '\xEE')},  // refused by --auto: no text
            {"notes.md", ProseIn("KOI8-R", 2000, 600)},
        };
        for (const File& file : files) folder.Write("archive/" + file.name, file.bytes);
        outside = folder.Write("outside.txt", ProseIn("KOI8-R", 100));
        fs::create_symlink(outside, root / "sub" / "link.txt");
        unreadable = (root / "sub" / "locked.txt").string();
        folder.Write("archive/sub/locked.txt", ProseIn("KOI8-R", 50));
        ::chmod(unreadable.c_str(), 0);
        if (::geteuid() == 0) {
            // Run as nobody, to whom the rest belongs: then mode 000 keeps it out.
            for (const std::string& name : NamesUnder(folder.Root())) {
                if (folder.Root() / name != fs::path(unreadable))
                    (void)!::lchown((folder.Root() / name).c_str(), kNobody, kNobody);
            }
            (void)!::chown(folder.Root().c_str(), kNobody, kNobody);
        }
        way.workingFolder = folder.Root().string();
        way.asNobody = true;
        // The decoder itself must be reachable as nobody.
        const RunResult probe = Decode({"--version"}, way);
        if (probe.status == 127) GTEST_SKIP() << "the user nobody cannot run the built decoder here";
    }

    // What --auto makes of one file's bytes, as a run on its own writes it.
    std::string AutoDecoded(const std::string& bytes) {
        const std::string path = folder.Write("reference", bytes);
        const RunResult run = Decode({"--auto", path});
        EXPECT_EQ(run.status, 0) << run.err;
        fs::remove(path);
        return run.out;
    }

    // Writes a file of the archive, owned as the rest is.
    void Put(const std::string& name, const std::string& bytes) const {
        const std::string path = folder.Write("archive/" + name, bytes);
        if (::geteuid() == 0) (void)!::lchown(path.c_str(), kNobody, kNobody);
    }

    std::string Bytes(const std::string& name) const { return ReadFile((root / name).string()); }

    std::string Original(const std::string& name) const {
        for (const File& file : files) {
            if (file.name == name) return file.bytes;
        }
        throw std::runtime_error("no file " + name);
    }

    ScratchFolder folder;
    fs::path root;
    std::vector<File> files;
    std::string outside;
    std::string unreadable;
    SpawnWay way;
};

// The files that --auto converts, and the ones it must leave as they are.
const std::vector<std::string> kConverted{"koi.txt", "notes.md", "sub/deeper/koi2.txt",
                                          "sub/dos.txt", "sub/new\nline.txt"};

TEST_F(Archive, InPlaceConvertsEveryFileAndLeavesTheRefusedAndUnreadableOnesAlone) {
    std::map<std::string, std::string> expected;
    for (const std::string& name : kConverted) expected[name] = AutoDecoded(Original(name));
    const std::vector<std::string> namesBefore = NamesUnder(root);
    struct stat winBefore {};
    ASSERT_EQ(::stat((root / "win.txt").c_str(), &winBefore), 0);

    const RunResult run = Decode({"--auto", "-r", "--in-place", "-j", "3", "archive"}, way);
    EXPECT_EQ(run.status, 1) << run.err;
    for (const auto& [name, text] : expected) EXPECT_EQ(Bytes(name), text) << name;
    EXPECT_EQ(Bytes("win.txt"), Original("win.txt"));
    EXPECT_EQ(Bytes("uniform.txt"), Original("uniform.txt"));
    // A file whose result is its own bytes is not even rewritten.
    struct stat winAfter {};
    ASSERT_EQ(::stat((root / "win.txt").c_str(), &winAfter), 0);
    EXPECT_EQ(winAfter.st_ino, winBefore.st_ino);
    // The link is not followed out of the tree, and no temporary is left.
    EXPECT_EQ(ReadFile(outside), ProseIn("KOI8-R", 100));
    EXPECT_TRUE(fs::is_symlink(root / "sub" / "link.txt"));
    EXPECT_EQ(NamesUnder(root), namesBefore);
    // One line for each file that was not done, naming it, escaped.
    EXPECT_NE(run.err.find("archive/uniform.txt: no table makes it read as"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("archive/sub/locked.txt: Permission denied"), std::string::npos)
        << run.err;
    ::chmod(unreadable.c_str(), 0600);
    EXPECT_EQ(ReadFile(unreadable), ProseIn("KOI8-R", 50));
}

TEST_F(Archive, InPlaceWithASuffixKeepsEachOldFileAsSedDoes) {
    struct Case {
        std::string suffix;
        std::string backupOf;  // the backup's name for "koi.txt"
    };
    const Case cases[] = {{".orig", "koi.txt.orig"}, {"old-*", "old-koi.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        Put("koi.txt", Original("koi.txt"));
        const RunResult run =
            Decode({"--table", "koi8-r", "--in-place=" + c.suffix, "archive/koi.txt"}, way);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Bytes(c.backupOf), Original("koi.txt"));
        EXPECT_NE(Bytes("koi.txt"), Original("koi.txt"));
        // A second run replaces the backup with the file as it was then.
        const std::string once = Bytes("koi.txt");
        EXPECT_EQ(Decode({"--table", "koi8-r", "--in-place=" + c.suffix, "archive/koi.txt"}, way)
                      .status,
                  0);
        EXPECT_EQ(Bytes(c.backupOf), once);
    }
    // A file with nothing to change gets no backup.
    Put("ascii.txt", "plain ASCII\r\n");
    EXPECT_EQ(Decode({"--table", "cp1251", "--in-place=.orig", "archive/ascii.txt"}, way).status, 0);
    EXPECT_FALSE(fs::exists(root / "ascii.txt.orig"));
}

TEST_F(Archive, OutputDirMirrorsTheTreeAndIsNeverWalkedItself) {
    const RunResult run = Decode({"--auto", "-r", "archive", "--output-dir", "archive/fixed"}, way);
    EXPECT_EQ(run.status, 1) << run.err;
    const fs::path fixed = root / "fixed" / "archive";
    for (const std::string& name : kConverted)
        EXPECT_EQ(ReadFile((fixed / name).string()), AutoDecoded(Original(name))) << name;
    EXPECT_EQ(ReadFile((fixed / "win.txt").string()), Original("win.txt"));
    // Refused and unreadable files get no output; the inputs are as they were.
    EXPECT_FALSE(fs::exists(fixed / "uniform.txt"));
    EXPECT_FALSE(fs::exists(fixed / "sub" / "link.txt"));
    for (const File& file : files) EXPECT_EQ(Bytes(file.name), file.bytes) << file.name;

    // Again, with the results inside the tree: they are not inputs.
    const RunResult again =
        Decode({"--auto", "-r", "archive", "--output-dir", "archive/fixed", "--report", "-"}, way);
    for (const std::string& line : Lines(again.out))
        EXPECT_EQ(line.find("archive/fixed"), std::string::npos) << line;
}

TEST_F(Archive, ReportOntoAnInputIsRefusedWithItsNameOnOneLine) {
    const std::string input = "archive/sub/new\nline.txt";
    const RunResult run = Decode({"--auto", "--in-place", "--report", input, input}, way);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("--report would overwrite the input archive/sub/new\\x0Aline.txt"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Bytes("sub/new\nline.txt"), Original("sub/new\nline.txt"));
}

TEST_F(Archive, ReportHasOneLinePerInputInTheirOrder) {
    const RunResult run = Decode({"--auto", "-r", "--in-place", "--report", "report.tsv", "-j", "4",
                            "archive", "missing.txt"},
                           way);
    EXPECT_EQ(run.status, 1);
    std::vector<std::vector<std::string>> fields;
    for (const std::string& line : Lines(ReadFile(folder.Path("report.tsv")))) {
        std::vector<std::string> row;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) row.push_back(field);
        ASSERT_EQ(row.size(), 6u) << line;
        fields.push_back(row);
    }
    struct Expected {
        std::string path, outcome, table;
    };
    // Name order, folders where their names fall; the link is skipped.
    const std::vector<Expected> expected{
        {"archive/koi.txt", "changed", "koi8-r"},
        {"archive/notes.md", "changed", "koi8-r"},
        {"archive/sub/deeper/koi2.txt", "changed", "koi8-r"},
        {"archive/sub/dos.txt", "changed", "cp866"},
        {"archive/sub/locked.txt", "failed", "auto"},
        {"archive/sub/new\\nline.txt", "changed", "koi8-r"},
        {"archive/uniform.txt", "refused", "auto"},
        {"archive/win.txt", "unchanged", "cp1251"},
        {"missing.txt", "failed", "auto"},
    };
    ASSERT_EQ(fields.size(), expected.size()) << ReadFile(folder.Path("report.tsv"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& row = fields[i];
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[0], expected[i].path);
        EXPECT_EQ(row[1], expected[i].outcome);
        EXPECT_EQ(row[2], expected[i].table);
        const bool found = expected[i].outcome == "changed" || expected[i].outcome == "unchanged";
        EXPECT_EQ(row[3], found ? "ru" : "-");
        // A score as --guess prints it, and a reason only where one is due.
        if (found) {
            EXPECT_LT(std::stod(row[4]), 0.0);
        } else {
            EXPECT_EQ(row[4], "-");
        }
        EXPECT_EQ(row[5] == "-", found) << row[5];
    }
    EXPECT_EQ(fields[6][5],
              "no table makes it read as Russian, Ukrainian, Belarusian, Bulgarian, Serbian or "
              "Macedonian");
    EXPECT_EQ(fields[8][5], "No such file or directory");
}

TEST_F(Archive, PatternsChooseFilesAsGrepDoes) {
    struct Case {
        std::vector<std::string> patterns;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {{"--include=*.txt", "--exclude=koi*"},
         {"archive/sub/dos.txt", "archive/sub/locked.txt", "archive/sub/new\\nline.txt",
          "archive/uniform.txt", "archive/win.txt"}},
        {{"--include=*.md"}, {"archive/notes.md"}},
        {{"--exclude=*.txt", "--include=koi*"},
         {"archive/koi.txt", "archive/notes.md", "archive/sub/deeper/koi2.txt"}},
        {{"--exclude-dir=sub", "--include=*.txt"},
         {"archive/koi.txt", "archive/uniform.txt", "archive/win.txt"}},
        {{"--exclude-dir=deeper", "--include=koi*"}, {"archive/koi.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--table", "koi8-r", "-r", "--report", "-", "--output-dir",
                                      "out"};
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        args.push_back("archive");
        const RunResult run = Decode(args, way);
        std::vector<std::string> taken;
        for (const std::string& line : Lines(run.out)) taken.push_back(line.substr(0, line.find('\t')));
        EXPECT_EQ(taken, c.taken) << c.patterns.front();
    }
}

TEST_F(Archive, TheSameFileReachedTwiceIsConvertedOnce) {
    fs::create_hard_link(root / "koi.txt", root / "second-name.txt");
    const std::string expected = AutoDecoded(Original("koi.txt"));
    const RunResult run = Decode({"--table", "koi8-r", "--in-place", "archive/koi.txt",
                            "./archive/koi.txt", "archive/sub/../koi.txt", "archive/second-name.txt"},
                           way);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Bytes("koi.txt"), expected);
    EXPECT_EQ(Bytes("second-name.txt"), expected);
}

TEST_F(Archive, FollowsLinksOnlyWhenAsked) {
    const RunResult plain = Decode({"--table", "koi8-r", "-r", "--report", "-", "--output-dir", "o1",
                              "--include=link.txt", "archive"},
                             way);
    EXPECT_EQ(plain.out, "");
    const RunResult followed = Decode({"--table", "koi8-r", "-R", "--report", "-", "--output-dir", "o2",
                                 "--include=link.txt", "archive"},
                                way);
    EXPECT_EQ(followed.out.substr(0, followed.out.find('\t')), "archive/sub/link.txt");
    EXPECT_EQ(ReadFile(folder.Path("o2/archive/sub/link.txt")).empty(), false);
    EXPECT_EQ(ReadFile(outside), ProseIn("KOI8-R", 100));
}

// Files of very different sizes, some missing, decoded by many workers: the
// text and the messages come out as one worker writes them.
TEST(DecodeInOrder, StandardOutputKeepsTheOrderOfTheFiles) {
    const ScratchFolder folder;
    std::vector<std::string> args{"--table", "koi8-r", "--utf8"};
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        const std::string name = std::string(1, 'f').append(std::to_string(i));
        if (i % 17 == 5) {
            args.push_back(folder.Path("missing-" + name));
            continue;
        }
        // A few files far beyond what the run holds for a file whose turn
        // has not come, so that they wait and then stream.
        const std::size_t size = i % 20 == 3 ? (std::size_t{24} << 20) : random() % 30000;
        std::string bytes = ProseIn("KOI8-R", static_cast<std::size_t>(random() % 2000));
        std::string content;
        while (content.size() < size) content += bytes;
        content.resize(size);
        args.push_back(folder.Write(name, content));
    }
    auto one = args;
    one.insert(one.end(), {"-j", "1"});
    auto many = args;
    many.insert(many.end(), {"-j", "8"});
    const RunResult sequential = Decode(one);
    const RunResult parallel = Decode(many);
    EXPECT_EQ(sequential.status, 1);
    EXPECT_EQ(parallel.status, 1);
    EXPECT_GT(sequential.out.size(), std::size_t{70} << 20);
    EXPECT_TRUE(parallel.out == sequential.out) << "the decoded text differs";
    EXPECT_EQ(parallel.err, sequential.err);
}

// kill -9 at random moments of an in-place run over many files: each file is
// either as it was or fully converted, its backup absent or the old file.
// The new content is written into an unnamed file, which a kill removes with
// the process; it only gets a name to be renamed over the old file, and a
// kill in that moment leaves the name, hidden and marked with the process's
// id, for the next write into the folder to remove. Nothing else may be left.
TEST(InPlaceKills, LeaveEveryFileOldOrNewAndNoTemporary) {
    const ScratchFolder folder;
    const ScratchFolder captures;
    constexpr int kFiles = 120;
    std::vector<std::string> olds, news;
    for (int i = 0; i < kFiles; ++i) {
        std::string bytes;
        while (bytes.size() < 40000) bytes += ProseIn("KOI8-R", static_cast<std::size_t>(i * 13));
        olds.push_back(bytes);
        const std::string path = folder.Write("reference", bytes);
        news.push_back(Decode({"--table", "koi8-r", path}).out);
    }
    fs::remove(folder.Path("reference"));
    std::mt19937 random(11);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int killed = 0;
    bool leftAny = false;
    std::vector<std::string> killedMarks;  // the hidden names of the runs killed
    for (int round = 0; round < 30 && std::chrono::steady_clock::now() < deadline; ++round) {
        const bool backups = round % 2 == 1;
        std::set<std::string> expectedNames;
        std::vector<std::string> args{"--table", "koi8-r", "-j", "4",
                                      backups ? "--in-place=.orig" : "--in-place"};
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            fs::remove(folder.Path(name + ".orig"));
            args.push_back(folder.Write(name, olds[static_cast<std::size_t>(i)]));
            expectedNames.insert(name);
        }
        const pid_t pid = Start(args, captures.Path("out"), captures.Path("err"), SpawnWay{});
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
        ::kill(pid, SIGKILL);
        if (Wait(pid) == 128 + SIGKILL) ++killed;
        killedMarks.push_back(".rs." + std::to_string(pid) + ".");
        for (const std::string& name : folder.Names()) {
            if (expectedNames.contains(name)) continue;
            if (std::any_of(killedMarks.begin(), killedMarks.end(),
                            [&](const std::string& mark) { return name.starts_with(mark); })) {
                leftAny = true;
                continue;
            }
            // Otherwise only backups may be added, and only with a suffix.
            EXPECT_TRUE(backups && name.ends_with(".orig")) << "left behind: " << name;
        }
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = folder.Path("file" + std::to_string(i) + ".txt");
            const std::string now = ReadFile(name);
            const bool isOld = now == olds[static_cast<std::size_t>(i)];
            const bool isNew = now == news[static_cast<std::size_t>(i)];
            EXPECT_TRUE(isOld || isNew) << name << " is torn (" << now.size() << " bytes)";
            if (backups && fs::exists(name + ".orig")) {
                EXPECT_EQ(ReadFile(name + ".orig"), olds[static_cast<std::size_t>(i)]) << name;
            }
            if (backups && isNew) {
                EXPECT_TRUE(fs::exists(name + ".orig")) << name;
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(killed, 0) << "no run was killed before it ended";
    if (!leftAny) return;
    // The names of the dead are removed by the next write into the folder,
    // once they are old enough not to be a writer's on another machine that
    // has not locked its file yet.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const std::string one = folder.Write("one.txt", olds.front());
    EXPECT_EQ(Decode({"--table", "koi8-r", "--in-place", one}).status, 0);
    for (const std::string& name : folder.Names())
        EXPECT_FALSE(name.starts_with(".rs")) << "left behind: " << name;
}

// A FIFO named as an operand of --in-place has no writer: it is refused at
// once, never waited on, and stays what it was.
TEST(InPlace, RefusesAFifoWithoutWaitingForAWriter) {
    ScratchFolder folder;
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = folder.Write("good.txt", "\xF0\xD2\xC9\xD7\xC5\xD4\n");  // KOI8-R
    const pid_t pid = Start({"--table", "koi8-r", "--in-place", fifo, good}, folder.Path("out"),
                            folder.Path("err"), SpawnWay{});
    int wait = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 1000 && (ended = ::waitpid(pid, &wait, WNOHANG)) == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        (void)Wait(pid);
        FAIL() << "the run waited for a writer of the FIFO";
    }
    ASSERT_TRUE(WIFEXITED(wait));
    EXPECT_EQ(WEXITSTATUS(wait), 1);
    const std::string err = ReadFile(folder.Path("err"));
    EXPECT_NE(err.find("fifo: not a regular file, which --in-place leaves as it is"),
              std::string::npos)
        << err;
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // The other file is done all the same.
    EXPECT_EQ(ReadFile(good), "\xCF\xF0\xE8\xE2\xE5\xF2\n");
}

TEST(BatchOptions, RefuseWhatAPerFileRunCannotDo) {
    const std::vector<std::vector<std::string>> refused{
        {"--in-place", "-o", "out", "a"},
        {"--in-place", "--output-dir", "d", "a"},
        {"--output-dir", "d", "--save-charset", "t.charset", "a"},
        {"--in-place"},
        {"--in-place", "-"},
        {"--in-place=bak/", "a"},
        {"-j", "0", "a"},
        {"--jobs=x", "a"},
        {"--guess", "--report", "r", "a"},
        {"--report", "-", "a"},
        {"--include=", "a"},
    };
    for (const auto& args : refused) {
        const testing::ParseOutcome parsed = testing::Parse(args);
        EXPECT_EQ(parsed.action, testing::ParseOutcome::Action::UsageError) << args.front();
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
    }
    const testing::ParseOutcome taken =
        testing::Parse({"--in-place=.bak", "-r", "-j4", "--out", "x", "--report=r", "d"});
    ASSERT_EQ(taken.action, testing::ParseOutcome::Action::UsageError);  // --out is --output
    const testing::ParseOutcome good =
        testing::Parse({"--in-place=.bak", "-r", "-j4", "--report=r", "d"});
    ASSERT_EQ(good.action, testing::ParseOutcome::Action::Run) << good.error;
    EXPECT_EQ(good.options.inPlaceSuffix, ".bak");
    EXPECT_EQ(good.options.jobs, 4u);
    EXPECT_TRUE(good.options.recursive);
    // Without '=', the next argument is a FILE, not a suffix.
    const testing::ParseOutcome bare = testing::Parse({"--in-place", ".bak"});
    EXPECT_EQ(bare.options.inPlaceSuffix, "");
    EXPECT_EQ(bare.options.files, std::vector<std::string>{".bak"});
}

TEST(BatchNames, PlaceUnderTheFolderNeverLeavesIt) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b.txt", "a/b.txt"},       {"./a//b.txt", "a/b.txt"}, {"/etc/passwd", "etc/passwd"},
        {"../../x.txt", "x.txt"},     {"a/../../y", "y"},        {"a/./b/../c", "a/c"},
    };
    for (const auto& [path, placed] : cases) EXPECT_EQ(PlaceUnderFolder(path), placed) << path;
}

TEST(BatchNames, ReportFieldsEscapeWhatWouldBreakALine) {
    ReportLine line;
    line.path = "a\tb\nc\\d\x01";
    line.outcome = BatchOutcome::Changed;
    line.table = "koi8-r";
    line.language = "ru";
    line.score = -1.5;
    EXPECT_EQ(FormatReportLine(line), "a\\tb\\nc\\\\d\\x01\tchanged\tkoi8-r\tru\t-1.500\t-\n");
}

}  // namespace
}  // namespace runeshift::cli
