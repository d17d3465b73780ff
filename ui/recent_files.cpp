// SPDX-License-Identifier: GPL-3.0-or-later
#include "recent_files.hpp"

#include <QFile>
#include <QMenu>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "own_files.hpp"
#include "state_files.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

// Keeps a list of recently used files in one line of a settings text and mirrors it in a menu.
// Load reads the whole settings file into settings_ and parses files_ from it; Add loads again,
// moves the new name to the front, has WithRecentFiles rewrite just that line, saves, and lets
// Fill rebuild the menu. Reading and writing both find the line through ForEachLine and KeyValue,
// so they agree on which one counts. Once a read or a write fails, refused_ stops further reading
// and saving, and the list lives on in memory alone.
constexpr std::string_view kKey = "recentFiles";
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kWhat = "settings";

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of a "recentFiles=" line, or nullopt for any other line.
std::optional<std::string_view> KeyValue(std::string_view line) {
    // Spaces around the key and the equals sign are allowed, so "recentFiles = a" gives "a". A
    // longer key such as "recentFilesOld=a" is turned down, because what follows the prefix does
    // not start with '='.
    const std::string_view trimmed = Trimmed(line);
    if (!trimmed.starts_with(kKey)) return std::nullopt;
    const std::string_view rest = Trimmed(trimmed.substr(kKey.size()));
    if (!rest.starts_with('=')) return std::nullopt;
    return Trimmed(rest.substr(1));
}

// Calls `line(text, inGeneral)` for each line, with its offset, until it
// returns false. Keys before the first group belong to [General].
template <class Line>
void ForEachLine(std::string_view settings, const Line& line) {
    bool general = true;
    std::size_t start = 0;
    while (start < settings.size()) {
        std::size_t end = settings.find('\n', start);
        if (end == std::string_view::npos) end = settings.size();
        const std::string_view text = settings.substr(start, end - start);
        const std::string_view trimmed = Trimmed(text);
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            // Header lines only switch the group and are not passed to `line`: "[General]" has 9
            // characters, and the 7 between the brackets are compared.
            general = trimmed.substr(1, trimmed.size() - 2) == kGeneral;
        } else if (!line(text, general, start, end)) {
            return;
        }
        // The offsets leave out the '\n', so a caller replacing [start, end) keeps the line break.
        // After a last line without one, start becomes size + 1 and the loop ends.
        start = end + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One escape after a backslash at value[pos]; moves pos past it.
void Unescape(std::string_view value, std::size_t& pos, std::string& out) {
    if (pos >= value.size()) return;
    const char c = value[pos++];
    switch (c) {
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'a': out += '\a'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'v': out += '\v'; return;
        case 'x': {
            int byte = 0;
            int digits = 0;
            // Two digits at most: "\x414" is the byte 4 * 16 + 1 = 65, 'A', followed by a plain
            // '4'. Without any digit the escape adds nothing.
            while (digits < 2 && pos < value.size() && HexDigit(value[pos]) >= 0) {
                byte = byte * 16 + HexDigit(value[pos++]);
                ++digits;
            }
            if (digits > 0) out += static_cast<char>(byte);
            return;
        }
        default:
            out += c;  // \\, \", \' and anything unknown stand for themselves
    }
}

// A name as one quoted item: UTF-8 stays readable, every other byte that is
// not printable ASCII becomes \xHH.
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < name.size();) {
        const auto byte = static_cast<unsigned char>(name[pos]);
        if (byte == '\\' || byte == '"') {
            out += '\\';
            out += name[pos++];
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += name[pos++];
        } else if (const std::size_t length = byte >= 0x80 ? DecodeUtf8(name.substr(pos)).length : 0;
                   length > 0) {
            // A multi-byte sequence is copied whole; its length comes from the decoder, and a
            // length of 0 sends the single byte to the escape below.
            out.append(name.substr(pos, length));
            pos += length;
        } else {
            std::array<char, 8> escape{};
            // Control characters end up here too: a newline in a name becomes \x0a and so cannot
            // split the settings line. Two digits are always written, so Unescape never takes a
            // following character of the name for part of the escape.
            std::snprintf(escape.data(), escape.size(), "\\x%02x", byte);
            out += escape.data();
            ++pos;
        }
    }
    return out + "\"";
}

}  // namespace

