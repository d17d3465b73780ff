// SPDX-License-Identifier: GPL-3.0-or-later
#include "byte_map.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "byte_map_kernels.hpp"

namespace runeshift {

namespace byte_map_kernels {

char* MapOneScalar(const Tables& t, const unsigned char* in, std::size_t n, char* out) {
    const unsigned char* map = t.single;
    std::size_t i = 0;
    // Eight lookups from one load of the input.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, in + i, 8);
        for (std::size_t k = 0; k < 8; ++k) {
            out[i + k] = static_cast<char>(map[(word >> (8 * k)) & 0xFF]);
        }
    }
    for (; i < n; ++i) out[i] = static_cast<char>(map[in[i]]);
    return out + n;
}

char* MapDropScalar(const Tables& t, const char*, const unsigned char* in, std::size_t n,
                    char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        *out = static_cast<char>(t.single[in[i]]);
        out += t.length[in[i]];
    }
    return out;
}

char* MapAnyScalar(const Tables& t, const char* packed, const unsigned char* in, std::size_t n,
                   char* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char byte = in[i];
        const char* src = packed + t.offset[byte];
        const std::size_t length = t.length[byte];
        std::size_t k = 0;
        do {
            std::memcpy(out + k, src + k, 16);
            k += 16;
        } while (k < length);
        out += length;
    }
    return out;
}

}  // namespace byte_map_kernels

namespace {

namespace kernels = byte_map_kernels;

struct KernelPair {
    kernels::MapOneFunction one;
    kernels::MapAnyFunction drop;
    kernels::MapAnyFunction any;
};

KernelPair KernelsOf(MapKernel kernel) {
    switch (kernel) {
#ifdef RUNESHIFT_X86_KERNELS
        case MapKernel::Avx2:
            return {kernels::MapOneAvx2, kernels::MapDropAvx2, kernels::MapAnyAvx2};
        case MapKernel::Ssse3:
            return {kernels::MapOneSsse3, kernels::MapDropSsse3, kernels::MapAnySsse3};
#endif
        default:
            return {kernels::MapOneScalar, kernels::MapDropScalar, kernels::MapAnyScalar};
    }
}

}  // namespace

std::vector<MapKernel> SupportedMapKernels() {
    std::vector<MapKernel> supported{MapKernel::Scalar};
#ifdef RUNESHIFT_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) supported.push_back(MapKernel::Ssse3);
    // The AVX2 file is built for processors that have these too (all that
    // have AVX2 do), so that the compiler may use them.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("popcnt")) {
        supported.push_back(MapKernel::Avx2);
    }
#endif
    return supported;
}

MapKernel BestMapKernel() {
    static const MapKernel best = SupportedMapKernels().back();
    return best;
}

const char* MapKernelName(MapKernel kernel) {
    switch (kernel) {
        case MapKernel::Avx2:
            return "avx2";
        case MapKernel::Ssse3:
            return "ssse3";
        case MapKernel::Scalar:
            break;
    }
    return "scalar";
}

ByteMap::ByteMap(const std::array<Text, 256>& texts, MapKernel kernel) : kernel_(kernel) {
    std::size_t total = kPackedPadding;
    for (const Text& text : texts) total += text.size();
    packed_.reserve(total);
    for (std::size_t b = 0; b < 256; ++b) {
        const Text& text = texts[b];
        tables_.offset[b] = packed_.size();
        tables_.length[b] = text.size();
        packed_ += text;
        longest_ = std::max(longest_, text.size());
        if (text.size() == 1) {
            tables_.single[b] = static_cast<unsigned char>(text[0]);
        } else {
            // Other bytes are left as themselves, which keeps whole nibbles
            // unchanged where they can be.
            tables_.single[b] = static_cast<unsigned char>(b);
            oneToOne_ = false;
            if (b != 0) oneToOneButZero_ = false;
            ++otherCount_;
            lone_ = static_cast<unsigned char>(b);
            const auto bit = static_cast<unsigned char>(1u << (b >> 4 & 7));
            (b < 0x80 ? tables_.otherLow : tables_.otherHigh)[b & 0x0F] |= bit;
        }
    }
    packed_.append(kPackedPadding, '\0');
    for (std::size_t high = 0; high < 16; ++high) {
        bool changes = false;
        unsigned char change[16];
        for (std::size_t low = 0; low < 16; ++low) {
            const std::size_t b = high * 16 + low;
            change[low] = static_cast<unsigned char>(tables_.single[b] ^ b);
            changes = changes || change[low] != 0;
        }
        if (!changes) continue;
        const auto r = static_cast<std::size_t>(tables_.rounds++);
        tables_.roundNibble[r] = static_cast<unsigned char>(high);
        std::memcpy(tables_.roundXor[r], change, 16);
    }
}

