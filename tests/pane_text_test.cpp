// SPDX-License-Identifier: GPL-3.0-or-later
#include "pane_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace runeshift {
namespace {

using Selection = PaneText::Selection;

PaneText Holding(const Text& text, std::size_t undoBudget = PaneText::kUndoBudget) {
    PaneText model(undoBudget);
    EXPECT_TRUE(model.Reset(text).ok());
    return model;
}

std::vector<std::size_t> Starts(const LineIndex& index) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < index.LineCount(); ++i) starts.push_back(index.LineStart(i));
    return starts;
}

// What a model holds, read as the pane reads it, byte by byte, by pieces and
// by lines, never in one piece: that would close the gap and hide where it
// stood.
void ExpectHolds(const PaneText& model, const Text& expected, const std::string& what) {
    ASSERT_EQ(model.Size(), expected.size()) << what;
    Text seen;
    for (std::size_t i = 0; i < model.Size(); ++i) seen += model.At(i);
    EXPECT_EQ(seen, expected) << what;
    EXPECT_EQ(model.Copy(0, model.Size()), expected) << what;
    const LineIndex fresh(expected);
    ASSERT_EQ(Starts(model.Lines()), Starts(fresh)) << what;
    EXPECT_EQ(model.Lines().LongestLine(), fresh.LongestLine()) << what;
    for (std::size_t line = 0; line < fresh.LineCount(); ++line) {
        const PaneText::Span span = model.LineSpan(line);
        EXPECT_EQ(span.contentEnd, ContentEnd(expected, span.start, span.end))
            << what << ", line " << line;
    }
}

TEST(PaneTextTest, WordBytesAreLettersDigitsAndUnderscore) {
    struct Case {
        unsigned char byte;
        bool word;
    };
    const Case cases[] = {
        {'a', true},   {'Z', true},   {'0', true},   {'9', true},   {'_', true},
        {0xC0, true},  {0xFF, true},  {0xA8, true},  {0xB8, true},  {0x80, true},  // А я Ё ё Ђ
        {0xB5, true},                                                              // µ
        {' ', false},  {'\t', false}, {'\r', false}, {'\n', false}, {'-', false},
        {'.', false},  {0x01, false}, {0x7F, false}, {0x98, false}, {0xA0, false},  // nbsp
        {0xB9, false}, {0x99, false}, {0xAB, false}, {0x96, false},  // № ™ « –
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWordByte(c.byte), c.word) << "byte " << static_cast<int>(c.byte);
    }
}

TEST(PaneTextTest, CaretStepsTakeACrLfAsOneAndNeverStopInsideIt) {
    // 0 a, 1 b, 2 CR, 3 LF, 4 c, 5 LF, 6 d, 7 CR, 8 e; 9 is the end.
    const PaneText model = Holding("ab\r\nc\nd\re");
    struct Case {
        std::size_t offset, normalised, next, previous;
    };
    const Case cases[] = {
        {0, 0, 1, 0}, {2, 2, 4, 1}, {3, 2, 4, 2},  // inside the CR LF
        {4, 4, 5, 2}, {5, 5, 6, 4}, {6, 6, 7, 5},  {7, 7, 8, 6},
        {8, 8, 9, 7}, {9, 9, 9, 8}, {50, 9, 9, 8},  // past the end: clamped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.Normalised(c.offset), c.normalised) << "offset " << c.offset;
        EXPECT_EQ(model.NextPosition(c.offset), c.next) << "offset " << c.offset;
        EXPECT_EQ(model.PreviousPosition(c.offset), c.previous) << "offset " << c.offset;
    }
}

TEST(PaneTextTest, LinesSpanTheirContentAndTheirLineEnd) {
    const PaneText model = Holding("ab\r\nc\nd\re");
    struct Case {
        std::size_t offset, start, contentEnd, end;
    };
    const Case cases[] = {
        {0, 0, 2, 4}, {3, 0, 2, 4}, {4, 4, 5, 6}, {6, 6, 7, 8}, {8, 8, 9, 9}, {9, 8, 9, 9},
    };
    for (const Case& c : cases) {
        const PaneText::Span span = model.LineSpanAt(c.offset);
        EXPECT_EQ(span.start, c.start) << "offset " << c.offset;
        EXPECT_EQ(span.contentEnd, c.contentEnd) << "offset " << c.offset;
        EXPECT_EQ(span.end, c.end) << "offset " << c.offset;
    }
}

