// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace runeshift {

// The modal dialogs that commands open; tests answer them with a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen file's path in the file system's own bytes, "" when cancelled.
    [[nodiscard]] virtual std::string SaveFileName(std::string_view title) = 0;
    [[nodiscard]] virtual std::string OpenFileName(std::string_view title) = 0;

    // The answer as UTF-8, or "" when the dialog was cancelled.
    [[nodiscard]] virtual std::string LineInput(std::string_view title, std::string_view prompt,
                                                std::string_view defaultAnswer) = 0;

    // A message with one OK button and no icon; texts are UTF-8.
    virtual void Message(std::string_view title, std::string_view text) = 0;
};

}  // namespace runeshift
