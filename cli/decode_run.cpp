// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "batch_run.hpp"
#include "charset_file.hpp"
#include "controls.hpp"
#include "file_io.hpp"
#include "finder_run.hpp"
#include "headless_controls.hpp"
#include "layout_pairs.hpp"
#include "memory_budget.hpp"
#include "output_stream.hpp"
#include "runeshift_version.hpp"
#include "text_tools.hpp"

namespace runeshift::cli {

namespace {

constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

}  // namespace

void Report(const RunSettings& settings, const std::string& message) {
    if (settings.reportError) settings.reportError(message);
}

void ReportFile(const RunSettings& settings, std::string_view name, const std::string& reason) {
    // A name holding a line break must not split the message.
    Report(settings, EscapeControls(name) + ": " + reason);
}

std::string ShownName(const std::string& operand) {
    return operand == "-" ? std::string(kStandardInput) : operand;
}

void ReportError(const RunSettings& settings, const Error& error) {
    std::string reason;
    switch (error.kind) {
        case ErrorKind::TooLarge:
            reason = "too large";
            break;
        case ErrorKind::OutOfMemory:
            reason = "out of memory";
            break;
        case ErrorKind::DanglingLink:
            reason = "not writing through a dangling symbolic link";
            break;
        case ErrorKind::NotRegular:
            reason = "not a regular file";
            break;
        case ErrorKind::LineTooLong:
            reason = "line " + std::to_string(error.number) + " is longer than memory holds";
            break;
        default:
            reason = ErrorText(error.number);
            break;
    }
    ReportFile(settings, ShownName(error.path), reason);
}

// Opens an operand for reading; an operand may be a FIFO or a terminal, which
// a filter reads to its end, as cat does.
Result<InputFile> OpenOperand(const std::string& operand, const RunSettings& settings) {
    if (operand == "-") return BorrowInput(settings.inputFd, "-");
    return OpenInput(operand, Blocking::Wait);
}

namespace {

// Both roads give the same bytes; the streaming one runs in constant memory
// on any input, the text tools included. The whole-text road, which follows
// the window's own steps, is kept for the tests to compare with.
bool UsesWholeText(const RunSettings& settings) {
    return settings.road == RunSettings::Road::WholeText;
}

// The streaming road with a text tool: the bytes enter the source text
// through the start-up cells, are cut into lines by --split, and are then
// either capitalised or decoded through the table.
class ToolStream {
public:
    ToolStream(const DecodeOptions& options, const BuiltTable& built, OutputWriter& out)
        : expand_(built.byteTexts),
          emitter_(options.capitalise ? 0 : options.width, options.utf8, out),
          decoder_(built.table, emitter_, out),
          out_(out) {
        if (options.splitLength) {
            cutter_.emplace(static_cast<std::uint64_t>(*options.splitLength));
        }
        if (options.capitalise == Capitalise::Sentences) sentences_.emplace();
        if (options.capitalise == Capitalise::Words) words_.emplace();
        block_ = std::max<std::size_t>(kBlock / std::max<std::size_t>(expand_.LongestText(), 1), 1);
        const std::size_t sourceRoom = block_ * std::max<std::size_t>(expand_.LongestText(), 1);
        source_.resize(sourceRoom + ByteMap::kSlack);
        const std::size_t cutRoom = cutter_ ? cutter_->Room(sourceRoom) : sourceRoom;
        if (cutter_) cut_.resize(cutRoom);
        if (sentences_ || words_) tooled_.resize(cutRoom + kCapitaliserSlack);
    }

    void Feed(const unsigned char* data, std::size_t n) {
        while (n > 0) {
            const std::size_t k = std::min(n, block_);
            if (expand_.LeavesAsIs(data, k)) {
                // The usual start-up cells: the bytes are their own source text.
                Source(reinterpret_cast<const char*>(data), k);
            } else {
                const char* end = expand_.Map(data, k, source_.data());
                Source(source_.data(), static_cast<std::size_t>(end - source_.data()));
            }
            data += k;
            n -= k;
        }
    }

