// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The vector kernels, written once over a vector type V and included by the
// file of each instruction set, which supplies V. Everything here has internal
// linkage: code built with one set's flags must never be shared with another.
//
// V provides: Reg, kWidth, Load, Store, Table (a 16-byte table in every lane),
// Splat, And, Or, Xor, Equal, Shuffle (a 16-entry lookup per lane by the low
// nibble; an index with its top bit set gives 0), HighNibble, Mask (the top
// bit of each byte), Half (16-byte half k), StoreShifted (a half shuffled by a
// 16-byte index), StorePacked (the low or high 8 bytes of a half shuffled by
// an 8-byte index), Copy16, and, where kBlend, Blend (b where the mask's top bit is
// set, else a) and ShiftLeft16 (of each 16-bit lane).

#include <cstddef>
#include <cstdint>

#include "byte_map_kernels.hpp"

// The vector helpers must be inlined: a call passes vectors through memory.
#define RUNESHIFT_INLINE inline __attribute__((always_inline))

namespace runeshift::byte_map_kernels {
namespace {

template <class V>
struct Prepared {
    using Reg = typename V::Reg;
    int rounds = 0;
    Reg nibble[16];
    Reg change[16];
    Reg direct[16];
    // With a blend, a table that changes most nibbles is looked up through
    // all 16 and a tree of blends over the high nibble's bits, which costs
    // less than a round for each of them.
    static constexpr int kTreeFrom = 12;
    bool tree = false;
    Reg otherLow, otherHigh, bitOfNibble, lowNibble, topBit;