TEST(PaneTextTest, WordKeysStopAtWordsPunctuationAndLineEnds) {
    // 0 o 1 n 2 e 3 SP 4 SP 5 t 6 w 7 o 8 , 9 . 10 SP 11 CR 12 LF 13 ж 14 _ 15 9
    const PaneText model = Holding("one  two,. \r\n\xE6_9");
    struct Case {
        std::size_t offset, next, previous;
    };
    const Case cases[] = {
        {0, 5, 0},    // over "one" and the blanks after it
        {2, 5, 0},    // from inside a word
        {5, 8, 0},    // "two" stops before the punctuation
        {8, 11, 5},   // a run of punctuation and its blank
        {11, 13, 8},  // the CR LF is a stop of its own, passed whole
        {13, 16, 11}, {16, 16, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model.NextWord(c.offset), c.next) << "offset " << c.offset;
        EXPECT_EQ(model.PreviousWord(c.offset), c.previous) << "offset " << c.offset;
    }
}

TEST(PaneTextTest, WordAtIsTheWordOrTheOnePositionThere) {
    const PaneText model = Holding("one  two,\r\n\xE6_9");
    struct Case {
        std::size_t offset, start, end;
    };
    const Case cases[] = {
        {0, 0, 3},    {2, 0, 3},    {3, 3, 4},  // a blank is a position of its own
        {4, 4, 5},    {8, 8, 9},                // and so is a comma
        {9, 9, 11},   {10, 9, 11},              // a CR LF whole, also from inside it
        {11, 11, 14}, {13, 11, 14},             // letters, "_" and digits make one word
        {14, 14, 14}, {99, 14, 14},             // the end holds no word
    };
    for (const Case& c : cases) {
        const auto [start, end] = model.WordAt(c.offset);
        EXPECT_EQ(start, c.start) << "offset " << c.offset;
        EXPECT_EQ(end, c.end) << "offset " << c.offset;
    }
}

TEST(PaneTextTest, EditsKeepNoNulBytesWhereverTheyCameFrom) {
    struct Case {
        std::string inserted;
        Text result;
        std::size_t insertedLength;
    };
    const Case cases[] = {
        {std::string("x\0y", 3), "<xy>", 2},
        {std::string("\0\0", 2), "<>", 0},
        {std::string("\0\r\n\0", 4), "<\r\n>", 2},
    };
    for (const Case& c : cases) {
        PaneText model = Holding("<>");
        const Result<PaneText::Change> change = model.Replace(1, 1, c.inserted, {1, 1});
        ASSERT_TRUE(change.ok());
        EXPECT_EQ(model.Bytes(), c.result);
        EXPECT_EQ(change.value().inserted, c.insertedLength);
        EXPECT_EQ(Starts(model.Lines()), Starts(LineIndex(c.result)));
        // Nothing but NUL bytes is no edit, and no step to undo.
        EXPECT_EQ(model.CanUndo(), c.insertedLength != 0);
    }
}

TEST(PaneTextTest, ReplaceClampsItsRangeToTheText) {
    PaneText model = Holding("abc");
    const Result<PaneText::Change> change = model.Replace(2, 99, "Z", {0, 0});
    ASSERT_TRUE(change.ok());
    EXPECT_EQ(model.Bytes(), "abZ");
    EXPECT_EQ(change.value().offset, 2U);
    EXPECT_EQ(change.value().removed, 1U);
    const Result<PaneText::Change> past = model.Replace(50, 60, "!", {0, 0});
    ASSERT_TRUE(past.ok());
    EXPECT_EQ(model.Bytes(), "abZ!");
    EXPECT_EQ(past.value().offset, 3U);
    // A range that is empty and inserts nothing changes nothing.
    const Result<PaneText::Change> none = model.Replace(1, 1, "", {0, 0});
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value().Changed());
    EXPECT_EQ(model.UndoSteps(), 2U);
}

