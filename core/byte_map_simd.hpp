// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector kernels, written once over a vector type V and included by the
// file of each instruction set, which supplies V. Everything here has internal
// linkage: code built with one set's flags must never be shared with another.
//
// V provides: Reg, kWidth, Load, Store, Table (a 16-byte table in every lane),
// Splat, And, Or, Xor, Equal, Shuffle (a 16-entry lookup per lane by the low
// nibble; an index with its top bit set gives 0), HighNibble, and Mask (the
// top bit of each byte).

#include <cstddef>
#include <cstdint>

#include "byte_map_kernels.hpp"

namespace runeshift::byte_map_kernels {
namespace {

template <class V>
struct Prepared {
    using Reg = typename V::Reg;
    int rounds = 0;
    Reg nibble[16];
    Reg change[16];
    Reg otherLow, otherHigh, bitOfNibble, lowNibble, topBit;

    explicit Prepared(const Tables& t) {
        rounds = t.rounds;
        for (int r = 0; r < rounds; ++r) {
            nibble[r] = V::Splat(t.roundNibble[r]);
            change[r] = V::Table(t.roundXor[r]);
        }
        otherLow = V::Table(t.otherLow);
        otherHigh = V::Table(t.otherHigh);
        alignas(16) unsigned char bits[16];
        for (int h = 0; h < 16; ++h) bits[h] = static_cast<unsigned char>(1u << (h & 7));
        bitOfNibble = V::Table(bits);
        lowNibble = V::Splat(0x0F);
        topBit = V::Splat(0x80);
    }

    // Each byte to its one character: the bytes themselves, changed in the
    // high nibbles whose characters differ. No branch depends on the data.
    [[nodiscard]] Reg MapOne(Reg x) const {
        const Reg high = V::HighNibble(x);
        const Reg low = V::And(x, lowNibble);
        Reg acc = V::Xor(x, x);
        for (int r = 0; r < rounds; ++r) {
            acc = V::Or(acc, V::And(V::Equal(high, nibble[r]), V::Shuffle(change[r], low)));
        }
        return V::Xor(x, acc);
    }

    // A bit for each byte whose text is not one character long.
    [[nodiscard]] std::uint32_t Others(Reg x) const {
        // The low table answers for bytes below 0x80 and gives 0 for the
        // others, the high table the other way round.
        const Reg row = V::Or(V::Shuffle(otherLow, x), V::Shuffle(otherHigh, V::Xor(x, topBit)));
        const Reg bit = V::Shuffle(bitOfNibble, V::HighNibble(x));
        return V::Mask(V::Equal(V::And(row, bit), bit));
    }
};

template <class V>
char* MapOneVector(const Tables& t, const unsigned char* in, std::size_t n, char* out) {
    const Prepared<V> p(t);
    constexpr std::size_t W = V::kWidth;
    std::size_t i = 0;
    // Two vectors a round, so that the table loads serve both.
    for (; i + 2 * W <= n; i += 2 * W) {
        const auto a = p.MapOne(V::Load(in + i));
        const auto b = p.MapOne(V::Load(in + i + W));
        V::Store(out + i, a);
        V::Store(out + i + W, b);
    }
    for (; i + W <= n; i += W) V::Store(out + i, p.MapOne(V::Load(in + i)));
    for (; i < n; ++i) out[i] = static_cast<char>(t.single[in[i]]);
    return out + n;
}

// A byte's text in whole vectors; writes up to one vector past its end.
template <class V>
inline char* CopyText(const Tables& t, const char* packed, unsigned char byte, char* out) {
    const char* src = packed + t.offset[byte];
    const std::size_t length = t.length[byte];
    std::size_t k = 0;
    do {
        V::Store(out + k, V::Load(src + k));
        k += V::kWidth;
    } while (k < length);
    return out + length;
}

template <class V>
char* MapAnyVector(const Tables& t, const char* packed, const unsigned char* in, std::size_t n,
                   char* out) {
    const Prepared<V> p(t);
    constexpr std::size_t W = V::kWidth;
    alignas(64) unsigned char mapped[2 * W];
    std::size_t i = 0;
    for (; i + W <= n; i += W) {
        const auto x = V::Load(in + i);
        std::uint32_t others = p.Others(x);
        const auto one = p.MapOne(x);
        if (others == 0) {
            V::Store(out, one);
            out += W;
            continue;
        }
        if (__builtin_popcount(others) > static_cast<int>(W / 4)) {
            // Mostly texts of other lengths: one copy per byte is cheaper.
            for (std::size_t k = 0; k < W; ++k) out = CopyText<V>(t, packed, in[i + k], out);
            continue;
        }
        // The runs of one-character bytes from the mapped vector, each other
        // byte's text between them.
        V::Store(mapped, one);
        std::size_t from = 0;
        do {
            const auto at = static_cast<std::size_t>(__builtin_ctz(others));
            V::Store(out, V::Load(mapped + from));
            out += at - from;
            out = CopyText<V>(t, packed, in[i + at], out);
            from = at + 1;
            others &= others - 1;
        } while (others != 0);
        V::Store(out, V::Load(mapped + from));
        out += W - from;
    }
    for (; i < n; ++i) out = CopyText<V>(t, packed, in[i], out);
    return out;
}

}  // namespace
}  // namespace runeshift::byte_map_kernels
