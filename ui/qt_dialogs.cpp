// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_dialogs.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "display_codec.hpp"
#include "finder_dialog.hpp"
#include "view_settings.hpp"

namespace runeshift {

namespace {

// While a dialog is open the user works in it: the window's wait cursor, if
// it shows one, gives way to the normal one.
class NormalCursor {
public:
    NormalCursor() : busy_(QGuiApplication::overrideCursor() != nullptr) {
        if (busy_) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;
    ~NormalCursor() {
        if (busy_) QGuiApplication::restoreOverrideCursor();
    }

private:
    bool busy_;
};

// Room for a dialog's title in its title bar, beside the frame's buttons.
int TitleWidth(const QWidget& dialog) {
    return dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 120;
}

}  // namespace

LineInputDialog::LineInputDialog(const QString& title, const QString& prompt, const QString& answer,
                                 QWidget* parent)
    : QDialog(parent), answer_(new QLineEdit(answer, this)) {
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(TitleWidth(*this) + 60);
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

namespace {

const QSize kFileDialogSize(720, 460);
const QString kAllFiles = QStringLiteral("Все файлы (*)");
const QString kWindows1251Text = QStringLiteral("Текст в Windows-1251 (*.txt)");
const QString kUtf8Text = QStringLiteral("Текст в UTF-8 (*.txt)");

// The folder a file dialog opens in: the one the user chose a file in last
// time, while it is still there, else the working directory.
QString StartFolder(const std::string& remembered) {
    const QString folder = QFile::decodeName(remembered.c_str());
    return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::currentPath();
}

// Remembers the folder of the file chosen, for the next dialog of its kind.
void RememberFolder(const QString& file, std::string ViewState::*folder) {
    const std::string chosen = QFile::encodeName(QFileInfo(file).absolutePath()).toStdString();
    ViewSettings().Update([&](ViewState& state) { state.*folder = chosen; });
}

// Qt's own dialog rather than the desktop's: the desktop's cannot say which
// of the two encodings the user chose, and both keep the working directory.
void PrepareFileDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(StartFolder(ViewSettings().State().textFolder));
    // Wide enough for its title and the Russian labels of its buttons.
    dialog.resize(dialog.sizeHint().expandedTo(kFileDialogSize));
}

}  // namespace

std::string QtDialogs::ChooseFile(std::string_view title, bool save) {
    QFileDialog dialog(parent_, Utf8ToQString(title),
                       StartFolder(ViewSettings().State().charsetFolder),
                       QStringLiteral("Charset (*.charset)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The file need not exist, also when opening: a mistyped name then gets
    // the read error rather than a silent refusal.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(QString());
    dialog.resize(dialog.sizeHint().expandedTo(kFileDialogSize));
    const NormalCursor cursor;
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return {};
    RememberFolder(files.front(), &ViewState::charsetFolder);
    return QFile::encodeName(files.front()).toStdString();
}

std::string QtDialogs::SaveFileName(std::string_view title) { return ChooseFile(title, true); }
std::string QtDialogs::OpenFileName(std::string_view title) { return ChooseFile(title, false); }

std::string QtDialogs::OpenSourceFileName(std::string_view title) {
    QFileDialog dialog(parent_, Utf8ToQString(title));
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(kAllFiles);
    const NormalCursor cursor;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    RememberFolder(dialog.selectedFiles().front(), &ViewState::textFolder);
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::optional<TextFileChoice> QtDialogs::SaveTextFileName(std::string_view title) {
    QFileDialog dialog(parent_, Utf8ToQString(title));
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kWindows1251Text, kUtf8Text});
    // The file type chosen last time comes first again.
    if (ViewSettings().State().textAsUtf8) dialog.selectNameFilter(kUtf8Text);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    const NormalCursor cursor;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const bool utf8 = dialog.selectedNameFilter() == kUtf8Text;
    RememberFolder(dialog.selectedFiles().front(), &ViewState::textFolder);
    ViewSettings().Update([utf8](ViewState& state) { state.textAsUtf8 = utf8; });
    return TextFileChoice{QFile::encodeName(dialog.selectedFiles().front()).toStdString(),
                          utf8 ? TextEncoding::Utf8 : TextEncoding::Windows1251};
}

std::string QtDialogs::LineInput(std::string_view title, std::string_view prompt,
                                 std::string_view defaultAnswer) {
    LineInputDialog dialog(Utf8ToQString(title), Utf8ToQString(prompt),
                           Utf8ToQString(defaultAnswer), parent_);
    const NormalCursor cursor;
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.AnswerEdit()->text().toStdString();
}

void QtDialogs::Message(std::string_view title, std::string_view text) {
    QMessageBox box(QMessageBox::NoIcon, Utf8ToQString(title), Utf8ToQString(text), QMessageBox::Ok,
                    parent_);
    // A file name is shown as it is, never read as markup.
    box.setTextFormat(Qt::PlainText);
    // The label's least width is set so that a short text leaves room for the
    // title; that width is then all the box makes room for, so it must also
    // hold the widest line whole (a path has no space to wrap at), up to what
    // the screen can show.
    int width = TitleWidth(box);
    const QFontMetrics metrics(box.font());
    for (const QString& line : box.text().split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
    if (const QScreen* screen =
            parent_ != nullptr ? parent_->screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() * 4 / 5);
    box.setStyleSheet(QStringLiteral("QLabel { min-width: %1px; }").arg(width));
    const NormalCursor cursor;
    box.exec();
}

std::optional<std::size_t> QtDialogs::ChooseTable(std::string_view title,
                                                  const std::vector<TableChoice>& choices) {
    TableChoiceDialog dialog(Utf8ToQString(title), choices, Parent());
    if (dialog.exec() != QDialog::Accepted || dialog.ChosenRow() < 0) return std::nullopt;
    return static_cast<std::size_t>(dialog.ChosenRow());
}

void QtDialogs::RunCancellable(std::string_view title,
                               const std::function<void(const ProgressReport&)>& work) {
    RunWithProgress(Utf8ToQString(title), work, Parent());
}

}  // namespace runeshift