TEST(PaneTextTest, UndoAndRedoWalkTheStepsAndGiveTheSelectionBack) {
    PaneText model = Holding("hello");
    ASSERT_TRUE(model.Replace(0, 5, "bye", {0, 5}).ok());  // all selected, then typed over
    // Typed characters, one after another, are one step.
    ASSERT_TRUE(model.Replace(3, 3, "!", {3, 3}, true).ok());
    ASSERT_TRUE(model.Replace(4, 4, "!", {4, 4}, true).ok());
    // Typing elsewhere starts a step of its own.
    ASSERT_TRUE(model.Replace(0, 0, "<", {0, 0}, true).ok());
    EXPECT_EQ(model.Bytes(), "<bye!!");
    EXPECT_EQ(model.UndoSteps(), 3U);

    const Selection now{6, 6};
    struct Step {
        bool undo;
        Text text;
        Selection selection;
    };
    const Step steps[] = {
        {true, "bye!!", {0, 0}}, {true, "bye", {3, 3}},    {true, "hello", {0, 5}},
        {false, "bye", {3, 3}},  {false, "bye!!", {5, 5}}, {true, "bye", {3, 3}},
    };
    for (const Step& step : steps) {
        const Result<Selection> selection = step.undo ? model.Undo(now) : model.Redo(now);
        ASSERT_TRUE(selection.ok());
        EXPECT_EQ(model.Bytes(), step.text);
        EXPECT_EQ(selection.value(), step.selection) << step.text;
    }
    // A new edit drops what could be redone.
    ASSERT_TRUE(model.CanRedo());
    ASSERT_TRUE(model.Replace(0, 0, "x", {0, 0}).ok());
    EXPECT_FALSE(model.CanRedo());
    // With nothing to redo, the selection stays and so does the text.
    const Result<Selection> stays = model.Redo(now);
    ASSERT_TRUE(stays.ok());
    EXPECT_EQ(stays.value(), now);
    EXPECT_EQ(model.Bytes(), "xbye");
}

TEST(PaneTextTest, UndoHistoryKeepsToItsBudgetByDroppingTheOldestSteps) {
    // Each step holds 4 bytes (2 removed, 2 inserted); 10 bytes keep two.
    PaneText model = Holding("aaaaaaaaaa", 10);
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(model.Replace(2 * i, 2 * i + 2, "bb", {0, 0}).ok());
        EXPECT_LE(model.UndoBytes(), 10U) << "after step " << i;
    }
    EXPECT_EQ(model.Bytes(), "bbbbbbbbbb");
    EXPECT_EQ(model.UndoSteps(), 2U);
    EXPECT_EQ(model.UndoBytes(), 8U);
    // Undo reaches back as far as the steps kept, not to the first text.
    while (model.CanUndo()) ASSERT_TRUE(model.Undo({0, 0}).ok());
    EXPECT_EQ(model.Bytes(), "bbbbbbaaaa");

    // A single step beyond the budget stays, so that the edit just made can
    // always be taken back.
    PaneText tight = Holding("", 3);
    ASSERT_TRUE(tight.Replace(0, 0, "more than three", {0, 0}).ok());
    EXPECT_EQ(tight.UndoSteps(), 1U);
    ASSERT_TRUE(tight.Undo({0, 0}).ok());
    EXPECT_EQ(tight.Bytes(), "");
}

TEST(PaneTextTest, ANewTextOrOneTakenAwayStartsANewHistory) {
    PaneText model = Holding("abc");
    ASSERT_TRUE(model.Replace(0, 1, "x", {0, 0}).ok());
    ASSERT_TRUE(model.Reset("line\r\nnext").ok());
    EXPECT_FALSE(model.CanUndo());
    EXPECT_EQ(model.UndoBytes(), 0U);
    EXPECT_EQ(model.Lines().LineCount(), 2U);

    ASSERT_TRUE(model.Replace(0, 0, "y", {0, 0}).ok());
    const Text taken = model.Take();
    EXPECT_EQ(taken, "yline\r\nnext");
    EXPECT_EQ(model.Bytes(), "");
    EXPECT_EQ(model.Lines().LineCount(), 1U);
    EXPECT_FALSE(model.CanUndo());
    // The index's memory is kept for the next text, which it must describe.
    ASSERT_TRUE(model.Reset("a\nb\rc").ok());
    EXPECT_EQ(Starts(model.Lines()), (std::vector<std::size_t>{0, 2, 4}));
}