char* ByteMap::Map(const unsigned char* in, std::size_t n, char* out) const {
    const KernelPair k = KernelsOf(kernel_);
    if (oneToOne_) return k.one(tables_, in, n, out);
    // Tables that only drop bytes pack them out; others copy each text.
    const kernels::MapAnyFunction general = longest_ <= 1 ? k.drop : k.any;
    if (otherCount_ != 1) return general(tables_, packed_.data(), in, n, out);
    // A single byte of another length (the zero byte, which the presets make
    // three characters, is the usual one): the runs between its occurrences
    // go through the one-to-one kernel, which need not look for it; where it
    // comes often, a block goes through the general kernel instead.
    constexpr std::size_t kShortRun = 256;
    constexpr std::size_t kDenseBlock = 4096;
    const char* text = packed_.data() + tables_.offset[lone_];
    const std::size_t length = tables_.length[lone_];
    while (n > 0) {
        const void* hit = std::memchr(in, lone_, n);
        const std::size_t run =
            hit == nullptr ? n
                           : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - in);
        if (hit != nullptr && run < kShortRun) {
            const std::size_t block = std::min(n, kDenseBlock);
            out = general(tables_, packed_.data(), in, block, out);
            in += block;
            n -= block;
            continue;
        }
        out = k.one(tables_, in, run, out);
        in += run;
        n -= run;
        if (n > 0) {
            std::memcpy(out, text, length);
            out += length;
            ++in;
            --n;
        }
    }
    return out;
}

bool ByteMap::LeavesAsIs(const unsigned char* in, std::size_t n) const {
    // No round: every byte of one character is itself.
    if (tables_.rounds != 0 || otherCount_ > 1) return false;
    return oneToOne_ || std::memchr(in, lone_, n) == nullptr;
}

std::optional<std::size_t> ByteMap::MappedLength(std::string_view bytes, std::size_t limit) const {
    if (oneToOne_ || (oneToOneButZero_ && bytes.find('\0') == std::string_view::npos)) {
        if (bytes.size() > limit) return std::nullopt;
        return bytes.size();
    }
    // Four counts per byte value, so that runs of one byte do not wait on
    // their own increments.
    std::array<std::array<std::size_t, 256>, 4> counts{};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < bytes.size(); ++i) ++counts[0][data[i]];
    std::size_t total = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        const std::size_t count = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
        const std::size_t piece = tables_.length[b];
        if (count == 0 || piece == 0) continue;
        if (total > limit || count > (limit - total) / piece) return std::nullopt;
        total += count * piece;
    }
    return total;
}

Result<Text> ByteMap::MapText(std::string_view bytes, std::size_t limit) const {
    const std::optional<std::size_t> length = MappedLength(bytes, limit);
    if (!length) return Error{ErrorKind::TooLarge, {}, 0};
    // The one place where a text of the size of a file is asked for.
    return CatchingOutOfMemory({}, [&]() -> Result<Text> {
        Text result(*length + kSlack, '\0');
        const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
        const KernelPair k = KernelsOf(kernel_);
        // A text never holds byte 0, so a table whose only longer text is that
        // of byte 0 maps a zero-free text one to one.
        if (!oneToOne_ && oneToOneButZero_ && bytes.find('\0') == std::string_view::npos) {
            k.one(tables_, in, bytes.size(), result.data());
        } else {
            Map(in, bytes.size(), result.data());
        }
        result.resize(*length);
        return result;
    });
}

}  // namespace runeshift
