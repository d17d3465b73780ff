// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace runeshift {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    // Closes now and reports the result, which a writer must not ignore.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

FileContents ReadWholeFile(const std::string& path, std::uint64_t maxBytes) {
    FileContents result;
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return {ReadStatus::OpenFailed, {}, errno};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {ReadStatus::OpenFailed, {}, errno};
    if (S_ISDIR(info.st_mode)) return {ReadStatus::OpenFailed, {}, EISDIR};
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) return result;
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) return {ReadStatus::TooLarge, {}, 0};

    try {
        result.bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return {ReadStatus::TooLarge, {}, ENOMEM};
    }
    // Read the size found by fstat; a file that grows meanwhile is read as it was.
    std::size_t filled = 0;
    while (filled < result.bytes.size()) {
        const ssize_t got =
            ::read(fd.get(), result.bytes.data() + filled, result.bytes.size() - filled);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return {ReadStatus::ReadFailed, {}, errno};
        }
        filled += static_cast<std::size_t>(got);
    }
    // A file that shrank while it was read gives just the bytes read.
    result.bytes.resize(filled);
    return result;
}

std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
}

int WriteFileAtomically(const std::string& path, const std::string& bytes) {
    // Write through a symbolic link to the file it names, not over the link.
    std::string target = path;
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) return EISDIR;
        // A read-only file is not replaced, although its folder would allow it.
        if (::access(target.c_str(), W_OK) != 0) return errno;
    }

    const std::string folder = FolderOf(target);
    const std::string stem = folder + "/." + BaseName(target) + ".tmp";
    std::string temporary;
    int fdValue = -1;
    for (int attempt = 0; attempt < 100 && fdValue < 0; ++attempt) {
        temporary = stem + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fdValue = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fdValue < 0 && errno != EEXIST) return errno;
    }
    if (fdValue < 0) return EEXIST;
    FileDescriptor fd(fdValue);

    int error = 0;
    if (exists) (void)::fchmod(fd.get(), existing.st_mode & 07777);
    error = WriteAll(fd.get(), bytes.data(), bytes.size());
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (fd.Close() != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

std::string ErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text;
}

}  // namespace runeshift
