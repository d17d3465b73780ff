// SPDX-License-Identifier: GPL-3.0-or-later
// Built with -mavx2; called only on processors that have it.

#include <immintrin.h>

#include "byte_map_simd.hpp"

namespace runeshift::byte_map_kernels {
namespace {

// Supplies the 32-byte vector operations that the shared kernel templates are written over, and
// turns those templates into the three AVX2 entry points. Each call first spreads the 16-byte
// lookup tables over registers, then classifies and maps 32 input bytes at a time. Steps that pack
// or shift bytes work on 16-byte halves, since the byte shuffle cannot move a byte from one half
// to the other.
struct Avx2 {
    using Reg = __m256i;
    static constexpr std::size_t kWidth = 32;
    static Reg Load(const void* p) { return _mm256_loadu_si256(static_cast<const Reg*>(p)); }
    static void Store(void* p, Reg v) { _mm256_storeu_si256(static_cast<Reg*>(p), v); }
    // Both lanes get the same 16 entries because the shuffle looks up within its own lane. The
    // load needs a 16-byte aligned address.
    static Reg Table(const unsigned char* sixteen) {
        return _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(sixteen)));
    }
    static Reg Splat(unsigned char b) { return _mm256_set1_epi8(static_cast<char>(b)); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg Equal(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
    static Reg Shuffle(Reg table, Reg index) { return _mm256_shuffle_epi8(table, index); }
    // The shift works on 16-bit lanes, so the mask must clear bits from the neighbouring byte:
    // 0x4A3B becomes 0x04A3, then 0x0403.
    static Reg HighNibble(Reg x) {
        return _mm256_and_si256(_mm256_srli_epi16(x, 4), _mm256_set1_epi8(0x0F));
    }
    static __m128i Half(Reg x, std::size_t k) {
        return k == 0 ? _mm256_castsi256_si128(x) : _mm256_extracti128_si256(x, 1);
    }
    // Stores 16 bytes though at most 8 count; the next store overwrites the rest or it falls in
    // the slack.
    static void StorePacked(void* p, __m128i half, const unsigned char* index, bool high) {
        __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(index));
        // Indices of the high 8 bytes are 8 more; the fillers keep their top bit.
        if (high) shuffle = _mm_add_epi8(shuffle, _mm_set1_epi8(8));
        _mm_storeu_si128(static_cast<__m128i*>(p), _mm_shuffle_epi8(half, shuffle));
    }
    static void Copy16(void* to, const void* from) {
        _mm_storeu_si128(static_cast<__m128i*>(to),
                         _mm_loadu_si128(static_cast<const __m128i*>(from)));
    }
    static void StoreShifted(void* p, __m128i half, const unsigned char* index) {
        _mm_storeu_si128(
            static_cast<__m128i*>(p),
            _mm_shuffle_epi8(half, _mm_load_si128(reinterpret_cast<const __m128i*>(index))));
    }
    static constexpr bool kBlend = true;
    static Reg Blend(Reg a, Reg b, Reg mask) { return _mm256_blendv_epi8(a, b, mask); }
    // Bits that cross into the upper byte stay below its top bit, the only one Blend reads.
    static Reg ShiftLeft16(Reg x, int bits) { return _mm256_sll_epi16(x, _mm_cvtsi32_si128(bits)); }
    static std::uint32_t Mask(Reg x) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(x)); }
};

}  // namespace

char* MapOneAvx2(const Tables& tables, const unsigned char* in, std::size_t n, char* out) {
    return MapOneVector<Avx2>(tables, in, n, out);
}

char* MapDropAvx2(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                  char* out) {
    return MapDropVector<Avx2>(tables, packed, in, n, out);
}

char* MapAnyAvx2(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                 char* out) {
    return MapAnyVector<Avx2>(tables, packed, in, n, out);
}

}  // namespace runeshift::byte_map_kernels
