// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace runeshift {

// Where the table is kept between runs: the XDG state folder's
// runeshift/last.charset.
[[nodiscard]] std::string LastCharsetPath();

// The settings file: the XDG configuration folder's
// runeshift.github.io/Runeshift.conf, where the window has always kept them.
[[nodiscard]] std::string SettingsPath();

}  // namespace runeshift
