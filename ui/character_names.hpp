// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string_view>

namespace runeshift {

// The Unicode name of each Windows-1251 byte's character, the control codes'
// ISO 6429 names included; "" for 0x98, which has no character.
extern const std::array<std::string_view, 256> kCharacterNames;

}  // namespace runeshift
