// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "file_io.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {

// Left uninitialised: a short run touches only the first pages of the buffer.
OutputWriter::OutputWriter(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

OutputWriter::OutputWriter(Sink sink)
    : fd_(-1), sink_(std::move(sink)), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

char* OutputWriter::Reserve(std::size_t n) {
    if (kCapacity - used_ < n) Flush();
    return buffer_.get() + used_;
}

void OutputWriter::Append(const char* data, std::size_t n) {
    if (error_ != 0 || n == 0) return;
    if (n > kCapacity - used_) Flush();
    if (n >= kCapacity) {
        WriteOut(data, n);
        return;
    }
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
}

void OutputWriter::Flush() {
    if (used_ != 0) WriteOut(buffer_.get(), used_);
    used_ = 0;
}

void OutputWriter::WriteOut(const char* data, std::size_t n) {
    if (error_ == 0) error_ = sink_ ? sink_(data, n) : WriteAll(fd_, data, n);
}

std::array<Text, 256> InUtf8(const std::array<Text, 256>& texts) {
    std::array<Text, 256> encoded;
    for (std::size_t b = 0; b < 256; ++b) {
        for (const char c : texts[b]) {
            encoded[b] += EncodeUtf8(kWindows1251CodePoints[static_cast<unsigned char>(c)]);
        }
    }
    return encoded;
}

namespace {

std::array<Text, 256> Utf8OfEachByte() {
    std::array<Text, 256> texts;
    for (std::size_t b = 0; b < 256; ++b) texts[b] = EncodeUtf8(kWindows1251CodePoints[b]);
    return texts;
}

// Made once, on first use: a run over many small files builds one emitter
// per file.
const ByteMap& Utf8Map() {
    static const ByteMap map(Utf8OfEachByte());
    return map;
}

}  // namespace

TextEmitter::TextEmitter(std::uint64_t width, bool utf8, OutputWriter& out)
    : utf8_(utf8), out_(out), utf8Map_(Utf8Map()) {
    if (width != 0) cutter_.emplace(width);
    // Left uninitialised: a short text touches only the first pages.
    if (cutter_ && utf8_) wrapped_ = std::make_unique_for_overwrite<char[]>(kWrappedSize);
}

void TextEmitter::Put(const char* data, std::size_t n) {
    if (!cutter_) {
        Encode(data, n);
        return;
    }
    while (n > 0) {
        const std::size_t k = std::min(n, kWrapBlock);
        const std::size_t room = cutter_->Room(k);
        if (utf8_) {
            const char* end = cutter_->Put(data, k, wrapped_.get());
            Encode(wrapped_.get(), static_cast<std::size_t>(end - wrapped_.get()));
        } else {
            // Straight into the writer's buffer.
            char* const dst = out_.Reserve(room);
            out_.Commit(static_cast<std::size_t>(cutter_->Put(data, k, dst) - dst));
        }
        data += k;
        n -= k;
    }
}

void TextEmitter::EndText() {
    if (!cutter_) return;
    char tail[2];
    const char* end = cutter_->End(tail);
    Encode(tail, static_cast<std::size_t>(end - tail));
}

void TextEmitter::Encode(const char* data, std::size_t n) {
    if (!utf8_) {
        out_.Append(data, n);
        return;
    }
    // Each character takes at most 3 bytes, and the map may write a little
    // past what it produces.
    constexpr std::size_t kBlock = (OutputWriter::kCapacity - ByteMap::kSlack) / 3;
    while (n > 0) {
        const std::size_t k = std::min(n, kBlock);
        char* const start = out_.Reserve(3 * k + ByteMap::kSlack);
        const char* end = utf8Map_.Map(reinterpret_cast<const unsigned char*>(data), k, start);
        out_.Commit(static_cast<std::size_t>(end - start));
        data += k;
        n -= k;
    }
}

StreamDecoder::StreamDecoder(const std::array<Text, 256>& byteOutputs, TextEmitter& emitter,
                             OutputWriter& out)
    : map_(byteOutputs), emitter_(emitter), out_(out) {
    // Blocks whose texts, with the kernel's overrun, fit in the writer's
    // buffer; a text longer than that goes through a buffer of its own size.
    const std::size_t perByte = std::max<std::size_t>(map_.LongestText(), 1);
    constexpr std::size_t kUsable = OutputWriter::kCapacity - ByteMap::kSlack;
    block_ = std::max<std::size_t>(kUsable / perByte, 1);
    room_ = block_ * perByte + ByteMap::kSlack;
    direct_ = emitter_.PassesThrough() && room_ <= OutputWriter::kCapacity;
    if (!direct_) scratch_ = std::make_unique_for_overwrite<char[]>(room_);
}

void StreamDecoder::Feed(const unsigned char* data, std::size_t n) {
    while (n > 0) {
        const std::size_t k = std::min(n, block_);
        char* const start = direct_ ? out_.Reserve(room_) : scratch_.get();
        const auto produced = static_cast<std::size_t>(map_.Map(data, k, start) - start);
        if (direct_) {
            out_.Commit(produced);
        } else if (emitter_.PassesThrough()) {
            out_.Append(start, produced);
        } else {
            emitter_.Put(start, produced);
        }
        data += k;
        n -= k;
    }
}

}  // namespace runeshift::cli
