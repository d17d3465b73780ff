// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared pieces of the command-line tests: a private temporary folder with
// byte-exact files, and a run of the built decoder with its streams captured.

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.hpp"

extern char** environ;

namespace runeshift::cli::testing {

using ScratchFolder = runeshift::testing::TempFolder;

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// What the decoder's standard input and output are connected to.
struct Streams {
    std::optional<std::string> input =
        std::nullopt;             // bytes for standard input; /dev/null when unset
    int inputFd = -1;             // or a descriptor handed on as it is
    std::string outputPath = {};  // standard output; a capture file when empty
};

// Runs the built decoder with `args` and waits for it.
inline Outcome RunDecoder(const std::string& program, const std::vector<std::string>& args,
                          const ScratchFolder& folder, const Streams& streams = {}) {
    const std::string inPath =
        streams.input ? folder.Write("captured-stdin", *streams.input) : "/dev/null";
    const std::string outPath =
        streams.outputPath.empty() ? folder.Path("captured-stdout") : streams.outputPath;
    const std::string errPath = folder.Path("captured-stderr");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.inputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.inputFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    int wait = 0;
    while (::waitpid(pid, &wait, 0) < 0) {
    }

    Outcome outcome;
    outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    if (streams.outputPath.empty()) outcome.out = ReadFile(outPath);
    outcome.err = ReadFile(errPath);
    return outcome;
}

// The user nobody, whom a child started as root becomes so that mode 000
// means unreadable for it too.
inline constexpr uid_t kNobody = 65534;

// How a child is started: in which folder, as nobody when the tests run as
// root, and under which limit of address space (RLIMIT_AS, 0 for none).
struct ChildWay {
    std::string workingFolder = {};
    bool asNobody = false;
    std::uint64_t addressSpace = 0;
};

// Starts `program` with `args` in a child whose standard input is /dev/null
// and whose output and errors go to the given files; its pid.
inline pid_t StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::string& outPath, const std::string& errPath,
                        const ChildWay& way = {}) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool dropRoot = way.asNobody && ::geteuid() == 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        if (!way.workingFolder.empty() && ::chdir(way.workingFolder.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (dropRoot &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        if (way.addressSpace != 0) {
            const struct rlimit limit { way.addressSpace, way.addressSpace };
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status of a started child, or 128 and the signal that ended it.
inline int WaitForChild(pid_t pid) {
    int wait = 0;
    while (::waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
}

}  // namespace runeshift::cli::testing
