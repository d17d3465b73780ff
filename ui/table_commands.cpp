// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_commands.hpp"

#include <filesystem>
#include <string>

#include "charset_file.hpp"
#include "command_history.hpp"
#include "dialogs.hpp"
#include "shell.hpp"
#include "source_decoding.hpp"

namespace runeshift {

namespace {

// Shared by the load command and the reopening of the last charset. The session takes the new name
// only after the load succeeds; a failure shows the path and returns before naming.
void LoadCharsetOrReport(ProgramState& state, Shell& shell, CommandSession& session,
                         const std::string& path) {
    if (!LoadCharsetFile(state, path)) {
        shell.ShowMessage("Ошибка", "Ошибка чтения\n" + path);
        return;
    }
    // Only the last path component is shown: "/a/b/koi.tbl" gives "набор: koi.tbl".
    session.NameTable("набор: " + std::filesystem::path(path).filename().string());
}

// Goes one step through the history; the table's name follows, marked as
// changed where the user's later edits were kept.
void MoveThroughHistory(ProgramState& state, Shell& shell, const HistoryMove& move) {
    // With no step to take, the table and its name stay as they are.
    if (!move) return;
    const bool kept = RestoreSnapshot(state, move);
    shell.TableNamed(move.to->tableName);
    if (kept) shell.TableEdited();
}

}  // namespace

void SaveCharsetCommand(ProgramState& state, Shell& shell, Dialogs& dialogs) {
    const std::string chosen = dialogs.SaveFileName("Сохранить файл как");
    if (chosen.empty()) return;
    // From here on the completed path is used, so an error names the file actually tried, not the
    // name as typed.
    const std::string path = WithCharsetExtension(chosen);
    if (!SaveCharsetFile(state.table, path)) {
        shell.ShowMessage("Ошибка", "Ошибка создания файла\n" + path);
    }
}

void LoadCharsetCommand(ProgramState& state, Shell& shell, Dialogs& dialogs,
                        CommandSession& session) {
    const std::string chosen = dialogs.OpenFileName("Открыть файл");
    // An empty name ends the command silently, with no error message.
    if (chosen.empty()) return;
    LoadCharsetOrReport(state, shell, session, chosen);
}

void OpenLastCharsetCommand(ProgramState& state, Shell& shell, CommandSession& session) {
    const std::string path = shell.LastCharsetPath();
    // No remembered path is not an error; one that fails to load is reported.
    if (!path.empty()) LoadCharsetOrReport(state, shell, session, path);
}

void SubstituteCommand(ProgramState& state) { ApplySubstitutionString(state); }

void UndoCommand(ProgramState& state, Shell& shell) {
    // The shell picks the step; undo and redo differ only in that.
    MoveThroughHistory(state, shell, shell.UndoStep());
}

void RedoCommand(ProgramState& state, Shell& shell) {
    MoveThroughHistory(state, shell, shell.RedoStep());
}

void ApplyPresetAndDecode(ProgramState& state, PresetKind kind) {
    // The preset goes first, so that the decode runs on the state it leaves.
    ApplyPreset(state, kind);
    Redecode(state);
}

}  // namespace runeshift