    void End() {
        if (cutter_) {
            char tail[2];
            const char* end = cutter_->End(tail);
            Tool(tail, static_cast<std::size_t>(end - tail));
        }
        emitter_.EndText();
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    void Source(const char* text, std::size_t n) {
        if (!cutter_) {
            Tool(text, n);
            return;
        }
        const char* end = cutter_->Put(text, n, cut_.data());
        Tool(cut_.data(), static_cast<std::size_t>(end - cut_.data()));
    }

    void Tool(const char* text, std::size_t n) {
        if (sentences_ || words_) {
            // Straight into the writer's buffer when nothing is done on the way out.
            const std::size_t room = n + kCapitaliserSlack;
            const bool direct = emitter_.PassesThrough() && room <= OutputWriter::kCapacity;
            char* const start = direct ? out_.Reserve(room) : tooled_.data();
            const char* end =
                sentences_ ? sentences_->Put(text, n, start) : words_->Put(text, n, start);
            const auto produced = static_cast<std::size_t>(end - start);
            if (direct) {
                out_.Commit(produced);
            } else {
                emitter_.Put(start, produced);
            }
        } else {
            decoder_.Feed(reinterpret_cast<const unsigned char*>(text), n);
        }
    }

    ByteMap expand_;
    TextEmitter emitter_;
    StreamDecoder decoder_;
    OutputWriter& out_;
    std::optional<PieceCutter> cutter_;
    std::optional<SentenceCapitaliser> sentences_;
    std::optional<WordCapitaliser> words_;
    std::size_t block_ = 1;
    std::vector<char> source_, cut_, tooled_;
};

// The longest input that the text tools take whole: a source text, its split
// and its decoding are held at once, so a pipe that would outgrow memory is
// refused once it passes a share of what is available, not at 2 GiB.
std::uint64_t WholeTextLimit() {
    constexpr std::uint64_t kCopiesHeld = 6;
    const std::optional<std::uint64_t> available = AvailableMemory();
    const std::uint64_t limit = kMaxTextLength;
    return available ? std::min(limit, *available / kCopiesHeld) : limit;
}

// One run of the program over one file.
class FileRun {
public:
    FileRun(const DecodeOptions& options, const RunSettings& settings, const BuiltTable& built,
            const std::array<Text, 256>& outputs, OutputWriter& out)
        : options_(options), settings_(settings), built_(built), outputs_(outputs), out_(out) {}

    // False when the file could not be read (already reported).
    bool Process(InputFile& file) {
        try {
            if (!built_.repairs.empty() && !UsesWholeText(settings_)) return StreamRepaired(file);
            return UsesWholeText(settings_) ? WholeText(file) : Stream(file);
        } catch (const std::bad_alloc&) {
            ReportError(settings_, Error{ErrorKind::OutOfMemory, file.path, ENOMEM});
            return false;
        }
    }

    // The same for a file already read whole (its table was found in it).
    bool ProcessBytes(std::string bytes, const std::string& path) {
        try {
            if (UsesWholeText(settings_)) return WholeTextOf(std::move(bytes), path);
            if (!built_.repairs.empty()) {
                RepairedRun run(*this);
                run.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
                if (out_.Error() == 0) run.End();
                ReportLost(settings_, ShownName(path), run.Lost());
                return true;
            }
            const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
            if (options_.splitLength || options_.capitalise) {
                ToolStream tools(options_, built_, out_);
                tools.Feed(data, bytes.size());
                if (out_.Error() == 0) tools.End();
                return true;
            }
            const bool encodeTexts = EncodesTexts();
            TextEmitter emitter(options_.width, options_.utf8 && !encodeTexts, out_);
            StreamDecoder decoder(encodeTexts ? InUtf8(outputs_) : outputs_, emitter, out_);
            decoder.Feed(data, bytes.size());
            if (out_.Error() == 0) emitter.EndText();
            return true;
        } catch (const std::bad_alloc&) {
            ReportError(settings_, Error{ErrorKind::OutOfMemory, path, ENOMEM});
            return false;
        }
    }

private:
    // A run whose source text a repair makes: the file's bytes go through the
    // repairs into the text tools or the decoder, or straight out as UTF-8.
    class RepairedRun {
    public:
        explicit RepairedRun(FileRun& run) {
            if (WritesRepairedUtf8(run.options_, run.built_)) {
                input_.emplace(run.built_.repairs, run.options_.width, run.out_);
                return;
            }
            RepairedInput::Sink source;
            if (run.options_.splitLength || run.options_.capitalise) {
                tools_.emplace(run.options_, run.built_, run.out_);
                source = [this](const unsigned char* data, std::size_t n) { tools_->Feed(data, n); };
            } else {
                emitter_.emplace(run.options_.width, run.options_.utf8, run.out_);
                decoder_.emplace(run.outputs_, *emitter_, run.out_);
                source = [this](const unsigned char* data, std::size_t n) {
                    decoder_->Feed(data, n);
                };
            }
            input_.emplace(run.built_.repairs, std::move(source));
        }
        void Feed(const unsigned char* data, std::size_t n) { input_->Feed(data, n); }
        void End() {
            input_->End();
            if (tools_) tools_->End();
            if (emitter_) emitter_->EndText();
        }
        [[nodiscard]] std::uint64_t Lost() const { return input_->Lost(); }

