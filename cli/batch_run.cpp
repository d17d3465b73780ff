// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch_run.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_report.hpp"
#include "batch_walk.hpp"
#include "file_io.hpp"
#include "output_stream.hpp"
#include "run_output.hpp"

namespace runeshift::cli {

unsigned JobCount(const DecodeOptions& options, std::size_t files) {
    unsigned jobs = options.jobs;
    if (jobs == 0) {
        // The cores this process may run on (taskset, a container's share),
        // not all the machine has.
        cpu_set_t set;
        CPU_ZERO(&set);
        jobs = ::sched_getaffinity(0, sizeof set, &set) == 0
                   ? static_cast<unsigned>(CPU_COUNT(&set))
                   : std::thread::hardware_concurrency();
    }
    const auto most = static_cast<unsigned>(std::min<std::size_t>(std::max<std::size_t>(files, 1),
                                                                   std::numeric_limits<unsigned>::max()));
    return std::clamp(jobs, 1u, most);
}

void RunInOrder(std::size_t count, unsigned jobs, std::size_t window,
                const std::function<void(std::size_t)>& work,
                const std::function<bool(std::size_t)>& emit) {
    if (jobs <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
            if (!emit(i)) return;
        }
        return;
    }
    std::mutex mutex;
    std::condition_variable moved;
    std::size_t next = 0;     // the next item to start
    std::size_t emitted = 0;  // items emitted so far
    bool stopped = false;
    const auto worker = [&] {
        for (;;) {
            std::size_t item = 0;
            {
                std::unique_lock lock(mutex);
                moved.wait(lock, [&] { return stopped || next >= count || next < emitted + window; });
                if (stopped || next >= count) return;
                item = next++;
            }
            work(item);
        }
    };
    std::vector<std::jthread> workers;
    workers.reserve(jobs);
    try {
        for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked (a limit on processes or memory): the
        // ones there are do the work; with none, this thread does it alone.
        if (workers.empty()) return RunInOrder(count, 1, window, work, emit);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const bool goOn = emit(i);
        {
            const std::lock_guard lock(mutex);
            emitted = i + 1;
            if (!goOn) stopped = true;
        }
        moved.notify_all();
        if (!goOn) break;
    }
}

namespace {

// Whether the output is byte for byte the regular input it came from, found
// on the way by reading the input again at the same offsets.
class SameAsInput {
public:
    explicit SameAsInput(const InputFile& input)
        : fd_(input.fd.get()), size_(input.size), same_(input.regular) {}

    void Compare(const char* data, std::size_t n) {
        if (!same_) return;
        if (offset_ + n > size_) {
            same_ = false;
            return;
        }
        std::array<char, 1 << 16> buffer{};
        for (std::size_t done = 0; done < n;) {
            const std::size_t want = std::min(buffer.size(), n - done);
            const ssize_t got = ::pread(fd_, buffer.data(), want, static_cast<off_t>(offset_ + done));
            if (got <= 0 || std::memcmp(buffer.data(), data + done, static_cast<std::size_t>(got)) != 0) {
                if (got < 0 && errno == EINTR) continue;
                same_ = false;
                return;
            }
            done += static_cast<std::size_t>(got);
        }
        offset_ += n;
    }

    [[nodiscard]] bool Same() const { return same_ && offset_ == size_; }

private:
    int fd_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    bool same_;
};

// The name sed -i gives a backup: the file's name and the suffix, or, when
// the suffix holds '*', the suffix with each '*' replaced by the file's own
// name, in the file's folder.
std::string BackupName(const std::string& path, const std::string& suffix) {
    if (suffix.find('*') == std::string::npos) return path + suffix;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string backup;
    for (const char c : suffix) {
        if (c == '*') {
            backup += name;
        } else {
            backup += c;
        }
    }
    return folder + backup;
}

// Copies the file into a new one at `backup`, through the atomic writer;
// 0 or the errno.
int CopyToBackup(const std::string& path, const std::string& backup) {
    Result<InputFile> input = OpenInput(path, Blocking::Never);
    if (!input) return input.error().number;
    Result<OutputFile> output = OutputFile::Create(backup, Blocking::Never);
    if (!output) return output.error().number != 0 ? output.error().number : EIO;
    int error = 0;
    const Status read = ReadPieces(input.value(), [&](std::string_view piece) {
        error = WriteAll(output.value().Descriptor(), piece.data(), piece.size());
        return error == 0;
    });
    if (!read) return read.error().number;
    if (error != 0) return error;
    const Status committed = output.value().Commit();
    return committed ? 0 : committed.error().number;
}

// The errno of keeping the old file as `backup` before it is replaced, or 0:
// a second name of its content, which the rename of the new content leaves
// alone, or a copy where a name cannot be given (another file system) or
// would be overwritten too (a file with several names is rewritten in place).
int BackupError(const std::string& path, const std::string& backup) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (info.st_nlink == 1) {
        // Through a symbolic link to the file it names, which is what is replaced.
        int linked = ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == EEXIST) {
            struct stat old {};
            if (::lstat(backup.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) return EISDIR;
            // The backup of an earlier run gives way, as sed's does.
            if (::unlink(backup.c_str()) != 0) return errno;
            linked = ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (linked == 0) return 0;
        if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP) return errno;
    }
    return CopyToBackup(path, backup);
}

