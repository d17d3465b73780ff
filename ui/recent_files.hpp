// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <functional>
#include <string>

class QMenu;

namespace runeshift {

// The source files loaded last, newest first, kept in the user's settings,
// and the submenu that offers them.
class RecentFiles {
public:
    static constexpr int kFiles = 10;

    // `open` loads a chosen file, given in the file system's own bytes.
    RecentFiles(QMenu* menu, std::function<void(const std::string&)> open);

    [[nodiscard]] static QStringList Files();
    void Add(const std::string& path);
    [[nodiscard]] QMenu* Menu() const { return menu_; }

private:
    void Fill();

    QMenu* menu_;
    std::function<void(const std::string&)> open_;
};

}  // namespace runeshift
