// SPDX-License-Identifier: GPL-3.0-or-later
// The window short of memory: a file whose text it cannot hold is refused with
// the loader's message, instead of Qt failing an allocation and ending the
// program.

#include <sys/resource.h>
#include <unistd.h>

#include <QThread>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core_fixture.hpp"
#include "event_loop.hpp"
#include "file_commands.hpp"
#include "gui_support.hpp"
#include "memory_budget.hpp"
#include "program.hpp"
#include "source_decoding.hpp"

namespace runeshift::testing {
namespace {

std::uint64_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Lowers the soft address-space limit to what the process uses now plus
// `headroom`, for the life of the object.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom) {
        ::getrlimit(RLIMIT_AS, &old_);
        struct rlimit lowered = old_;
        lowered.rlim_cur = AddressSpaceInUse() + headroom;
        applied_ = ::setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &old_); }
    [[nodiscard]] bool Applied() const { return applied_; }

private:
    struct rlimit old_ {};
    bool applied_ = false;
};

using MemoryLimitTest = GuiTest;

TEST_F(MemoryLimitTest, AFileTheWindowCannotHoldGivesTheLoadersError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory against the address-space limit";
#endif
    TempFolder folder;
    std::string text;
    while (text.size() < (std::size_t{8} << 20)) text += "The quick brown fox jumps over it.\r\n";
    // Small enough for the core's own copies, far too big for two editor panes.
    const std::string path = folder.Write("big.txt", text);
    text.clear();
    text.shrink_to_fit();
    LoadSourceFileOrReport(State(), Window(), folder.Write("small.txt", "small"));
    ASSERT_EQ(TextOf(ControlId::DecodedPane), "small");

    {
        const AddressSpaceLimit limit(std::uint64_t{24} << 20);
        ASSERT_TRUE(limit.Applied());
        LoadSourceFileOrReport(State(), Window(), path);
    }
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "error");
    EXPECT_EQ(Dialogs().messages[0].text, "Error reading\n" + path);
    EXPECT_EQ(TextOf(ControlId::SourcePane), "small");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), "small");

    // With the memory back, the same file loads.
    LoadSourceFileOrReport(State(), Window(), path);
    EXPECT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(TextOf(ControlId::SourcePane).size(), std::filesystem::file_size(path));
}

// A text the panes already hold counts as room: short of memory, the window
// still decodes what it shows.
TEST_F(MemoryLimitTest, WhatThePanesHoldCanStillBeDecodedAgain) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory against the address-space limit";
#endif
    TempFolder folder;
    std::string text;
    while (text.size() < (std::size_t{8} << 20)) text += "The quick brown fox jumps over it.\r\n";
    LoadSourceFileOrReport(State(), Window(), folder.Write("text.txt", text));
    ASSERT_EQ(TextOf(ControlId::DecodedPane).size(), text.size());

    const AddressSpaceLimit limit(std::uint64_t{24} << 20);
    ASSERT_TRUE(limit.Applied());
    ASSERT_LT(PaneCapacityFor(AvailableMemory()), text.size()) << "the limit leaves too much";
    SetCellAndEntry(State(), 'T', "t");
    Redecode(State());
    const Text decoded = TextOf(ControlId::DecodedPane);
    ASSERT_EQ(decoded.size(), text.size());
    EXPECT_EQ(decoded.substr(0, 9), "the quick");
    EXPECT_TRUE(Dialogs().messages.empty());
}

// A charset costs memory by its longest line: one longer than memory holds is
// refused like an unreadable file, and the table and the cells stay.
TEST_F(MemoryLimitTest, ACharsetLineBeyondMemoryGivesTheReadError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory against the address-space limit";
#endif
    TempFolder folder;
    const std::string path =
        folder.Write("huge.charset", "065=a\r\n113=" + std::string(std::size_t{96} << 20, 'z'));
    const SubstitutionTable before = State().table;
    Dialogs().fileAnswers.push_back(path);
    {
        const AddressSpaceLimit limit(std::uint64_t{24} << 20);
        ASSERT_TRUE(limit.Applied());
        Command(CommandId::LoadCharset);
    }
    ASSERT_EQ(Dialogs().messages.size(), 1U);
    EXPECT_EQ(Dialogs().messages[0].title, "Ошибка");
    EXPECT_EQ(Dialogs().messages[0].text, "Ошибка чтения\n" + path);
    EXPECT_EQ(State().table, before);
    EXPECT_EQ(TextOf(CellControl(65)), "A");
    EXPECT_EQ(TextOf(CellControl(113)), "q");
}

// Under an address-space limit the threads that Qt starts (the raster
// engine's helpers among them) must be able to start: with the default stack
// of 8 MiB a few of them did not, and Qt then waited for them forever.
TEST(ThreadsUnderALimit, StartOnceFittedToTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory against the address-space limit";
#endif
    constexpr int kThreads = 8;
    const AddressSpaceLimit limit(std::uint64_t{24} << 20);
    ASSERT_TRUE(limit.Applied());
    ASSERT_TRUE(FitThreadsToAddressSpace());
    // Started at once, as Qt's own are, and each tells that it ran.
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(std::unique_ptr<QThread>(QThread::create([&ran] { ++ran; })));
        threads.back()->start();
    }
    for (const auto& thread : threads) thread->wait();
    EXPECT_EQ(ran.load(), kThreads);
}

TEST(ParseMemAvailable, ReadsTheKilobyteFigureOfItsOwnLine) {
    const struct {
        const char* meminfo;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:   2048 kB\n", 2048 * 1024},
        {"MemAvailable:0 kB\n", 0},
        {"MemTotal: 1 kB\nXMemAvailable: 5 kB\n", std::nullopt},  // not a line of its own
        {"MemTotal: 1 kB\n", std::nullopt},                       // old kernels lack it
        {"MemAvailable: lots\n", std::nullopt},
        {"MemAvailable: 99999999999999999999 kB\n", std::nullopt},  // overflows
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMemAvailable(c.meminfo), c.bytes) << c.meminfo;
}

}  // namespace
}  // namespace runeshift::testing
