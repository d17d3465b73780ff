// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_decoding.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "byte_map.hpp"
#include "memory_budget.hpp"
#include "output_stream.hpp"
#include "text_tools.hpp"

namespace runeshift::cli {

namespace {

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

// The longest input that --auto and --solve hold whole: the bytes, the
// finder's work on them and the table built from them are held at once, so
// a pipe that would outgrow memory is refused once it passes a share of what
// is available, not at 2 GiB.
std::uint64_t HeldFileLimit() {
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
            return built_.repairs.empty() ? Stream(file) : StreamRepaired(file);
        } catch (const std::bad_alloc&) {
            ReportError(settings_, Error{ErrorKind::OutOfMemory, file.path, ENOMEM});
            return false;
        }
    }

    // The same for a file already read whole (its table was found in it).
    bool ProcessBytes(std::string bytes, const std::string& path) {
        try {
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

    const DecodeOptions& options_;
    const RunSettings& settings_;
    const BuiltTable& built_;
    const std::array<Text, 256>& outputs_;
    OutputWriter& out_;
};

}  // namespace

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
    const std::uint64_t limit = HeldFileLimit();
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

}  // namespace runeshift::cli
