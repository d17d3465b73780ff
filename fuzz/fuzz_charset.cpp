// SPDX-License-Identifier: GPL-3.0-or-later
// Charset files from any bytes. The reader must take every input apart into
// lines and into entries a table can hold, and a table written out and read
// back must come back as it was wherever the file format can carry it.
//
// Input: the bytes of a charset file. The same bytes cut at NUL give the
// entries of codes 0, 1, 2... of a second table for the write-and-read round.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "charset_file.hpp"
#include "charset_lines.hpp"
#include "controls.hpp"
#include "fuzz_check.hpp"
#include "headless_controls.hpp"
#include "memory_file.hpp"
#include "substitution_table.hpp"

namespace runeshift {
namespace {

constexpr std::size_t kMaxInput = 16 << 10;
constexpr std::string_view kTerminators("\r\n\0", 3);

bool IsTerminator(char c) { return c == '\r' || c == '\n' || c == '\0'; }

std::string Describe(const CharsetLine& line) {
    return std::to_string(line.code) + "=" + fuzz::Describe(line.entry);
}

// The lines cover the bytes exactly: each line, then one terminator (CR LF
// being one), and a last line without a terminator only if it is not empty.
void CheckLines(std::string_view bytes, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        FUZZ_CHECK_MSG(line.find_first_of(kTerminators) == std::string::npos, fuzz::Describe(line));
        FUZZ_CHECK_EQ(bytes.substr(at, line.size()), std::string_view(line));
        at += line.size();
        if (at == bytes.size()) {
            FUZZ_CHECK_EQ(i + 1, lines.size());
            FUZZ_CHECK(!line.empty());
            break;
        }
        FUZZ_CHECK(IsTerminator(bytes[at]));
        if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
        ++at;
    }
    FUZZ_CHECK_EQ(at, bytes.size());
}

// The form FormatCharset writes: three decimal digits, "=", the entry.
void CheckWrittenForm(const std::string& line, const std::vector<CharsetLine>& parsed) {
    if (line.size() < 3) return;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return;
        code = code * 10 + (line[i] - '0');
    }
    if (code > 255) {
        FUZZ_CHECK_MSG(parsed.empty(), fuzz::Describe(line));
        return;
    }
    FUZZ_CHECK_EQ(parsed.size(), std::size_t{1});
    FUZZ_CHECK_EQ(parsed[0].code, code);
    Text entry = line.size() > 4 ? line.substr(4) : Text();
    if (code == 10 && entry == "[10]") entry = "\n";
    if (code == 13 && entry == "[13]") entry = "\r";
    FUZZ_CHECK_EQ(parsed[0].entry, entry);
}

// A file parses as its lines do one by one, and every entry is one a table
// can hold: no line break or NUL except the escaped lone LF and CR.
void CheckParse(std::string_view bytes, const std::vector<std::string>& lines,
                const std::vector<CharsetLine>& parsed) {
    std::size_t next = 0;
    for (const std::string& line : lines) {
        const std::vector<CharsetLine> own = ParseCharset(line + "\r\n");
        FUZZ_CHECK(own.size() <= 1);
        CheckWrittenForm(line, own);
        for (const CharsetLine& result : own) {
            FUZZ_CHECK_MSG(next < parsed.size(), "line " + fuzz::Describe(line) + " missing");
            FUZZ_CHECK_MSG(
                parsed[next].code == result.code && parsed[next].entry == result.entry,
                Describe(parsed[next]) + " in the file, " + Describe(result) + " on its own");
            ++next;
        }
    }
    FUZZ_CHECK_EQ(next, parsed.size());
    FUZZ_CHECK(parsed.size() <= lines.size() && lines.size() <= bytes.size());
    for (const CharsetLine& line : parsed) {
        FUZZ_CHECK_MSG(line.code >= 0 && line.code <= 255, Describe(line));
        const bool escaped =
            (line.code == '\n' && line.entry == "\n") || (line.code == '\r' && line.entry == "\r");
        FUZZ_CHECK_MSG(escaped || line.entry.find_first_of(kTerminators) == Text::npos,
                       Describe(line));
    }
}

