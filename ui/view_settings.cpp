// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_settings.hpp"

#include <charconv>
#include <filesystem>
#include <vector>

#include "own_files.hpp"
#include "state_files.hpp"

namespace runeshift {

namespace {

// Turns the window's view state into "key=value" text and back, and keeps that text in a file. A
// read passes through ParseViewState into state_, and a write sends state_ through
// FormatViewState, so a field survives a restart only if both functions handle its key. One failed
// read sets refused_, after which the object neither reads nor writes the file again.
constexpr std::string_view kWhat = "view settings";

// A path as hex digits: any byte a file name may hold, newlines included,
// survives the line format.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte above 127 would be negative and index before kDigits. Byte
        // 0xE9 gives 14 and 9, so "e9".
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// Reverses Hex, also taking capital digits. An odd length or a non-digit refuses the whole text,
// while empty input gives an empty string.
std::optional<std::string> Unhex(std::string_view digits) {
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
        // from_chars stops without an error at the first bad character, so "4g" yields 4 and only
        // the end check refuses it.
        if (error != std::errc() || end != digits.data() + i + 2) return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

// The whole text must be one decimal int: empty text, trailing characters such as "12px" and
// values out of range give nullopt.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads "x,y,width,height": "-5,20,800,600" is a frame 800 by 600 at (-5, 20). The position may be
// negative, but the size must be positive.
std::optional<QRect> Frame(std::string_view text) {
    std::vector<int> numbers;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::optional<int> n = Number(text.substr(0, comma));
        if (!n) return std::nullopt;
        numbers.push_back(*n);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    if (numbers.size() != 4 || numbers[2] <= 0 || numbers[3] <= 0) return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

}  // namespace

ViewState ParseViewState(std::string_view file) {
    ViewState state;
    // Lines that make no sense are skipped: a file edited by hand still starts.
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view{} : file.substr(end + 1);
        // Without this, a file with CRLF line ends would give the value "1\r", which neither the
        // flags nor Number accept.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        const auto flag = [&](bool& target) {
            // Any other value leaves the flag as it was, whereas a bad number, frame or folder
            // below resets its field. If a key is repeated, the later line is applied over the
            // earlier one.
            if (value == "1" || value == "0") target = value == "1";
        };
        if (key == "largeWindow") flag(state.largeWindow);
        if (key == "statusBar") flag(state.statusBar);
        if (key == "hexLabels") flag(state.hexLabels);
        if (key == "frequencyTint") flag(state.frequencyTint);
        if (key == "textAsUtf8") flag(state.textAsUtf8);
        if (key == "paneFontPoints") state.paneFontPoints = Number(value).value_or(0);
        if (key == "frame") state.frame = Frame(value);
        if (key == "textFolder") state.textFolder = Unhex(value).value_or("");
        if (key == "charsetFolder") state.charsetFolder = Unhex(value).value_or("");
    }
    return state;
}

std::string FormatViewState(const ViewState& state) {
    const auto flag = [](bool on) { return on ? "1" : "0"; };
    std::string out;
    out += std::string("largeWindow=") + flag(state.largeWindow) + "\n";
    out += std::string("statusBar=") + flag(state.statusBar) + "\n";
    out += std::string("hexLabels=") + flag(state.hexLabels) + "\n";
    out += std::string("frequencyTint=") + flag(state.frequencyTint) + "\n";
    out += "paneFontPoints=" + std::to_string(state.paneFontPoints) + "\n";
    // With no frame the line is left out, and parsing then leaves the field unset.
    if (state.frame) {
        const QRect& r = *state.frame;
        out += "frame=" + std::to_string(r.x()) + "," + std::to_string(r.y()) + "," +
               std::to_string(r.width()) + "," + std::to_string(r.height()) + "\n";
    }
    out += "textFolder=" + Hex(state.textFolder) + "\n";
    out += "charsetFolder=" + Hex(state.charsetFolder) + "\n";
    out += std::string("textAsUtf8=") + flag(state.textAsUtf8) + "\n";
    return out;
}

std::string ViewStatePath() {
    return (std::filesystem::path(SettingsPath()).parent_path() / "view.conf").string();
}

ViewSettings::ViewSettings() { Read(); }

void ViewSettings::Read() {
    if (refused_) return;
    const std::optional<std::string> file = ReadStateFile(ViewStatePath(), kWhat);
    if (!file) {
        // Neither read nor, for the rest of the run, written.
        refused_ = true;
        return;
    }
    // Replaces the whole state, so keys absent from the file go back to their defaults.
    state_ = ParseViewState(*file);
}

void ViewSettings::Keep() {
    // After a refused read, Update still changes state_ in memory, but the file stays untouched.
    if (refused_) return;
    (void)WriteStateFile(ViewStatePath(), FormatViewState(state_), kWhat);
}

}  // namespace runeshift
