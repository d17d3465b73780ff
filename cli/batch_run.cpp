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

// Copies the file into a new one at `backup`, through the atomic writer.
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

// Keeps the old file as `backup` before it is replaced: a second name of its
// content, which the rename of the new content leaves alone, or a copy where
// a name cannot be given (another file system) or would be overwritten too (a
// file with several names is rewritten in place). 0 or the errno.
int MakeBackup(const std::string& path, const std::string& backup) {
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

struct FileResult {
    std::vector<std::string> messages;
    ReportLine line;
    std::uint64_t bytes = 0;
};

// The reason a message gives after the file's name.
std::string ReasonOf(const std::vector<std::string>& messages, const std::string& name) {
    if (messages.empty()) return {};
    const std::string& last = messages.back();
    for (const std::string& shown : {name + ": ", EscapeControls(name) + ": "}) {
        if (last.starts_with(shown)) return last.substr(shown.size());
    }
    return last;
}

// What the decoding of a file found, as its report line gives it.
void DescribeDecoding(const DecodeOptions& options, const FileDecoding& decoded, ReportLine& line) {
    line.table = DescribeTable(options, decoded.found);
    if (decoded.found && decoded.found->refusal.empty()) {
        line.language = decoded.found->language;
        line.score = decoded.found->score;
    }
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

    // False when one could not be synced (reported).
    bool Sync(const RunSettings& settings) {
        bool synced = true;
        for (const std::string& folder : folders_) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;  // a folder that may only be searched cannot be synced
            FileDescriptor owned(fd);
            // Some file systems cannot sync a folder; that loses nothing more.
            if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF) {
                ReportFile(settings, folder, ErrorText(errno));
                synced = false;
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

    void Process(const BatchInput& input, FileResult& result) const {
        RunSettings settings = settings_;
        settings.reportError = [&](const std::string& message) {
            result.messages.push_back(message);
        };
        ReportLine& line = result.line;
        line.path = input.path;
        line.table = DescribeTable(options_, std::nullopt);
        try {
            line.outcome = Decode(input, settings, result);
        } catch (const std::bad_alloc&) {
            ReportError(settings, Error{ErrorKind::OutOfMemory, input.path, ENOMEM});
            line.outcome = BatchOutcome::Failed;
        }
        if (Unsuccessful(line.outcome)) line.reason = ReasonOf(result.messages, input.path);
    }

private:
    BatchOutcome Decode(const BatchInput& input, const RunSettings& settings,
                        FileResult& result) const {
        const auto failed = [&](const std::string& name, const std::string& reason) {
            ReportFile(settings, name, reason);
            return BatchOutcome::Failed;
        };
        const auto failedWith = [&](const Error& error) {
            ReportError(settings, error);
            return BatchOutcome::Failed;
        };
        if (input.walkError != 0) return failed(input.path, ErrorText(input.walkError));
        Result<InputFile> opened = OpenInput(input.path, Blocking::Wait);
        if (!opened) return failedWith(opened.error());
        InputFile& in = opened.value();
        result.bytes = in.size;
        if (options_.inPlaceSuffix && !in.regular)
            return failed(input.path, "not a regular file, which --in-place leaves as it is");

        std::string target = input.path;
        if (options_.outputDir) {
            if (input.relative.empty()) return failed(input.path, "no name to give it under the folder");
            target = *options_.outputDir + "/" + input.relative;
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
            if (error) return failed(target, ErrorText(error.value()));
            if (IdentifyPath(target) == IdentifyDescriptor(in.fd.get()))
                return failed(target, "is its own input; --in-place rewrites files");
        }
        Result<OutputFile> created = OutputFile::Create(target, Blocking::Wait);
        if (!created) return failedWith(created.error());
        OutputFile& output = created.value();
        SameAsInput same(in);
        OutputWriter out([&](const char* data, std::size_t n) {
            same.Compare(data, n);
            return WriteAll(output.Descriptor(), data, n);
        });

        const FileDecoding decoded = DecodeInput(options_, settings, built_, in, input.path, out);
        DescribeDecoding(options_, decoded, result.line);
        if (decoded.outcome == FileDecoding::Outcome::Refused) return BatchOutcome::Refused;
        if (decoded.outcome == FileDecoding::Outcome::Failed) return BatchOutcome::Failed;
        out.Flush();
        if (out.Error() != 0) return failed(target, ErrorText(out.Error()));

        // A file that would be rewritten with its own bytes is left alone.
        if (same.Same() && options_.inPlaceSuffix) return BatchOutcome::Unchanged;
        if (options_.inPlaceSuffix && !options_.inPlaceSuffix->empty()) {
            const std::string backup = BackupName(input.path, *options_.inPlaceSuffix);
            if (const int error = MakeBackup(input.path, backup); error != 0)
                return failed(backup, "cannot keep the old file here: " + ErrorText(error));
            folders_.Add(backup);
        }
        if (const Status committed = output.Commit(OutputFile::FolderSync::Later); !committed)
            return failedWith(committed.error());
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
    // False when the report file cannot be prepared (reported).
    bool Open(const DecodeOptions& options, const RunSettings& settings) {
        if (!options.reportPath) return true;
        if (*options.reportPath == "-") {
            out_.emplace(settings.outputFd);
            return true;
        }
        Result<OutputFile> created = OutputFile::Create(*options.reportPath, Blocking::Wait);
        if (!created) {
            ReportError(settings, created.error());
            return false;
        }
        file_.emplace(std::move(created.value()));
        out_.emplace(file_->Descriptor());
        return true;
    }

    void Write(const ReportLine& line) {
        if (!out_) return;
        const std::string text = FormatReportLine(line);
        out_->Append(text.data(), text.size());
    }

    // False when the report could not be written (reported).
    bool Finish(const DecodeOptions& options, const RunSettings& settings) {
        if (!out_) return true;
        out_->Flush();
        if (out_->Error() != 0) {
            ReportFile(settings, *options.reportPath == "-" ? "standard output" : *options.reportPath,
                       ErrorText(out_->Error()));
            return false;
        }
        if (file_) {
            if (const Status committed = file_->Commit(); !committed) {
                ReportError(settings, committed.error());
                return false;
            }
        }
        return true;
    }

private:
    std::optional<OutputFile> file_;
    std::optional<OutputWriter> out_;
};

// One input of a run to one output, into `out`: opened, refused when it is the
// standard output itself, and decoded; compared with its own bytes on the
// way only for a report, which says whether it changed.
OrderedFile DecodeToOutput(const DecodeOptions& options, const RunSettings& settings,
                           const BuiltTable& built, const BatchInput& input, OutputWriter& out,
                           const std::optional<FileIdentity>& standardOutput) {
    OrderedFile file;
    if (input.walkError != 0) {
        ReportFile(settings, input.path, ErrorText(input.walkError));
        return file;
    }
    Result<InputFile> opened = OpenOperand(input.path, settings);
    if (!opened) {
        ReportError(settings, opened.error());
        return file;
    }
    InputFile& in = opened.value();
    file.bytes = in.size;
    if (standardOutput && in.regular && IdentifyDescriptor(in.fd.get()) == standardOutput) {
        ReportFile(settings, ShownName(input.path), "input file is the output file");
        return file;
    }
    if (!options.reportPath) {
        file.decoding = DecodeInput(options, settings, built, in, input.path, out);
    } else {
        SameAsInput same(in);
        OutputWriter compared([&](const char* data, std::size_t n) {
            same.Compare(data, n);
            out.Append(data, n);
            return out.Error();
        });
        file.decoding = DecodeInput(options, settings, built, in, input.path, compared);
        compared.Flush();
        file.same = same.Same();
    }
    file.ok = file.decoding.outcome == FileDecoding::Outcome::Decoded;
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

int CheckReport(const DecodeOptions& options, const std::vector<BatchInput>& inputs,
                const RunSettings& settings) {
    if (!options.reportPath || *options.reportPath == "-") return 0;
    const std::string& path = *options.reportPath;
    if (const auto report = IdentifyPath(path)) {
        for (const BatchInput& input : inputs) {
            if (input.path != "-" && IdentifyPath(input.path) == report) {
                ReportFile(settings, path,
                           "--report would overwrite the input " + EscapeControls(input.path));
                return 2;
            }
        }
    }
    for (const auto& other : {options.outputPath, options.saveCharsetPath}) {
        if (other && SameDestination(*other, path)) {
            ReportFile(settings, path, "--report names another output of the run");
            return 2;
        }
    }
    return 0;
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
    if (!report.Open(options, settings)) return 1;
    // Standard input named twice is read by the first and empty for the
    // second, as cat has it; two workers would share its bytes out.
    const bool inputTwice =
        std::count_if(inputs.begin(), inputs.end(),
                      [](const BatchInput& input) { return input.path == "-"; }) > 1;
    const unsigned jobs = inputTwice ? 1 : JobCount(options, inputs.size());
    ProgressLine progress(settings.progressFd, inputs.size());
    int status = 0;
    const auto record = [&](const BatchInput& input, const OrderedFile& file,
                            const std::vector<std::string>& messages) {
        ReportLine line;
        line.path = input.path;
        DescribeDecoding(options, file.decoding, line);
        line.outcome = file.ok && file.same ? BatchOutcome::Unchanged
                       : file.ok              ? BatchOutcome::Changed
                       : file.decoding.outcome == FileDecoding::Outcome::Refused
                           ? BatchOutcome::Refused
                           : BatchOutcome::Failed;
        if (!file.ok) {
            status = 1;
            line.reason = ReasonOf(messages, ShownName(input.path));
        }
        report.Write(line);
        progress.Done(file.bytes);
        finished(file);
    };

    if (jobs <= 1) {
        // One at a time: straight into the output, as a filter writes.
        for (const BatchInput& input : inputs) {
            std::vector<std::string> messages;
            RunSettings own = settings;
            own.reportError = [&](const std::string& message) {
                progress.Clear();
                messages.push_back(message);
                Report(settings, message);
            };
            const OrderedFile file = decodeOne(input, out, own);
            record(input, file, messages);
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
                // A worker's failure is its file's, never the process's end.
                try {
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
                    file = decodeOne(inputs[i], held_out, own);
                    held_out.Flush();
                } catch (const std::bad_alloc&) {
                    ReportError(own, Error{ErrorKind::OutOfMemory, inputs[i].path, ENOMEM});
                    file.ok = false;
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
                record(inputs[i], slot.file, messages);
                slot = Slot();
                return true;
            });
    }
    progress.Clear();
    if (!report.Finish(options, settings)) status = 1;
    return status;
}

int RunPerFileOutputs(const DecodeOptions& options, const RunSettings& settings) {
    const std::vector<BatchInput> inputs = ListInputs(options);
    if (const int stop = CheckReport(options, inputs, settings); stop != 0) return stop;
    if (options.outputDir) {
        // Said once rather than for every file.
        struct stat info {};
        if (::stat(options.outputDir->c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            ReportFile(settings, *options.outputDir, ErrorText(ENOTDIR));
            return 1;
        }
    }
    const std::optional<BuiltTable> built = BuildTable(options, settings);
    if (!built) return 1;
    ReportOutput report;
    if (!report.Open(options, settings)) return 1;

    FoldersToSync folders;
    const PerFileRun run(options, settings, *built, folders);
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
    if (!folders.Sync(settings)) status = 1;
    if (!report.Finish(options, settings)) status = 1;
    return status;
}

}  // namespace runeshift::cli
