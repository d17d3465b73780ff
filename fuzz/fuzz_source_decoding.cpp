// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a source file and decoding it, against a naive mapping byte by byte.
//
// Input: a width byte (taken modulo 81, the slider's range); a count byte of
// table edits (modulo 16), each a code byte, a byte whose low 3 bits are the
// text's length and bits 3..4 say what it changes (0 and 3: cell and entry,
// 1: the cell only, as an edit not yet committed, 2: the entry only), then
// the text; a byte that moves ExpandBytes's length limit around the exact
// length and the room of a window short of memory; a byte of lines to
// scroll; the rest is the source file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "controls.hpp"
#include "fuzz_check.hpp"
#include "headless_controls.hpp"
#include "memory_file.hpp"
#include "reference_text.hpp"
#include "source_decoding.hpp"
#include "substitution_table.hpp"

namespace runeshift {
namespace {

constexpr std::size_t kMaxSource = 2048;

Text MapEachByte(std::string_view bytes, const std::array<Text, 256>& texts) {
    Text out;
    for (const char c : bytes) out += texts[static_cast<unsigned char>(c)];
    return out;
}

// The decoded pane for a decoded text at a slider width.
void CheckWrapped(std::string_view decoded, std::string_view pane, int width) {
    if (width == 0 || decoded.empty()) {
        FUZZ_CHECK_EQ(pane, decoded);
    } else {
        fuzz::CheckCutIntoLines(decoded, pane, static_cast<std::uint64_t>(width));
    }
}

void CheckExpand(std::string_view bytes, const ByteTexts& texts, std::uint8_t limitShift) {
    const Text expected = MapEachByte(bytes, texts);
    const Result<Text> whole = ExpandBytes(bytes, texts);
    FUZZ_CHECK(whole.ok());
    FUZZ_CHECK_EQ(whole.value(), expected);
    // The limit is exact: a result of just the limit's length is given, one
    // character more is not.
    const auto shift = static_cast<std::int64_t>(limitShift % 7) - 3;
    const auto limit = static_cast<std::size_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(expected.size()) + shift));
    const Result<Text> limited = ExpandBytes(bytes, texts, limit);
    FUZZ_CHECK_EQ(limited.ok(), expected.size() <= limit);
    if (limited) {
        FUZZ_CHECK_EQ(limited.value(), expected);
    } else {
        FUZZ_CHECK(limited.error().kind == ErrorKind::TooLarge);
    }
}

}  // namespace
}  // namespace runeshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    fuzz::InputReader input(data, size);
    const int width = input.Byte() % 81;

    HeadlessControls controls;
    ProgramState state{{}, controls};
    ApplyPreset(state, PresetKind::Plain);
    for (int edits = input.Byte() % 16; edits > 0; --edits) {
        const int code = input.Byte();
        const std::uint8_t editShape = input.Byte();
        Text text(input.Bytes(editShape & 7));
        // A text never holds byte 0, and no cell or entry can be given one.
        std::erase(text, '\0');
        const int target = (editShape >> 3) & 3;
        if (target != 2) controls.SetText(CellControl(code), text);
        if (target != 1) state.table[static_cast<std::size_t>(code)] = text;
    }
    const std::uint8_t limitShift = input.Byte();
    const int scroll = input.Byte();
    const std::string_view file = input.Rest(kMaxSource);

    // The text each byte enters the source as: CR and LF as themselves, others as their cell.
    ByteTexts byteTexts;
    for (int b = 0; b < 256; ++b) {
        byteTexts[static_cast<std::size_t>(b)] = b == '\n' || b == '\r'
                                                     ? Text(1, static_cast<char>(b))
                                                     : controls.GetText(CellControl(b));
    }
    FUZZ_CHECK(ReadByteTexts(state) == byteTexts);
    CheckExpand(file, byteTexts, limitShift);
    // Entries of any length, entry 0 included, over a source that may hold NUL.
    CheckExpand(file, state.table, limitShift);

    const Text source = MapEachByte(file, byteTexts);

    // The whole load through a real file. An empty file leaves the source pane
    // as it was.
    const Text before = "before\r\n";
    controls.SetText(ControlId::SourcePane, before);
    controls.SetSliderPosition(width);
    const fuzz::MemoryFile sourceFile(file);
    FUZZ_CHECK(LoadSourceFile(state, sourceFile.Path()).ok());
    const Text loaded = file.empty() ? before : source;
    FUZZ_CHECK_EQ(controls.GetText(ControlId::SourcePane), loaded);
    CheckWrapped(MapEachByte(loaded, state.table), controls.GetText(ControlId::DecodedPane), width);

    // A decode at another width keeps the decoded pane's first visible line
    // where the new text has it.
    controls.ScrollLines(ControlId::DecodedPane, scroll);
    const int line = controls.FirstVisibleLine(ControlId::DecodedPane);
    FUZZ_CHECK(line >= 0 && line <= scroll);
    const int newWidth = (width + 7) % 81;
    controls.SetSliderPosition(newWidth);
    Redecode(state);
    const Text pane = controls.GetText(ControlId::DecodedPane);
    CheckWrapped(MapEachByte(loaded, state.table), pane, newWidth);
    FUZZ_CHECK_EQ(controls.FirstVisibleLine(ControlId::DecodedPane),
                  std::min(line, static_cast<int>(CountLines(pane)) - 1));

    // A window with room for fewer characters, one short of the text, just
    // enough or one more: a load takes the whole file or shows the error and
    // changes nothing, and a decode beyond the room leaves the pane empty.
    const std::size_t room = std::max<std::size_t>(source.size() + limitShift % 3, 1) - 1;
    controls.SetPaneCapacity(room);
    controls.SetText(ControlId::SourcePane, before);
    const Text decodedBefore = controls.GetText(ControlId::DecodedPane);
    const Status load = LoadSourceFile(state, sourceFile.Path());
    if (!file.empty() && (file.size() > room || source.size() > room)) {
        FUZZ_CHECK(!load.ok());
        FUZZ_CHECK(load.error().kind == ErrorKind::TooLarge);
        FUZZ_CHECK_EQ(load.error().path, sourceFile.Path());
        FUZZ_CHECK_EQ(controls.GetText(ControlId::SourcePane), before);
        FUZZ_CHECK_EQ(controls.GetText(ControlId::DecodedPane), decodedBefore);
    } else {
        FUZZ_CHECK(load.ok());
        FUZZ_CHECK_EQ(controls.GetText(ControlId::SourcePane), loaded);
        const Text wrapped = WrapText(MapEachByte(loaded, state.table), newWidth);
        FUZZ_CHECK_EQ(controls.GetText(ControlId::DecodedPane),
                      wrapped.size() <= room ? wrapped : Text());
    }
    return 0;
}
