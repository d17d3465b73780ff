// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "substitution_table.hpp"

namespace runeshift {

// The most that a file of the window's own is read to. A settings file holds
// a few lines; a list grown to 16 MiB by hand still starts at once (only its
// first ten names are taken), anything larger is no file of ours.
inline constexpr std::uint64_t kMaxStateFileBytes = std::uint64_t{16} << 20;

// Reads a file of the window's own. A missing file gives "". A FIFO, device or
// socket (or a link to one), a file beyond kMaxStateFileBytes and an
// unreadable one give nullopt, with one line on stderr that says why: the
// caller then keeps running without that file and must not write it either.
[[nodiscard]] std::optional<std::string> ReadStateFile(const std::string& path,
                                                       std::string_view what);

// Replaces a file of the window's own, its folder made first. A FIFO, device
// or socket in its place, or a link to one, is neither written nor replaced.
// False after one line on stderr.
[[nodiscard]] bool WriteStateFile(const std::string& path, std::string_view bytes,
                                  std::string_view what);

// Writes the table as a charset file of the window's own, as WriteStateFile.
[[nodiscard]] bool KeepTable(const SubstitutionTable& table, const std::string& path);

}  // namespace runeshift
