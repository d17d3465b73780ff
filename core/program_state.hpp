// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

#include "text.hpp"

namespace runeshift {

class Controls;

// The text that each code 0..255 becomes when the source text is decoded.
using SubstitutionTable = std::array<Text, 256>;

// The state that lives for the whole run: the table and the controls that
// show it. Every operation of the core is a plain function over it.
struct ProgramState {
    SubstitutionTable table;
    Controls& controls;
};

}  // namespace runeshift
