// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_commands.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "dialogs.hpp"
#include "file_io.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

// Why a chosen file gives no text to show, or "" when it may: an empty file
// and a FIFO or device (never read, since the window must not wait on one)
// would otherwise leave the old text with no sign.
std::string NothingToShow(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Missing, a folder, unreadable: the load reports it as it does any failure.
    if (error || std::filesystem::is_directory(status)) return {};
    if (!std::filesystem::is_regular_file(status))
        return "Это не обычный файл, а канал, устройство или сокет; его не читают:\n" + path;
    if (FileSize(path) == 0) return "Файл пуст, показывать нечего:\n" + path;
    return {};
}

}  // namespace

bool LoadSourceFileOrReport(ProgramState& state, Shell& shell, const std::string& path) {
    if (!LoadSourceFile(state, path)) {
        shell.ShowMessage("error", "Error reading\n" + path);
        return false;
    }
    // An empty file, a FIFO or a device leaves the text as it was: it is
    // neither named as the text's file nor listed among the recent ones.
    if (FileSize(path) <= 0) return false;
    shell.SourceFileShown(path);
    return true;
}

void OpenSourceFileCommand(ProgramState& state, Shell& shell, Dialogs& dialogs) {
    const std::string chosen = dialogs.OpenSourceFileName("Открыть файл");
    if (chosen.empty()) return;
    if (const std::string reason = NothingToShow(chosen); !reason.empty()) {
        shell.ShowMessage("Открыть файл", reason);
        return;
    }
    const std::int64_t size = FileSize(chosen);
    shell.WorkStarting(size > 0 ? static_cast<std::uint64_t>(size) : 0);
    const bool loaded = LoadSourceFileOrReport(state, shell, chosen);
    shell.WorkFinished();
    if (loaded) shell.SourceFileLoaded(chosen);
}

void SaveDecodedTextCommand(ProgramState& state, Shell& shell, Dialogs& dialogs) {
    if (shell.TakeStaleWarning()) {
        shell.ShowMessage("Сохранить текст",
                          "Результат устарел: таблица или исходный текст изменились после "
                          "последней перекодировки, и он им не соответствует.\n"
                          "F5 («Перекодировать») обновит его; «Сохранить текст...» ещё раз "
                          "сохранит его как есть.");
        return;
    }
    const std::optional<TextFileChoice> choice = dialogs.SaveTextFileName("Сохранить текст");
    if (!choice || choice->path.empty()) return;
    Controls& controls = state.controls;
    // The pane's own bytes, not a copy of a text that may be many megabytes.
    const Text& text = controls.PaneText(ControlId::DecodedPane);
    try {
        const bool written =
            choice->encoding == TextEncoding::Utf8
                ? static_cast<bool>(WriteFileAtomically(choice->path, Windows1251ToUtf8(text)))
                : static_cast<bool>(WriteFileAtomically(choice->path, text));
        if (written) return;
    } catch (const std::bad_alloc&) {
        // UTF-8 takes up to three bytes a character: reported like a failed write.
    }
    shell.ShowMessage("Ошибка", "Ошибка создания файла\n" + choice->path);
}

// Puts the source text kept at the end of an earlier run back into the
// source pane as it was, byte for byte, then decodes.
void OpenLastSourceCommand(ProgramState& state, Shell& shell) {
    const std::string path = shell.LastSourcePath();
    if (path.empty()) return;
    Controls& controls = state.controls;
    Result<std::string> kept =
        ReadWholeFile(path, std::min(kMaxTextLength, controls.PaneCapacity()));
    // Nothing to put back, or no text of ours (a text never holds a zero
    // byte): refused as an unreadable file is, the source as it was.
    if (!kept || kept.value().empty() || kept.value().find('\0') != std::string::npos) {
        shell.ShowMessage("Ошибка", "Ошибка чтения\n" + path);
        return;
    }
    controls.SetText(ControlId::SourcePane, std::move(kept.value()));
    shell.SourceFileShown(path);
    Redecode(state);
}

}  // namespace runeshift
