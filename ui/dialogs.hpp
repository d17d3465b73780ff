// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace runeshift {

// How a saved text is encoded: the bytes as they are, or each character as UTF-8.
enum class TextEncoding { Windows1251, Utf8 };

struct TextFileChoice {
    std::string path;  // in the file system's own bytes
    TextEncoding encoding = TextEncoding::Windows1251;
};

// The modal dialogs that commands open; tests answer them with a script.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen file's path in the file system's own bytes, "" when cancelled.
    [[nodiscard]] virtual std::string SaveFileName(std::string_view title) = 0;
    [[nodiscard]] virtual std::string OpenFileName(std::string_view title) = 0;

    // A file of any kind to load as the source text; "" when cancelled.
    [[nodiscard]] virtual std::string OpenSourceFileName(std::string_view title) = 0;

    // Where to save a text and in which encoding; nullopt when cancelled.
    [[nodiscard]] virtual std::optional<TextFileChoice> SaveTextFileName(
        std::string_view title) = 0;

    // The answer as UTF-8, or "" when the dialog was cancelled.
    [[nodiscard]] virtual std::string LineInput(std::string_view title, std::string_view prompt,
                                                std::string_view defaultAnswer) = 0;

    // A message with one OK button and no icon; texts are UTF-8.
    virtual void Message(std::string_view title, std::string_view text) = 0;
};

}  // namespace runeshift
