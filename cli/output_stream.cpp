// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_stream.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_io.hpp"
#include "windows1251.hpp"

namespace runeshift::cli {

// Left uninitialised: a short run touches only the first pages of the buffer.
OutputWriter::OutputWriter(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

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
    if (error_ == 0) error_ = WriteAll(fd_, data, n);
}

TextEmitter::TextEmitter(std::uint64_t width, bool utf8, OutputWriter& out)
    : width_(width), utf8_(utf8), out_(out) {
    if (width_ != 0 && utf8_) wrapped_.resize(OutputWriter::kCapacity);
    for (std::size_t b = 0; b < 256; ++b) {
        const std::string encoded = EncodeUtf8(kWindows1251CodePoints[b]);
        std::copy(encoded.begin(), encoded.end(), utf8Bytes_[b].begin());
        utf8Lengths_[b] = static_cast<std::uint8_t>(encoded.size());
    }
}

void TextEmitter::Put(const char* data, std::size_t n) {
    if (width_ == 0) {
        Encode(data, n);
        return;
    }
    while (n > 0) {
        if (utf8_) {
            const std::size_t used = WrapInto(data, n, wrapped_.data(), wrapped_.size());
            Encode(wrapped_.data(), used);
        } else {
            // Straight into the writer's buffer: room for all of it with its
            // line breaks, or a whole buffer.
            constexpr std::size_t kMax = OutputWriter::kCapacity;
            const std::size_t breaks = width_ >= n ? 1 : n / static_cast<std::size_t>(width_) + 1;
            const std::size_t room = n >= kMax / 3 ? kMax : std::min(kMax, n + 2 * breaks + 3);
            char* const dst = out_.Reserve(room);
            out_.Commit(WrapInto(data, n, dst, room));
        }
    }
}

std::size_t TextEmitter::WrapInto(const char*& data, std::size_t& n, char* dst, std::size_t room) {
    std::size_t used = 0;
    while (n > 0 && room - used >= 3) {
        const std::uint64_t rest = width_ - column_;
        std::size_t take = rest < n ? static_cast<std::size_t>(rest) : n;
        take = std::min(take, room - used - 2);
        std::memcpy(dst + used, data, take);
        used += take;
        data += take;
        n -= take;
        column_ += take;
        if (column_ == width_) {
            dst[used++] = '\r';
            dst[used++] = '\n';
            column_ = 0;
        }
    }
    return used;
}

void TextEmitter::EndText() {
    if (column_ != 0) Encode("\r\n", 2);
    column_ = 0;
}

void TextEmitter::Encode(const char* data, std::size_t n) {
    if (!utf8_) {
        out_.Append(data, n);
        return;
    }
    // Each character takes at most 3 bytes; the fixed 4-byte copy needs one more.
    constexpr std::size_t kBlock = (OutputWriter::kCapacity - 4) / 3;
    while (n > 0) {
        const std::size_t k = std::min(n, kBlock);
        char* const start = out_.Reserve(3 * k + 1);
        char* o = start;
        for (std::size_t i = 0; i < k; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            std::memcpy(o, utf8Bytes_[byte].data(), 4);
            o += utf8Lengths_[byte];
        }
        out_.Commit(static_cast<std::size_t>(o - start));
        data += k;
        n -= k;
    }
}

StreamDecoder::StreamDecoder(const std::array<Text, 256>& byteOutputs, TextEmitter& emitter,
                             OutputWriter& out)
    : outputs_(byteOutputs), emitter_(emitter), out_(out), scratch_(OutputWriter::kCapacity) {
    for (std::size_t b = 0; b < 256; ++b) {
        const Text& text = outputs_[b];
        maxLength_ = std::max(maxLength_, text.size());
        if (text.size() == 1) {
            singleMap_[b] = static_cast<unsigned char>(text[0]);
            byteMap_[b] = static_cast<unsigned char>(text[0]);
        } else {
            singleMap_[b] = 0x100;
            others_.push_back(static_cast<unsigned char>(b));
        }
        if (text.size() <= kShortLength) {
            std::copy(text.begin(), text.end(), shortTexts_[b].begin());
            shortLengths_[b] = static_cast<std::uint8_t>(text.size());
        }
    }
    // A few such bytes (the zero byte, which becomes three characters, is the
    // usual one) are rare enough in text to be handled where they occur.
    mostlySingle_ = others_.size() <= 8;
}

void StreamDecoder::Feed(const unsigned char* data, std::size_t n) {
    if (maxLength_ <= kShortLength) {
        FeedShort(data, n);
    } else {
        FeedLong(data, n);
    }
}

void StreamDecoder::FeedShort(const unsigned char* data, std::size_t n) {
    // Blocks small enough that their whole output, plus the overrun of the last
    // fixed-size store, fits in the writer's buffer or the scratch buffer.
    const std::size_t perByte = std::max<std::size_t>(maxLength_, 1);
    const std::size_t block = (OutputWriter::kCapacity - kShortLength) / perByte;
    const bool direct = emitter_.PassesThrough();
    while (n > 0) {
        const std::size_t k = std::min(n, block);
        char* const start = direct ? out_.Reserve(k * perByte + kShortLength) : scratch_.data();
        const std::size_t produced = static_cast<std::size_t>(
            (mostlySingle_ ? MapMostlySingle(data, k, start) : MapShort(data, k, start)) - start);
        if (direct) {
            out_.Commit(produced);
        } else {
            emitter_.Put(start, produced);
        }
        data += k;
        n -= k;
    }
}

char* StreamDecoder::MapShort(const unsigned char* data, std::size_t n, char* o) const {
    // Texts of up to four characters, the usual case, are copied as one
    // 4-byte store, which crosses cache lines less often than an 8-byte one.
    if (maxLength_ <= 4) {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char byte = data[i];
            std::memcpy(o, shortTexts_[byte].data(), 4);
            o += shortLengths_[byte];
        }
        return o;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char byte = data[i];
        std::memcpy(o, shortTexts_[byte].data(), kShortLength);
        o += shortLengths_[byte];
    }
    return o;
}

