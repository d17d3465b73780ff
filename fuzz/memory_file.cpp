// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace runeshift::fuzz {

namespace {

// The machine, not the input, failed: no point in calling it a finding.
[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "memory file: %s: %s\n", what, std::strerror(errno));
    std::exit(2);
}

}  // namespace

MemoryFile::MemoryFile(std::string_view contents)
    : fd_(::memfd_create("runeshift-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) Broken("memfd_create");
    // The path names the descriptor in this process's own table, so it resolves only here and only
    // while fd_ stays open.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    Replace(contents);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::Replace(std::string_view contents) {
    // Emptied first, so that shorter contents leave no tail of the longer ones before them.
    if (::ftruncate(fd_, 0) != 0) Broken("ftruncate");
    std::size_t done = 0;
    while (done < contents.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from `done`. A result of 0
        // counts as failure, since it would otherwise loop for ever.
        const ssize_t written =
            ::pwrite(fd_, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (written <= 0) Broken("pwrite");
        done += static_cast<std::size_t>(written);
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) Broken("lseek");
}

std::string MemoryFile::Contents() const {
    std::string contents;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        // Reads at its own position, which leaves the descriptor's offset where a user of Fd() had
        // it.
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
        if (got < 0) Broken("pread");
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return contents;
}

}  // namespace runeshift::fuzz
