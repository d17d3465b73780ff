// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors.hpp"

namespace runeshift {

// An open descriptor, closed when the object goes unless it was only borrowed
// (standard input and output belong to the process).
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd, bool owned = true) : fd_(fd), owned_(owned) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
    // Closes an owned descriptor now: 0, or the errno that a writer must not
    // ignore, since a lost write may only show here.
    [[nodiscard]] int Close();

private:
    int fd_ = -1;
    bool owned_ = false;
};

// Whether opening may wait: the window must never hang on a FIFO that has no
// writer (or reader), while a filter on the command line waits as cat does.
enum class Blocking { Wait, Never };

// Which file a path or a descriptor names, after symbolic links.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
[[nodiscard]] std::optional<FileIdentity> IdentifyPath(const std::string& path);
[[nodiscard]] std::optional<FileIdentity> IdentifyDescriptor(int fd);

// The absolute path that `path` names with every symbolic link, "." and ".."
// resolved, for a file that need not exist yet: its folder resolved and its
// own name added (itself resolved when it is a link). Two spellings of one
// file that is not there yet ("a", "./a", "sub/../a", "$PWD/a") give one text.
[[nodiscard]] std::string ResolvedPath(const std::string& path);

// Whether two names lead to one file, or would once it is created: by device
// and inode when they exist, else by their fully resolved paths, so that
// "a", "./a", "sub/../a" and "$PWD/a" are one file.
[[nodiscard]] bool SameDestination(const std::string& a, const std::string& b);

// A file opened for reading. A FIFO, device or socket is a stream: it has no
// size and is read until it ends.
struct InputFile {
    FileDescriptor fd;
    std::string path;  // as the user named it, for errors
    bool regular = false;
    std::uint64_t size = 0;  // regular files only
};

// Opens a path for reading; a folder is refused (EISDIR).
[[nodiscard]] Result<InputFile> OpenInput(const std::string& path, Blocking blocking);
// The same for a descriptor the process already holds, such as standard input.
[[nodiscard]] Result<InputFile> BorrowInput(int fd, const std::string& name);

// Everything left in the file, at most `maxBytes` (TooLarge beyond; a regular
// file larger than that is refused before a byte is read). A file that shrinks
// meanwhile gives the bytes actually read.
[[nodiscard]] Result<std::string> ReadAll(InputFile& file, std::uint64_t maxBytes);

// Hands each piece read (at most `pieceSize` bytes) to `piece`, in order, until
// the end of the file. A false from `piece` stops reading without an error.
[[nodiscard]] Status ReadPieces(InputFile& file, const std::function<bool(std::string_view)>& piece,
                                std::size_t pieceSize = std::size_t{1} << 16);

// A file that the program keeps for itself (settings, state): read only when
// it is a regular file, never opened otherwise, so that a FIFO or a device in
// its place can neither hang nor feed the program. NotRegular for anything
// else, TooLarge beyond `maxBytes`.
[[nodiscard]] Result<std::string> ReadOwnFile(const std::string& path, std::uint64_t maxBytes);

// The window's reading of a whole file: never waits, and a FIFO, device or
// socket gives no bytes, as an empty file does.
[[nodiscard]] Result<std::string> ReadWholeFile(const std::string& path, std::uint64_t maxBytes);

// The size of a regular file; 0 for anything else (a folder, a FIFO, a device)
// and -1 when the file cannot be looked up.
[[nodiscard]] std::int64_t FileSize(const std::string& path);

// One read(2), repeated while a signal interrupts it: what read gives.
[[nodiscard]] ssize_t ReadSome(int fd, char* buffer, std::size_t size);

// Writes all of `data`, through short and interrupted writes: 0 or the errno.
[[nodiscard]] int WriteAll(int fd, const char* data, std::size_t size);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
[[nodiscard]] std::string FolderOf(const std::string& path);

// What an output may be. A user's output may be a FIFO or a device, written in
// place; a file the program keeps for itself must be a regular file, and a
// link to anything else is neither followed nor replaced (NotRegular).
enum class Destination { AnyFile, RegularFile };

