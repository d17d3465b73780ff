// SPDX-License-Identifier: GPL-3.0-or-later
#include "own_files.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "charset_file.hpp"
#include "errors.hpp"
#include "file_io.hpp"

namespace runeshift {

namespace {

// Reads and replaces files for callers that carry on when either fails: a missing file reads as
// empty, other errors end here as one stderr line and a nullopt or false. KeepTable turns the
// table into bytes and hands them to WriteStateFile, which makes the folder and then replaces the
// file atomically. Reason words the error for both directions.
std::string Reason(const Error& error) {
    switch (error.kind) {
        case ErrorKind::NotRegular:
            return "not a regular file";
        case ErrorKind::DanglingLink:
            return "a symbolic link to nothing";
        case ErrorKind::TooLarge:
            return "larger than a file of ours can be";
        case ErrorKind::OutOfMemory:
            return "out of memory";
        default:
            return ErrorText(error.number);
    }
}

// The window has no one to show these to but the terminal it was started from.
void Complain(std::string_view doing, std::string_view what, const std::string& path,
              const std::string& reason) {
    // A string_view need not end in a zero byte, so its length goes along as the precision, an
    // int.
    std::fprintf(stderr, "runeshift: %.*s %.*s in %s: %s\n", static_cast<int>(doing.size()),
                 doing.data(), static_cast<int>(what.size()), what.data(),
                 EscapeControls(path).c_str(), reason.c_str());
}

}  // namespace

std::optional<std::string> ReadStateFile(const std::string& path, std::string_view what) {
    Result<std::string> bytes = ReadOwnFile(path, kMaxStateFileBytes);
    if (bytes) return std::move(bytes.value());
    const Error& error = bytes.error();
    // ENOENT from the open alone counts as empty; a dangling link has its own kind, so it is
    // reported and gives nullopt.
    if (error.kind == ErrorKind::OpenFailed && error.number == ENOENT) return std::string();
    Complain("ignoring the", what, path, Reason(error));
    return std::nullopt;
}

bool KeepTable(const SubstitutionTable& table, const std::string& path) {
    std::string bytes;
    // Formatting comes before any disk work, so running out of memory here leaves the old file as
    // it was.
    try {
        bytes = FormatCharset(table);
    } catch (const std::bad_alloc&) {
        Complain("cannot keep the", "table", path, "out of memory");
        return false;
    }
    return WriteStateFile(path, bytes, "table");
}

bool WriteStateFile(const std::string& path, std::string_view bytes, std::string_view what) {
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), made);
    // The error code decides, since create_directories also returns false for a folder that
    // already exists.
    if (made) {
        Complain("cannot keep the", what, path, made.message());
        return false;
    }
    const Status written =
        WriteFileAtomically(path, bytes, Blocking::Never, Destination::RegularFile);
    if (written) return true;
    Complain("cannot keep the", what, path, Reason(written.error()));
    return false;
}

}  // namespace runeshift
