// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "text.hpp"

namespace runeshift {

// The instruction sets a ByteMap can run on, from the plainest up.
enum class MapKernel { Scalar, Ssse3, Avx2 };

// The kernels this processor can run, Scalar first; the last is the fastest.
[[nodiscard]] std::vector<MapKernel> SupportedMapKernels();
[[nodiscard]] MapKernel BestMapKernel();
[[nodiscard]] const char* MapKernelName(MapKernel kernel);

// Replaces every byte by a fixed text of its own (any length, the empty text
// included). The one mapping of bytes to texts that the window's decoding,
// a file's loading and the command line all use.
class ByteMap {
public:
    // How far Map may write past the end of what it produces.
    static constexpr std::size_t kSlack = 64;

    // `kernel` must be one of SupportedMapKernels().
    explicit ByteMap(const std::array<Text, 256>& texts, MapKernel kernel = BestMapKernel());

    // The length of the longest text.
    [[nodiscard]] std::size_t LongestText() const { return longest_; }

    // The texts of n bytes written from `out` on; gives the end of what was
    // written. `out` must have room for n * LongestText() + kSlack bytes: the
    // copies store whole words and may write garbage past the end.
    char* Map(const unsigned char* in, std::size_t n, char* out) const;

    // Whether each of the n bytes maps to itself, so that they can be taken
    // as they are without a copy.
    [[nodiscard]] bool LeavesAsIs(const unsigned char* in, std::size_t n) const;

    // The length of what `bytes` maps to; nullopt when it is over `limit`.
    [[nodiscard]] std::optional<std::size_t> MappedLength(std::string_view bytes,
                                                          std::size_t limit) const;

    // `bytes` mapped into a new text: TooLarge when it would be longer than
    // `limit`, OutOfMemory when memory cannot hold it. The error names no
    // file: the caller knows which one the bytes came from.
    [[nodiscard]] Result<Text> MapText(std::string_view bytes, std::size_t limit) const;

    // The tables the kernels read, laid out for them. Plain arrays: the
    // kernels are built with other instruction sets, and must not emit inline
    // library functions that the rest of the program could end up calling.
    struct Tables {
        // The character each byte becomes when its text is one character long.
        alignas(32) unsigned char single[256] = {};
        // Each high nibble whose 16 characters are not the bytes themselves,
        // with those 16 characters XOR the bytes: the nibble-table lookup
        // runs only over these.
        int rounds = 0;
        unsigned char roundNibble[16] = {};
        alignas(16) unsigned char roundXor[16][16] = {};
        // The bytes whose text is not one character: a bit per high nibble,
        // indexed by the low nibble, for nibbles 0..7 and 8..15.
        alignas(16) unsigned char otherLow[16] = {};
        alignas(16) unsigned char otherHigh[16] = {};
        // Where each byte's text starts in the packed texts, and its length.
        std::size_t offset[256] = {};
        std::size_t length[256] = {};
    };

    // All texts one after the other, padded so that a whole-word copy of any
    // of them stays inside.
    static constexpr std::size_t kPackedPadding = 64;

private:
    MapKernel kernel_;
    std::size_t longest_ = 0;
    bool oneToOne_ = true;
    std::string packed_;
    Tables tables_;
    // Whether only the zero byte has a text of another length, which a text
    // (never holding byte 0) then maps through the one-to-one kernel.
    bool oneToOneButZero_ = true;
    // The bytes whose text is not one character long, and how many there are.
    int otherCount_ = 0;
    unsigned char lone_ = 0;  // the one such byte when otherCount_ is 1
};

}  // namespace runeshift
