// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QSize>
#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "line_index.hpp"
#include "pane_text.hpp"
#include "text.hpp"

class QTextLayout;

namespace runeshift {

// An editor pane over an exact byte text. The text, its lines, words and
// undo history live in a PaneText, as the bytes the program gave it; the
// widget only maps them to Windows-1251 characters for display, one
// character per byte, so every position in the pane is a byte offset. Only
// the lines in view are laid out and painted, so the cost of a frame does not
// follow the size of the text.
//
// SetText and ScrollLines are the program's own writes and emit nothing; the
// signals report what the user did.
class TextPane : public QAbstractScrollArea {
    Q_OBJECT

public:
    // The faint marks that a lone CR and a lone LF show at the end of their line.
    static constexpr char16_t kLoneCrMark = 0x240D;
    static constexpr char16_t kLoneLfMark = 0x240A;

    explicit TextPane(QWidget* parent = nullptr);
    ~TextPane() override;

    // The whole text in one piece, for what reads it whole (a decode, a
    // search, a save): after an edit it moves the bytes after the edit once.
    // Anything done per keystroke or frame reads Model() instead.
    [[nodiscard]] const Text& GetText() const { return model_.Bytes(); }
    [[nodiscard]] std::size_t TextSize() const { return model_.Size(); }
    [[nodiscard]] const LineIndex& Lines() const { return model_.Lines(); }
    [[nodiscard]] const PaneText& Model() const { return model_; }
    // Replaces the text, shown from its first line with the caret at the
    // start. Returns false, keeping the old text, when memory runs short.
    bool SetText(Text text);
    // Gives the text away, leaving the pane as SetText("") would. Should
    // memory run short even for that, the pane keeps its text and gives "".
    [[nodiscard]] Text TakeText();

    // Lines as displayed, 0-based.
    [[nodiscard]] int FirstVisibleLine() const;
    void ScrollLines(int lines);
    // Whole lines the viewport shows, at least one.
    [[nodiscard]] int VisibleLineCount() const;

    // Byte offsets into the text.
    [[nodiscard]] std::size_t CaretPosition() const { return caret_; }
    [[nodiscard]] std::size_t Anchor() const { return anchor_; }
    [[nodiscard]] std::size_t SelectionStart() const { return std::min(anchor_, caret_); }
    [[nodiscard]] std::size_t SelectionEnd() const { return std::max(anchor_, caret_); }
    [[nodiscard]] bool HasSelection() const { return anchor_ != caret_; }
    [[nodiscard]] Text SelectedText() const;
    // As the user's own: the view follows the caret. A position inside a
    // CR LF goes to the line's end.
    void SetSelection(std::size_t anchor, std::size_t caret);

    // The user's editing, for the menus and the accessibility bridge.
    void InsertText(std::string_view bytes);
    void Paste();
    void Cut();
    void Copy() const;
    void SelectAll();
    void Undo();
    void Redo();
    [[nodiscard]] bool CanUndo() const { return model_.CanUndo(); }
    [[nodiscard]] bool CanRedo() const { return model_.CanRedo(); }

    // Makes the caret a solid block of `size`, inverting what is under it,
    // and restarts its blinking at the application's cursor flash time.
    void SetBlockCaret(QSize size);
    [[nodiscard]] QSize BlockCaretSize() const { return blockSize_; }
    // Where the caret is drawn, in viewport coordinates.
    [[nodiscard]] QRect CaretRect() const;
    [[nodiscard]] QRect BlockCaretRect() const;

    // Where byte `offset` is drawn, in viewport coordinates, and the offset
    // nearest to a viewport point.
    [[nodiscard]] QRect CharacterRect(std::size_t offset) const;
    [[nodiscard]] std::size_t OffsetAt(QPoint point) const;
    [[nodiscard]] int LineHeight() const { return lineHeight_; }

    // The characters the pane shows for the bytes in [start, end): one per
    // byte, line ends as themselves.
    [[nodiscard]] QString DisplayText(std::size_t start, std::size_t end) const;

    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // The user changed the text: typing, deleting, cutting, pasting, undoing.
    void TextEdited();
    // The user moved the view vertically, by the scroll bar, the wheel or the caret.
    void FirstLineMoved();
    void CaretMoved();
    void HorizontallyScrolled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    struct Chunk;
    [[nodiscard]] const Chunk& ChunkAt(std::size_t line, std::size_t chunk) const;
    [[nodiscard]] std::size_t ChunkOfColumn(const PaneText::Span& span, std::size_t column) const;
    [[nodiscard]] qreal XOf(std::size_t offset) const;
    [[nodiscard]] std::size_t OffsetAtX(std::size_t line, qreal x) const;
    [[nodiscard]] std::size_t LineMove(std::size_t offset, long lines);
    void DragTo(QPoint at);
    void MoveCaret(std::size_t to, bool select, bool keepGoal = false);
    bool HandleMoveKey(QKeyEvent* event);
    bool HandleEditKey(QKeyEvent* event);
    // The user's edit of [from, to), with all that follows on screen.
    void Replace(std::size_t from, std::size_t to, std::string_view bytes, bool typing = false);
    // Layouts, scroll ranges and painting after the user's change of the
    // text (PaneText::LastChange), which had `linesBefore` lines before it.
    void TextChanged(std::size_t linesBefore);
    void UpdateScrollRanges();
    void EnsureCaretVisible();
    void RestartBlink();
    void UpdateCaret();
    void FontChanged();
    void ClearLayouts() const;
    // The caret and the view from the start, after a new text.
    void Reset();
    void ScrollVertically(int value, bool user);

    PaneText model_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    qreal goalX_ = -1;  // the x that up and down keep, -1 for none
    qreal widestSeen_ = 0;
    // The widest line as drawn, in columns, where tabs make it wider than its bytes.
    std::size_t widestColumns_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;

    int lineHeight_ = 1;
    qreal advance_ = 1;
    // The cached layouts of the chunks in view, dropped on any change.
    mutable std::vector<std::unique_ptr<Chunk>> layouts_;

    QSize blockSize_;
    QBasicTimer blink_;
    bool caretShown_ = false;
    QBasicTimer tripleClick_;
    QBasicTimer autoScroll_;
    QPoint dragAt_;
    QPoint tripleClickAt_;
    bool selectingLines_ = false;
    bool selectingWords_ = false;
    std::size_t dragOrigin_ = 0;
    std::size_t dragOriginEnd_ = 0;
    int programScroll_ = 0;
};

}  // namespace runeshift
