// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "byte_map.hpp"
#include "text.hpp"
#include "text_tools.hpp"

namespace runeshift::cli {

// Buffered writes to a descriptor. The first failure is kept and everything
// after it is dropped, so that a writer can be fed on without checking each call.
class OutputWriter {
public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 18;

    explicit OutputWriter(int fd);
    // Hands what it writes to `sink`, which returns 0 or an errno.
    using Sink = std::function<int(const char* data, std::size_t n)>;
    explicit OutputWriter(Sink sink);
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Room for n bytes (n <= kCapacity) to be filled and then committed.
    [[nodiscard]] char* Reserve(std::size_t n);
    void Commit(std::size_t n) { used_ += n; }
    void Append(const char* data, std::size_t n);
    void Flush();

    // 0, or the errno of the first failed write.
    [[nodiscard]] int Error() const { return error_; }

private:
    void WriteOut(const char* data, std::size_t n);

    int fd_;
    Sink sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

// Each text of a table in UTF-8 instead of Windows-1251.
[[nodiscard]] std::array<Text, 256> InUtf8(const std::array<Text, 256>& texts);

// The last two steps of the output: wrapping at a width with CR LF after each
// piece, and the conversion to UTF-8 if asked for.
class TextEmitter {
public:
    TextEmitter(std::uint64_t width, bool utf8, OutputWriter& out);

    // Characters of a Windows-1251 text; a text may arrive in any number of parts.
    void Put(const char* data, std::size_t n);
    // After the last part: CR LF after a partial last piece, and a fresh count.
    void EndText();
    // Whether Put hands the bytes to the writer unchanged.
    [[nodiscard]] bool PassesThrough() const { return !cutter_ && !utf8_; }

private:
    void Encode(const char* data, std::size_t n);

    // The wrapping, when there is a width: the same cutting as --split's.
    std::optional<PieceCutter> cutter_;
    bool utf8_;
    OutputWriter& out_;
    // Each character to its UTF-8 form (at most 3 bytes); ASCII runs pass
    // through the map's vector path.
    const ByteMap& utf8Map_;
    static constexpr std::size_t kWrappedSize = OutputWriter::kCapacity;
    std::unique_ptr<char[]> wrapped_;  // wrapped text on its way to the UTF-8 conversion
    // Characters wrapped at a time: their pieces fit in the writer's buffer
    // even one character wide.
    static constexpr std::size_t kWrapBlock = (kWrappedSize - 2) / 3;
};

// Turns input bytes into output text through a fixed text per byte value, in
// parts of any size, with bounded memory.
class StreamDecoder {
public:
    StreamDecoder(const std::array<Text, 256>& byteOutputs, TextEmitter& emitter,
                  OutputWriter& out);

    void Feed(const unsigned char* data, std::size_t n);

private:
    ByteMap map_;
    TextEmitter& emitter_;
    OutputWriter& out_;
    // Input bytes mapped at a time, and the room their texts may take.
    std::size_t block_ = 1;
    std::size_t room_ = 0;
    // Whether the texts go straight into the writer's buffer.
    bool direct_ = false;
    std::unique_ptr<char[]> scratch_;
};

}  // namespace runeshift::cli
