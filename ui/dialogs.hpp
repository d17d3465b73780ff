// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runeshift {

// How a saved text is encoded: the bytes as they are, or each character as UTF-8.
enum class TextEncoding { Windows1251, Utf8 };

struct TextFileChoice {
    std::string path;  // in the file system's own bytes
    TextEncoding encoding = TextEncoding::Windows1251;
};

// One table offered for the text: its name, its score and the start of the
// text under it, all UTF-8.
struct TableChoice {
    std::string name;
    std::string score;
    std::string preview;
    std::string language;  // the language it reads as, for a found table
};

// Called by long work with the steps done and their total; false asks it to stop.
using ProgressReport = std::function<bool(int done, int total)>;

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

    // The index of the table the user chose among `choices` (best first), or
    // nullopt when cancelled. Without a window nothing is chosen.
    [[nodiscard]] virtual std::optional<std::size_t> ChooseTable(
        std::string_view /*title*/, const std::vector<TableChoice>& /*choices*/) {
        return std::nullopt;
    }

    // Runs `work`, which may take long, while its progress shows with a way to
    // cancel it; `work` must not touch the window, since a window runs it
    // beside its own event loop. Without a window it just runs.
    virtual void RunCancellable(std::string_view /*title*/,
                                const std::function<void(const ProgressReport&)>& work) {
        work([](int, int) { return true; });
    }
};

}  // namespace runeshift
