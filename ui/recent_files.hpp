// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace runeshift {

// The source files loaded last, newest first, kept in the settings file, and
// the submenu that offers them. Names are kept as the file system's bytes, so
// that a name that is not UTF-8 reopens as it was.
class RecentFiles {
public:
    static constexpr int kFiles = 10;

    // `open` loads a chosen file, given in the file system's own bytes.
    RecentFiles(QMenu* menu, std::function<void(const std::string&)> open);

    // The names as the menu shows them.
    [[nodiscard]] QStringList Files() const;
    // The names as the file system has them.
    [[nodiscard]] const std::vector<std::string>& Paths() const { return files_; }
    void Add(const std::string& path);
    [[nodiscard]] QMenu* Menu() const { return menu_; }

private:
    // Reads the settings file again (another window may have changed it);
    // false when it is no file of ours to read or write.
    bool Load();
    void Fill();

    QMenu* menu_;
    std::function<void(const std::string&)> open_;
    std::vector<std::string> files_;
    std::string settings_;  // the whole file, for the lines of others
    bool refused_ = false;  // the settings file was refused: nothing is saved this run
};

// The recent files of a settings text, at most `most` of them: the value of
// "recentFiles" in its [General] group, a comma-separated list whose items may
// be quoted and hold backslash escapes (\xHH for any byte).
[[nodiscard]] std::vector<std::string> ParseRecentFiles(std::string_view settings,
                                                        std::size_t most);

// The settings text with its "recentFiles" line replaced (or added), every
// other line kept as it was.
[[nodiscard]] std::string WithRecentFiles(std::string_view settings,
                                          const std::vector<std::string>& files);

}  // namespace runeshift
