#include "decode_run.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>

#include "charset_file.hpp"
#include "controls.hpp"
#include "file_io.hpp"
#include "headless_controls.hpp"
#include "layout_pairs.hpp"
#include "output_stream.hpp"
#include "text_tools.hpp"

#ifndef RUNESHIFT_DISPLAY_VERSION
#error "RUNESHIFT_DISPLAY_VERSION must be defined by the build"
#endif

namespace runeshift::cli {

namespace {

constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kStandardOutput = "standard output";

class Descriptor {
public:
    Descriptor() = default;
    Descriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    void Reset(int fd, bool owned) {
        if (owned_ && fd_ >= 0) ::close(fd_);
        fd_ = fd;
        owned_ = owned;
    }

private:
    int fd_ = -1;
    bool owned_ = false;
};

void Report(const RunSettings& settings, const std::string& message) {
    if (settings.reportError) settings.reportError(message);
}

void ReportFile(const RunSettings& settings, std::string_view name, const std::string& reason) {
    Report(settings, std::string(name) + ": " + reason);
}

std::string ShownName(const std::string& operand) {
    return operand == "-" ? std::string(kStandardInput) : operand;
}

// Opens an operand for reading; an operand may be a FIFO or a terminal, which
// a filter reads to its end. Gives the errno on failure.
int OpenInput(const std::string& operand, const RunSettings& settings, Descriptor& fd) {
    if (operand == "-") {
        fd.Reset(settings.inputFd, false);
    } else {
        const int opened = ::open(operand.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (opened < 0) return errno;
        fd.Reset(opened, true);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    return 0;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

enum class ReadAllStatus { Ok, Failed, TooLarge };

// Reads to the end of the stream, at most `limit` bytes.
ReadAllStatus ReadAll(int fd, std::uint64_t limit, std::string& bytes, int& error) {
    bytes.clear();
    try {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            // Refused before a byte is read, rather than after `limit` of them.
            if (static_cast<std::uint64_t>(info.st_size) > limit) return ReadAllStatus::TooLarge;
            bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
        }
        constexpr std::size_t kStep = std::size_t{1} << 20;
        for (;;) {
            const std::size_t before = bytes.size();
            bytes.resize(before + kStep);
            const ssize_t got = ReadSome(fd, bytes.data() + before, kStep);
            if (got < 0) {
                error = errno;
                bytes.clear();
                return ReadAllStatus::Failed;
            }
            bytes.resize(before + static_cast<std::size_t>(got));
            if (bytes.size() > limit) {
                bytes.clear();
                return ReadAllStatus::TooLarge;
            }
            if (got == 0) return ReadAllStatus::Ok;
        }
    } catch (const std::bad_alloc&) {
        bytes.clear();
        error = ENOMEM;
        return ReadAllStatus::Failed;
    }
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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
          decoder_(built.table, emitter_, out) {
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
            const char* end = expand_.Map(data, k, source_.data());
            Source(source_.data(), static_cast<std::size_t>(end - source_.data()));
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
            char* const start = tooled_.data();
            const char* end =
                sentences_ ? sentences_->Put(text, n, start) : words_->Put(text, n, start);
            emitter_.Put(start, static_cast<std::size_t>(end - start));
        } else {
            decoder_.Feed(reinterpret_cast<const unsigned char*>(text), n);
        }
    }

    ByteMap expand_;
    TextEmitter emitter_;
    StreamDecoder decoder_;
    std::optional<PieceCutter> cutter_;
    std::optional<SentenceCapitaliser> sentences_;
    std::optional<WordCapitaliser> words_;
    std::size_t block_ = 1;
    std::vector<char> source_, cut_, tooled_;
};

// One run of the program over one file.
class FileRun {
public:
    FileRun(const DecodeOptions& options, const RunSettings& settings, const BuiltTable& built,
            const std::array<Text, 256>& outputs, OutputWriter& out)
        : options_(options), settings_(settings), built_(built), outputs_(outputs), out_(out) {}

    // False when the file could not be read (already reported).
    bool Process(int fd, std::string_view name) {
        return UsesWholeText(settings_) ? WholeText(fd, name) : Stream(fd, name);
    }

private:
    bool Stream(int fd, std::string_view name) {
        if (options_.splitLength || options_.capitalise) {
            ToolStream tools(options_, built_, out_);
            const bool read = ReadChunks(
                fd, name, [&](const unsigned char* data, std::size_t n) { tools.Feed(data, n); });
            if (read) tools.End();
            return read;
        }
        TextEmitter emitter(options_.width, options_.utf8, out_);
        StreamDecoder decoder(outputs_, emitter, out_);
        const bool read = ReadChunks(
            fd, name, [&](const unsigned char* data, std::size_t n) { decoder.Feed(data, n); });
        if (read) emitter.EndText();
        return read;
    }

    // Hands the file to `feed` a chunk at a time; false when a read failed
    // (reported). Stops early, as a success, once the output has failed.
    template <class Feed>
    bool ReadChunks(int fd, std::string_view name, const Feed& feed) {
        std::vector<char> buffer(std::max<std::size_t>(settings_.chunkSize, 1));
        for (;;) {
            const ssize_t got = ReadSome(fd, buffer.data(), buffer.size());
            if (got < 0) {
                ReportFile(settings_, name, ErrorText(errno));
                return false;
            }
            if (got == 0) return true;
            feed(reinterpret_cast<const unsigned char*>(buffer.data()),
                 static_cast<std::size_t>(got));
            if (out_.Error() != 0) return true;
        }
    }

    bool WholeText(int fd, std::string_view name) {
        std::string bytes;
        int error = 0;
        switch (ReadAll(fd, kMaxTextLength, bytes, error)) {
            case ReadAllStatus::Ok:
                break;
            case ReadAllStatus::Failed:
                ReportFile(settings_, name, ErrorText(error));
                return false;
            case ReadAllStatus::TooLarge:
                ReportFile(settings_, name,
                           "too large for --split and --capitalise (over " +
                               std::to_string(kMaxTextLength) + " bytes)");
                return false;
        }
        HeadlessControls controls;
        ProgramState state{built_.table, controls};
        if (!bytes.empty()) {
            std::optional<Text> source = ExpandBytes(bytes, built_.byteTexts);
            if (!source) {
                ReportFile(settings_, name, "too large for --split and --capitalise");
                return false;
            }
            bytes = std::string();
            controls.SetText(ControlId::SourcePane, *source);
        }
        if (options_.splitLength) {
            controls.SetText(
                ControlId::SourcePane,
                SplitByLength(controls.GetText(ControlId::SourcePane), *options_.splitLength));
        }
        // The slider holds an int; a wider width is wrapped on the way out,
        // which gives the same text.
        const bool sliderWraps = options_.width <= static_cast<std::uint64_t>(INT_MAX);
        controls.SetSliderPosition(sliderWraps ? static_cast<int>(options_.width) : 0);
        Redecode(state);

        Text result;
        std::uint64_t outputWidth = sliderWraps ? 0 : options_.width;
        if (options_.capitalise) {
            const Text source = controls.GetText(ControlId::SourcePane);
            result = *options_.capitalise == Capitalise::Sentences ? CapitaliseSentences(source)
                                                                   : CapitaliseWords(source);
            outputWidth = 0;  // the capitalised text is never wrapped
        } else {
            result = controls.GetText(ControlId::DecodedPane);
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

// The operands that are the output file itself: decoding them would read
// what is being written.
std::vector<std::string> OperandsThatAreFile(const std::vector<std::string>& files,
                                             const struct stat& target,
                                             const RunSettings& settings) {
    std::vector<std::string> clashes;
    for (const std::string& file : files) {
        struct stat info {};
        const int result =
            file == "-" ? ::fstat(settings.inputFd, &info) : ::stat(file.c_str(), &info);
        if (result == 0 && S_ISREG(info.st_mode) && SameFile(info, target)) {
            clashes.push_back(ShownName(file));
        }
    }
    return clashes;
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
                ApplyPreset(state, step.preset);
                Redecode(state);
                break;
            case TableStep::Kind::Charset: {
                Descriptor fd;
                const int openError = OpenInput(step.path, settings, fd);
                if (openError != 0) {
                    ReportFile(settings, step.path, ErrorText(openError));
                    return std::nullopt;
                }
                std::string bytes;
                int readError = 0;
                const ReadAllStatus status = ReadAll(fd.get(), kMaxCharsetBytes, bytes, readError);
                if (status == ReadAllStatus::Failed) {
                    ReportFile(settings, step.path, ErrorText(readError));
                    return std::nullopt;
                }
                if (status == ReadAllStatus::TooLarge) {
                    ReportFile(settings, step.path, "too large for a charset file");
                    return std::nullopt;
                }
                // Like the menu command, loading a charset does not decode.
                ApplyCharsetLines(state, ParseCharset(bytes));
                break;
            }
            case TableStep::Kind::Layout:
                ApplyLayoutPairs(state, step.layout);
                break;
            case TableStep::Kind::Substitute:
                controls.SetText(ControlId::SubstitutionField, step.text);
                ApplySubstitutionString(state);
                break;
        }
    }
    built.table = state.table;
    return built;
}

std::array<Text, 256> ByteOutputs(const BuiltTable& built) {
    std::array<Text, 256> outputs;
    for (std::size_t b = 0; b < 256; ++b) outputs[b] = DecodeText(built.byteTexts[b], built.table);
    return outputs;
}

int RunDecode(const DecodeOptions& options, const RunSettings& settings) {
    const std::optional<BuiltTable> built = BuildTable(options, settings);
    if (!built) return 1;
    int status = 0;

    if (options.saveCharsetPath) {
        const std::string& path = *options.saveCharsetPath;
        if (const int error = WriteFileAtomically(path, FormatCharset(built->table)); error != 0) {
            ReportFile(settings, path, ErrorText(error));
            status = 1;
        }
        if (options.files.empty()) return status;
    }

    const std::vector<std::string> files =
        options.files.empty() ? std::vector<std::string>{"-"} : options.files;

    Descriptor output;
    std::string outputName(kStandardOutput);
    if (options.outputPath) {
        const std::string& path = *options.outputPath;
        outputName = path;
        // Checked before the output is truncated, so that a clash loses nothing.
        struct stat existing {};
        if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
            const auto clashes = OperandsThatAreFile(files, existing, settings);
            if (!clashes.empty()) {
                ReportFile(settings, clashes.front(), "input file is the output file");
                return 1;
            }
        }
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0) {
            ReportFile(settings, path, ErrorText(errno));
            return 1;
        }
        // Not owned: it is closed below, where a failure can be reported.
        output.Reset(fd, false);
    } else {
        output.Reset(settings.outputFd, false);
    }
    const bool closeOutput = options.outputPath.has_value() || settings.closeOutput;

    struct stat outputInfo {};
    const bool outputIsFile =
        ::fstat(output.get(), &outputInfo) == 0 && S_ISREG(outputInfo.st_mode);

    OutputWriter out(output.get());
    const std::array<Text, 256> outputs = ByteOutputs(*built);
    FileRun run(options, settings, *built, outputs, out);
    for (const std::string& file : files) {
        const std::string name = ShownName(file);
        Descriptor input;
        if (const int error = OpenInput(file, settings, input); error != 0) {
            ReportFile(settings, name, ErrorText(error));
            status = 1;
            continue;
        }
        struct stat inputInfo {};
        if (outputIsFile && ::fstat(input.get(), &inputInfo) == 0 && S_ISREG(inputInfo.st_mode) &&
            SameFile(inputInfo, outputInfo)) {
            ReportFile(settings, name, "input file is the output file");
            status = 1;
            continue;
        }
        if (!run.Process(input.get(), name)) status = 1;
        if (out.Error() != 0) break;
    }
    out.Flush();
    int writeError = out.Error();
    if (closeOutput && ::close(output.get()) != 0 && writeError == 0) writeError = errno;
    if (writeError != 0) {
        ReportFile(settings, outputName, ErrorText(writeError));
        status = 1;
    }
    return status;
}

int RunMain(const std::vector<std::string>& args, RunSettings settings) {
    const ParsedArguments parsed = ParseArguments(args);
    const auto writeAll = [&](const std::string& text) {
        OutputWriter out(settings.outputFd);
        out.Append(text.data(), text.size());
        out.Flush();
        int error = out.Error();
        if (settings.closeOutput && ::close(settings.outputFd) != 0 && error == 0) error = errno;
        if (error != 0) {
            ReportFile(settings, kStandardOutput, ErrorText(error));
            return 1;
        }
        return 0;
    };
    switch (parsed.action) {
        case ParsedArguments::Action::Help:
            return writeAll(HelpText());
        case ParsedArguments::Action::Version:
            return writeAll(std::string(kProgramName) + " " + RUNESHIFT_DISPLAY_VERSION + "\n");
        case ParsedArguments::Action::UsageError:
            Report(settings, parsed.error + " (try '" + std::string(kProgramName) + " --help')");
            return 2;
        case ParsedArguments::Action::Run:
            break;
    }
    return RunDecode(parsed.options, settings);
}

}  // namespace runeshift::cli
