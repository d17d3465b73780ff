// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace runeshift {

// Where the table is kept between runs: the XDG state folder's
// runeshift/last.charset.
[[nodiscard]] std::string LastCharsetPath();

// Where the source text is kept at the end of a run in which it came to
// differ from the file it was loaded from: runeshift/last-source.txt beside
// the table.
[[nodiscard]] std::string LastSourcePath();

// The settings file: the XDG configuration folder's
// runeshift.github.io/Runeshift.conf, where the window has always kept them.
[[nodiscard]] std::string SettingsPath();

}  // namespace runeshift
