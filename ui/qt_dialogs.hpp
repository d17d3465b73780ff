// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>

#include "dialogs.hpp"

class QLineEdit;

namespace runeshift {

// The one-line input: a prompt, an answer field and a single "OK" button.
// Enter and "OK" accept; Escape and the window's close button cancel.
class LineInputDialog final : public QDialog {
    Q_OBJECT

public:
    LineInputDialog(const QString& title, const QString& prompt, const QString& answer,
                    QWidget* parent);
    [[nodiscard]] QLineEdit* AnswerEdit() const { return answer_; }
    void setVisible(bool visible) override;

private:
    QLineEdit* answer_;
};

// The dialogs of the real window: Qt's file dialogs and message boxes.
class QtDialogs final : public Dialogs {
public:
    void SetParent(QWidget* parent) { parent_ = parent; }

    [[nodiscard]] std::string SaveFileName(std::string_view title) override;
    [[nodiscard]] std::string OpenFileName(std::string_view title) override;
    [[nodiscard]] std::string OpenSourceFileName(std::string_view title) override;
    [[nodiscard]] std::optional<TextFileChoice> SaveTextFileName(std::string_view title) override;
    [[nodiscard]] std::string LineInput(std::string_view title, std::string_view prompt,
                                        std::string_view defaultAnswer) override;
    void Message(std::string_view title, std::string_view text) override;
    [[nodiscard]] std::optional<std::size_t> ChooseTable(
        std::string_view title, const std::vector<TableChoice>& choices) override;
    void RunCancellable(std::string_view title,
                        const std::function<void(const ProgressReport&)>& work) override;

private:
    std::string ChooseFile(std::string_view title, bool save);
    [[nodiscard]] QWidget* Parent() const { return parent_; }

    QPointer<QWidget> parent_;
};

}  // namespace runeshift