Status MakeBackup(const std::string& path, const std::string& backup) {
    const int error = BackupError(path, backup);
    if (error == 0) return Ok();
    return Error{ErrorKind::WriteFailed, backup, error,
                 "cannot keep the old file here: " + ErrorText(error)};
}

struct FileResult {
    std::vector<std::string> messages;
    ReportLine line;
    std::uint64_t bytes = 0;
};

// What the decoding of a file found, as its report line gives it.
void DescribeDecoding(const DecodeOptions& options, const FileDecoding& decoded, ReportLine& line) {
    line.table = DescribeTable(options, decoded.found);
    if (decoded.found) {
        line.language = decoded.found->language;
        line.score = decoded.found->score;
    }
}

// Why a file was not decoded, as its report line says it: the message
// without the file's own name, which the line gives already.
void DescribeFailure(const Error& error, const std::string& path, ReportLine& line) {
    line.outcome = error.kind == ErrorKind::NoTable ? BatchOutcome::Refused : BatchOutcome::Failed;
    line.reason = error.path == ShownName(path) ? ErrorReason(error) : ErrorMessage(error);
}

bool Unsuccessful(BatchOutcome outcome) {
    return outcome == BatchOutcome::Refused || outcome == BatchOutcome::Failed;
}

// The folders that a run renamed files in, synced once each at its end: a
// sync per file took as long as the file's own (ext4, 15 workers).
class FoldersToSync {
public:
    void Add(const std::string& path) {
        std::string folder = std::filesystem::path(ResolvedPath(path)).parent_path().string();
        const std::lock_guard lock(mutex_);
        folders_.insert(std::move(folder));
    }

    // Syncs every folder; fails with the first that could not be synced.
    Status Sync() {
        Status synced = Ok();
        for (const std::string& folder : folders_) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;  // a folder that may only be searched cannot be synced
            FileDescriptor owned(fd);
            // Some file systems cannot sync a folder; that loses nothing more.
            if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF &&
                synced) {
                synced = Error{ErrorKind::WriteFailed, folder, errno};
            }
        }
        return synced;
    }

private:
    std::mutex mutex_;
    std::set<std::string> folders_;
};

class PerFileRun {
public:
    PerFileRun(const DecodeOptions& options, const RunSettings& settings, const BuiltTable& built,
               FoldersToSync& folders)
        : options_(options), settings_(settings), built_(built), folders_(folders) {}

