// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The kernels behind ByteMap, one pair per instruction set. Each set is built
// in a file of its own with its own compiler flags and called only when the
// processor has it.

#include <cstddef>

#include "byte_map.hpp"

namespace runeshift::byte_map_kernels {

using Tables = ByteMap::Tables;

// Every byte to its one character.
using MapOneFunction = char* (*)(const Tables& tables, const unsigned char* in, std::size_t n,
                                 char* out);
// Every byte to its text of any length (for Drop: of one character or none).
using MapAnyFunction = char* (*)(const Tables& tables, const char* packed, const unsigned char* in,
                                 std::size_t n, char* out);

char* MapOneScalar(const Tables& tables, const unsigned char* in, std::size_t n, char* out);
char* MapDropScalar(const Tables& tables, const char* packed, const unsigned char* in,
                    std::size_t n, char* out);
char* MapAnyScalar(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                   char* out);

// Defined by the build where it builds the x86 kernels.
#ifdef RUNESHIFT_X86_KERNELS
char* MapOneSsse3(const Tables& tables, const unsigned char* in, std::size_t n, char* out);
char* MapDropSsse3(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                   char* out);
char* MapAnySsse3(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                  char* out);
char* MapOneAvx2(const Tables& tables, const unsigned char* in, std::size_t n, char* out);
char* MapDropAvx2(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                  char* out);
char* MapAnyAvx2(const Tables& tables, const char* packed, const unsigned char* in, std::size_t n,
                 char* out);
#endif

}  // namespace runeshift::byte_map_kernels
