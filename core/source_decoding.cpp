// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_decoding.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "controls.hpp"
#include "file_io.hpp"

namespace runeshift {

namespace {

// How often each byte value occurs, to size a result before filling it.
std::array<std::size_t, 256> CountBytes(std::string_view text) {
    std::array<std::size_t, 256> counts{};
    for (const char c : text) ++counts[static_cast<unsigned char>(c)];
    return counts;
}

// Whether every byte that can occur maps to exactly one character; byte 0 is
// looked for only when its text is not a single character.
bool AllSingleCharacters(std::string_view input, const std::array<Text, 256>& texts) {
    for (int b = 1; b < 256; ++b) {
        if (texts[b].size() != 1) return false;
    }
    return texts[0].size() == 1 || input.find('\0') == std::string_view::npos;
}

// Replaces every byte by its text; the common table of single characters
// runs as a plain byte lookup.
std::optional<Text> MapThrough(std::string_view input, const std::array<Text, 256>& texts,
                               std::size_t maxLength) {
    try {
        if (AllSingleCharacters(input, texts)) {
            if (input.size() > maxLength) return std::nullopt;
            std::array<char, 256> map{};
            for (int b = 0; b < 256; ++b) map[b] = texts[b].empty() ? '\0' : texts[b][0];
            Text result(input.size(), '\0');
            // Through raw pointers: writes into a string make the compiler
            // reload its data pointer for every byte.
            char* out = result.data();
            const char* in = input.data();
            for (std::size_t i = 0, n = input.size(); i < n; ++i)
                out[i] = map[static_cast<unsigned char>(in[i])];
            return result;
        }
        const auto counts = CountBytes(input);
        std::size_t total = 0;
        for (int b = 0; b < 256; ++b) {
            if (counts[b] == 0) continue;
            const std::size_t piece = texts[b].size();
            if (piece != 0 && counts[b] > (maxLength - total) / piece) return std::nullopt;
            total += counts[b] * piece;
        }
        Text result(total, '\0');
        char* out = result.data();
        for (const char c : input) {
            const Text& piece = texts[static_cast<unsigned char>(c)];
            std::memcpy(out, piece.data(), piece.size());
            out += piece.size();
        }
        return result;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

ByteTexts ReadByteTexts(const ProgramState& state) {
    ByteTexts texts;
    for (int b = 0; b < 256; ++b) {
        texts[b] = (b == '\n' || b == '\r') ? CharText(b) : state.controls.GetText(CellControl(b));
    }
    return texts;
}

std::optional<Text> ExpandBytes(std::string_view bytes, const ByteTexts& texts,
                                std::size_t maxLength) {
    return MapThrough(bytes, texts, maxLength);
}

Status LoadSourceFile(ProgramState& state, const std::string& path) {
    // A file the window cannot hold is refused like an unreadable one, before
    // anything is built from it.
    const std::size_t limit = std::min(kMaxTextLength, state.controls.PaneCapacity());
    try {
        Result<std::string> file = ReadWholeFile(path, limit);
        if (!file) return file.error();
        if (!file.value().empty()) {
            std::optional<Text> source = ExpandBytes(file.value(), ReadByteTexts(state), limit);
            if (!source) return Error{ErrorKind::TooLarge, path, 0};
            file.value() = std::string();
            state.controls.SetText(ControlId::SourcePane, std::move(*source));
        }
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, path, ENOMEM};
    }
    Redecode(state);
    return Ok();
}

Text DecodeText(std::string_view source, const SubstitutionTable& table, std::size_t maxLength) {
    // A source text is at most kMaxTextLength long, but entries may multiply it;
    // a decode that memory cannot hold gives the empty text rather than a crash.
    return MapThrough(source, table, maxLength).value_or(Text{});
}

Text WrapText(std::string_view text, int width) {
    if (width <= 0 || text.empty()) return Text(text);
    const auto w = static_cast<std::size_t>(width);
    const std::size_t pieces = (text.size() + w - 1) / w;
    Text result;
    result.reserve(text.size() + 2 * pieces);
    for (std::size_t p = 0; p < text.size(); p += w) {
        result.append(text.substr(p, w));
        result.append("\r\n");
    }
    return result;
}

void Redecode(ProgramState& state) {
    Controls& controls = state.controls;
    const std::size_t limit = std::min(kMaxDecodedLength, controls.PaneCapacity());
    Text decoded;
    try {
        decoded = DecodeText(controls.PaneText(ControlId::SourcePane), state.table, limit);
        if (const int width = controls.SliderPosition(); width > 0)
            decoded = WrapText(decoded, width);
    } catch (const std::bad_alloc&) {
        decoded.clear();
    }
    // Like a decode that memory cannot hold, one that the pane cannot hold
    // shows nothing, which the user can mend by editing the table.
    if (decoded.size() > limit) decoded.clear();
    const int line = controls.FirstVisibleLine(ControlId::DecodedPane);
    controls.SetText(ControlId::DecodedPane, std::move(decoded));
    // Relative to where the pane now stands: a pane that was given its own text
    // again may not have moved at all.
    const int delta = line - controls.FirstVisibleLine(ControlId::DecodedPane);
    if (delta != 0) controls.ScrollLines(ControlId::DecodedPane, delta);
}

}  // namespace runeshift