    // The file decoded into its own output, its messages and report line in
    // `result`. A failure is the file's own: the run goes on.
    void Process(const BatchInput& input, FileResult& result) const {
        RunSettings settings = settings_;
        settings.reportError = [&](const std::string& message) {
            result.messages.push_back(message);
        };
        ReportLine& line = result.line;
        line.path = input.path;
        line.table = DescribeTable(options_, std::nullopt);
        const Result<BatchOutcome> outcome =
            CatchingOutOfMemory(input.path, [&] { return Decode(input, settings, result); });
        if (outcome) {
            line.outcome = outcome.value();
        } else {
            ReportError(settings, outcome.error());
            DescribeFailure(outcome.error(), input.path, line);
        }
    }

private:
    Result<BatchOutcome> Decode(const BatchInput& input, const RunSettings& settings,
                                FileResult& result) const {
        if (input.walkError != 0) return Error{ErrorKind::OpenFailed, input.path, input.walkError};
        // --in-place rewrites regular files only, so it opens without waiting:
        // a FIFO with no writer is refused at once rather than waited on for
        // ever. --output-dir reads one to its end, as cat does.
        Result<InputFile> opened =
            OpenInput(input.path, options_.inPlaceSuffix ? Blocking::Never : Blocking::Wait);
        if (!opened) return opened.error();
        InputFile& in = opened.value();
        result.bytes = in.size;
        if (options_.inPlaceSuffix && !in.regular) {
            return Error{ErrorKind::NotRegular, input.path, 0,
                         "not a regular file, which --in-place leaves as it is"};
        }

        std::string target = input.path;
        if (options_.outputDir) {
            if (input.relative.empty()) {
                return Error{ErrorKind::WriteFailed, input.path, 0,
                             "no name to give it under the folder"};
            }
            target = *options_.outputDir + "/" + input.relative;
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
            if (error) return Error{ErrorKind::WriteFailed, target, error.value()};
            if (IdentifyPath(target) == IdentifyDescriptor(in.fd.get())) {
                return Error{ErrorKind::SameFile, target, 0,
                             "is its own input; --in-place rewrites files"};
            }
        }
        Result<OutputFile> created = OutputFile::Create(target, Blocking::Wait);
        if (!created) return created.error();
        OutputFile& output = created.value();
        SameAsInput same(in);
        OutputWriter out([&](const char* data, std::size_t n) {
            same.Compare(data, n);
            return WriteAll(output.Descriptor(), data, n);
        });

        const Result<FileDecoding> decoded =
            DecodeInput(options_, settings, built_, in, input.path, out);
        if (!decoded) return decoded.error();
        DescribeDecoding(options_, decoded.value(), result.line);
        out.Flush();
        if (out.Error() != 0) return Error{ErrorKind::WriteFailed, target, out.Error()};

        // A file that would be rewritten with its own bytes is left alone.
        if (same.Same() && options_.inPlaceSuffix) return BatchOutcome::Unchanged;
        if (options_.inPlaceSuffix && !options_.inPlaceSuffix->empty()) {
            const std::string backup = BackupName(input.path, *options_.inPlaceSuffix);
            if (const Status kept = MakeBackup(input.path, backup); !kept) return kept.error();
            folders_.Add(backup);
        }
        if (const Status committed = output.Commit(OutputFile::FolderSync::Later); !committed)
            return committed.error();
        folders_.Add(target);
        return same.Same() ? BatchOutcome::Unchanged : BatchOutcome::Changed;
    }

    const DecodeOptions& options_;
    const RunSettings& settings_;
    const BuiltTable& built_;
    FoldersToSync& folders_;
};

// Where the report goes: a file written beside its name and put in place at
// the end (whatever the run's status: it is the record of the failures), or
// standard output.
class ReportOutput {
public:
    // Fails when the report file cannot be prepared.
    Status Open(const DecodeOptions& options, const RunSettings& settings) {
        if (!options.reportPath) return Ok();
        if (*options.reportPath == "-") {
            out_.emplace(settings.outputFd);
            return Ok();
        }
        Result<OutputFile> created = OutputFile::Create(*options.reportPath, Blocking::Wait);
        if (!created) return created.error();
        file_.emplace(std::move(created.value()));
        out_.emplace(file_->Descriptor());
        return Ok();
    }

    void Write(const ReportLine& line) {
        if (!out_) return;
        const std::string text = FormatReportLine(line);
        out_->Append(text.data(), text.size());
    }

    // Fails when the report could not be written.
    Status Finish(const DecodeOptions& options) {
        if (!out_) return Ok();
        out_->Flush();
        if (out_->Error() != 0) {
            return Error{
                ErrorKind::WriteFailed,
                *options.reportPath == "-" ? std::string(kStandardOutput) : *options.reportPath,
                out_->Error()};
        }
        if (file_) return file_->Commit();
        return Ok();
    }

private:
    std::optional<OutputFile> file_;
    std::optional<OutputWriter> out_;
};

// One input of a run to one output, into `out`: opened, refused when it is the
// standard output itself, and decoded; compared with its own bytes on the
// way only for a report, which says whether it changed. A failure is
// reported, and is the file's own: the run goes on.
OrderedFile DecodeToOutput(const DecodeOptions& options, const RunSettings& settings,
                           const BuiltTable& built, const BatchInput& input, OutputWriter& out,
                           const std::optional<FileIdentity>& standardOutput) {
    OrderedFile file;
    const auto decode = [&]() -> Result<FileDecoding> {
        if (input.walkError != 0)
            return Error{ErrorKind::OpenFailed, ShownName(input.path), input.walkError};
        Result<InputFile> opened = OpenOperand(input.path, settings);
        if (!opened) return opened.error();
        InputFile& in = opened.value();
        file.bytes = in.size;
        if (standardOutput && in.regular && IdentifyDescriptor(in.fd.get()) == standardOutput)
            return Error{ErrorKind::SameFile, ShownName(input.path), 0,
                         "input file is the output file"};
        if (!options.reportPath) {
            Result<FileDecoding> decoded =
                DecodeInput(options, settings, built, in, input.path, out);
            out.Flush();
            return decoded;
        }
        SameAsInput same(in);
        OutputWriter compared([&](const char* data, std::size_t n) {
            same.Compare(data, n);
            out.Append(data, n);
            return out.Error();
        });
        Result<FileDecoding> decoded =
            DecodeInput(options, settings, built, in, input.path, compared);
        compared.Flush();
        out.Flush();
        file.same = same.Same();
        return decoded;
    };
    Result<FileDecoding> decoded = CatchingOutOfMemory(ShownName(input.path), decode);
    if (!decoded) {
        ReportError(settings, decoded.error());
        file.outcome = decoded.error();
        return file;
    }
    file.decoding = std::move(decoded.value());
    return file;
}

