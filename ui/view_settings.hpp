// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace runeshift {

// How the user last left the window's view: kept in a file of the window's
// own beside its settings, one "key=value" line each, read at start-up and
// written whenever something changes. A file that cannot be read is left
// alone for the whole run, as the other files of the window are.
struct ViewState {
    bool largeWindow = false;
    bool statusBar = true;
    bool hexLabels = false;
    bool frequencyTint = false;
    int paneFontPoints = 0;       // 0: the start size
    std::optional<QRect> frame;   // the large window's place and size
    std::string textFolder;       // the file dialogs' last folders, file system bytes
    std::string charsetFolder;
    bool textAsUtf8 = false;      // the last file type of "Сохранить текст..."
};

[[nodiscard]] ViewState ParseViewState(std::string_view file);
[[nodiscard]] std::string FormatViewState(const ViewState& state);

// Where the view is kept: view.conf in the settings folder.
[[nodiscard]] std::string ViewStatePath();

// The state as read when made. Each change reads the file again first and
// writes it back whole, so that the window and its dialogs, each with a
// ViewSettings of its own, keep each other's changes.
class ViewSettings {
public:
    ViewSettings();
    [[nodiscard]] const ViewState& State() const { return state_; }
    template <typename Change>
    void Update(Change change) {
        Read();
        change(state_);
        Keep();
    }

private:
    void Read();
    void Keep();

    ViewState state_;
    bool refused_ = false;
};

}  // namespace runeshift