// Edits here and there move the gap each time; the text reads the same
// through it, byte by byte and line by line, and undo and redo walk back
// and forth across the places edited. Each edit is checked against the same
// edit of a plain string.
TEST(PaneTextTest, EditsAnywhereReadTheSameAcrossTheGapAndUndoAcrossIt) {
    struct Case {
        const char* what;
        std::size_t from, to;
        std::string inserted;
    };
    // 0 a, 1 b, 2 CR, 3 LF, 4 c, 5 d, 6 CR, 7 e, 8 f, 9 LF; applied in turn.
    const Case cases[] = {
        {"typed in the middle", 5, 5, "X"},
        {"typed on after it", 6, 6, "Y"},
        {"at the start", 0, 0, "<"},
        {"at the end", 13, 13, ">"},
        {"between the CR and the LF of a CR LF", 4, 4, "-"},
        {"that byte deleted, the CR LF whole again", 4, 5, ""},
        {"an LF typed after a lone CR", 10, 10, "\n"},
        {"a range across lines replaced", 2, 12, "++"},
        {"a line end deleted", 5, 6, ""},
        {"more than the gap holds, full of line ends", 3, 3,
         std::string(3000, 'z') + "\r\n" + std::string(9000, '\r')},
        {"a long run removed far from the gap", 1, 11000, ""},
    };
    Text reference = "ab\r\ncd\ref\n";
    PaneText model = Holding(reference);
    std::vector<Text> before;
    for (const Case& c : cases) {
        before.push_back(reference);
        reference.replace(c.from, c.to - c.from, c.inserted);
        ASSERT_TRUE(model.Replace(c.from, c.to, c.inserted, {c.from, c.to}).ok()) << c.what;
        ExpectHolds(model, reference, c.what);
    }
    const Text edited = reference;
    for (std::size_t i = std::size(cases); i-- > 0;) {
        const Result<Selection> selection = model.Undo({0, 0});
        ASSERT_TRUE(selection.ok());
        EXPECT_EQ(selection.value(), (Selection{cases[i].from, cases[i].to}));
        ExpectHolds(model, before[i], std::string("undoing ") + cases[i].what);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(model.Redo({0, 0}).ok());
        ExpectHolds(model, i + 1 < std::size(cases) ? before[i + 1] : edited,
                    std::string("redoing ") + cases[i].what);
    }
    // Read whole, which closes the gap, and edited on: the gap opens again.
    EXPECT_EQ(model.Bytes(), edited);
    ASSERT_TRUE(model.Replace(1, 1, "\r", {1, 1}).ok());
    ExpectHolds(model, edited.substr(0, 1) + "\r" + edited.substr(1), "after a whole read");
    EXPECT_EQ(model.Take(), edited.substr(0, 1) + "\r" + edited.substr(1));
    ExpectHolds(model, "", "taken away");
}

// The two runs a range is read in: whatever the range and wherever the gap,
// one after the other they are the range.
TEST(PaneTextTest, PiecesOfARangeAreTheRangeWhereverTheGapStands) {
    const Text original = "0123456789abcdef";
    PaneText model = Holding(original);
    ASSERT_TRUE(model.Replace(6, 6, "+", {6, 6}).ok());  // the gap now after the +
    const Text text = "012345+6789abcdef";
    struct Case {
        std::size_t from, to;
    };
    const Case cases[] = {{0, 17}, {0, 7},   {7, 17}, {3, 12},  {7, 7},
                          {0, 0},  {16, 17}, {5, 99}, {40, 50}, {9, 2}};
    for (const Case& c : cases) {
        const auto [first, second] = model.Pieces(c.from, c.to);
        const std::size_t from = std::min(c.from, text.size());
        const std::size_t to = std::clamp(c.to, from, text.size());
        EXPECT_EQ(std::string(first) + std::string(second), text.substr(from, to - from))
            << c.from << ".." << c.to;
        EXPECT_EQ(model.Copy(c.from, c.to), text.substr(from, to - from)) << c.from << ".." << c.to;
    }
}

