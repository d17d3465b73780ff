// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace runeshift {

enum class ReadStatus {
    Ok,
    OpenFailed,  // missing, a folder, no access
    ReadFailed,  // an I/O error after opening
    TooLarge,    // more than the caller's limit, or more than memory holds
};

struct FileContents {
    ReadStatus status = ReadStatus::Ok;
    std::string bytes;
    int error = 0;  // errno of the failure, 0 for TooLarge
};

// Reads a whole file without ever blocking on it: a FIFO, a device or a socket
// is not read and gives no bytes, as an empty file does. Only bytes actually
// read are returned.
[[nodiscard]] FileContents ReadWholeFile(const std::string& path, std::uint64_t maxBytes);

// The size of a regular file; 0 for anything else (a folder, a FIFO, a device)
// and -1 when the file cannot be looked up.
[[nodiscard]] std::int64_t FileSize(const std::string& path);

// Replaces the file at `path` with `bytes` through a temporary file in the same
// folder, so that a failed write never leaves a half-written or emptied file.
// Returns 0 or the errno of the failure.
[[nodiscard]] int WriteFileAtomically(const std::string& path, const std::string& bytes);

// A short human reason for an errno value (strerror, thread-safe form).
[[nodiscard]] std::string ErrorText(int error);

}  // namespace runeshift
