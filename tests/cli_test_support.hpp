// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared pieces of the command-line tests: a private temporary folder with
// byte-exact files, and a run of the built decoder with its streams captured.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace runeshift::cli::testing
