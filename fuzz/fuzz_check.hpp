// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share: checks that abort in every build type (assert
// is gone from Release builds, and a fuzzer only learns of a fault that ends
// the process), a reader that takes an input apart, and the shape check of a
// text cut into lines.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runeshift::fuzz {

// Bytes as printable ASCII for a failure message, cut after `limit` bytes.
[[nodiscard]] std::string Shown(std::string_view bytes, std::size_t limit = 300);

// Prints where and what failed, then aborts.
[[noreturn]] void Fail(const char* file, int line, std::string_view what, std::string_view detail);

[[nodiscard]] inline std::string Describe(std::string_view text) {
    return std::string(1, '"')
        .append(Shown(text))
        .append("\" (")
        .append(std::to_string(text.size()))
        .append(" bytes)");
}
template <std::integral T>
[[nodiscard]] std::string Describe(T value) {
    return std::to_string(value);
}

template <typename A, typename B>
void CheckEqual(const A& actual, const B& expected, const char* file, int line, const char* what) {
    if (actual == expected) return;
    Fail(file, line, what,
         "  actual:   " + Describe(actual) + "\n  expected: " + Describe(expected));
}

// Takes an input apart from the front. Past the end every byte reads as 0 and
// every run as empty, so that any input is a complete one.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    [[nodiscard]] std::uint8_t Byte();
    // The next `n` bytes, fewer at the end.
    [[nodiscard]] std::string_view Bytes(std::size_t n);
    // Everything not yet taken, at most `limit` bytes.
    [[nodiscard]] std::string_view Rest(std::size_t limit);

private:
    std::string_view bytes_;
};

// `result` must be `text` cut into pieces of `width` characters (width >= 1),
// each followed by CR LF: n + 2 * ceil(n / width) characters in all.
void CheckCutIntoLines(std::string_view text, std::string_view result, std::uint64_t width);

}  // namespace runeshift::fuzz

#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) ::runeshift::fuzz::Fail(__FILE__, __LINE__, #condition, {}); \
    } while (false)

// As FUZZ_CHECK, with a text that tells more about the failure.
#define FUZZ_CHECK_MSG(condition, detail)                                                    \
    do {                                                                                     \
        if (!(condition)) ::runeshift::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (false)

#define FUZZ_CHECK_EQ(actual, expected)                                     \
    ::runeshift::fuzz::CheckEqual((actual), (expected), __FILE__, __LINE__, \
                                  #actual " == " #expected)
