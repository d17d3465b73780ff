// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.hpp"

#include <fcntl.h>
#include <linux/falloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace runeshift {

// Works on the text alone and asks the file system nothing: "a/b" gives "a", and "a/b/" gives
// "a/b". The root is a case of its own because cutting "/x" at its slash would leave an empty
// string, which names no folder.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        // Only EINTR is retried. Any other failure goes back as -1 with errno untouched, and the
        // callers put that errno into their Error.
        if (got >= 0 || errno != EINTR) return got;
    }
}

// The source is left at -1 and unowned, so its destructor closes nothing. Otherwise the number
// would be closed twice, the second time perhaps after the system had given it to another file.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_) {
    other.fd_ = -1;
    other.owned_ = false;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep. The errno
    // of closing the old descriptor is dropped here, so a writer that needs it calls Close first.
    if (this != &other) {
        (void)Close();
        fd_ = other.fd_;
        owned_ = other.owned_;
        other.fd_ = -1;
        other.owned_ = false;
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { (void)Close(); }

// Both fields are reset even when close fails, so a second call gives 0 and touches nothing. Linux
// frees the number even on an error, and a retry could hit a file opened since. A borrowed
// descriptor is merely forgotten.
int FileDescriptor::Close() {
    int error = 0;
    if (owned_ && fd_ >= 0 && ::close(fd_) != 0) error = errno;
    fd_ = -1;
    owned_ = false;
    return error;
}

std::optional<FileIdentity> IdentifyPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> IdentifyDescriptor(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Tries three ways in turn: the whole path, then its folder with the name added, then a purely
// textual clean-up. With an existing "/w/sub" and "/w" as the working folder, a new "sub/../a" has
// the folder "sub/..", which resolves to "/w" and gives "/w/a".
std::string ResolvedPath(const std::string& path) {
    const auto resolve = [](const std::string& name) -> std::optional<std::string> {
        // Given a null buffer, realpath allocates the result with malloc, hence the free below
        // once it is copied.
        char* resolved = ::realpath(name.c_str(), nullptr);
        if (resolved == nullptr) return std::nullopt;
        std::string text(resolved);
        std::free(resolved);
        return text;
    };
    if (std::optional<std::string> whole = resolve(path)) return *whole;
    std::string folder = FolderOf(path);
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        // "x/" or "x/..": the whole is a folder's name, resolved as far as it exists.
        folder = path;
        name.clear();
    }
    if (std::optional<std::string> base = resolve(folder))
        return name.empty() ? *base : (*base == "/" ? "/" : *base + "/") + name;
    // Not even the folder exists: the same text for the same spelling, at least.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Comparing the optionals covers the mixed case: when just one name can be looked up, the two
// differ. Hard links to one file share device and inode and so count as the same. Paths are
// compared only when neither lookup succeeds.
bool SameDestination(const std::string& a, const std::string& b) {
    const auto first = IdentifyPath(a);
    const auto second = IdentifyPath(b);
    if (first || second) return first == second;
    return ResolvedPath(a) == ResolvedPath(b);
}

Result<InputFile> BorrowInput(int fd, const std::string& name) {
    InputFile file{FileDescriptor(fd, false), name};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Error{ErrorKind::OpenFailed, name, errno};
    if (S_ISDIR(info.st_mode)) return Error{ErrorKind::OpenFailed, name, EISDIR};
    file.regular = S_ISREG(info.st_mode);
    // st_size is signed, so it is converted only when positive; otherwise the size stays 0.
    if (file.regular && info.st_size > 0) file.size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

Result<InputFile> OpenInput(const std::string& path, Blocking blocking) {
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    const int flags =
        O_RDONLY | O_NOCTTY | O_CLOEXEC | (blocking == Blocking::Never ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return Error{ErrorKind::OpenFailed, path, errno};
    // Takes ownership before the checks in BorrowInput, so that a refused folder is closed again
    // on return.
    FileDescriptor owned(fd);
    Result<InputFile> file = BorrowInput(fd, path);
    // Replaces the borrowed wrapper around the same number with the owning one. The assignment
    // closes nothing, because the wrapper never owned it.
    if (file) file.value().fd = std::move(owned);
    return file;
}

Result<std::string> ReadAll(InputFile& file, std::uint64_t maxBytes) {
    constexpr std::size_t kStep = std::size_t{1} << 20;
    constexpr std::size_t kProbe = std::size_t{1} << 12;
    if (file.regular && file.size > maxBytes) return Error{ErrorKind::TooLarge, file.path, 0};
    // One byte past the limit is enough to know that a stream exceeds it.
    const std::uint64_t cap =
        maxBytes == std::numeric_limits<std::uint64_t>::max() ? maxBytes : maxBytes + 1;
    return CatchingOutOfMemory(file.path, [&]() -> Result<std::string> {
        std::string bytes;
        // Room for the whole file and the read that finds its end, so that a
        // large file is never copied to grow.
        if (file.regular) bytes.reserve(static_cast<std::size_t>(file.size) + kProbe);
        for (;;) {
            const std::size_t before = bytes.size();
            std::uint64_t want = file.regular && before < file.size ? file.size - before
                                 : file.regular                     ? kProbe
                                                                    : kStep;
            // Every earlier pass ended with at most maxBytes held, so at least one byte is still
            // asked for, and a read of 0 can only mean the end. With a limit of 10 and a file of
            // 10 bytes, the second read asks for 1 byte; should the file have grown, that byte
            // makes 11 and gives TooLarge.
            want = std::min<std::uint64_t>(want, cap - before);
            bytes.resize(before + static_cast<std::size_t>(want));
            const ssize_t got =
                ReadSome(file.fd.get(), bytes.data() + before, bytes.size() - before);
            if (got < 0) return Error{ErrorKind::ReadFailed, file.path, errno};
            // Cuts off the part that a short read left unfilled, since the size is also the offset
            // of the next read.
            bytes.resize(before + static_cast<std::size_t>(got));
            if (bytes.size() > maxBytes) return Error{ErrorKind::TooLarge, file.path, 0};
            if (got == 0) return bytes;
        }
    });
}

// Each view points into one buffer that the next read overwrites, so `piece` must copy whatever it
// keeps. Only the buffer's allocation is guarded here: an exception thrown by `piece` passes
// through to the caller.
Status ReadPieces(InputFile& file, const std::function<bool(std::string_view)>& piece,
                  std::size_t pieceSize) {
    // Left uninitialised: a short file touches only the first pages.
    std::unique_ptr<char[]> buffer;
    // A read of 0 bytes returns 0, which would look like the end of the file.
    const std::size_t size = std::max<std::size_t>(pieceSize, 1);
    const Status allocated = CatchingOutOfMemory(file.path, [&]() -> Status {
        buffer = std::make_unique_for_overwrite<char[]>(size);
        return Ok();
    });
    if (!allocated) return allocated;
    for (;;) {
        const ssize_t got = ReadSome(file.fd.get(), buffer.get(), size);
        if (got < 0) return Error{ErrorKind::ReadFailed, file.path, errno};
        if (got == 0) return Ok();
        if (!piece(std::string_view(buffer.get(), static_cast<std::size_t>(got)))) return Ok();
    }
}

Result<std::string> ReadOwnFile(const std::string& path, std::uint64_t maxBytes) {
    // Looked at before it is opened: opening a device may already do something.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Error{ErrorKind::OpenFailed, path, errno};
    if (!S_ISREG(info.st_mode)) return Error{ErrorKind::NotRegular, path, 0};
    // An early refusal only: ReadAll checks the limit again, against the size found on the open
    // descriptor and the bytes that really arrive.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        return Error{ErrorKind::TooLarge, path, 0};
    // Without waiting, and checked again on the descriptor, in case the name
    // was given to a FIFO in between.
    Result<InputFile> file = OpenInput(path, Blocking::Never);
    if (!file) return file.error();
    if (!file.value().regular) return Error{ErrorKind::NotRegular, path, 0};
    return ReadAll(file.value(), maxBytes);
}

Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    Result<InputFile> file = OpenInput(path, Blocking::Never);
    if (!file) return file.error();
    if (!file.value().regular) return std::string();
    return ReadAll(file.value(), maxBytes);
}

std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
}

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // Nothing was written when write reports EINTR, so the same bytes are offered again.
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;  // a write that makes no progress would loop forever
        // After a short write only the rest is sent: 4 of 10 bytes taken leaves 6, starting at the
        // fifth.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

std::string ErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text;
}

}  // namespace runeshift