// A window-less program whose table and cells are the plain set.
struct PlainProgram {
    HeadlessControls controls;
    ProgramState state{{}, controls};
    PlainProgram() { ApplyPreset(state, PresetKind::Plain); }
};

void CheckCellsShowEntries(const PlainProgram& program) {
    for (int code = 0; code < 256; ++code) {
        FUZZ_CHECK_EQ(program.controls.GetText(CellControl(code)),
                      program.state.table[static_cast<std::size_t>(code)]);
    }
}

void CheckSameTable(const SubstitutionTable& actual, const SubstitutionTable& expected) {
    for (std::size_t code = 0; code < 256; ++code) {
        FUZZ_CHECK_MSG(actual[code] == expected[code],
                       "code " + std::to_string(code) + ": " + fuzz::Describe(actual[code]) +
                           ", expected " + fuzz::Describe(expected[code]));
    }
}

// Writes the table out and reads it into a plain program, as saving a set and
// loading it in a new window does.
SubstitutionTable WrittenAndRead(const SubstitutionTable& table) {
    const std::string file = FormatCharset(table);
    // Every entry of such a table fits on its line, so the file is 256 lines
    // that give codes 0..255 in order.
    const std::vector<CharsetLine> lines = ParseCharset(file);
    FUZZ_CHECK_EQ(lines.size(), std::size_t{256});
    for (std::size_t code = 0; code < lines.size(); ++code) {
        FUZZ_CHECK_EQ(lines[code].code, static_cast<int>(code));
    }
    PlainProgram program;
    ApplyCharsetLines(program.state, lines);
    CheckCellsShowEntries(program);
    return program.state.table;
}

// A table whose entries are the input cut at NUL. The format cannot carry an
// entry with a line break in it, since the break ends its line, unless the
// entry is a lone LF or CR, which it escapes: such entries are left plain
// here, and the rest must come back as written but for what the escapes do.
void CheckArbitraryTableRound(std::string_view bytes) {
    static const SubstitutionTable plain = PlainProgram().state.table;
    SubstitutionTable table = plain;
    SubstitutionTable expected = table;
    std::size_t code = 0;
    for (std::size_t start = 0; start <= bytes.size() && code < 256; ++code) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        const Text entry(bytes.substr(start, end - start));
        start = end + 1;
        const bool loneBreak = entry == "\n" || entry == "\r";
        if (!loneBreak && entry.find_first_of("\r\n") != Text::npos) continue;
        table[code] = entry;
        expected[code] = entry;
        // The escape is read back only at its own code: elsewhere it stays
        // the escape's text, and at its code the text itself reads as the break.
        if (entry == "\n" && code != '\n') expected[code] = "[10]";
        if (entry == "\r" && code != '\r') expected[code] = "[13]";
        if (entry == "[10]" && code == '\n') expected[code] = '\n';
        if (entry == "[13]" && code == '\r') expected[code] = '\r';
    }
    CheckSameTable(WrittenAndRead(table), expected);
}

}  // namespace
}  // namespace runeshift

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runeshift;
    if (size > kMaxInput) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> lines = SplitCharsetLines(bytes);
    CheckLines(bytes, lines);
    const std::vector<CharsetLine> parsed = ParseCharset(bytes);
    CheckParse(bytes, lines, parsed);

    // Loading the lines sets entries and cells alike.
    PlainProgram loaded;
    ApplyCharsetLines(loaded.state, parsed);
    CheckCellsShowEntries(loaded);
    // A table that came from a file is saved and loaded back unchanged.
    CheckSameTable(WrittenAndRead(loaded.state.table), loaded.state.table);

    // The same through a real file.
    const fuzz::MemoryFile file(bytes);
    PlainProgram fromFile;
    FUZZ_CHECK(LoadCharsetFile(fromFile.state, file.Path()).ok());
    CheckCellsShowEntries(fromFile);
    CheckSameTable(fromFile.state.table, loaded.state.table);

    // Without a NUL the cut only gives code 0 the whole input: such inputs
    // are the charset files that the rounds above are for.
    if (bytes.find('\0') != std::string_view::npos) CheckArbitraryTableRound(bytes);
    return 0;
}
