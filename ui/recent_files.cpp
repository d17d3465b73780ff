// SPDX-License-Identifier: GPL-3.0-or-later
#include "recent_files.hpp"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace runeshift {

namespace {

const QString kRecentFilesKey = QStringLiteral("recentFiles");

}  // namespace

RecentFiles::RecentFiles(QMenu* menu, std::function<void(const std::string&)> open)
    : menu_(menu), open_(std::move(open)) {
    Fill();
}

QStringList RecentFiles::Files() { return QSettings().value(kRecentFilesKey).toStringList(); }

void RecentFiles::Add(const std::string& path) {
    const QString absolute =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).absoluteFilePath();
    QStringList files = Files();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kFiles) files.removeLast();
    QSettings().setValue(kRecentFilesKey, files);
    Fill();
}

void RecentFiles::Fill() {
    menu_->clear();
    const QStringList files = Files();
    for (const QString& file : files) {
        // An ampersand in a file name is shown, not taken for a mnemonic.
        QAction* action =
            menu_->addAction(QString(file).replace(QLatin1Char('&'), QStringLiteral("&&")));
        const std::string path = QFile::encodeName(file).toStdString();
        QObject::connect(action, &QAction::triggered, menu_, [this, path] { open_(path); });
    }
    menu_->menuAction()->setEnabled(!files.isEmpty());
}

}  // namespace runeshift
