// SPDX-License-Identifier: GPL-3.0-or-later
// Writing outputs: temporaries that a killed process cannot leave behind,
// replacing by rename, and files of several links written in place under a
// lock with a recovery copy.
#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <cstdint>
#include <set>
#include <tuple>
#include <string_view>

#include "file_io.hpp"

namespace runeshift {

namespace {

// --- Named temporaries, removed by the catchable signals that end a run ---

// A signal handler may only look at what is always whole: the folder's
// descriptor is published after the name, and withdrawn before it changes.
struct PendingName {
    std::atomic<int> folder{-1};
    std::atomic<bool> taken{false};
    char name[40] = {};
};
constexpr int kPendingNames = 32;
PendingName gPending[kPendingNames];
constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemovePendingNames(int signal) {
    const int saved = errno;
    for (PendingName& pending : gPending) {
        const int folder = pending.folder.load(std::memory_order_acquire);
        if (folder >= 0) ::unlinkat(folder, pending.name, 0);
    }
    errno = saved;
    // SA_RESETHAND put back the default action: the signal ends the process
    // as it would have, once this handler returns.
    ::raise(signal);
}

// Only where the signal would end the process anyway: a program (or a test)
// that handles or ignores one keeps its own way.
void InstallHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : kEndingSignals) {
            struct sigaction old {};
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
                (old.sa_flags & SA_SIGINFO) != 0)
                continue;
            struct sigaction ours {};
            ours.sa_handler = RemovePendingNames;
            ours.sa_flags = SA_RESETHAND;
            sigemptyset(&ours.sa_mask);
            for (const int other : kEndingSignals) sigaddset(&ours.sa_mask, other);
            (void)::sigaction(signal, &ours, nullptr);
        }
    });
}

// -1 when every slot is taken: the name then only has the stale clean-up.
int Register(int folder, const std::string& name) {
    InstallHandlers();
    for (int slot = 0; slot < kPendingNames; ++slot) {
        bool expected = false;
        if (!gPending[slot].taken.compare_exchange_strong(expected, true)) continue;
        std::snprintf(gPending[slot].name, sizeof gPending[slot].name, "%s", name.c_str());
        gPending[slot].folder.store(folder, std::memory_order_release);
        return slot;
    }
    return -1;
}

void Unregister(int& slot) {
    if (slot < 0) return;
    gPending[slot].folder.store(-1, std::memory_order_release);
    gPending[slot].taken.store(false);
    slot = -1;
}

// The catchable ending signals held off while a file is rewritten in place,
// so that they end the process only once it is whole again.
class HeldSignals {
public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : kEndingSignals) sigaddset(&held, signal);
        held_ = ::pthread_sigmask(SIG_BLOCK, &held, &before_) == 0;
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals() {
        if (held_) (void)::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

private:
    sigset_t before_{};
    bool held_ = false;
};

// --- Names ---

constexpr std::string_view kTemporaryPrefix = ".rs.";
constexpr std::string_view kRecoveryPrefix = ".rs.r.";

// ".rs.PID.XXXXXX": short whatever the target's name (a temporary named after
// a 250-byte file name would pass the 255-byte limit), and telling whose it is.
std::string TemporaryName() {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(random.size())) {
        static std::atomic<unsigned> counter{0};
        unsigned seed = static_cast<unsigned>(std::time(nullptr)) ^ (++counter * 2654435761u);
        for (unsigned char& c : random) c = static_cast<unsigned char>(seed >>= 3);
    }
    std::string name(kTemporaryPrefix);
    name += std::to_string(::getpid());
    name += '.';
    for (const unsigned char c : random) name += kLetters[c % kLetters.size()];
    return name;
}

// The process id in a temporary's name, or 0 when the name is none of ours.
pid_t OwnerOf(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    const auto dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 9 || name.size() - dot - 1 != 6)
        return 0;
    pid_t pid = 0;
    for (const char c : name.substr(0, dot)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : name.substr(dot + 1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return 0;
    }
    return pid;
}