    private:
        std::optional<ToolStream> tools_;
        std::optional<TextEmitter> emitter_;
        std::optional<StreamDecoder> decoder_;
        std::optional<RepairedInput> input_;
    };

    bool StreamRepaired(InputFile& file) {
        RepairedRun run(*this);
        const bool read = ReadAndFeed(
            file, [&](const unsigned char* data, std::size_t n) { run.Feed(data, n); },
            [&] { run.End(); });
        ReportLost(settings_, ShownName(file.path), run.Lost());
        return read;
    }

    // Without wrapping, which counts characters, each byte's text can be
    // encoded once up front and the output written in one pass.
    [[nodiscard]] bool EncodesTexts() const { return options_.utf8 && options_.width == 0; }

    bool Stream(InputFile& file) {
        if (options_.splitLength || options_.capitalise) {
            ToolStream tools(options_, built_, out_);
            return ReadAndFeed(
                file, [&](const unsigned char* data, std::size_t n) { tools.Feed(data, n); },
                [&] { tools.End(); });
        }
        const bool encodeTexts = EncodesTexts();
        TextEmitter emitter(options_.width, options_.utf8 && !encodeTexts, out_);
        StreamDecoder decoder(encodeTexts ? InUtf8(outputs_) : outputs_, emitter, out_);
        return ReadAndFeed(
            file, [&](const unsigned char* data, std::size_t n) { decoder.Feed(data, n); },
            [&] { emitter.EndText(); });
    }

