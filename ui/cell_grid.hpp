// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "shell.hpp"
#include "text.hpp"

namespace runeshift {

// The mark a cell draws for a character that has no legible picture of its
// own (the control codes 1..31 as shown in a cell, DEL, 0x98, which has no
// character, the no-break and the soft hyphen), or "" for any other.
[[nodiscard]] QString CellMark(QChar shown);

// One character of a cell as it is drawn, or one placeholder of several.
struct CellGlyph {
    enum class Kind {
        Plain,        // the character itself
        Mark,         // a framed mark for a character without a legible picture
        Placeholder,  // "{U+2500}", "{x98}": the character faintly, in a dashed frame
        Space,        // a faint open box, so that a space differs from an empty cell
    };
    Kind kind;
    QString text;    // what is drawn
    int start;       // the first character of the cell's text it stands for
    int length;      // how many it stands for
    friend bool operator==(const CellGlyph&, const CellGlyph&) = default;
};

// What a cell whose edit box shows `shown` draws, character by character.
[[nodiscard]] std::vector<CellGlyph> CellGlyphs(const QString& shown);

// What the cell's text is now, for its tooltip: the whole text and, for one
// character, its code and name.
[[nodiscard]] QString CurrentTextDescription(const Text& text);

// Makes an edit box refuse, with a note, every character that Windows-1251
// lacks, so that it never holds a "?" that it does not show. The program's
// own setText is not checked: its texts always fit.
void RefuseOutsideWindows1251(QLineEdit* edit);

// The code's tooltip detail and accessible description: the code in hex and
// decimal and the name of its character.
[[nodiscard]] QString CodeDescription(int code);

// The edit box of one code. It reports its own focus changes, so that the
// window needs no watch over it. It draws its text fitted to its size, with a
// framed mark for each character that has no legible picture, the caret and
// the selection included; a text too long to fit is edited as a plain edit
// box shows it.
class TableCell final : public QLineEdit {
    Q_OBJECT

public:
    TableCell(int code, QWidget* parent);
    [[nodiscard]] int Code() const { return code_; }
    // How often the code occurs in the source, 1..255 on a log scale, 0 for
    // never (the cell is drawn dimmed), -1 for no tint.
    void SetFrequencyLevel(int level);
    [[nodiscard]] int FrequencyLevel() const { return level_; }

    // Marks the cell as one to check, with a note for its tooltip, while it
    // keeps its present text; an empty note unmarks it.
    void SetUnsure(const QString& note);
    [[nodiscard]] bool IsUnsure() const { return !unsure_.isEmpty() && text() == unsureText_; }

signals:
    void FocusChanged(int code, bool gained);

protected:
    bool event(QEvent* event) override;
    // The arrows move to the neighbouring cell where the caret can go no further.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintText(QPaintEvent* event);
    void DrawUnsureCorner();

    int code_;
    int level_ = -1;
    QString unsure_;
    QString unsureText_;
};

// The 256 cells of the table, one per code, in rows of 32: cell k sits at
// x = (k mod 32) * 30 + 8, y = (k div 32) * 24 + 350, 20 x 20 pixels. The grid
// spans its parent's whole client area from the top-left corner and lies below
// the other controls, so that a cell's place is the same in grid and window
// coordinates.
class CellGrid final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCells = 256;

    explicit CellGrid(QWidget* parent);

    [[nodiscard]] TableCell* Cell(int code) const { return cells_[static_cast<std::size_t>(code)]; }
    // The cell of a widget, or -1.
    [[nodiscard]] int CodeOf(const QObject* widget) const;

    // What a cell holds, as Windows-1251 bytes; setting it raises no
    // CellEdited.
    [[nodiscard]] Text CellText(int code) const;
    void SetCellText(int code, const Text& text);

    [[nodiscard]] Colour TextColour(int code) const;
    [[nodiscard]] Colour BackgroundColour(int code) const;
    void SetTextColour(int code, Colour colour);
    void SetBackgroundColour(int code, Colour colour);
    void SetUnsure(int code, const QString& note) { Cell(code)->SetUnsure(note); }

    // Labels of the rows ("00".."E0", at the right) and the columns ("00".."1F",
    // above the cells), in hex.
    void SetHexLabels(bool shown);
    [[nodiscard]] bool HexLabelsShown() const { return hexLabels_; }
    // Tints each cell by how often its code occurs; nullptr takes the tint away.
    void SetFrequencies(const std::array<std::uint64_t, kCells>* counts);

signals:
    // The user changed the cell's text (typing, deleting, cutting, pasting, undo).
    void CellEdited(int code);
    void CellFocusChanged(int code, bool gained);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyPalette(int code);
    bool hexLabels_ = false;

    std::array<TableCell*, kCells> cells_{};
    std::array<Colour, kCells> text_{};
    std::array<Colour, kCells> background_{};
};

}  // namespace runeshift
