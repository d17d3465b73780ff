// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout_pairs.hpp"

#include "controls.hpp"
#include "source_decoding.hpp"

namespace runeshift {

namespace {

constexpr std::array<std::uint8_t, 256> MakeLayoutPairTable() {
    std::array<std::uint8_t, 256> to{};
    for (int k = 0; k < 256; ++k) to[k] = static_cast<std::uint8_t>(k);
    to[0x00] = 0x7B;  // NUL -> {
    // clang-format off
    // `    a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    //  Ю    А     Б     Ц     Д     Е     Ф     Г     Х     И     Й     К     Л     М     Н     О
    constexpr std::array<std::uint8_t, 31> kKeys{
        0xDE, 0xC0, 0xC1, 0xD6, 0xC4, 0xC5, 0xD4, 0xC3, 0xD5, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE,
        // p  q     r     s     t     u     v     w     x     y     z     {     |     }     ~
        // П  Я     Р     С     Т     У     Ж     В     Ь     Ы     З     Ш     Э     Щ     Ч
        0xCF, 0xDF, 0xD0, 0xD1, 0xD2, 0xD3, 0xC6, 0xC2, 0xDC, 0xDB, 0xC7, 0xD8, 0xDD, 0xD9, 0xD7,
    };
    // clang-format on
    for (std::size_t i = 0; i < kKeys.size(); ++i) to[0x60 + i] = kKeys[i];
    return to;
}

}  // namespace

const std::array<std::uint8_t, 256> LayoutPairTable = MakeLayoutPairTable();

void ApplyLayoutPairs(ProgramState& state, LayoutMode mode) {
    for (int k = 0; k < 256; ++k) {
        int from = k;
        int to = LayoutPairTable[static_cast<std::size_t>(k)];
        if (mode == LayoutMode::LowerCase) {
            from = FirstCode(ToLower(CharText(from)));
            to = FirstCode(ToLower(CharText(to)));
        }
        state.table[static_cast<std::size_t>(from)] = CharText(to);
        state.controls.SetText(CellControl(k), state.table[static_cast<std::size_t>(k)]);
    }
    Redecode(state);
}

}  // namespace runeshift
