// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "output_stream.hpp"

namespace runeshift::cli {

std::optional<RunOutput> RunOutput::Open(const std::optional<std::string>& path,
                                         const RunSettings& settings) {
    RunOutput output(settings);
    output.fd_ = settings.outputFd;
    if (path) {
        Result<OutputFile> created = OutputFile::Create(*path, Blocking::Wait);
        if (!created) {
            ReportError(settings, created.error());
            return std::nullopt;
        }
        output.path_ = path;
        output.file_.emplace(std::move(created.value()));
    }
    return output;
}

int RunOutput::Finish(OutputWriter& out, int status, const std::function<bool()>& alsoWrite) {
    out.Flush();
    int writeError = out.Error();
    if (file_) {
        if (writeError == 0 && status == 0) {
            // The text is on disk before the other output is replaced, so that
            // only a rename could still fail between the two.
            if (const Status prepared = file_->Prepare(); !prepared) {
                ReportError(*settings_, prepared.error());
                return 1;
            }
            if (alsoWrite && !alsoWrite()) return 1;
            if (const Status committed = file_->Commit(); !committed) {
                ReportError(*settings_, committed.error());
                return 1;
            }
        }
    } else if (settings_->closeOutput && ::close(fd_) != 0 && writeError == 0) {
        writeError = errno;
    }
    if (writeError != 0) {
        ReportFile(*settings_, path_ ? *path_ : std::string(kStandardOutput),
                   ErrorText(writeError));
        return 1;
    }
    if (!file_ && status == 0 && writeError == 0 && alsoWrite && !alsoWrite()) return 1;
    return status;
}

}  // namespace runeshift::cli