// How a regular file's new content is kept until it replaces the old one.
// Unnamed: a file without a name in the target's folder (O_TMPFILE), which a
// killed process cannot leave behind, named only for the rename at the end.
// Named: a hidden ".rs.PID.XXXXXX" beside the target, for file systems without
// unnamed files; removed on SIGINT, SIGTERM, SIGHUP and SIGPIPE, and, should
// the process be killed outright, by the next write into that folder once the
// process is gone. Tests choose Named to reach that road on any file system.
enum class Temporary { Unnamed, Named };

// A file being written so that its old content is lost only once the new one
// is safely on disk. A regular file's new content is written beside it (see
// Temporary), synced, given the target's mode and (where permitted) owner,
// renamed over it, and the folder is synced. A FIFO, device or socket is
// written in place.
//
// A file with several hard links is written in place, so that the names stay
// one file: the complete new content is copied into it under an exclusive
// lock (flock), so that two writers never mix, with the catchable signals held
// off until it is whole (in the writing thread: a process of one thread, as
// the command line is, then ends only once the file is whole). Before the copy, the new content is kept as
// ".rs.r.DEV.INODE" in the folder; should the process be killed outright
// meanwhile, the next write to the file through a name in that folder copies
// it in again before anything else, and removes it.
//
// A symbolic link is followed and a dangling one refused. All work is done
// relative to the target's folder, so that any path the system can open can
// be written however deep its folder lies. Until Commit succeeds the target
// is untouched (in-place streams aside), and a file that is never committed
// leaves nothing behind.
class OutputFile {
public:
    [[nodiscard]] static Result<OutputFile> Create(const std::string& path, Blocking blocking,
                                                   Destination destination = Destination::AnyFile,
                                                   Temporary temporary = Temporary::Unnamed);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // The name the output was given.
    [[nodiscard]] const std::string& Path() const { return path_; }
    // Where the bytes go until Commit.
    [[nodiscard]] int Descriptor() const { return fd_.get(); }
    // The file that Commit replaces, for telling it from the inputs.
    [[nodiscard]] std::optional<FileIdentity> Target() const { return target_; }
    // Puts what was written on disk without replacing anything yet, so that
    // a run with two outputs can make sure of both before it replaces either.
    // Commit does it itself when it has not been done.
    [[nodiscard]] Status Prepare();
    // Later leaves the sync of the folder after a rename to the caller, who
    // syncs each folder once after many files (the file itself is synced
    // either way, so a crash before that sync leaves it old, never torn).
    enum class FolderSync { Now, Later };
    [[nodiscard]] Status Commit(FolderSync folderSync = FolderSync::Now);

private:
    enum class Way { Replace, CopyIn, InPlace };
    OutputFile() = default;
    void Discard();
    // Gives the unnamed temporary a name in the folder; 0 or the errno.
    [[nodiscard]] int NameTemporary();
    // Writes the finished temporary into the target itself; 0 or the errno.
    [[nodiscard]] int CopyIn();
    [[nodiscard]] Error Failure(int number) const;

    Way way_ = Way::Replace;
    std::string path_;  // as the user named it
    FileDescriptor folder_;
    std::string leaf_;       // the target's name in its folder
    std::string temporary_;  // the temporary's name in the folder, while it has one
    int slot_ = -1;          // where the name waits for the signal handler
    std::optional<FileIdentity> target_;
    std::optional<struct stat> existing_;
    FileDescriptor fd_;
    bool prepared_ = false;
};

// Replaces the file at `path` with `bytes` through an OutputFile.
[[nodiscard]] Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                                         Blocking blocking = Blocking::Never,
                                         Destination destination = Destination::AnyFile);

// Removes from the folder the temporaries that no live process holds:
// ".rs.PID.XXXXXX" files of this user, with one link, unlocked, at least a
// few seconds old, whose process is gone. Recovery copies are left to the
// next write of their file. Called by every write into a folder; 0 or the
// errno of the folder.
int RemoveStaleTemporaries(int folder);

// A short human reason for an errno value (strerror, thread-safe form).
[[nodiscard]] std::string ErrorText(int error);

}  // namespace runeshift
