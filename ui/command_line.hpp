// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace runeshift {

// What the window program's command line asks for.
struct WindowArguments {
    enum class Action { Run, Help, HelpAll, Version, UsageError };
    Action action = Action::Run;
    // Run: the first operand, byte for byte as the shell passed it.
    std::optional<std::string> file;
    QString error;  // UsageError: what was wrong, one line
};

// The arguments including the program's name, as main() has them. Qt's own
// options (-platform, -style, -reverse and the like) are known here too, so
// that the command line is judged before anything needs a display; Qt takes
// them out of argv itself when the application object is made.
[[nodiscard]] WindowArguments ParseWindowArguments(const std::vector<std::string>& args);

// The text of --help, or with Qt's own options for --help-all. Needs a
// QCoreApplication for the program's name in the usage line.
[[nodiscard]] QString WindowHelpText(bool withQtOptions);

}  // namespace runeshift
