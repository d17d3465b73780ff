// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "errors.hpp"
#include "program_state.hpp"
#include "text.hpp"

namespace runeshift {

// The longest text the core builds: the window's editors address characters
// with 32-bit positions, and a loaded file's size is a signed 32-bit count.
inline constexpr std::size_t kMaxTextLength = 0x7FFFFFFF;

// The longest decoded text: entries may make it longer than its source.
inline constexpr std::size_t kMaxDecodedLength = std::string::npos / 2;

// The texts that a file's bytes enter the source text as: CR and LF as
// themselves, every other byte as the current text of its cell.
using ByteTexts = std::array<Text, 256>;

// Reads the file's bytes into the source pane through the cells, then decodes.
// A file that cannot be read, or whose text is longer than the panes can hold
// (Controls::PaneCapacity), is an error and changes nothing.
[[nodiscard]] Status LoadSourceFile(ProgramState& state, const std::string& path);

// Decodes the source pane through the table, wraps it at the slider's width
// and puts it into the decoded pane, keeping the pane's first visible line. A
// decoded text longer than the pane can hold leaves the pane empty.
void Redecode(ProgramState& state);

// The texts that LoadSourceFile uses for each byte, read from the cells.
[[nodiscard]] ByteTexts ReadByteTexts(const ProgramState& state);

// Each byte of `bytes` replaced by its text; TooLarge when the result would be
// longer than `maxLength`, OutOfMemory when memory cannot hold it. The error
// names no file: the caller knows which one the bytes came from.
[[nodiscard]] Result<Text> ExpandBytes(std::string_view bytes, const ByteTexts& texts,
                                       std::size_t maxLength = kMaxTextLength);


}  // namespace runeshift