char* StreamDecoder::MapBytes(const unsigned char* data, std::size_t n, char* o) const {
    const unsigned char* map = byteMap_.data();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        o[i] = static_cast<char>(map[word & 0xFF]);
        o[i + 1] = static_cast<char>(map[(word >> 8) & 0xFF]);
        o[i + 2] = static_cast<char>(map[(word >> 16) & 0xFF]);
        o[i + 3] = static_cast<char>(map[(word >> 24) & 0xFF]);
        o[i + 4] = static_cast<char>(map[(word >> 32) & 0xFF]);
        o[i + 5] = static_cast<char>(map[(word >> 40) & 0xFF]);
        o[i + 6] = static_cast<char>(map[(word >> 48) & 0xFF]);
        o[i + 7] = static_cast<char>(map[(word >> 56) & 0xFF]);
    }
    for (; i < n; ++i) o[i] = static_cast<char>(map[data[i]]);
    return o + n;
}

char* StreamDecoder::MapMostlySingle(const unsigned char* data, std::size_t n, char* o) const {
    if (others_.empty()) return MapBytes(data, n, o);
    if (others_.size() == 1) {
        // One such byte: find each with memchr and map the runs between.
        const unsigned char other = others_[0];
        while (n > 0) {
            const void* hit = std::memchr(data, other, n);
            const std::size_t run =
                hit == nullptr
                    ? n
                    : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
            o = MapBytes(data, run, o);
            data += run;
            n -= run;
            if (n > 0) {
                std::memcpy(o, shortTexts_[other].data(), kShortLength);
                o += shortLengths_[other];
                ++data;
                --n;
            }
        }
        return o;
    }
    const std::uint16_t* map = singleMap_.data();
    std::size_t i = 0;
    // Eight bytes at a time; a group holding a byte of another length is
    // written again the general way.
    for (; i + 8 <= n; i += 8) {
        unsigned flags = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const unsigned entry = map[data[i + k]];
            flags |= entry;
            o[k] = static_cast<char>(entry);
        }
        if ((flags & 0x100) == 0) {
            o += 8;
        } else {
            o = MapShort(data + i, 8, o);
        }
    }
    return MapShort(data + i, n - i, o);
}

void StreamDecoder::FeedLong(const unsigned char* data, std::size_t n) {
    char* const scratch = scratch_.data();
    const std::size_t capacity = scratch_.size();
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Text& text = outputs_[data[i]];
        if (text.size() > capacity - used) {
            Deliver(scratch, used);
            used = 0;
            if (text.size() > capacity) {
                Deliver(text.data(), text.size());
                continue;
            }
        }
        std::memcpy(scratch + used, text.data(), text.size());
        used += text.size();
    }
    Deliver(scratch, used);
}

void StreamDecoder::Deliver(const char* data, std::size_t n) {
    if (emitter_.PassesThrough()) {
        out_.Append(data, n);
    } else {
        emitter_.Put(data, n);
    }
}

}  // namespace runeshift::cli
