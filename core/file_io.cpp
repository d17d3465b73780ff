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

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// A name beside the target that is short whatever the target's name: a
// temporary named after a 250-byte file name would pass the 255-byte limit.
FileDescriptor CreateTemporary(const std::string& folder, std::string& name, int& error) {
    static unsigned counter = 0;
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u ^
                        static_cast<unsigned>(std::time(nullptr)) ^ (++counter * 40503u);
        std::string tail(6, 'x');
        for (char& c : tail) {
            c = kLetters[seed % kLetters.size()];
            seed = seed / static_cast<unsigned>(kLetters.size()) + seed * 7u + 13u;
        }
        name = folder + "/.rs" + tail;
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return FileDescriptor(fd);
        if (errno != EEXIST) break;
    }
    error = errno;
    name.clear();
    return FileDescriptor();
}

// The folder's entry of a rename is on disk only once the folder is synced.
// Some file systems cannot sync a folder; that loses nothing more than before.
int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    FileDescriptor owned(fd);
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) return errno;
    return 0;
}

int CopyFileContents(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) return errno;
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ReadSome(from, buffer.data(), buffer.size());
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (const int error = WriteAll(to, buffer.data(), static_cast<std::size_t>(got));
            error != 0)
            return error;
    }
}

}  // namespace

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(other.fd_), owned_(other.owned_) {
    other.fd_ = -1;
    other.owned_ = false;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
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

std::string ResolvedPath(const std::string& path) {
    const auto resolve = [](const std::string& name) -> std::optional<std::string> {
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

Result<InputFile> BorrowInput(int fd, const std::string& name) {
    InputFile file{FileDescriptor(fd, false), name};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Error{ErrorKind::OpenFailed, name, errno};
    if (S_ISDIR(info.st_mode)) return Error{ErrorKind::OpenFailed, name, EISDIR};
    file.regular = S_ISREG(info.st_mode);
    if (file.regular && info.st_size > 0) file.size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

Result<InputFile> OpenInput(const std::string& path, Blocking blocking) {
    // O_NONBLOCK: opening a FIFO with no writer must not wait for one.
    const int flags =
        O_RDONLY | O_NOCTTY | O_CLOEXEC | (blocking == Blocking::Never ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return Error{ErrorKind::OpenFailed, path, errno};
    FileDescriptor owned(fd);
    Result<InputFile> file = BorrowInput(fd, path);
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
    std::string bytes;
    try {
        // Room for the whole file and the read that finds its end, so that a
        // large file is never copied to grow.
        if (file.regular) bytes.reserve(static_cast<std::size_t>(file.size) + kProbe);
        for (;;) {
            const std::size_t before = bytes.size();
            std::uint64_t want = file.regular && before < file.size ? file.size - before
                                 : file.regular                     ? kProbe
                                                                    : kStep;
            want = std::min<std::uint64_t>(want, cap - before);
            bytes.resize(before + static_cast<std::size_t>(want));
            const ssize_t got =
                ReadSome(file.fd.get(), bytes.data() + before, bytes.size() - before);
            if (got < 0) return Error{ErrorKind::ReadFailed, file.path, errno};
            bytes.resize(before + static_cast<std::size_t>(got));
            if (bytes.size() > maxBytes) return Error{ErrorKind::TooLarge, file.path, 0};
            if (got == 0) return bytes;
        }
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, file.path, ENOMEM};
    }
}

Status ReadPieces(InputFile& file, const std::function<bool(std::string_view)>& piece,
                  std::size_t pieceSize) {
    // Left uninitialised: a short file touches only the first pages.
    std::unique_ptr<char[]> buffer;
    const std::size_t size = std::max<std::size_t>(pieceSize, 1);
    try {
        buffer = std::make_unique_for_overwrite<char[]>(size);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, file.path, ENOMEM};
    }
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
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;  // a write that makes no progress would loop forever
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

Result<OutputFile> OutputFile::Create(const std::string& path, Blocking blocking,
                                      Destination destination) {
    OutputFile out;
    out.path_ = path;
    out.targetPath_ = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Through the link to the file it names, as cp does; a link to
        // nothing is refused rather than replaced by a file.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            if (errno == ENOENT) return Error{ErrorKind::DanglingLink, path, ENOENT};
            return out.Failure(errno);
        }
        out.targetPath_ = resolved;
        std::free(resolved);
    }
    struct stat existing {};
    if (::stat(out.targetPath_.c_str(), &existing) == 0) {
        out.existing_ = existing;
        out.target_ = FileIdentity{existing.st_dev, existing.st_ino};
        if (S_ISDIR(existing.st_mode)) return out.Failure(EISDIR);
        if (!S_ISREG(existing.st_mode) && destination == Destination::RegularFile)
            return Error{ErrorKind::NotRegular, path, 0};
        if (!S_ISREG(existing.st_mode)) {
            out.way_ = Way::InPlace;
            const int flags =
                O_WRONLY | O_NOCTTY | O_CLOEXEC | (blocking == Blocking::Never ? O_NONBLOCK : 0);
            const int fd = ::open(out.targetPath_.c_str(), flags);
            if (fd < 0) return out.Failure(errno);
            out.fd_ = FileDescriptor(fd);
            // Opened without waiting for a reader; the writes may wait for one.
            const int status = ::fcntl(fd, F_GETFL);
            if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
            return out;
        }
        // A read-only file is not replaced, although its folder would allow it.
        if (::access(out.targetPath_.c_str(), W_OK) != 0) return out.Failure(errno);
        if (existing.st_nlink > 1) out.way_ = Way::CopyIn;
    } else if (errno != ENOENT) {
        return out.Failure(errno);
    }

    int error = 0;
    out.fd_ = CreateTemporary(FolderOf(out.targetPath_), out.temporary_, error);
    if (!out.fd_.IsOpen()) return out.Failure(error);
    if (out.way_ == Way::Replace && out.existing_) {
        // Owner first: a change of owner clears the set-id bits that the mode restores.
        (void)::fchown(out.fd_.get(), existing.st_uid, existing.st_gid);
        (void)::fchmod(out.fd_.get(), existing.st_mode & 07777);
    }
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : way_(other.way_),
      path_(std::move(other.path_)),
      targetPath_(std::move(other.targetPath_)),
      temporary_(std::move(other.temporary_)),
      target_(other.target_),
      existing_(other.existing_),
      fd_(std::move(other.fd_)),
      prepared_(other.prepared_) {
    other.temporary_.clear();
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    (void)fd_.Close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

Error OutputFile::Failure(int number) const { return Error{ErrorKind::WriteFailed, path_, number}; }

Status OutputFile::Prepare() {
    if (prepared_ || way_ == Way::InPlace) return Ok();
    if (::fsync(fd_.get()) != 0) {
        const int error = errno;
        Discard();
        return Failure(error);
    }
    prepared_ = true;
    return Ok();
}

Status OutputFile::Commit() {
    if (Status prepared = Prepare(); !prepared) return prepared;
    int error = 0;
    switch (way_) {
        case Way::InPlace:
            // Pipes and most devices cannot be synced, and need not be.
            if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS)
                error = errno;
            if (const int closed = fd_.Close(); error == 0) error = closed;
            break;
        case Way::Replace:
            if (const int closed = fd_.Close(); error == 0) error = closed;
            if (error == 0 && ::rename(temporary_.c_str(), targetPath_.c_str()) != 0) error = errno;
            if (error == 0) {
                temporary_.clear();
                error = SyncFolder(FolderOf(targetPath_));
            }
            break;
        case Way::CopyIn: {
            error = CopyIn();
            break;
        }
    }
    Discard();
    if (error != 0) return Failure(error);
    return Ok();
}

int OutputFile::CopyIn() {
    struct stat written {};
    if (::fstat(fd_.get(), &written) != 0) return errno;
    const int fd = ::open(targetPath_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    FileDescriptor target(fd);
    // The room for the whole new content is taken before a byte of the old is
    // overwritten, so that a disk that fills up fails here with the file as it
    // was. File systems that cannot reserve room are written as cp writes.
    if (written.st_size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
    int error = CopyFileContents(fd_.get(), fd);
    if (error == 0 && ::ftruncate(fd, written.st_size) != 0) error = errno;
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (const int closed = target.Close(); error == 0) error = closed;
    return error;
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes, Blocking blocking,
                           Destination destination) {
    Result<OutputFile> out = OutputFile::Create(path, blocking, destination);
    if (!out) return out.error();
    if (const int error = WriteAll(out.value().Descriptor(), bytes.data(), bytes.size());
        error != 0)
        return Error{ErrorKind::WriteFailed, path, error};
    return out.value().Commit();
}

std::string ErrorText(int error) {
    char buffer[256] = {};
    // The GNU strerror_r returns the text, which may not be the buffer.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text;
}

}  // namespace runeshift