std::string RecoveryName(const struct stat& target) {
    char name[64] = {};
    std::snprintf(name, sizeof name, "%.*s%llx.%llx", static_cast<int>(kRecoveryPrefix.size()),
                  kRecoveryPrefix.data(), static_cast<unsigned long long>(target.st_dev),
                  static_cast<unsigned long long>(target.st_ino));
    return name;
}

// Whether this is the process's first write into the folder: a run that
// writes a thousand files into one folder looks for stale temporaries there
// once, not a thousand times.
// A folder is known by its device, inode and, where the file system keeps
// one, its birth time: a new folder may get the inode of one removed before.
bool FirstWriteInto(int folder) {
    struct statx info {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0) return true;
    using Key = std::tuple<unsigned, unsigned, std::uint64_t, std::int64_t, std::uint32_t>;
    const bool born = (info.stx_mask & STATX_BTIME) != 0;
    const Key key{info.stx_dev_major, info.stx_dev_minor, info.stx_ino,
                  born ? info.stx_btime.tv_sec : 0, born ? info.stx_btime.tv_nsec : 0};
    static std::mutex mutex;
    static std::set<Key> seen;
    const std::lock_guard<std::mutex> lock(mutex);
    return seen.insert(key).second;
}

// --- Small steps on descriptors ---

int LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// The folder's entry of a rename is on disk only once the folder is synced.
// Some file systems cannot sync a folder (and a folder opened only as a path
// cannot be); that loses nothing more than before.
int SyncFolder(int folder) {
    if (::fsync(folder) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF)
        return errno;
    return 0;
}

// The folder of a path, opened for the *at calls: read access is needed only
// to sync it and to look for stale temporaries, so a folder that may only be
// searched is still written into.
FileDescriptor OpenFolder(const std::string& folder, int& error) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) error = errno;
    return FileDescriptor(fd);
}

// Room for `from`'s whole content in `to`, taken before a byte of the old
// content is overwritten, so that a disk that fills up fails with the file as
// it was. File systems that cannot reserve room are written as cp writes.
int Reserve(int from, int to) {
    struct stat written {};
    if (::fstat(from, &written) != 0) return errno;
    if (written.st_size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    return 0;
}

// Replaces the content of `to` with that of `from`: the bytes, the length
// and a sync.
int CopyInto(int from, int to) {
    struct stat written {};
    if (::fstat(from, &written) != 0) return errno;
    if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0) return errno;
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ReadSome(from, buffer.data(), buffer.size());
        if (got < 0) return errno;
        if (got == 0) break;
        if (const int error = WriteAll(to, buffer.data(), static_cast<std::size_t>(got));
            error != 0)
            return error;
    }
    if (::ftruncate(to, written.st_size) != 0) return errno;
    if (::fsync(to) != 0) return errno;
    return 0;
}

