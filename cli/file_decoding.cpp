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

// What one file's bytes go through on their way out: the repairs, if any;
// then the text tools, or the decoder; or, for a repaired text written as
// UTF-8 with every character it holds, straight out from the last repair.
class FilePipeline {
public:
    FilePipeline(const DecodeOptions& options, const BuiltTable& built,
                 const std::array<Text, 256>& outputs, OutputWriter& out) {
        if (WritesRepairedUtf8(options, built)) {
            repaired_.emplace(built.repairs, options.width, out);
            return;
        }
        if (options.splitLength || options.capitalise) {
            tools_.emplace(options, built, out);
        } else {
            // Without wrapping, which counts characters, each byte's text can
            // be encoded once up front and the output written in one pass.
            const bool encodeTexts = options.utf8 && options.width == 0;
            emitter_.emplace(options.width, options.utf8 && !encodeTexts, out);
            decoder_.emplace(encodeTexts ? InUtf8(outputs) : outputs, *emitter_, out);
        }
        if (!built.repairs.empty()) {
            repaired_.emplace(built.repairs, [this](const unsigned char* data, std::size_t n) {
                Source(data, n);
            });
        }
    }

    void Feed(const unsigned char* data, std::size_t n) {
        if (repaired_) {
            repaired_->Feed(data, n);
        } else {
            Source(data, n);
        }
    }

    void End() {
        if (repaired_) repaired_->End();
        if (tools_) tools_->End();
        if (emitter_) emitter_->EndText();
    }

    // The characters that the repairs found lost for good.
    [[nodiscard]] std::uint64_t Lost() const { return repaired_ ? repaired_->Lost() : 0; }

private:
    // The source text, after the repairs.
    void Source(const unsigned char* data, std::size_t n) {
        if (tools_) {
            tools_->Feed(data, n);
        } else {
            decoder_->Feed(data, n);
        }
    }

    std::optional<ToolStream> tools_;
    std::optional<TextEmitter> emitter_;
    std::optional<StreamDecoder> decoder_;
    std::optional<RepairedInput> repaired_;
};

// Decodes a file read a piece at a time; fails when a read failed. Stops
// early, as a success, once the output has failed.
Status DecodeStream(const DecodeOptions& options, const RunSettings& settings,
                    const BuiltTable& built, InputFile& file, OutputWriter& out) {
    const std::array<Text, 256> outputs = ByteOutputs(built);
    FilePipeline pipeline(options, built, outputs, out);
    const Status read = ReadPieces(
        file,
        [&](std::string_view piece) {
            pipeline.Feed(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
            return out.Error() == 0;
        },
        std::max<std::size_t>(settings.chunkSize, 1));
    if (read && out.Error() == 0) pipeline.End();
    ReportLost(settings, ShownName(file.path), pipeline.Lost());
    return read;
}

// The same for a file already read whole (its table was found in it).
void DecodeHeld(const DecodeOptions& options, const RunSettings& settings, const BuiltTable& built,
                std::string_view bytes, const std::string& operand, OutputWriter& out) {
    const std::array<Text, 256> outputs = ByteOutputs(built);
    FilePipeline pipeline(options, built, outputs, out);
    pipeline.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (out.Error() == 0) pipeline.End();
    ReportLost(settings, ShownName(operand), pipeline.Lost());
}

}  // namespace

Result<FileDecoding> DecodeInput(const DecodeOptions& options, const RunSettings& settings,
                                 const BuiltTable& built, InputFile& input,
                                 const std::string& operand, OutputWriter& out) {
    FileDecoding decoding;
    decoding.table = built.table;
    decoding.repaired = !built.repairs.empty();
    if (!FindsPerFile(options)) {
        if (const Status decoded = DecodeStream(options, settings, built, input, out); !decoded)
            return decoded.error();
        return decoding;
    }
    const std::uint64_t limit = HeldFileLimit();
    Result<std::string> bytes = ReadAll(input, limit);
    if (!bytes) {
        if (bytes.error().kind == ErrorKind::TooLarge && limit < kMaxTextLength) {
            // The bound came from the memory left, not from the text type.
            return Error{ErrorKind::OutOfMemory, ShownName(operand), ENOMEM,
                         "out of memory (--auto and --solve hold the file whole, and " +
                             std::to_string(limit) + " bytes can be had for it)"};
        }
        return bytes.error();
    }
    const std::string_view held = bytes.value();
    FoundTable& found = decoding.found.emplace();
    const Result<DecodeOptions> resolved = ResolveFoundTables(
        options, {reinterpret_cast<const unsigned char*>(held.data()), held.size()}, operand,
        settings, &found);
    if (!resolved) return resolved.error();
    const Result<BuiltTable> table = BuildTable(resolved.value(), settings);
    if (!table) return table.error();
    decoding.table = table.value().table;
    decoding.repaired = !table.value().repairs.empty();
    DecodeHeld(options, settings, table.value(), held, operand, out);
    return decoding;
}

}  // namespace runeshift::cli
