// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared pieces of the core tests: a headless window holding the Plain table,
// and a private temporary folder with byte-exact file helpers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "headless_controls.hpp"
#include "substitution_table.hpp"
#include "temp_folder.hpp"
#include "text.hpp"

namespace runeshift::testing {

// A byte string from a list of byte values, for fixtures that hold NULs and
// high bytes.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out += static_cast<char>(v);
    return out;
}

// The one-byte text of a code, written for readability in tables of cases.
inline Text Ch(int code) { return Text(1, static_cast<char>(code)); }

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The state right after start-up: the Plain table in entries and cells.
class CoreTest : public ::testing::Test {
protected:
    CoreTest() { ApplyPreset(state, PresetKind::Plain); }

    [[nodiscard]] Text Cell(int code) const { return controls.GetText(CellControl(code)); }
    [[nodiscard]] Text Source() const { return controls.GetText(ControlId::SourcePane); }
    [[nodiscard]] Text Decoded() const { return controls.GetText(ControlId::DecodedPane); }
    void SetSource(const Text& text) { controls.SetText(ControlId::SourcePane, text); }
    // A user's edit of a cell: the cell changes, the entry does not.
    void UserEditsCell(int code, const Text& text) { controls.SetText(CellControl(code), text); }

    void ExpectCellsEqualEntries() const {
        for (int k = 0; k < 256; ++k) {
            EXPECT_EQ(Cell(k), state.table[static_cast<std::size_t>(k)]) << "code " << k;
        }
    }

    HeadlessControls controls;
    ProgramState state{{}, controls};
};

}  // namespace runeshift::testing
