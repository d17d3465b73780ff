// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_dialogs.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "display_codec.hpp"

namespace runeshift {

LineInputDialog::LineInputDialog(const QString& title, const QString& prompt, const QString& answer,
                                 QWidget* parent)
    : QDialog(parent), answer_(new QLineEdit(answer, this)) {
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    layout->addWidget(answer_);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    answer_->setFocus();
}

void LineInputDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // Showing a dialog focuses its field as if by Tab, and a QLineEdit then
    // selects all; the answer must start unselected, the caret at its end.
    if (visible) {
        answer_->deselect();
        answer_->end(false);
    }
}

std::string QtDialogs::ChooseFile(std::string_view title, bool save) {
    QFileDialog dialog(parent_, Utf8ToQString(title), QDir::currentPath(),
                       QStringLiteral("Charset (*.charset)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The file need not exist, also when opening: a mistyped name then gets
    // the read error rather than a silent refusal.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return {};
    return QFile::encodeName(files.front()).toStdString();
}

std::string QtDialogs::SaveFileName(std::string_view title) { return ChooseFile(title, true); }
std::string QtDialogs::OpenFileName(std::string_view title) { return ChooseFile(title, false); }

std::string QtDialogs::LineInput(std::string_view title, std::string_view prompt,
                                 std::string_view defaultAnswer) {
    LineInputDialog dialog(Utf8ToQString(title), Utf8ToQString(prompt),
                           Utf8ToQString(defaultAnswer), parent_);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.AnswerEdit()->text().toStdString();
}

void QtDialogs::Message(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, Utf8ToQString(title), Utf8ToQString(text), QMessageBox::Ok,
                    parent_);
    // A file name is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace runeshift
