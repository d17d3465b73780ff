// SPDX-License-Identifier: GPL-3.0-or-later
// The menu "Подбор": choosing a found table, solving one, the shipped tables.

#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "cell_grid.hpp"
#include "code_pages.hpp"
#include "command_table.hpp"
#include "finder_dialog.hpp"
#include "finder_fixtures.hpp"
#include "gui_support.hpp"
#include "main_window.hpp"
#include "table_solver.hpp"

namespace runeshift::testing {
namespace {

// These tests run table finding through the window's commands: bytes go into the source pane,
// scripted answers are queued, a command is triggered, and then the panes, cells, state table and
// recorded dialog calls are compared. Answers have to be queued before the command, because the
// dialogs take them while it runs. Expected texts are in Windows-1251, the encoding of the panes
// and cells, while table previews are UTF-8. The last two tests use the real dialogs instead of
// the scripted ones.
const auto Prose1251 = PlainProse1251;

class FinderWindowTest : public GuiTest {
protected:
    // The text's bytes in the source pane, as a load through the plain cells puts them.
    void LoadSource(const Text& bytes) {
        Window().SetText(ControlId::SourcePane, bytes);
        Settle();
    }
};

TEST_F(FinderWindowTest, ChosenCandidateFillsTheCellsAndDecodes) {
    const Text text = Prose1251(400);
    // Iconv returns nothing if even one character has no KOI8-R code, so the dereference relies on
    // prose that converts whole.
    LoadSource(*Iconv(text, "CP1251", "KOI8-R"));
    // Picks row 0. With the queue left empty, the scripted dialog would report a cancelled choice.
    Dialogs().tableAnswers = {0};
    Command(CommandId::GuessEncoding);
    ASSERT_EQ(Dialogs().offeredTables.size(), 1u);
    const auto& offered = Dialogs().offeredTables[0];
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0].name, "koi8-r");
    // The 20 are bytes, and a Cyrillic letter takes two in UTF-8, so the cut may split a letter,
    // but at the same place on both sides.
    EXPECT_EQ(offered[0].preview.substr(0, 20), Iconv(text, "CP1251", "UTF-8")->substr(0, 20));
    EXPECT_EQ(Dialogs().requests.back().title, "Определить кодировку");
    EXPECT_EQ(TextOf(ControlId::DecodedPane), text);
    EXPECT_EQ(TextOf(CellControl(0xC1)), "\xE0");  // KOI8-R а, in Windows-1251
    EXPECT_EQ(State().table[0xC1], "\xE0");
    EXPECT_EQ(State().table['A'], "A");
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_EQ(Window().TableName(), "koi8-r");

    // The command is one step of the history: undone, the plain table is back.
    Command(CommandId::UndoCommand);
    // The plain table maps a byte to itself, so 0xC1 shows as \xC1 again instead of the \xE0 that
    // koi8-r gave it.
    EXPECT_EQ(State().table[0xC1], "\xC1");
    EXPECT_EQ(TextOf(CellControl(0xC1)), "\xC1");
}

TEST_F(FinderWindowTest, CancelledChoiceChangesNothing) {
    LoadSource(*Iconv(Prose1251(300), "CP1251", "CP866"));
    // Copied before the command runs, so that a change made in place would show in the comparison.
    const SubstitutionTable before = State().table;
    const Text decoded = TextOf(ControlId::DecodedPane);
    Command(CommandId::GuessEncoding);  // no answer: cancelled
    EXPECT_EQ(State().table, before);
    EXPECT_EQ(TextOf(ControlId::DecodedPane), decoded);
}

