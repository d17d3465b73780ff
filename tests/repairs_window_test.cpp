// SPDX-License-Identifier: GPL-3.0-or-later
// Repairs in the window: a chosen repair replaces the source text, as the
// split does, and is one step of the command history.

#include "cell_grid.hpp"
#include "command_table.hpp"
#include "finder_fixtures.hpp"
#include "gui_support.hpp"
#include "main_window.hpp"
#include "mojibake.hpp"

namespace runeshift::testing {
namespace {

class RepairWindowTest : public GuiTest {
protected:
    void LoadSource(const Text& bytes) {
        Window().SetText(ControlId::SourcePane, bytes);
        Settle();
    }
};

std::string Prose() { return ReadTestFile("russian_prose.txt"); }

TEST_F(RepairWindowTest, ChosenRepairReplacesTheSourceAndUndoBringsTheOldBytesBack) {
    const Text mojibake = MisreadToUtf8(Prose(), "cp1251");
    LoadSource(mojibake);
    // A table left from before: the repair shows its text through the plain set.
    Command(CommandId::LayoutLower);
    // A solve's mark on a cell whose text the plain set keeps as it is.
    Window().MarkUnsureCells({{'A', "unsure"}});
    ASSERT_TRUE(Window().Grid()->Cell('A')->IsUnsure());
    Dialogs().tableAnswers = {0};
    Command(CommandId::GuessEncoding);
    ASSERT_EQ(Dialogs().offeredTables.size(), 1u);
    const auto& offered = Dialogs().offeredTables[0];
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered[0].name, "utf-8:cp1251:utf-8");
    EXPECT_EQ(offered[0].preview.substr(0, 20), Prose().substr(0, 20));

    const Text repaired = *Iconv(Prose(), "UTF-8", "CP1251");
    EXPECT_EQ(TextOf(ControlId::SourcePane), repaired);
    EXPECT_EQ(TextOf(ControlId::DecodedPane), repaired);
    EXPECT_EQ(State().table['q'], "q");
    EXPECT_EQ(TextOf(CellControl('q')), "q");
    EXPECT_TRUE(Dialogs().messages.empty());
    EXPECT_FALSE(Window().Grid()->Cell('A')->IsUnsure());

    Command(CommandId::UndoCommand);
    EXPECT_EQ(TextOf(ControlId::SourcePane), mojibake);
    EXPECT_NE(State().table['q'], "q");  // the layout's table is back too
    Command(CommandId::RedoCommand);
    EXPECT_EQ(TextOf(ControlId::SourcePane), repaired);
    EXPECT_EQ(State().table['q'], "q");
}

TEST_F(RepairWindowTest, CharactersWindows1251LacksAndLostOnesShowAsPlaceholders) {
    const std::string text = "Иван заказал в кафе «Café» чай, а Ира ничего не заказала, "
                             "потому что ей было некогда.";
    LoadSource(MisreadToUtf8(MisreadToUtf8(text, "cp1251", Undefined::Replace), "cp1252"));
    Dialogs().tableAnswers = {0};
    Command(CommandId::GuessEncoding);
    ASSERT_FALSE(Dialogs().offeredTables.at(0).empty());
    EXPECT_EQ(Dialogs().offeredTables[0][0].name, "utf-8:cp1251:utf-8:cp1252:utf-8");
    EXPECT_EQ(TextOf(ControlId::SourcePane),
              *Iconv("{U+FFFD}ван заказал в кафе «Caf{U+00E9}» чай, а {U+FFFD}ра ничего не "
                     "заказала, потому что ей было некогда.",
                     "UTF-8", "CP1251"));
    // The losses are told, with how many there were.
    ASSERT_EQ(Dialogs().messages.size(), 1u);
    EXPECT_NE(Dialogs().messages[0].text.find(": 2;"), std::string::npos)
        << Dialogs().messages[0].text;
}

TEST_F(RepairWindowTest, Utf8ThatReadsAsNoRussianIsToldAndChangesNothing) {
    // Nearly UTF-8, two sequences broken: neither it nor a repair reads.
    Text broken;
    for (int i = 0; i < 4; ++i) broken += "Café crème, très élégant, à la française. ";
    broken[10] = '\xFF';
    broken[60] = '\xFF';
    LoadSource(broken);
    Command(CommandId::GuessEncoding);
    // Valid UTF-8 is offered as it is; the solver, which finds tables only, refuses it.
    const Text valid = "Café crème, très élégant, à la française.";
    LoadSource(valid);
    Command(CommandId::SolveTable);
    ASSERT_EQ(Dialogs().messages.size(), 2u);
    EXPECT_EQ(Dialogs().messages[0].text,
              "Текст в UTF-8: ни как есть, ни исправленный он не читается ни на одном из языков");
    EXPECT_EQ(Dialogs().messages[1].text,
              "Текст в UTF-8: его не раскодирует ни одна однобайтовая таблица");
    EXPECT_EQ(TextOf(ControlId::SourcePane), valid);
    EXPECT_TRUE(Dialogs().offeredTables.empty());
}

}  // namespace
}  // namespace runeshift::testing
