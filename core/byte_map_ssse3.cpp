// SPDX-License-Identifier: GPL-3.0-or-later
// Built with -mssse3; called only on processors that have it.

#include <tmmintrin.h>

#include "byte_map_simd.hpp"

namespace runeshift::byte_map_kernels {
namespace {

// Supplies the 16-byte vector operations for the shared kernel templates and turns those templates
// into the three SSSE3 entry points. Here a register is a single half, so the loops over halves
// run once per vector. Without a blend, each round selects its nibble by a comparison mask and
// merges the XOR changes into the input.
struct Ssse3 {
    using Reg = __m128i;
    static constexpr std::size_t kWidth = 16;
    static Reg Load(const void* p) { return _mm_loadu_si128(static_cast<const Reg*>(p)); }
    static void Store(void* p, Reg v) { _mm_storeu_si128(static_cast<Reg*>(p), v); }
    // The aligned load faults on an address that is not a multiple of 16, so each table passed in
    // must be declared with that alignment.
    static Reg Table(const unsigned char* sixteen) {
        return _mm_load_si128(reinterpret_cast<const Reg*>(sixteen));
    }
    static Reg Splat(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg Equal(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
    static Reg Shuffle(Reg table, Reg index) { return _mm_shuffle_epi8(table, index); }
    static Reg HighNibble(Reg x) {
        return _mm_and_si128(_mm_srli_epi16(x, 4), _mm_set1_epi8(0x0F));
    }
    // The half number is always 0 at this width, so it can be ignored.
    static Reg Half(Reg x, std::size_t) { return x; }
    // With byte 1 dropped, the index starts 0, 2, 3; for the high group it becomes 8, 10, 11,
    // while a filler of 0x80 becomes 0x88 and still gives 0.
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
    static void StoreShifted(void* p, Reg half, const unsigned char* index) {
        _mm_storeu_si128(
            static_cast<Reg*>(p),
            _mm_shuffle_epi8(half, _mm_load_si128(reinterpret_cast<const Reg*>(index))));
    }
    // SSSE3 has no byte blend; the rounds mask and combine instead.
    static constexpr bool kBlend = false;
    // Present only to complete the interface: MapOne calls the blend path under kBlend alone.
    static Reg Blend(Reg a, Reg, Reg) { return a; }
    static Reg ShiftLeft16(Reg x, int) { return x; }
    // Only the low 16 bits can be set, one per byte.
    static std::uint32_t Mask(Reg x) { return static_cast<std::uint32_t>(_mm_movemask_epi8(x)); }
};

}  // namespace

char* MapOneSsse3(const Tables& tables, const unsigned char* in, std::size_t n, char* out) {
    return MapOneVector<Ssse3>(tables, in, n, out);
}

char* MapDropSsse3(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                   char* out) {
    return MapDropVector<Ssse3>(tables, packed, in, n, out);
}

char* MapAnySsse3(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                  char* out) {
    return MapAnyVector<Ssse3>(tables, packed, in, n, out);
}

}  // namespace runeshift::byte_map_kernels