// Random edits at random places, so that the gap moves at nearly every one,
// with a budget too small for them all: each undo gives back the text as it
// was before that step, as far back as the steps kept reach, and redo gives
// the last text again. The model is read in one piece only at the end.
TEST(PaneTextTest, UndoWithinItsBudgetWalksBackAcrossGapMoves) {
    std::mt19937 random(1225);
    const char bytes[] = {'\r', '\n', 'x', '\xE6'};
    const auto pick = [&](std::size_t length) {
        Text t;
        for (std::size_t i = 0; i < length; ++i) t += bytes[random() % sizeof bytes];
        return t;
    };
    for (int round = 0; round < 40; ++round) {
        Text reference = pick(200 + random() % 200);
        PaneText model = Holding(reference, 400);
        std::vector<Text> before;
        for (int step = 0; step < 60; ++step) {
            const std::size_t from = random() % (reference.size() + 1);
            const std::size_t to =
                from + random() % std::min<std::size_t>(reference.size() - from + 1, 12);
            const Text inserted = pick(random() % 12);
            if (from == to && inserted.empty()) continue;
            before.push_back(reference);
            reference.replace(from, to - from, inserted);
            ASSERT_TRUE(model.Replace(from, to, inserted, {from, to}).ok());
            ASSERT_LE(model.UndoBytes(), 400U);
        }
        ExpectHolds(model, reference, "round " + std::to_string(round));
        const std::size_t kept = model.UndoSteps();
        ASSERT_GT(kept, 0U);
        ASSERT_LT(kept, before.size()) << "the budget should have dropped steps";
        for (std::size_t k = 1; k <= kept; ++k) {
            ASSERT_TRUE(model.Undo({0, 0}).ok());
            ExpectHolds(model, before[before.size() - k],
                        "round " + std::to_string(round) + " undo " + std::to_string(k));
        }
        EXPECT_FALSE(model.CanUndo());
        while (model.CanRedo()) ASSERT_TRUE(model.Redo({0, 0}).ok());
        EXPECT_EQ(model.Bytes(), reference) << "round " << round;
    }
}

// Random edits of texts full of line ends: the index always matches the
// text, and undoing every step gives the original, redoing them the last.
TEST(PaneTextTest, AnyEditsKeepTheIndexTrueAndUndoAllTheWayBack) {
    std::mt19937 random(2026);
    const char bytes[] = {'\r', '\n', 'x', ' ', '\xE6'};
    const auto pick = [&](std::size_t length) {
        Text t;
        for (std::size_t i = 0; i < length; ++i) t += bytes[random() % sizeof bytes];
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        const Text original = pick(random() % 40);
        PaneText model = Holding(original);
        for (int step = 0; step < 12; ++step) {
            const std::size_t size = model.Size();
            const std::size_t from = random() % (size + 1);
            const std::size_t to = from + random() % (size - from + 1);
            ASSERT_TRUE(model.Replace(from, to, pick(random() % 5), {from, to}, random() % 2).ok());
            ASSERT_EQ(Starts(model.Lines()), Starts(LineIndex(model.Bytes())))
                << "round " << round << " step " << step;
        }
        const Text edited = model.Bytes();
        while (model.CanUndo()) ASSERT_TRUE(model.Undo({0, 0}).ok());
        ASSERT_EQ(model.Bytes(), original) << "round " << round;
        ASSERT_EQ(Starts(model.Lines()), Starts(LineIndex(original)));
        while (model.CanRedo()) ASSERT_TRUE(model.Redo({0, 0}).ok());
        ASSERT_EQ(model.Bytes(), edited) << "round " << round;
    }
}

}  // namespace
}  // namespace runeshift