// A file's place in a run to one output: what it has written that is not out
// yet, and what became of it.
struct Slot {
    std::string pending;
    bool done = false;
    OrderedFile file;
    std::vector<std::string> messages;
};

// What a run holds of files whose turn has not come, and of the one whose turn
// it is, before their workers wait.
constexpr std::size_t kHeldPerJob = std::size_t{1} << 20;
constexpr std::size_t kHeldByHead = std::size_t{1} << 20;

// How far the workers may run ahead of the file whose turn it is. Finished
// files hold only their pending text (bounded above) and a few lines, so the
// window is wide: a narrow one stalls every worker whenever the system
// pauses the one on the head file, which on a busy machine measured slower
// with 15 workers than with 8.
constexpr std::size_t kAheadPerJob = 64;

}  // namespace

Status CheckReport(const DecodeOptions& options, const std::vector<BatchInput>& inputs) {
    if (!options.reportPath || *options.reportPath == "-") return Ok();
    const std::string& path = *options.reportPath;
    if (const auto report = IdentifyPath(path)) {
        for (const BatchInput& input : inputs) {
            if (input.path != "-" && IdentifyPath(input.path) == report) {
                return Error{ErrorKind::SameFile, path, 0,
                             "--report would overwrite the input " + EscapeControls(input.path)};
            }
        }
    }
    for (const auto& other : {options.outputPath, options.saveCharsetPath}) {
        if (other && SameDestination(*other, path))
            return Error{ErrorKind::SameFile, path, 0, "--report names another output of the run"};
    }
    return Ok();
}

int DecodeInOrder(const DecodeOptions& options, const RunSettings& settings,
                  const BuiltTable& built, const std::vector<BatchInput>& inputs,
                  OutputWriter& out, std::optional<FileIdentity> standardOutput,
                  const std::function<void(const OrderedFile&)>& finished) {
    const auto decodeOne = [&](const BatchInput& input, OutputWriter& to,
                               const RunSettings& own) {
        return DecodeToOutput(options, own, built, input, to, standardOutput);
    };
    ReportOutput report;
    if (const Status opened = report.Open(options, settings); !opened) {
        ReportError(settings, opened.error());
        return 1;
    }
    // Standard input named twice is read by the first and empty for the
    // second, as cat has it; two workers would share its bytes out.
    const bool inputTwice =
        std::count_if(inputs.begin(), inputs.end(),
                      [](const BatchInput& input) { return input.path == "-"; }) > 1;
    const unsigned jobs = inputTwice ? 1 : JobCount(options, inputs.size());
    ProgressLine progress(settings.progressFd, inputs.size());
    int status = 0;
    const auto record = [&](const BatchInput& input, const OrderedFile& file) {
        ReportLine line;
        line.path = input.path;
        if (file.outcome) {
            DescribeDecoding(options, file.decoding, line);
            line.outcome = file.same ? BatchOutcome::Unchanged : BatchOutcome::Changed;
        } else {
            status = 1;
            line.table = DescribeTable(options, std::nullopt);
            DescribeFailure(file.outcome.error(), input.path, line);
        }
        report.Write(line);
        progress.Done(file.bytes);
        finished(file);
    };

    if (jobs <= 1) {
        // One at a time: straight into the output, as a filter writes.
        for (const BatchInput& input : inputs) {
            RunSettings own = settings;
            own.reportError = [&](const std::string& message) {
                progress.Clear();
                Report(settings, message);
            };
            const OrderedFile file = decodeOne(input, out, own);
            record(input, file);
            if (out.Error() != 0) break;
        }
    } else {
        std::vector<Slot> slots(inputs.size());
        std::mutex mutex;
        std::condition_variable moved;
        std::size_t head = 0;
        std::size_t held = 0;
        bool abandoned = false;
        const std::size_t mostHeld = kHeldPerJob * jobs;
        RunInOrder(
            inputs.size(), jobs, kAheadPerJob * jobs,
            [&](std::size_t i) {
                Slot& slot = slots[i];
                RunSettings own = settings;
                own.reportError = [&](const std::string& message) {
                    const std::lock_guard lock(mutex);
                    slot.messages.push_back(message);
                };
                OrderedFile file;
                // A worker's failure is its file's, never the process's end:
                // its writer's buffer is had here, the rest in DecodeToOutput.
                const Status worked =
                    CatchingOutOfMemory(ShownName(inputs[i].path), [&]() -> Status {
                        OutputWriter held_out([&](const char* data, std::size_t n) {
                            std::unique_lock lock(mutex);
                            moved.wait(lock, [&] {
                                return abandoned || (i == head ? slot.pending.size() < kHeldByHead
                                                               : held < mostHeld);
                            });
                            if (abandoned) return ECANCELED;
                            slot.pending.append(data, n);
                            held += n;
                            moved.notify_all();
                            return 0;
                        });
                        file = decodeOne(inputs[i], held_out, own);  // flushes held_out
                        return Ok();
                    });
                if (!worked) {
                    ReportError(own, worked.error());
                    file.outcome = worked.error();
                }
                const std::lock_guard lock(mutex);
                slot.file = std::move(file);
                slot.done = true;
                moved.notify_all();
            },
            [&](std::size_t i) {
                Slot& slot = slots[i];
                std::unique_lock lock(mutex);
                head = i;
                moved.notify_all();
                for (;;) {
                    moved.wait(lock, [&] { return slot.done || !slot.pending.empty(); });
                    if (slot.pending.empty()) break;
                    std::string text = std::move(slot.pending);
                    slot.pending.clear();
                    held -= text.size();
                    moved.notify_all();
                    lock.unlock();
                    out.Append(text.data(), text.size());
                    lock.lock();
                    if (out.Error() != 0) {
                        abandoned = true;
                        moved.notify_all();
                        return false;
                    }
                }
                const std::vector<std::string> messages = std::move(slot.messages);
                lock.unlock();
                if (!messages.empty()) progress.Clear();
                for (const std::string& message : messages) Report(settings, message);
                record(inputs[i], slot.file);
                slot = Slot();
                return true;
            });
    }
    progress.Clear();
    if (const Status ended = report.Finish(options); !ended) {
        ReportError(settings, ended.error());
        status = 1;
    }
    return status;
}

