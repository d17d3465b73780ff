// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_decoding.hpp"

#include <algorithm>
#include <new>

#include "byte_map.hpp"
#include "controls.hpp"
#include "file_io.hpp"
#include "text_tools.hpp"

namespace runeshift {

ByteTexts ReadByteTexts(const ProgramState& state) {
    ByteTexts texts;
    for (int b = 0; b < 256; ++b) {
        texts[b] = (b == '\n' || b == '\r') ? CharText(b) : state.controls.GetText(CellControl(b));
    }
    return texts;
}

Result<Text> ExpandBytes(std::string_view bytes, const ByteTexts& texts, std::size_t maxLength) {
    try {
        std::optional<Text> text = ByteMap(texts).MapText(bytes, maxLength);
        if (!text) return Error{ErrorKind::TooLarge, {}, 0};
        return std::move(*text);
    } catch (const std::bad_alloc&) {
        return Error{ErrorKind::OutOfMemory, {}, ENOMEM};
    }
}

Status LoadSourceFile(ProgramState& state, const std::string& path) {
    // A file the window cannot hold is refused like an unreadable one, before
    // anything is built from it.
    const std::size_t limit = std::min(kMaxTextLength, state.controls.PaneCapacity());
    try {
        Result<std::string> file = ReadWholeFile(path, limit);
        if (!file) return file.error();
        if (!file.value().empty()) {
            Result<Text> source = ExpandBytes(file.value(), ReadByteTexts(state), limit);
            if (!source) return Error{source.error().kind, path, source.error().number};
            file.value() = std::string();
            state.controls.SetText(ControlId::SourcePane, std::move(source.value()));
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
    try {
        return ByteMap(table).MapText(source, maxLength).value_or(Text{});
    } catch (const std::bad_alloc&) {
        return Text{};
    }
}

Text WrapText(std::string_view text, int width) {
    // The same cut as the split tool's: pieces of `width`, each with CR LF.
    return SplitByLength(text, width);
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
