// SPDX-License-Identifier: GPL-3.0-or-later
#include "state_files.hpp"

#include <QDir>
#include <QFile>

namespace runeshift {

// Qt 6.4 has no state location of its own; this is where the XDG base
// directory rules put state that outlives a run but is no document.
std::string LastCharsetPath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QFile::encodeName(base + QStringLiteral("/runeshift/last.charset")).toStdString();
}

}  // namespace runeshift