// Finishes a copy-in that a killed writer left: under the target's lock, so
// that a writer still at work finishes first (and removes the copy itself).
int Recover(int folder, const std::string& leaf, const struct stat& target) {
    const std::string recovery = RecoveryName(target);
    struct stat kept {};
    if (::fstatat(folder, recovery.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(kept.st_mode) || kept.st_uid != ::geteuid())
        return 0;
    const int fd = ::openat(folder, leaf.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return errno;
    FileDescriptor into(fd);
    if (const int error = LockExclusive(fd); error != 0) return error;
    const int from = ::openat(folder, recovery.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (from < 0) return errno == ENOENT ? 0 : errno;  // finished by its own writer meanwhile
    FileDescriptor source(from);
    if (const int error = Reserve(from, fd); error != 0) return error;
    const HeldSignals held;
    if (const int error = CopyInto(from, fd); error != 0) return error;
    ::unlinkat(folder, recovery.c_str(), 0);
    return into.Close();
}

}  // namespace

int RemoveStaleTemporaries(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    const std::time_t now = std::time(nullptr);
    // A temporary is made and locked in one breath; this is more than enough
    // for a busy machine to get from the one to the other.
    constexpr std::time_t kSettled = 5;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = OwnerOf(entry->d_name);
        if (owner <= 0 || owner == ::getpid()) continue;
        // Alive, or not ours to ask about: not stale.
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
            now - info.st_mtime < kSettled)
            continue;
        // The lock tells a writer on another machine, whose process id means
        // nothing here, from one that is gone.
        const int temporary = ::openat(folder, entry->d_name,
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (temporary < 0) continue;
        FileDescriptor held(temporary);
        if (::flock(temporary, LOCK_EX | LOCK_NB) == 0) ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
    return 0;
}

Result<OutputFile> OutputFile::Create(const std::string& path, Blocking blocking,
                                      Destination destination, Temporary temporary) {
    OutputFile out;
    out.path_ = path;
    std::string targetPath = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Through the link to the file it names, as cp does; a link to
        // nothing is refused rather than replaced by a file.
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            if (errno == ENOENT) return Error{ErrorKind::DanglingLink, path, ENOENT};
            return out.Failure(errno);
        }
        targetPath = resolved;
        std::free(resolved);
    }
    int error = 0;
    out.folder_ = OpenFolder(FolderOf(targetPath), error);
    if (!out.folder_.IsOpen()) return out.Failure(error);
    const auto slash = targetPath.find_last_of('/');
    out.leaf_ = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    if (out.leaf_.empty() || out.leaf_ == "." || out.leaf_ == "..") return out.Failure(EISDIR);
    const int folder = out.folder_.get();

    struct stat existing {};
    if (::fstatat(folder, out.leaf_.c_str(), &existing, 0) == 0) {
        if (S_ISDIR(existing.st_mode)) return out.Failure(EISDIR);
        if (!S_ISREG(existing.st_mode) && destination == Destination::RegularFile)
            return Error{ErrorKind::NotRegular, path, 0};
        if (!S_ISREG(existing.st_mode)) {
            out.way_ = Way::InPlace;
            out.existing_ = existing;
            out.target_ = FileIdentity{existing.st_dev, existing.st_ino};
            const int flags =
                O_WRONLY | O_NOCTTY | O_CLOEXEC | (blocking == Blocking::Never ? O_NONBLOCK : 0);
            const int fd = ::openat(folder, out.leaf_.c_str(), flags);
            if (fd < 0) return out.Failure(errno);
            out.fd_ = FileDescriptor(fd);
            // Opened without waiting for a reader; the writes may wait for one.
            const int status = ::fcntl(fd, F_GETFL);
            if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
            return out;
        }
        // A copy-in that a killed writer left is finished before anything else.
        if (const int recovered = Recover(folder, out.leaf_, existing); recovered != 0)
            return out.Failure(recovered);
        if (::fstatat(folder, out.leaf_.c_str(), &existing, 0) != 0) return out.Failure(errno);
        out.existing_ = existing;
        out.target_ = FileIdentity{existing.st_dev, existing.st_ino};
        // A read-only file is not replaced, although its folder would allow it.
        if (::faccessat(folder, out.leaf_.c_str(), W_OK, 0) != 0) return out.Failure(errno);
        if (existing.st_nlink > 1) out.way_ = Way::CopyIn;
    } else if (errno != ENOENT) {
        return out.Failure(errno);
    }
    if (FirstWriteInto(folder)) (void)RemoveStaleTemporaries(folder);

    // Unnamed where the file system has such files, and where /proc can give
    // one a name at the end.
    if (temporary == Temporary::Unnamed && ::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0) out.fd_ = FileDescriptor(fd);
    }
    if (!out.fd_.IsOpen()) {
        for (int attempt = 0; attempt < 100 && !out.fd_.IsOpen(); ++attempt) {
            std::string name = TemporaryName();
            const int fd = ::openat(folder, name.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0 && errno != EEXIST) return out.Failure(errno);
            if (fd < 0) continue;
            out.fd_ = FileDescriptor(fd);
            out.temporary_ = std::move(name);
            out.slot_ = Register(folder, out.temporary_);
        }
        if (!out.fd_.IsOpen()) return out.Failure(EEXIST);
    }
    // Held for the temporary's life: the stale clean-up leaves a locked one be.
    (void)::flock(out.fd_.get(), LOCK_EX | LOCK_NB);
    if (out.way_ == Way::Replace && out.existing_) {
        // Owner first: a change of owner clears the set-id bits that the mode restores.
        // An owner we may not give (another user's file) leaves the copy ours; glibc
        // marks fchown's result as one to use, which a cast to void does not silence.
        if (::fchown(out.fd_.get(), existing.st_uid, existing.st_gid) != 0) {
        }
        (void)::fchmod(out.fd_.get(), existing.st_mode & 07777);
    } else if (out.way_ == Way::CopyIn) {
        // Only ever a copy, which may outlive the run as the recovery copy:
        // readable by no one but its writer, whatever the file's own mode.
        (void)::fchmod(out.fd_.get(), 0600);
    }
    return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : way_(other.way_),
      path_(std::move(other.path_)),
      folder_(std::move(other.folder_)),
      leaf_(std::move(other.leaf_)),
      temporary_(std::move(other.temporary_)),
      slot_(other.slot_),
      target_(other.target_),
      existing_(other.existing_),
      fd_(std::move(other.fd_)),
      prepared_(other.prepared_) {
    other.temporary_.clear();
    other.slot_ = -1;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    (void)fd_.Close();
    if (!temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
    temporary_.clear();
    Unregister(slot_);
}

Error OutputFile::Failure(int number) const { return Error{ErrorKind::WriteFailed, path_, number}; }

int OutputFile::NameTemporary() {
    if (!temporary_.empty()) return 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName();
        // Registered first: a signal between the two removes a name not yet there.
        slot_ = Register(folder_.get(), name);
        if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = std::move(name);
            return 0;
        }
        const int error = errno;
        Unregister(slot_);
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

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

Status OutputFile::Commit(FolderSync folderSync) {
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
            // Named while it is still open (an unnamed one is named through
            // its descriptor), and closed before the rename: a lost write
            // may only show at close, and must keep the old file.
            error = NameTemporary();
            if (const int closed = fd_.Close(); error == 0) error = closed;
            if (error == 0 && ::renameat(folder_.get(), temporary_.c_str(), folder_.get(),
                                         leaf_.c_str()) != 0)
                error = errno;
            if (error == 0) {
                temporary_.clear();
                Unregister(slot_);
                if (folderSync == FolderSync::Now) error = SyncFolder(folder_.get());
            }
            break;
        case Way::CopyIn:
            error = CopyIn();
            break;
    }
    Discard();
    if (error != 0) return Failure(error);
    return Ok();
}

