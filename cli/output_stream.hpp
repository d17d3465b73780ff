// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text.hpp"

namespace runeshift::cli {

// Buffered writes to a descriptor. The first failure is kept and everything
// after it is dropped, so that a writer can be fed on without checking each call.
class OutputWriter {
public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 18;

    explicit OutputWriter(int fd);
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
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int error_ = 0;
};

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
    [[nodiscard]] bool PassesThrough() const { return width_ == 0 && !utf8_; }

private:
    void Encode(const char* data, std::size_t n);
    // Wraps from data into dst, at most `room` bytes (room >= 3); advances
    // data and n past what it took and returns the bytes written.
    std::size_t WrapInto(const char*& data, std::size_t& n, char* dst, std::size_t room);

    std::uint64_t width_;
    std::uint64_t column_ = 0;
    bool utf8_;
    OutputWriter& out_;
    // Each byte's UTF-8 form (at most 3 bytes, padded) and its length.
    std::array<std::array<char, 4>, 256> utf8Bytes_{};
    std::array<std::uint8_t, 256> utf8Lengths_{};
    std::vector<char> wrapped_;  // wrapped text on its way to the UTF-8 conversion
};

// Turns input bytes into output text through a fixed text per byte value, in
// parts of any size, with bounded memory.
class StreamDecoder {
public:
    StreamDecoder(const std::array<Text, 256>& byteOutputs, TextEmitter& emitter,
                  OutputWriter& out);

    void Feed(const unsigned char* data, std::size_t n);

private:
    // Texts up to this length are copied as one fixed-size store.
    static constexpr std::size_t kShortLength = 8;

    void FeedShort(const unsigned char* data, std::size_t n);
    void FeedLong(const unsigned char* data, std::size_t n);
    // Write the texts of n bytes (all at most kShortLength long) from o on,
    // with up to kShortLength bytes of overrun; return the new end.
    char* MapShort(const unsigned char* data, std::size_t n, char* o) const;
    char* MapMostlySingle(const unsigned char* data, std::size_t n, char* o) const;
    // Bytes that all become one character.
    char* MapBytes(const unsigned char* data, std::size_t n, char* o) const;
    void Deliver(const char* data, std::size_t n);

    const std::array<Text, 256>& outputs_;
    TextEmitter& emitter_;
    OutputWriter& out_;
    std::size_t maxLength_ = 0;
    // Whether most bytes become one character, so that a block is first
    // tried as a plain byte lookup.
    bool mostlySingle_ = true;
    // The byte that each byte becomes, with 0x100 added when its text is not
    // exactly one character; those bytes are also listed when mostlySingle_.
    std::array<std::uint16_t, 256> singleMap_{};
    std::array<unsigned char, 256> byteMap_{};
    std::vector<unsigned char> others_;
    std::array<std::array<char, kShortLength>, 256> shortTexts_{};
    std::array<std::uint8_t, 256> shortLengths_{};
    std::vector<char> scratch_;
};

}  // namespace runeshift::cli