std::vector<std::string> ParseRecentFiles(std::string_view settings, std::size_t most) {
    std::vector<std::string> files;
    ForEachLine(settings, [&](std::string_view line, bool general, std::size_t, std::size_t) {
        const std::optional<std::string_view> value = general ? KeyValue(line) : std::nullopt;
        if (!value) return true;
        files.clear();  // of two lines for the key the later counts, as for Qt
        std::size_t pos = 0;
        while (pos < value->size() && files.size() < most) {
            std::string item;
            bool quoted = false;
            std::size_t kept = 0;  // unquoted spaces after this are the list's, not the name's
            // A comma ends an item only outside quotes, which is why Quoted wraps each name. An
            // unclosed quote runs to the end of the value.
            while (pos < value->size() && (quoted || (*value)[pos] != ',')) {
                const char c = (*value)[pos++];
                if (c == '"') {
                    quoted = !quoted;
                } else if (c == '\\') {
                    Unescape(*value, pos, item);
                    kept = item.size();
                } else if (!quoted && (c == ' ' || c == '\t')) {
                    // Leading spaces are dropped, inner ones are kept for now. For `a b ,` the
                    // item grows to "a b " while kept stays at 3, so the resize below leaves "a
                    // b".
                    if (!item.empty()) item += c;
                } else {
                    item += c;
                    kept = item.size();
                }
            }
            ++pos;  // the comma
            item.resize(kept);
            // Qt's settings format doubles a leading '@' in a string, so "@@x" stands for "@x".
            if (item.starts_with("@@")) item.erase(0, 1);
            // Empty items are skipped and do not count towards `most`: "a,,b" gives two names.
            if (!item.empty()) files.push_back(std::move(item));
            while (pos < value->size() && (*value)[pos] == ' ') ++pos;
        }
        return true;
    });
    return files;
}

std::string WithRecentFiles(std::string_view settings, const std::vector<std::string>& files) {
    std::string line(kKey);
    line += '=';
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) line += ", ";
        line += Quoted(files[i]);
    }
    // The last matching line wins, as in ParseRecentFiles; replacing an earlier duplicate would
    // have no effect on what is read back.
    std::optional<std::pair<std::size_t, std::size_t>> place;
    ForEachLine(settings, [&](std::string_view text, bool general, std::size_t start,
                              std::size_t end) {
        if (general && KeyValue(text)) place = {start, end};
        return true;
    });
    std::string out(settings);
    if (place) return out.replace(place->first, place->second - place->first, line);
    const std::string header = std::string(1, '[').append(kGeneral).append("]");
    const std::size_t group = out.find(header + "\n");
    // The header must start a line; the same text further along a line is no group. The new line
    // goes right after the header's line break.
    if (group == 0 || (group != std::string::npos && out[group - 1] == '\n')) {
        out.insert(group + header.size() + 1, line + "\n");
        return out;
    }
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    // The new group goes on top, so keys that stood before any header still belong to [General],
    // and later groups keep their own keys.
    return header + "\n" + line + "\n" + (out.empty() ? "" : "\n" + out);
}

RecentFiles::RecentFiles(QMenu* menu, std::function<void(const std::string&)> open)
    : menu_(menu), open_(std::move(open)) {
    Load();
    Fill();
}

// On failure files_ and settings_ stay as they were, so Add can still extend the list in memory.
bool RecentFiles::Load() {
    if (refused_) return false;
    std::optional<std::string> settings = ReadStateFile(SettingsPath(), kWhat);
    if (!settings) {
        // Neither read nor, for the rest of the run, written.
        refused_ = true;
        return false;
    }
    settings_ = std::move(*settings);
    // A list that grew long by hand costs no more than the menu's ten.
    files_ = ParseRecentFiles(settings_, kFiles);
    return true;
}

QStringList RecentFiles::Files() const {
    QStringList names;
    for (const std::string& file : files_) names.append(QFile::decodeName(file.c_str()));
    return names;
}

void RecentFiles::Add(const std::string& path) {
    // On the bytes, never through QString, which would replace what is not UTF-8.
    std::error_code error;
    std::filesystem::path absolute(path);
    // If the current folder cannot be found, current_path returns an empty path instead of
    // throwing, and the name stays relative.
    if (absolute.is_relative()) absolute = std::filesystem::current_path(error) / absolute;
    // Works on the text alone: "/a/./b/../c" becomes "/a/c", so both spellings share one entry,
    // but symbolic links are not followed.
    const std::string name = absolute.lexically_normal().string();
    const bool readable = Load();
    // A name already listed moves instead of appearing twice: adding c to a, b, c gives c, a, b.
    files_.erase(std::remove(files_.begin(), files_.end(), name), files_.end());
    files_.insert(files_.begin(), name);
    if (files_.size() > static_cast<std::size_t>(kFiles)) files_.resize(kFiles);
    if (readable) {
        settings_ = WithRecentFiles(settings_, files_);
        if (!WriteStateFile(SettingsPath(), settings_, kWhat)) refused_ = true;
    }
    Fill();
}

void RecentFiles::Fill() {
    menu_->clear();
    for (const std::string& file : files_) {
        // An ampersand in a file name is shown, not taken for a mnemonic.
        QAction* action = menu_->addAction(
            QFile::decodeName(file.c_str()).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The action holds its own copy of the bytes, since files_ changes with later calls and
        // the label, decoded and with doubled ampersands, is no usable path. It also holds `this`,
        // so the object must outlive the menu's use.
        QObject::connect(action, &QAction::triggered, menu_, [this, file] { open_(file); });
    }
    menu_->menuAction()->setEnabled(!files_.empty());
}

}  // namespace runeshift
