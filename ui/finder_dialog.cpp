// SPDX-License-Identifier: GPL-3.0-or-later
#include "finder_dialog.hpp"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <limits>
#include <thread>

#include "display_codec.hpp"

namespace runeshift {

// Shows the user a ranked list to pick from, and runs long work on a second thread behind a
// progress dialog. The list gets one row per choice in the order given and is never sorted here,
// so ChosenRow() doubles as an index into the caller's vector. RunWithProgress() and its worker
// share four atomics: the worker writes its progress there, and a timer on the calling thread
// copies it into the dialog, so the worker's progress reports touch no widget.
TableChoiceDialog::TableChoiceDialog(const QString& title, const std::vector<TableChoice>& choices,
                                     QWidget* parent)
    : QDialog(parent), tables_(new QTreeWidget(this)) {
    setWindowTitle(title);
    setModal(true);
    resize(760, 360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Как текст читается с каждой таблицей, лучшие сверху:"), this));
    tables_->setColumnCount(4);
    tables_->setHeaderLabels({QStringLiteral("Таблица"), QStringLiteral("Язык"),
                              QStringLiteral("Оценка"), QStringLiteral("Начало текста")});
    tables_->setRootIsDecorated(false);
    tables_->setAllColumnsShowFocus(true);
    for (const TableChoice& choice : choices) {
        auto* item = new QTreeWidgetItem(tables_);
        item->setText(0, Utf8ToQString(choice.name));
        item->setText(1, Utf8ToQString(choice.language));
        item->setText(2, Utf8ToQString(choice.score));
        item->setText(3, Utf8ToQString(choice.preview));
        item->setToolTip(3, item->text(3));
    }
    tables_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tables_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tables_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // With a current row from the start, Enter applies the top choice at once; only an empty list
    // leaves none.
    if (tables_->topLevelItemCount() > 0) tables_->setCurrentItem(tables_->topLevelItem(0));
    layout->addWidget(tables_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tables_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    tables_->setFocus();
}

// Reads the current row, not how the dialog was closed: after a cancel it still gives a row, so
// check the dialog's result first.
int TableChoiceDialog::ChosenRow() const {
    QTreeWidgetItem* item = tables_->currentItem();
    return item != nullptr ? tables_->indexOfTopLevelItem(item) : -1;
}

namespace {

constexpr qint64 kShowAfterMs = 300;

}  // namespace

void RunWithProgress(const QString& title, const std::function<void(const ProgressReport&)>& work,
                     QWidget* parent) {
    std::atomic<int> done{0};
    // Starts at 1 so that a poll before the first report divides by one and shows 0.
    std::atomic<int> total{1};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        work([&](int stepsDone, int steps) {
            done = stepsDone;
            total = steps > 0 ? steps : 1;
            return !cancelled.load();
        });
        // Reached only when `work` returns: an exception leaving it would end the program, so
        // `work` must catch its own.
        finished = true;
    });

    QProgressDialog progress(title, QStringLiteral("Отмена"), 0, 100, parent);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    // Otherwise reaching 100 would reset and hide the dialog while the work may still be running.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    // Shown by the poll below, and only for work that does not end at once;
    // QProgressDialog's own timing waits for a value that has moved.
    progress.setMinimumDuration(std::numeric_limits<int>::max());
    QObject::connect(&progress, &QProgressDialog::canceled, [&] { cancelled = true; });
    QEventLoop wait;
    QTimer poll;
    QElapsedTimer running;
    running.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (finished) {
            wait.quit();
            return;
        }
        // Escape and the close button cancel too, without the signal.
        if (progress.wasCanceled()) cancelled = true;
        if (!progress.isVisible() && running.elapsed() >= kShowAfterMs) progress.show();
        // A percentage rounded down: step 3 of 8 gives 300 / 8 = 37.
        progress.setValue(done * 100 / total);
    });
    poll.start(30);
    // If the worker ends between this check and the loop's start, the next tick, within about 30
    // ms, still quits the loop.
    if (!finished) wait.exec();
    // The worker's lambda holds references to the locals above, so it must end before they go.
    worker.join();
}

}  // namespace runeshift
