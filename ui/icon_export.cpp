// SPDX-License-Identifier: GPL-3.0-or-later
// Build-time tool: writes the application icon as PNG files for installation.
#include <QDir>
#include <QString>
#include <cstdio>

#include "icons.hpp"

// Saves the icon into the folder given as the only argument, once per size and once more without a
// size in the name. Exits with 2 for a wrong argument count, 1 if the folder or a file fails,
// otherwise 0.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: runeshift-icon-export FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "runeshift-icon-export: cannot create %s\n", argv[1]);
        return 1;
    }
    const auto save = [&folder](int size, const QString& name) {
        const QString path = folder.filePath(name);
        // A null image, from a size with no resource, also fails to save and is reported here.
        if (runeshift::ApplicationIconImage(size).save(path, "PNG")) return true;
        std::fprintf(stderr, "runeshift-icon-export: cannot write %s\n", qPrintable(path));
        return false;
    };
    bool ok = true;
    for (int size : runeshift::kApplicationIconSizes) {
        // save() stands before `&&`, so one failure does not skip the remaining sizes.
        ok = save(size, QStringLiteral("runeshift-%1.png").arg(size)) && ok;
    }
    ok = save(runeshift::kApplicationIconSizes.back(), QStringLiteral("runeshift.png")) && ok;
    return ok ? 0 : 1;
}
