// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "batch_run.hpp"
#include "built_table.hpp"
#include "charset_file.hpp"
#include "file_io.hpp"
#include "finder_run.hpp"
#include "output_stream.hpp"
#include "run_output.hpp"
#include "runeshift_version.hpp"

namespace runeshift::cli {

namespace {

std::optional<FileIdentity> IdentifyOperand(const std::string& operand,
                                            const RunSettings& settings) {
    return operand == "-" ? IdentifyDescriptor(settings.inputFd) : IdentifyPath(operand);
}

// What can be known before anything is written: the table would overwrite
// an input or the output (SameFile); an input is missing, a folder or
// unreadable.
Status CheckBeforeWriting(const DecodeOptions& options, const std::vector<std::string>& files,
                          const RunSettings& settings) {
    if (options.saveCharsetPath) {
        const std::string& save = *options.saveCharsetPath;
        const auto saved = IdentifyPath(save);
        for (const std::string& file : files) {
            const auto input = IdentifyOperand(file, settings);
            if (saved && input && *saved == *input) {
                return Error{
                    ErrorKind::SameFile, save, 0,
                    "--save-charset would overwrite the input " + EscapeControls(ShownName(file))};
            }
        }
        if (options.outputPath && SameDestination(save, *options.outputPath)) {
            return Error{ErrorKind::SameFile, save, 0,
                         "--save-charset and --output name the same file"};
        }
    }
    // Standard output is a filter's: like cat, it reports a missing input and
    // goes on. A file that the run writes is only touched once every input is
    // known to be there.
    if (!options.outputPath && !options.saveCharsetPath) return Ok();
    for (const std::string& file : files) {
        if (file == "-") continue;
        struct stat info {};
        int error = 0;
        if (::stat(file.c_str(), &info) != 0) {
            error = errno;
        } else if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
        } else if (::access(file.c_str(), R_OK) != 0) {
            error = errno;
        }
        if (error != 0) return Error{ErrorKind::OpenFailed, file, error};
    }
    return Ok();
}

}  // namespace

int RunDecode(const DecodeOptions& options, const RunSettings& settings) {
    if (options.guess) return RunGuess(options, settings);
    if (WritesPerFile(options)) return RunPerFileOutputs(options, settings);
    // Folders walked under -r, the patterns applied.
    const std::vector<BatchInput> inputs = ListInputs(options);
    std::vector<std::string> files;
    for (const BatchInput& input : inputs) files.push_back(input.path);
    const auto stop = [&](const Error& error) {
        ReportError(settings, error);
        return ExitStatusOf(error);
    };
    if (const Status checked = CheckReport(options, inputs); !checked) return stop(checked.error());
    const bool decodes = !options.saveCharsetPath || !options.files.empty();
    if (const Status checked =
            CheckBeforeWriting(options, decodes ? files : std::vector<std::string>{}, settings);
        !checked)
        return stop(checked.error());

    const Result<BuiltTable> built = BuildTable(options, settings);
    if (!built) return stop(built.error());

    // Every output of the run is prepared before anything is written, and each
    // is replaced only at the end of a run without errors: a run that fails
    // writes nothing, not even the table of a file that went well before.
    std::optional<OutputFile> charset;
    if (options.saveCharsetPath) {
        Result<OutputFile> created = OutputFile::Create(*options.saveCharsetPath, Blocking::Wait);
        if (!created) return stop(created.error());
        charset.emplace(std::move(created.value()));
    }
    // --auto and --solve find their table in each file, which is then read
    // whole; --save-charset keeps the last file's.
    SubstitutionTable saved = built.value().table;
    // A repair is no table: what is saved for it is the plain one, and the
    // user is told so.
    bool savedIsRepair = !built.value().repairs.empty();
    const auto saveCharset = [&]() -> Status {
        if (const Status written = WriteCharset(saved, *charset); !written) return written;
        if (savedIsRepair) ReportPlainTableSaved(settings, *options.saveCharsetPath);
        return Ok();
    };
    if (!decodes) {
        const Status written = saveCharset();
        return written ? 0 : stop(written.error());
    }

    // -o writes beside the target and replaces it only after a run without
    // errors, so that a failure keeps the old file; an input named as the
    // output is read from the old file meanwhile, as sort -o does.
    Result<RunOutput> opened = RunOutput::Open(options.outputPath, settings);
    if (!opened) return stop(opened.error());
    RunOutput& output = opened.value();
    const int outputFd = output.Descriptor();
    // Standard output that the shell pointed at an input is already emptied
    // or would be read while it grows, as cat refuses too.
    const std::optional<FileIdentity> standardOutput =
        output.ToStandardOutput() ? IdentifyDescriptor(outputFd) : std::nullopt;
    struct stat outputInfo {};
    const bool standardOutputIsFile =
        standardOutput && ::fstat(outputFd, &outputInfo) == 0 && S_ISREG(outputInfo.st_mode);

    OutputWriter out(outputFd);
    // Decoded -j at once and written in the order of the FILEs.
    const int status = DecodeInOrder(options, settings, built.value(), inputs, out,
                                     standardOutputIsFile ? standardOutput : std::nullopt,
                                     [&](const OrderedFile& file) {
                                         saved = file.decoding.table;
                                         savedIsRepair = file.decoding.repaired;
                                     });
    const Status finished =
        output.Finish(out, status == 0, charset ? std::function<Status()>(saveCharset) : nullptr);
    return finished ? status : stop(finished.error());
}

int RunMain(const std::vector<std::string>& args, RunSettings settings) {
    const Result<ParsedArguments> parsedOrError = ParseArguments(args);
    if (!parsedOrError) {
        Report(settings,
               parsedOrError.error().reason + " (try '" + std::string(kProgramName) + " --help')");
        return 2;
    }
    const ParsedArguments& parsed = parsedOrError.value();
    const auto writeAll = [&](const std::string& text) {
        // Standard output: nothing to prepare, so nothing to fail before the write.
        Result<RunOutput> output = RunOutput::Open(std::nullopt, settings);
        OutputWriter out(output.value().Descriptor());
        out.Append(text.data(), text.size());
        const Status finished = output.value().Finish(out, true);
        if (!finished) ReportError(settings, finished.error());
        return finished ? 0 : 1;
    };
    switch (parsed.action) {
        case ParsedArguments::Action::Help:
            return writeAll(HelpText());
        case ParsedArguments::Action::Version:
            return writeAll(std::string(kProgramName) + " " + std::string(kVersion) + "\n");
        case ParsedArguments::Action::Run:
            break;
    }
    try {
        return RunDecode(parsed.options, settings);
    } catch (const std::bad_alloc&) {
        // An output under way is dropped with its temporary file on the way here.
        Report(settings, "out of memory");
        return 1;
    }
}

}  // namespace runeshift::cli