    // Hands the file to `feed` a piece at a time and calls `end` after the
    // last; false when a read failed (reported). Stops early, as a success,
    // once the output has failed.
    template <class Feed, class End>
    bool ReadAndFeed(InputFile& file, const Feed& feed, const End& end) {
        const Status read = ReadPieces(
            file,
            [&](std::string_view piece) {
                feed(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
                return out_.Error() == 0;
            },
            std::max<std::size_t>(settings_.chunkSize, 1));
        if (!read) {
            ReportError(settings_, read.error());
            return false;
        }
        if (out_.Error() == 0) end();
        return true;
    }

    bool WholeText(InputFile& file) {
        const std::uint64_t limit = WholeTextLimit();
        Result<std::string> bytes = ReadAll(file, limit);
        if (!bytes) {
            if (bytes.error().kind == ErrorKind::TooLarge) {
                ReportFile(settings_, ShownName(file.path),
                           "too large for --split and --capitalise (over " + std::to_string(limit) +
                               " bytes)");
            } else {
                ReportError(settings_, bytes.error());
            }
            return false;
        }
        return WholeTextOf(std::move(bytes.value()), file.path);
    }

    // The whole repaired text as UTF-8, cut into pieces of --width characters.
    bool WriteRepairedWhole(std::span<const char32_t> text) {
        std::string encoded;
        const std::size_t width =
            options_.width == 0 ? text.size() : static_cast<std::size_t>(options_.width);
        for (std::size_t at = 0; at < text.size(); at += width) {
            finder::AppendUtf8(text.subspan(at, std::min(width, text.size() - at)), encoded);
            if (options_.width != 0) encoded += "\r\n";
        }
        out_.Append(encoded.data(), encoded.size());
        return true;
    }

    bool WholeTextOf(std::string bytes, const std::string& path) {
        const auto failed = [&](const Error& error) {
            ReportError(settings_, Error{error.kind, path, error.number});
            return false;
        };
        if (!built_.repairs.empty()) {
            // The window's own steps: each repair replaces the source text whole.
            std::uint64_t lost = 0;
            for (std::size_t r = 0; r < built_.repairs.size(); ++r) {
                const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
                if (r + 1 == built_.repairs.size() && WritesRepairedUtf8(options_, built_)) {
                    const finder::RepairedText repaired =
                        finder::RepairWhole(built_.repairs[r], {data, bytes.size()});
                    ReportLost(settings_, ShownName(path), lost + repaired.lost);
                    return WriteRepairedWhole(repaired.text);
                }
                finder::RepairedSource repaired =
                    finder::RepairToWindows1251(built_.repairs[r], {data, bytes.size()});
                lost += repaired.lost;
                bytes = std::move(repaired.text);
            }
            ReportLost(settings_, ShownName(path), lost);
        }
        Result<Text> expanded = ExpandBytes(bytes, built_.byteTexts);
        if (!expanded) return failed(expanded.error());
        Text* source = &expanded.value();
        bytes = std::string();
        if (options_.splitLength) *source = SplitByLength(*source, *options_.splitLength);

        Text result;
        std::uint64_t outputWidth = options_.width;
        if (options_.capitalise) {
            result = *options_.capitalise == Capitalise::Sentences ? CapitaliseSentences(*source)
                                                                   : CapitaliseWords(*source);
            outputWidth = 0;  // the capitalised text is never wrapped
        } else {
            // The decoded text as the window's decode builds it; the width is
            // applied on the way out, which gives the same text.
            Result<Text> decoded = ExpandBytes(*source, built_.table, kMaxDecodedLength);
            if (!decoded) return failed(decoded.error());
            result = std::move(decoded.value());
        }
        TextEmitter emitter(outputWidth, options_.utf8, out_);
        emitter.Put(result.data(), result.size());
        emitter.EndText();
        return true;
    }

    const DecodeOptions& options_;
    const RunSettings& settings_;
    const BuiltTable& built_;
    const std::array<Text, 256>& outputs_;
    OutputWriter& out_;
};

}  // namespace

// Whether two names lead to one file, or would once it is created: by device
// and inode when they exist, else by their fully resolved paths, so that
// "a", "./a", "sub/../a" and "$PWD/a" are one file.
bool SameDestination(const std::string& a, const std::string& b) {
    const auto first = IdentifyPath(a);
    const auto second = IdentifyPath(b);
    if (first || second) return first == second;
    return ResolvedPath(a) == ResolvedPath(b);
}

FileDecoding DecodeInput(const DecodeOptions& options, const RunSettings& settings,
                         const BuiltTable& built, InputFile& input, const std::string& operand,
                         OutputWriter& out) {
    FileDecoding decoding;
    decoding.table = built.table;
    decoding.repaired = !built.repairs.empty();
    if (!FindsPerFile(options)) {
        const std::array<Text, 256> outputs = ByteOutputs(built);
        FileRun run(options, settings, built, outputs, out);
        if (run.Process(input)) decoding.outcome = FileDecoding::Outcome::Decoded;
        return decoding;
    }
    const std::uint64_t limit = WholeTextLimit();
    Result<std::string> bytes = ReadAll(input, limit);
    if (!bytes) {
        if (bytes.error().kind == ErrorKind::TooLarge && limit < kMaxTextLength) {
            // The bound came from the memory left, not from the text type.
            ReportFile(settings, ShownName(operand),
                       "out of memory (--auto and --solve hold the file whole, and " +
                           std::to_string(limit) + " bytes can be had for it)");
        } else {
            ReportError(settings, bytes.error());
        }
        return decoding;
    }
    const std::string_view held = bytes.value();
    FoundTable& found = decoding.found.emplace();
    const std::optional<DecodeOptions> resolved = ResolveFoundTables(
        options, {reinterpret_cast<const unsigned char*>(held.data()), held.size()},
        ShownName(operand), settings, &found);
    if (!resolved) {
        if (!found.refusal.empty()) decoding.outcome = FileDecoding::Outcome::Refused;
        return decoding;
    }
    const std::optional<BuiltTable> table = BuildTable(*resolved, settings);
    if (!table) return decoding;
    decoding.table = table->table;
    decoding.repaired = !table->repairs.empty();
    const std::array<Text, 256> outputs = ByteOutputs(*table);
    FileRun run(options, settings, *table, outputs, out);
    if (run.ProcessBytes(std::move(bytes.value()), operand))
        decoding.outcome = FileDecoding::Outcome::Decoded;
    return decoding;
}

namespace {

std::optional<FileIdentity> IdentifyOperand(const std::string& operand,
                                            const RunSettings& settings) {
    return operand == "-" ? IdentifyDescriptor(settings.inputFd) : IdentifyPath(operand);
}

// What can be known before anything is written: the table would overwrite
// an input or the output; an input is missing, a folder or unreadable.
// Returns the exit status to stop with, or 0.
int CheckBeforeWriting(const DecodeOptions& options, const std::vector<std::string>& files,
                       const RunSettings& settings) {
    if (options.saveCharsetPath) {
        const std::string& save = *options.saveCharsetPath;
        const auto saved = IdentifyPath(save);
        for (const std::string& file : files) {
            const auto input = IdentifyOperand(file, settings);
            if (saved && input && *saved == *input) {
                ReportFile(settings, save,
                           "--save-charset would overwrite the input " +
                               EscapeControls(ShownName(file)));
                return 2;
            }
        }
        if (options.outputPath && SameDestination(save, *options.outputPath)) {
            ReportFile(settings, save, "--save-charset and --output name the same file");
            return 2;
        }
    }
    // Standard output is a filter's: like cat, it reports a missing input and
    // goes on. A file that the run writes is only touched once every input is
    // known to be there.
    if (!options.outputPath && !options.saveCharsetPath) return 0;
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
        if (error != 0) {
            ReportFile(settings, file, ErrorText(error));
            return 1;
        }
    }
    return 0;
}

}  // namespace

std::optional<BuiltTable> BuildTable(const DecodeOptions& options, const RunSettings& settings) {
    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    BuiltTable built;
    built.byteTexts = ReadByteTexts(state);

    for (const TableStep& step : options.steps) {
        switch (step.kind) {
            case TableStep::Kind::Preset:
                // The menu command decodes too, but there is no pane to show it.
                ApplyPreset(state, step.preset);
                break;
            case TableStep::Kind::Charset: {
                Result<InputFile> file = OpenOperand(step.path, settings);
                // Like the menu command, loading a charset does not decode.
                const Status loaded =
                    file ? LoadCharset(state, file.value()) : Status(file.error());
                if (!loaded && loaded.error().kind == ErrorKind::TooLarge) {
                    ReportFile(settings, ShownName(step.path),
                               "more than " + std::to_string(kMaxCharsetStreamBytes >> 20) +
                                   " MiB from a stream, which no charset is");
                    return std::nullopt;
                }
                if (!loaded) {
                    ReportError(settings, loaded.error());
                    return std::nullopt;
                }
                break;
            }
            case TableStep::Kind::Layout:
                ApplyLayoutPairs(state, step.layout);
                break;
            case TableStep::Kind::Substitute:
                controls.SetText(ControlId::SubstitutionField, step.text);
                ApplySubstitutionString(state);
                break;
            case TableStep::Kind::Table:
                // Taken as the window takes a chosen table: like a charset load.
                ApplyCharsetLines(state, step.lines);
                break;
            case TableStep::Kind::Repair:
                // As the window takes a chosen repair: the text is replaced
                // and shown through the plain set.
                ApplyPreset(state, PresetKind::Plain);
                if (const auto repair = finder::ParseRepairName(step.path))
                    built.repairs.push_back(*repair);
                break;
            case TableStep::Kind::Best:
            case TableStep::Kind::Solve:
                break;  // found per file, where they become a Table
        }
    }
    built.table = std::move(state.table);  // a long entry is not held a third time
    return built;
}

std::array<Text, 256> ByteOutputs(const BuiltTable& built) {
    // A byte's text is a few characters: their entries are joined directly,
    // rather than through the whole-text decoder, which sizes every result
    // by a pass over all 256 entries.
    std::array<Text, 256> outputs;
    for (std::size_t b = 0; b < 256; ++b) {
        for (const char c : built.byteTexts[b])
            outputs[b] += built.table[static_cast<unsigned char>(c)];
    }
    return outputs;
}

int RunDecode(const DecodeOptions& options, const RunSettings& settings) {
    if (options.guess) return RunGuess(options, settings);
    if (WritesPerFile(options)) return RunPerFileOutputs(options, settings);
    // Folders walked under -r, the patterns applied.
    const std::vector<BatchInput> inputs = ListInputs(options);
    std::vector<std::string> files;
    for (const BatchInput& input : inputs) files.push_back(input.path);
    if (const int stop = CheckReport(options, inputs, settings); stop != 0) return stop;
    const bool decodes = !options.saveCharsetPath || !options.files.empty();
    if (const int stop =
            CheckBeforeWriting(options, decodes ? files : std::vector<std::string>{}, settings);
        stop != 0)
        return stop;

    const std::optional<BuiltTable> built = BuildTable(options, settings);
    if (!built) return 1;

    // Every output of the run is prepared before anything is written, and each
    // is replaced only at the end of a run without errors: a run that fails
    // writes nothing, not even the table of a file that went well before.
    std::optional<OutputFile> charset;
    if (options.saveCharsetPath) {
        Result<OutputFile> created = OutputFile::Create(*options.saveCharsetPath, Blocking::Wait);
        if (!created) {
            ReportError(settings, created.error());
            return 1;
        }
        charset.emplace(std::move(created.value()));
    }
    // --auto and --solve find their table in each file, which is then read
    // whole; --save-charset keeps the last file's.
    SubstitutionTable saved = built->table;
    // A repair is no table: what is saved for it is the plain one, and the
    // user is told so.
    bool savedIsRepair = !built->repairs.empty();
    const auto saveCharset = [&] {
        const Status written = WriteCharset(saved, *charset);
        if (!written) {
            ReportError(settings, written.error());
            return false;
        }
        if (savedIsRepair) ReportPlainTableSaved(settings, *options.saveCharsetPath);
        return true;
    };
    if (!decodes) return saveCharset() ? 0 : 1;

    // -o writes beside the target and replaces it only after a run without
    // errors, so that a failure keeps the old file; an input named as the
    // output is read from the old file meanwhile, as sort -o does.
    std::optional<RunOutput> output = RunOutput::Open(options.outputPath, settings);
    if (!output) return 1;
    int status = 0;
    const int outputFd = output->Descriptor();
    // Standard output that the shell pointed at an input is already emptied
    // or would be read while it grows, as cat refuses too.
    const std::optional<FileIdentity> standardOutput =
        output->ToStandardOutput() ? IdentifyDescriptor(outputFd) : std::nullopt;
    struct stat outputInfo {};
    const bool standardOutputIsFile =
        standardOutput && ::fstat(outputFd, &outputInfo) == 0 && S_ISREG(outputInfo.st_mode);

    OutputWriter out(outputFd);
    // Decoded -j at once and written in the order of the FILEs.
    status = DecodeInOrder(options, settings, *built, inputs, out,
                           standardOutputIsFile ? standardOutput : std::nullopt,
                           [&](const OrderedFile& file) {
                               saved = file.decoding.table;
                               savedIsRepair = file.decoding.repaired;
                           });
    return output->Finish(out, status, charset ? std::function<bool()>(saveCharset) : nullptr);
}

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

int RunMain(const std::vector<std::string>& args, RunSettings settings) {
    const ParsedArguments parsed = ParseArguments(args);
    const auto writeAll = [&](const std::string& text) {
        std::optional<RunOutput> output = RunOutput::Open(std::nullopt, settings);
        OutputWriter out(output->Descriptor());
        out.Append(text.data(), text.size());
        return output->Finish(out, 0);
    };
    switch (parsed.action) {
        case ParsedArguments::Action::Help:
            return writeAll(HelpText());
        case ParsedArguments::Action::Version:
            return writeAll(std::string(kProgramName) + " " + std::string(kVersion) + "\n");
        case ParsedArguments::Action::UsageError:
            Report(settings, parsed.error + " (try '" + std::string(kProgramName) + " --help')");
            return 2;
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
