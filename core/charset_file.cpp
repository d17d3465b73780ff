// SPDX-License-Identifier: GPL-3.0-or-later
#include "charset_file.hpp"

#include "controls.hpp"
#include "file_io.hpp"

namespace runeshift {

namespace {

constexpr std::string_view kEscapedLineFeed = "[10]";
constexpr std::string_view kEscapedCarriageReturn = "[13]";

}  // namespace

std::vector<std::string> SplitCharsetLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3), pos);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(pos));
            break;
        }
        lines.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (bytes[end] == '\r' && pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    return lines;
}

std::vector<CharsetLine> ParseCharset(std::string_view bytes) {
    std::vector<CharsetLine> result;
    for (const std::string& line : SplitCharsetLines(bytes)) {
        const std::int64_t code = ParseNumber(Substring(line, 1, 3));
        if (code < 0 || code > 255) continue;
        Text entry = Substring(line, 5);
        if (code == '\n' && entry == kEscapedLineFeed) entry = "\n";
        if (code == '\r' && entry == kEscapedCarriageReturn) entry = "\r";
        result.push_back({static_cast<int>(code), std::move(entry)});
    }
    return result;
}

std::string FormatCharset(const SubstitutionTable& table) {
    std::string out;
    for (int code = 0; code < 256; ++code) {
        const Text& entry = table[static_cast<std::size_t>(code)];
        out += PadLeft(std::to_string(code), 3, '0');
        out += '=';
        if (entry == "\n") {
            out += kEscapedLineFeed;
        } else if (entry == "\r") {
            out += kEscapedCarriageReturn;
        } else {
            out += entry;
        }
        out += "\r\n";
    }
    return out;
}

std::string WithCharsetExtension(const std::string& path) {
    const auto n = static_cast<std::int64_t>(path.size());
    if (ToLower(Substring(path, n - 7)) == ".charset") return path;
    return path + ".charset";
}

bool LoadCharsetFile(ProgramState& state, const std::string& path) {
    // The whole file is read before anything is applied, so that a read error
    // leaves the table as it was.
    const FileContents file = ReadWholeFile(path, kMaxCharsetBytes);
    if (file.status != ReadStatus::Ok) {
        state.controls.ShowMessage("Ошибка", "Ошибка чтения\n" + path);
        return false;
    }
    ApplyCharsetLines(state, ParseCharset(file.bytes));
    return true;
}

void ApplyCharsetLines(ProgramState& state, const std::vector<CharsetLine>& lines) {
    for (const CharsetLine& line : lines) {
        state.table[static_cast<std::size_t>(line.code)] = line.entry;
        state.controls.SetText(CellControl(line.code), line.entry);
    }
}

bool SaveCharsetFile(ProgramState& state, const std::string& path) {
    if (WriteFileAtomically(path, FormatCharset(state.table)) != 0) {
        state.controls.ShowMessage("Ошибка", "Ошибка создания файла\n" + path);
        return false;
    }
    return true;
}

}  // namespace runeshift