    explicit Prepared(const Tables& t) {
        rounds = t.rounds;
        for (int r = 0; r < rounds; ++r) {
            nibble[r] = V::Splat(t.roundNibble[r]);
            change[r] = V::Table(t.roundXor[r]);
            direct[r] = V::Table(t.single + 16 * t.roundNibble[r]);
        }
        if constexpr (V::kBlend) {
            tree = rounds >= kTreeFrom;
            if (tree) {
                for (int h = 0; h < 16; ++h) direct[h] = V::Table(t.single + 16 * h);
            }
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
    [[nodiscard]] RUNESHIFT_INLINE Reg MapOne(Reg x) const {
        const Reg low = V::And(x, lowNibble);
        if constexpr (V::kBlend) {
            if (tree) return MapTree(x, low);
        }
        const Reg high = V::HighNibble(x);
        if constexpr (V::kBlend) {
            Reg result = x;
            for (int r = 0; r < rounds; ++r) {
                result = V::Blend(result, V::Shuffle(direct[r], low), V::Equal(high, nibble[r]));
            }
            return result;
        }
        Reg acc = V::Xor(x, x);
        for (int r = 0; r < rounds; ++r) {
            acc = V::Or(acc, V::And(V::Equal(high, nibble[r]), V::Shuffle(change[r], low)));
        }
        return V::Xor(x, acc);
    }

    // All 16 lookups, then blends by bit 4, 5, 6 and 7 of each byte (each
    // shifted into the top bit that the blend reads).
    [[nodiscard]] RUNESHIFT_INLINE Reg MapTree(Reg x, Reg low) const {
        const Reg by4 = V::ShiftLeft16(x, 3);
        const Reg by5 = V::ShiftLeft16(x, 2);
        const Reg by6 = V::ShiftLeft16(x, 1);
        const auto pair = [&](int h) {
            return V::Blend(V::Shuffle(direct[h], low), V::Shuffle(direct[h + 1], low), by4);
        };
        const auto quad = [&](int h) { return V::Blend(pair(h), pair(h + 2), by5); };
        const auto eight = [&](int h) { return V::Blend(quad(h), quad(h + 4), by6); };
        return V::Blend(eight(0), eight(8), x);
    }

    // A bit for each byte whose text is not one character long.
    [[nodiscard]] RUNESHIFT_INLINE std::uint32_t Others(Reg x) const {
        // The low table answers for bytes below 0x80 and gives 0 for the
        // others, the high table the other way round.
        const Reg row = V::Or(V::Shuffle(otherLow, x), V::Shuffle(otherHigh, V::Xor(x, topBit)));
        const Reg bit = V::Shuffle(bitOfNibble, V::HighNibble(x));
        return V::Mask(V::Equal(V::And(row, bit), bit));
    }
};

// The shuffles that move the bytes of a 16-byte half down by 0..16 places.
struct ShiftTable {
    alignas(16) unsigned char index[17][16];
    constexpr ShiftTable() : index{} {
        for (int by = 0; by <= 16; ++by) {
            for (int k = 0; k < 16; ++k) {
                index[by][k] = static_cast<unsigned char>(by + k < 16 ? by + k : 0x80);
            }
        }
    }
};
constexpr ShiftTable kShiftTable;
constexpr const unsigned char (&kShiftDown)[17][16] = kShiftTable.index;

// For each set of dropped bytes among 8 (a bit each), the shuffle that packs
// the kept ones to the front.
struct PackTable {
    alignas(16) unsigned char index[256][16];
    constexpr PackTable() : index{} {
        for (int dropped = 0; dropped < 256; ++dropped) {
            int to = 0;
            for (int k = 0; k < 8; ++k) {
                if ((dropped >> k & 1) == 0) index[dropped][to++] = static_cast<unsigned char>(k);
            }
            while (to < 16) index[dropped][to++] = 0x80;
        }
    }
};
constexpr PackTable kPackTable;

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

// A byte's text in 16-byte pieces; writes up to 16 bytes past its end.
template <class V>
RUNESHIFT_INLINE char* CopyText(const Tables& t, const char* packed, unsigned char byte,
                                char* out) {
    const char* src = packed + t.offset[byte];
    const std::size_t length = t.length[byte];
    // In 16-byte pieces whatever the vector width: the common short texts
    // then cost one store, not a whole wide one.
    std::size_t k = 0;
    do {
        V::Copy16(out + k, src + k);
        k += 16;
    } while (k < length);
    return out + length;
}

// The loop of the kernels for tables with texts of other lengths: a vector
// of one-character bytes is stored as it is mapped; `mixed` writes one that
// holds others (given their bits), `tail` each byte after the last vector.
template <class V, class Mixed, class Tail>
RUNESHIFT_INLINE char* EachVector(const Prepared<V>& p, const unsigned char* in, std::size_t n,
                                  char* out, const Mixed& mixed, const Tail& tail) {
    constexpr std::size_t W = V::kWidth;
    std::size_t i = 0;
    for (; i + W <= n; i += W) {
        const auto x = V::Load(in + i);
        const std::uint32_t others = p.Others(x);
        const auto one = p.MapOne(x);
        if (others == 0) {
            V::Store(out, one);
            out += W;
        } else {
            out = mixed(in + i, one, others, out);
        }
    }
    for (; i < n; ++i) out = tail(in[i], out);
    return out;
}

// Texts of one character or none: the mapped vector with the empty ones
// packed out, eight bytes at a time, without a branch on where they are.
template <class V>
char* MapDropVector(const Tables& t, const char*, const unsigned char* in, std::size_t n,
                    char* out) {
    const Prepared<V> p(t);
    const auto mixed = [](const unsigned char*, auto one, std::uint32_t dropped, char* o) {
        for (std::size_t group = 0; group < V::kWidth / 8; ++group) {
            const auto bits = (dropped >> (8 * group)) & 0xFFu;
            V::StorePacked(o, V::Half(one, group / 2), kPackTable.index[bits], group % 2 != 0);
            o += 8 - static_cast<std::size_t>(__builtin_popcount(bits));
        }
        return o;
    };
    const auto tail = [&](unsigned char byte, char* o) {
        *o = static_cast<char>(t.single[byte]);
        return o + t.length[byte];
    };
    return EachVector(p, in, n, out, mixed, tail);
}

template <class V>
char* MapAnyVector(const Tables& t, const char* packed, const unsigned char* in, std::size_t n,
                   char* out) {
    const Prepared<V> p(t);
    const auto mixed = [&](const unsigned char* block, auto one, std::uint32_t others, char* o) {
        if (__builtin_popcount(others) > static_cast<int>(V::kWidth / 4)) {
            // Mostly texts of other lengths: one copy per byte is cheaper.
            for (std::size_t k = 0; k < V::kWidth; ++k) o = CopyText<V>(t, packed, block[k], o);
            return o;
        }
        // The runs of one-character bytes from the mapped vector, each other
        // byte's text between them, a 16-byte half at a time: each run is
        // the half shifted in a register (not reloaded from memory, which
        // would wait on the store).
        for (std::size_t half = 0; half < V::kWidth / 16; ++half) {
            const auto part = V::Half(one, half);
            const unsigned char* base = block + 16 * half;
            std::uint32_t bits = (others >> (16 * half)) & 0xFFFFu;
            std::size_t from = 0;
            while (bits != 0) {
                const auto at = static_cast<std::size_t>(__builtin_ctz(bits));
                V::StoreShifted(o, part, kShiftDown[from]);
                o += at - from;
                o = CopyText<V>(t, packed, base[at], o);
                from = at + 1;
                bits &= bits - 1;
            }
            V::StoreShifted(o, part, kShiftDown[from]);
            o += 16 - from;
        }
        return o;
    };
    const auto tail = [&](unsigned char byte, char* o) { return CopyText<V>(t, packed, byte, o); };
    return EachVector(p, in, n, out, mixed, tail);
}

}  // namespace
}  // namespace runeshift::byte_map_kernels
