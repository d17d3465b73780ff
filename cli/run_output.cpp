// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "output_stream.hpp"

namespace runeshift::cli {

// Directs a run's text to an output file or the settings' descriptor: Open picks the target, and
// Finish, called once after the last text, flushes the writer, then commits the file or closes the
// descriptor.
Result<RunOutput> RunOutput::Open(const std::optional<std::string>& path,
                                  const RunSettings& settings) {
    RunOutput output(settings);
    output.fd_ = settings.outputFd;
    if (path) {
        Result<OutputFile> created = OutputFile::Create(*path, Blocking::Wait);
        if (!created) return created.error();
        output.path_ = path;
        output.file_.emplace(std::move(created.value()));
    }
    return output;
}

Status RunOutput::Finish(OutputWriter& out, bool commit, const std::function<Status()>& alsoWrite) {
    out.Flush();
    int writeError = out.Error();
    if (file_) {
        // With `commit` false the file stays uncommitted, yet the result is still Ok if no write
        // failed.
        if (writeError == 0 && commit) {
            // The text is on disk before the other output is replaced, so that
            // only a rename could still fail between the two.
            if (const Status prepared = file_->Prepare(); !prepared) return prepared;
            if (alsoWrite) {
                if (const Status written = alsoWrite(); !written) return written;
            }
            if (const Status committed = file_->Commit(); !committed) return committed;
        }
    } else if (settings_->closeOutput && ::close(fd_) != 0 && writeError == 0) {
        // writeError is tested last, so a failed write still closes the descriptor and keeps its
        // own earlier errno.
        writeError = errno;
    }
    if (writeError != 0)
        return Error{ErrorKind::WriteFailed, path_ ? *path_ : std::string(kStandardOutput),
                     writeError};
    // With no file to commit, the other output waits until the text went out without error.
    if (!file_ && commit && alsoWrite) return alsoWrite();
    return Ok();
}

}  // namespace runeshift::cli
