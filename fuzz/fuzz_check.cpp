// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_check.hpp"

#include <cstdio>
#include <cstdlib>

namespace runeshift::fuzz {

// Turns failed checks into readable reports that end the process, and takes fuzz inputs apart. The
// checking macros reach Fail directly or through CheckEqual, which describes both values first and
// passes texts through Shown. InputReader keeps its position by shrinking one view, so its calls
// must come in the order of the input's layout. The views it returns point into the caller's
// buffer and are valid no longer than that.
std::string Shown(std::string_view bytes, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '"') {
            out += "\\\"";
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

void Fail(const char* file, int line, std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "%s:%d: check failed: %.*s\n", file, line, static_cast<int>(what.size()),
                 what.data());
    if (!detail.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::fflush(stderr);
    std::abort();
}

std::uint8_t InputReader::Byte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
}

std::string_view InputReader::Bytes(std::size_t n) {
    // substr shortens the count to what is left, so remove_prefix never gets more than the view
    // holds.
    const std::string_view taken = bytes_.substr(0, n);
    bytes_.remove_prefix(taken.size());
    return taken;
}

std::string_view InputReader::Rest(std::size_t limit) { return Bytes(limit); }

void CheckCutIntoLines(std::string_view text, std::string_view result, std::uint64_t width) {
    FUZZ_CHECK(width >= 1);
    const std::uint64_t n = text.size();
    // Rounds up without computing n + width - 1, which would wrap for a huge width. With n = 10
    // and width = 4, 9 / 4 + 1 gives 3 pieces and 16 characters in all. Zero is set apart because
    // n - 1 would wrap.
    const std::uint64_t pieces = n == 0 ? 0 : (n - 1) / width + 1;
    FUZZ_CHECK_EQ(static_cast<std::uint64_t>(result.size()), n + 2 * pieces);
    std::size_t at = 0;
    for (std::uint64_t p = 0; p < pieces; ++p) {
        const std::string_view piece =
            text.substr(static_cast<std::size_t>(p * width), static_cast<std::size_t>(width));
        // The total length already matched, so `at` never passes the end of result, where substr
        // would throw.
        FUZZ_CHECK_EQ(result.substr(at, piece.size()), piece);
        at += piece.size();
        FUZZ_CHECK_EQ(result.substr(at, 2), std::string_view("\r\n"));
        at += 2;
    }
    FUZZ_CHECK_EQ(at, result.size());
}

}  // namespace runeshift::fuzz
