// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace runeshift::fuzz {

// A file that lives in memory only (memfd), reachable by path through
// /proc/self/fd: the targets hand the code under test a real file to open,
// a hundred thousand times a minute, without touching the disk.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view contents = {});
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile();

    [[nodiscard]] int Fd() const { return fd_; }
    [[nodiscard]] const std::string& Path() const { return path_; }

    // Replaces the whole contents and moves the descriptor's offset to the start.
    void Replace(std::string_view contents);
    [[nodiscard]] std::string Contents() const;

private:
    int fd_;
    std::string path_;
};

}  // namespace runeshift::fuzz
