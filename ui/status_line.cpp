// SPDX-License-Identifier: GPL-3.0-or-later
#include "status_line.hpp"

#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>

#include "pane_text.hpp"

namespace runeshift {

CaretPlace CaretPlaceIn(const PaneText& text, std::size_t caret) {
    CaretPlace place;
    place.offset = std::min(caret, text.Size());
    const LineIndex& lines = text.Lines();
    const std::size_t line = lines.LineOf(place.offset);
    place.line = line + 1;
    place.column = place.offset - lines.LineStart(line) + 1;
    if (place.offset < text.Size()) place.code = static_cast<unsigned char>(text.At(place.offset));
    return place;
}

namespace {

QLabel* AddLabel(QStatusBar* bar, const QString& name, int stretch) {
    auto* label = new QLabel(bar);
    label->setAccessibleName(name);
    label->setToolTip(name);
    // Names from outside are shown literally; otherwise a label could take a '<' in a file name
    // for markup.
    label->setTextFormat(Qt::PlainText);
    bar->addWidget(label, stretch);
    return label;
}

QString CaretDescription(const QString& pane, const CaretPlace& caret) {
    QString text = QStringLiteral("%1: стр. %2, кол. %3, байт %4")
                       .arg(pane)
                       .arg(caret.line)
                       .arg(caret.column)
                       .arg(caret.offset);
    if (caret.code) {
        // Padded to two digits: code 10 reads "0x0A (10)".
        text += QStringLiteral(", код 0x%1 (%2)")
                    .arg(QString::number(*caret.code, 16).toUpper().rightJustified(2, u'0'))
                    .arg(*caret.code);
    } else {
        text += QStringLiteral(", конец текста");
    }
    return text;
}

}  // namespace

StatusLine::StatusLine(QStatusBar* bar, QAction* redecode)
    : file_(AddLabel(bar, QStringLiteral("Файл"), 2)),
      table_(AddLabel(bar, QStringLiteral("Таблица"), 2)),
      caret_(AddLabel(bar, QStringLiteral("Место каретки"), 4)),
      stale_(new QLabel(QStringLiteral("Результат устарел"), bar)),
      redecode_(new QToolButton(bar)) {
    stale_->setToolTip(
        QStringLiteral("Таблица или исходный текст изменились после последней перекодировки"));
    stale_->setAccessibleName(stale_->text());
    // The button takes its text and enabled state from the action and triggers it when clicked.
    redecode_->setDefaultAction(redecode);
    // A click leaves the keyboard focus where it was, so the user can go on typing in the pane.
    redecode_->setFocusPolicy(Qt::NoFocus);
    redecode_->setAutoRaise(true);
    bar->addPermanentWidget(stale_);
    bar->addPermanentWidget(redecode_);
    stale_->hide();
    redecode_->hide();
}

void StatusLine::Show(const StatusFacts& facts) {
    const QString file = facts.file.isEmpty() ? QStringLiteral("файл не открыт") : facts.file;
    // A text is set only when it differs, so repeated calls with the same facts leave the labels
    // alone.
    if (file_->text() != file) file_->setText(file);
    if (table_->text() != facts.table) table_->setText(facts.table);
    const QString caret = CaretDescription(facts.pane, facts.caret);
    if (caret_->text() != caret) caret_->setText(caret);
    stale_->setVisible(facts.stale);
    redecode_->setVisible(facts.stale);
}

QString StatusLine::FileText() const { return file_->text(); }
QString StatusLine::TableText() const { return table_->text(); }
QString StatusLine::CaretText() const { return caret_->text(); }
// Asks for the label's own hidden flag, since isVisible would also be false while the window
// itself is not shown.
bool StatusLine::StaleShown() const { return !stale_->isHidden(); }

}  // namespace runeshift