int OutputFile::CopyIn() {
    const int fd = ::openat(folder_.get(), leaf_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    FileDescriptor target(fd);
    // One writer at a time: another waits here until this one is done.
    if (const int error = LockExclusive(fd); error != 0) return error;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return errno;
    if (const int error = Reserve(fd_.get(), fd); error != 0) return error;
    // The new content is kept under the recovery name before a byte of the
    // old is overwritten, so that a kill in the middle leaves the means to
    // finish; an older one for this file is superseded.
    const std::string recovery = RecoveryName(now);
    // From the recovery copy's making to its removal, a catchable signal
    // waits: the file is rewritten whole and the copy removed first.
    const HeldSignals held;
    ::unlinkat(folder_.get(), recovery.c_str(), 0);
    if (temporary_.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), recovery.c_str(), AT_SYMLINK_FOLLOW) !=
            0)
            return errno;
    } else {
        if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), recovery.c_str()) != 0)
            return errno;
        // From here it must outlast a signal.
        temporary_.clear();
        Unregister(slot_);
    }
    if (const int error = SyncFolder(folder_.get()); error != 0) {
        ::unlinkat(folder_.get(), recovery.c_str(), 0);
        return error;
    }
    int error = CopyInto(fd_.get(), fd);
    if (error == 0) error = target.Close();
    // After a failure partway the target may be torn: the copy stays for the
    // next write to finish.
    if (error == 0) ::unlinkat(folder_.get(), recovery.c_str(), 0);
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

}  // namespace runeshift
