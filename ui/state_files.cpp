// SPDX-License-Identifier: GPL-3.0-or-later
#include "state_files.hpp"

#include <QDir>
#include <QFile>

namespace runeshift {

namespace {

// A base folder by the XDG rules: the variable when it is an absolute path,
// else the given folder under the home.
QString BaseFolder(const char* variable, const QString& underHome) {
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + underHome;
    return base;
}

// Qt 6.4 has no state location of its own; this is where the XDG base
// directory rules put state that outlives a run but is no document.
std::string StateFile(const QString& name) {
    return QFile::encodeName(BaseFolder("XDG_STATE_HOME", QStringLiteral("/.local/state")) +
                             QStringLiteral("/runeshift/") + name)
        .toStdString();
}

}  // namespace

std::string LastCharsetPath() { return StateFile(QStringLiteral("last.charset")); }

std::string LastSourcePath() { return StateFile(QStringLiteral("last-source.txt")); }

std::string SettingsPath() {
    return QFile::encodeName(BaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) +
                             QStringLiteral("/runeshift.github.io/Runeshift.conf"))
        .toStdString();
}

}  // namespace runeshift