TEST_F(FinderWindowTest, TextThatNoTableDecodesIsToldAndChangesNothing) {
    const struct {
        const char* name;
        Text source;
        const char* message;
    } cases[] = {
        {"empty", "", "Нет текста: загрузите файл"},
        {"one byte", Text(300, '\xEE'),
         "Ни с одной таблицей текст не читается как русский, украинский, белорусский, "
         "болгарский, сербский или македонский"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoadSource(c.source);
        const SubstitutionTable before = State().table;
        for (const CommandId command : {CommandId::GuessEncoding, CommandId::SolveTable}) {
            // Cleared for each command, so the count of one below belongs to that command alone.
            Dialogs().messages.clear();
            Command(command);
            ASSERT_EQ(Dialogs().messages.size(), 1u);
            EXPECT_EQ(Dialogs().messages[0].title, "Подбор");
            EXPECT_EQ(Dialogs().messages[0].text, c.message);
            EXPECT_EQ(State().table, before);
        }
        // Offers pile up over the whole test, so this also proves that neither command opened the
        // choice before refusing.
        EXPECT_TRUE(Dialogs().offeredTables.empty());
    }
}

TEST_F(FinderWindowTest, SolvedTableFillsTheCellsUnlessCancelled) {
    // A private table: the letters moved to shuffled high bytes.
    const Text text = Prose1251(1500);
    // The fixed seed repeats the same shuffle on each run. Spaces and line ends are ASCII and stay
    // put, so word boundaries survive.
    const PrivateText under = UnderPrivateTable(text, 4);
    const Text& bytes = under.bytes;
    LoadSource(bytes);
    const SubstitutionTable before = State().table;
    // The first report answers true (0 < 1) and the second false (1 < 1), so the cancel arrives
    // after work has begun.
    Dialogs().cancelAtReport = 1;
    Command(CommandId::SolveTable);
    EXPECT_EQ(Dialogs().longWork, std::vector<std::string>{"Подбор таблицы"});
    EXPECT_EQ(State().table, before);

    Dialogs().cancelAtReport = -1;
    Command(CommandId::SolveTable);
    EXPECT_NE(State().table, before);
    const Text decoded = TextOf(ControlId::DecodedPane);
    // The count below walks both texts by the decoded length, so unequal sizes would read past the
    // end of one.
    ASSERT_EQ(decoded.size(), text.size());
    // Adds 1 for each position where the two bytes are equal. Over 90% must match, not all, since
    // rare letters give the solver little to go on.
    const auto right = std::inner_product(decoded.begin(), decoded.end(), text.begin(),
                                          std::size_t{0}, std::plus<>(), std::equal_to<>());
    EXPECT_GT(static_cast<double>(right) / static_cast<double>(text.size()), 0.9);
    // movedTo is indexed by the old byte less 0x80: for 0xEE that is 110, and the value there is
    // the code now standing for о.
    EXPECT_EQ(TextOf(CellControl(under.movedTo[0xEE - 0x80])), "\xEE");  // о, the commonest letter
}

TEST_F(FinderWindowTest, SolvedTableMarksTheCellsItIsUnsureOf) {
    const Text bytes = UnderPrivateTable(Prose1251(250), 2).bytes;
    // Solved here directly to learn which cells to expect. This relies on the command reaching the
    // same solution from the same bytes.
    const finder::Solution solution = finder::SolveTable(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    const std::vector<int> unsure = finder::UnsureBytes(solution);
    // Without an unsure byte the checks below would prove little, and unsure.front() would be
    // undefined.
    ASSERT_FALSE(unsure.empty());
    LoadSource(bytes);
    Command(CommandId::SolveTable);
    EXPECT_EQ(Window().TableName(),
              "Подобрана (русский), проверить ячеек: " + std::to_string(unsure.size()));
    // Goes over the whole grid, so a mark on a cell the solver is sure of fails as well as a
    // missing one.
    for (int code = 0; code < CellGrid::kCells; ++code) {
        const bool expected = std::find(unsure.begin(), unsure.end(), code) != unsure.end();
        EXPECT_EQ(Window().Grid()->Cell(code)->IsUnsure(), expected) << code;
    }
    // A mark lasts while the cell keeps its text, and another table clears all.
    TableCell* cell = Window().Grid()->Cell(unsure.front());
    cell->setText(QStringLiteral("x"));
    EXPECT_FALSE(cell->IsUnsure());
    Command(CommandId::ShippedTableFirst);
    for (const int code : unsure) EXPECT_FALSE(Window().Grid()->Cell(code)->IsUnsure()) << code;
}

TEST_F(FinderWindowTest, ShippedTablesFillTheirPageAndTheMenuNamesThem) {
    for (std::size_t page = 0; page < finder::kCodePageCount; ++page) {
        const auto id = ShippedTableId(page);
        EXPECT_EQ(CommandOf(id).label, finder::kCodePages[page].displayName);
    }
    const Text text = Prose1251(200);
    LoadSource(*Iconv(text, "CP1251", "ISO-8859-5"));
    // Index 4 has to be the ISO-8859-5 page, so reordering kCodePages breaks this line.
    Command(ShippedTableId(4));
    EXPECT_EQ(TextOf(ControlId::DecodedPane), text);
    Command(CommandId::ShippedTableFirst);  // Windows-1251: the bytes as they are
    EXPECT_EQ(TextOf(ControlId::DecodedPane), *Iconv(text, "CP1251", "ISO-8859-5"));
}

// The real dialogs: the choice lists every table, and a long run can be cancelled
// from its progress dialog while the window goes on.
TEST_F(FinderWindowTest, TheChoiceDialogOffersEveryTableBestFirst) {
    // The columns don't follow the order of these fields: the language, given last, is in column 1
    // and the preview in column 3.
    const std::vector<TableChoice> choices{{"koi8-r", "-2.1", "Осенью", "русский"},
                                           {"cp866", "-3.5", "Юыхэ", "болгарский"}};
    TableChoiceDialog dialog(QStringLiteral("Определить кодировку"), choices, &Window());
    ASSERT_EQ(dialog.Tables()->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.Tables()->topLevelItem(1)->text(1), QStringLiteral("болгарский"));
    EXPECT_EQ(dialog.Tables()->topLevelItem(1)->text(3), QStringLiteral("Юыхэ"));
    // The first row is current before any click, so accepting at once takes the first choice.
    EXPECT_EQ(dialog.ChosenRow(), 0);
    dialog.Tables()->setCurrentItem(dialog.Tables()->topLevelItem(1));
    EXPECT_EQ(dialog.ChosenRow(), 1);
}

TEST_F(FinderWindowTest, ProgressDialogCancelsLongWork) {
    // Atomic, so the count holds even if the work runs on another thread than the test.
    std::atomic<int> reports{0};
    bool stopped = false;
    // Clicks the dialog's cancel button once it shows.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        // RunWithProgress gives the caller no pointer to its dialog, so the dialog is looked up
        // among the application's top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress == nullptr || !progress->isVisible()) continue;
            for (QPushButton* button : progress->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Отмена")) button->click();
            }
        }
    });
    // Started before the call below, which doesn't return until the work ends. It repeats every 50
    // ms because early ticks may find no visible dialog yet.
    press.start(50);
    RunWithProgress(
        QStringLiteral("Подбор таблицы"),
        [&](const ProgressReport& progress) {
            // Left alone, the loop would sleep for at least 500 seconds (100000 steps of 5 ms),
            // which leaves ample time for the click to land.
            for (int step = 0; step < 100000; ++step) {
                ++reports;
                if (!progress(step, 100000)) {
                    stopped = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        &Window());
    EXPECT_TRUE(stopped);
    EXPECT_LT(reports.load(), 100000);
}

}  // namespace
}  // namespace runeshift::testing