int RunPerFileOutputs(const DecodeOptions& options, const RunSettings& settings) {
    const std::vector<BatchInput> inputs = ListInputs(options);
    if (const Status checked = CheckReport(options, inputs); !checked) {
        ReportError(settings, checked.error());
        return ExitStatusOf(checked.error());
    }
    if (options.outputDir) {
        // Said once rather than for every file.
        struct stat info {};
        if (::stat(options.outputDir->c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            ReportError(settings, Error{ErrorKind::WriteFailed, *options.outputDir, ENOTDIR});
            return 1;
        }
    }
    const Result<BuiltTable> built = BuildTable(options, settings);
    if (!built) {
        ReportError(settings, built.error());
        return 1;
    }
    ReportOutput report;
    if (const Status opened = report.Open(options, settings); !opened) {
        ReportError(settings, opened.error());
        return 1;
    }

    FoldersToSync folders;
    const PerFileRun run(options, settings, built.value(), folders);
    std::vector<FileResult> results(inputs.size());
    std::vector<char> done(inputs.size(), 0);
    std::mutex mutex;
    std::condition_variable finished;
    const unsigned jobs = JobCount(options, inputs.size());
    ProgressLine progress(settings.progressFd, inputs.size());
    int status = 0;
    RunInOrder(
        inputs.size(), jobs, kAheadPerJob * jobs,
        [&](std::size_t i) {
            run.Process(inputs[i], results[i]);  // catches what it throws
            {
                const std::lock_guard lock(mutex);
                done[i] = 1;
            }
            finished.notify_all();
        },
        [&](std::size_t i) {
            {
                std::unique_lock lock(mutex);
                finished.wait(lock, [&] { return done[i] != 0; });
            }
            FileResult result = std::move(results[i]);
            if (!result.messages.empty()) progress.Clear();
            for (const std::string& message : result.messages) Report(settings, message);
            report.Write(result.line);
            if (Unsuccessful(result.line.outcome)) status = 1;
            progress.Done(result.bytes);
            return true;
        });
    progress.Clear();
    // The renames are on disk before the report that records them.
    for (const Status& step : {folders.Sync(), report.Finish(options)}) {
        if (!step) {
            ReportError(settings, step.error());
            status = 1;
        }
    }
    return status;
}

}  // namespace runeshift::cli
