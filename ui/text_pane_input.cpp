// SPDX-License-Identifier: GPL-3.0-or-later
// The pane's input: keys, mouse, clipboard, context menu and input methods.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <algorithm>
#include <array>
#include <memory>

#include "display_codec.hpp"
#include "text_pane.hpp"

namespace runeshift {

namespace {

// Exact bytes travel between panes under this type; other programs read the
// plain text beside it.
const char* const kBytesMime = "application/x-runeshift-text";

// Plain text for other programs: every line end as "\n", which is what a
// Linux program expects, and control codes as their pictures.
QString ClipboardText(std::string_view bytes) {
    // In Pane mode a lone CR or LF comes out as its visible mark, which other programs would show
    // as a symbol instead of breaking the line.
    QString shown = ToDisplay(bytes, DisplayMode::Pane);
    shown.replace(QChar(TextPane::kLoneCrMark), QLatin1Char('\n'));
    shown.replace(QChar(TextPane::kLoneLfMark), QLatin1Char('\n'));
    return shown;
}

}  // namespace

// Offers the selection in two forms at once, exact bytes and plain text. Paste prefers the bytes,
// because the text form turns different line ends into the same "\n" and could not restore them.
// Without a selection the clipboard keeps what it had.
void TextPane::Copy() const {
    if (!HasSelection()) return;
    const Text bytes = SelectedText();
    auto mime = std::make_unique<QMimeData>();
    mime->setText(ClipboardText(bytes));
    mime->setData(QLatin1String(kBytesMime),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of the object, hence the release.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

void TextPane::Cut() {
    if (!HasSelection()) return;
    // Copying must come first, since it reads the selection that Replace then removes.
    Copy();
    Replace(SelectionStart(), SelectionEnd(), {});
}

void TextPane::Paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr) return;
    Text bytes;
    // The byte form is tried first, as a copy made by a pane carries both and only this one is
    // exact.
    if (mime->hasFormat(QLatin1String(kBytesMime))) {
        const QByteArray raw = mime->data(QLatin1String(kBytesMime));
        // Any NUL bytes in it the text leaves out.
        bytes.assign(raw.constData(), static_cast<std::size_t>(raw.size()));
    } else if (mime->hasText()) {
        bytes = FromDisplay(mime->text(), DisplayMode::Pane);
    }
    // Inserting nothing is how the selection gets deleted elsewhere here, so an empty clipboard
    // must stop before that call.
    if (bytes.empty()) return;
    InsertText(bytes);
}

void TextPane::SelectAll() {
    // The two ends are set directly rather than through SetSelection, whose view follows the
    // caret: selecting everything would otherwise scroll to the end of the text. The repaint and
    // the signal therefore have to be done here.
    const std::size_t caret = caret_;
    anchor_ = 0;
    caret_ = model_.Size();
    viewport()->update();
    // In an empty text nothing moves and nothing is selected, so no signal goes out.
    if (caret != caret_ || HasSelection()) emit CaretMoved();
}

// Finds the first table row whose standard key matches the event, works out the target from the
// caret, and moves there. Rows marked `select` leave the anchor in place, so the selection grows.
// False means the key is no movement, and keyPressEvent then tries the editing keys.
bool TextPane::HandleMoveKey(QKeyEvent* event) {
    enum class To {
        Next,
        Previous,
        NextWord,
        PreviousWord,
        LineStart,
        LineEnd,
        Start,
        End,
        Down,
        Up,
        PageDown,
        PageUp
    };
    struct Key {
        QKeySequence::StandardKey key;
        To to;
        bool select;
    };
    // The array size has to follow the number of rows: one row too many does not compile, but one
    // too few compiles and leaves a zeroed entry at the end.
    static constexpr std::array<Key, 28> kKeys{{
        {QKeySequence::MoveToNextChar, To::Next, false},
        {QKeySequence::MoveToPreviousChar, To::Previous, false},
        {QKeySequence::MoveToNextWord, To::NextWord, false},
        {QKeySequence::MoveToPreviousWord, To::PreviousWord, false},
        {QKeySequence::MoveToStartOfLine, To::LineStart, false},
        {QKeySequence::MoveToEndOfLine, To::LineEnd, false},
        {QKeySequence::MoveToStartOfBlock, To::LineStart, false},
        {QKeySequence::MoveToEndOfBlock, To::LineEnd, false},
        {QKeySequence::MoveToStartOfDocument, To::Start, false},
        {QKeySequence::MoveToEndOfDocument, To::End, false},
        {QKeySequence::MoveToNextLine, To::Down, false},
        {QKeySequence::MoveToPreviousLine, To::Up, false},
        {QKeySequence::MoveToNextPage, To::PageDown, false},
        {QKeySequence::MoveToPreviousPage, To::PageUp, false},
        {QKeySequence::SelectNextChar, To::Next, true},
        {QKeySequence::SelectPreviousChar, To::Previous, true},
        {QKeySequence::SelectNextWord, To::NextWord, true},
        {QKeySequence::SelectPreviousWord, To::PreviousWord, true},
        {QKeySequence::SelectStartOfLine, To::LineStart, true},
        {QKeySequence::SelectEndOfLine, To::LineEnd, true},
        {QKeySequence::SelectStartOfBlock, To::LineStart, true},
        {QKeySequence::SelectEndOfBlock, To::LineEnd, true},
        {QKeySequence::SelectStartOfDocument, To::Start, true},
        {QKeySequence::SelectEndOfDocument, To::End, true},
        {QKeySequence::SelectNextLine, To::Down, true},
        {QKeySequence::SelectPreviousLine, To::Up, true},
        {QKeySequence::SelectNextPage, To::PageDown, true},
        {QKeySequence::SelectPreviousPage, To::PageUp, true},
    }};
    const auto found = std::find_if(kKeys.begin(), kKeys.end(),
                                    [event](const Key& k) { return event->matches(k.key); });
    if (found == kKeys.end()) return false;
    const bool select = found->select;
    const PaneText::Span span = model_.LineSpanAt(caret_);
    const long page = VisibleLineCount();
    switch (found->to) {
        // With 3 to 8 selected, Right goes to 8 and Left to 3, whichever end the caret is at. With
        // Shift the caret takes one step from its own place instead.
        case To::Next:
            // A selection collapses to its end, as in Qt's own editors.
            MoveCaret(!select && HasSelection() ? SelectionEnd() : model_.NextPosition(caret_),
                      select);
            break;
        case To::Previous:
            MoveCaret(
                !select && HasSelection() ? SelectionStart() : model_.PreviousPosition(caret_),
                select);
            break;
        case To::NextWord:
            MoveCaret(model_.NextWord(caret_), select);
            break;
        case To::PreviousWord:
            MoveCaret(model_.PreviousWord(caret_), select);
            break;
        case To::LineStart:
            MoveCaret(span.start, select);
            break;
        case To::LineEnd:
            // The end of the content lies before the line's break; `span.end` would put the caret
            // at the start of the next line.
            MoveCaret(span.contentEnd, select);
            break;
        case To::Start:
            MoveCaret(0, select);
            break;
        case To::End:
            MoveCaret(model_.Size(), select);
            break;
        case To::Down:
        case To::Up: {
            const std::size_t to = LineMove(caret_, found->to == To::Down ? 1 : -1);
            // The last argument keeps the remembered x, so going through a short line does not
            // lose the column for the longer lines after it.
            MoveCaret(to, select, true);
            break;
        }
        case To::PageDown:
        case To::PageUp: {
            // One signed count drives both the caret and the view: with 40 whole lines in view,
            // Page Up moves each by -40, so away from the text's ends the caret keeps its height
            // on screen.
            const long lines = found->to == To::PageDown ? page : -page;
            const std::size_t to = LineMove(caret_, lines);
            // The view moves by a page with the caret, as far as it can.
            ScrollVertically(FirstVisibleLine() + static_cast<int>(lines), true);
            MoveCaret(to, select, true);
            break;
        }
    }
    return true;
}

// Returns true for every key it recognises, even when there was nothing to do, such as Copy
// without a selection; such a key is then not taken for typed text or passed to the base class.
// Where a selection exists, the deleting keys remove just that, by inserting nothing over it, and
// ignore their own reach.
bool TextPane::HandleEditKey(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        Redo();
    } else if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->matches(QKeySequence::InsertLineSeparator)) {
        // Enter starts a new line with the text's own line end.
        InsertText("\r\n");
    } else if (event->matches(QKeySequence::Delete)) {
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(caret_, model_.NextPosition(caret_), {});
        }
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(caret_, model_.NextWord(caret_), {});
        }
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(model_.PreviousWord(caret_), caret_, {});
        }
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // A CR LF goes as one step, as it came in.
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(model_.PreviousPosition(caret_), caret_, {});
        }
    } else {
        return false;
    }
    return true;
}

// Tries movement, then editing commands, then typed characters, and leaves the rest to the base
// class. The order matters because command keys can carry text too: Enter, for one, must be caught
// before its text is looked at.
void TextPane::keyPressEvent(QKeyEvent* event) {
    if (HandleMoveKey(event) || HandleEditKey(event)) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // The empty check is needed because all_of is true for no characters, and a bare modifier key
    // has no text. Escape (0x1B) and Tab (0x09) fall below 0x20, so they are not inserted and go
    // on to the base class.
    const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
    // Without a selection both ends are the caret, so the same call inserts. Only a single
    // character is flagged as typing; longer text from one key event counts as an ordinary edit.
    if (printable && !(event->modifiers() & Qt::ControlModifier)) {
        // Through the display codec: a character that Windows-1251 lacks is
        // taken as "?", as it is read from any other control.
        Replace(SelectionStart(), SelectionEnd(), FromDisplay(typed, DisplayMode::Cell),
                typed.size() == 1);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TextPane::event(QEvent* event) {
    // Qt sends this event before it looks for a matching shortcut. Accepting it makes the key
    // arrive as a normal key press, which leads to HandleEditKey.
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the pane's own, before any window shortcut.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool editing = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                             key->matches(QKeySequence::Paste) ||
                             key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                             key->matches(QKeySequence::Delete);
        if (editing) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextPane::contextMenuEvent(QContextMenuEvent* event) {
    // The pane's own editing commands, as Qt's editors offer them.
    QMenu menu(this);
    // Whether an entry is enabled is settled once, while the menu is being built; it is not
    // updated while the menu is open.
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto run) {
        // The key only as a hint after the tab: the pane handles its keys itself.
        QAction* action = menu.addAction(QString::fromUtf8(text) + QLatin1Char('\t') +
                                             QKeySequence(key).toString(QKeySequence::NativeText),
                                         this, run);
        action->setEnabled(enabled);
    };
    add("Отменить", QKeySequence::Undo, CanUndo(), [this] { Undo(); });
    add("Повторить", QKeySequence::Redo, CanRedo(), [this] { Redo(); });
    menu.addSeparator();
    add("Вырезать", QKeySequence::Cut, HasSelection(), [this] { Cut(); });
    add("Копировать", QKeySequence::Copy, HasSelection(), [this] { Copy(); });
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Asking for text alone is enough, as Copy sets plain text beside the bytes.
    add("Вставить", QKeySequence::Paste, mime != nullptr && mime->hasText(), [this] { Paste(); });
    add("Удалить", QKeySequence::Delete, HasSelection(), [this] { InsertText({}); });
    menu.addSeparator();
    add("Выбрать все", QKeySequence::SelectAll, !model_.Empty(), [this] { SelectAll(); });
    // exec() returns only once the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void TextPane::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Where the platform has no primary selection, a middle click falls through to the left-button
    // check and does nothing. The caret moves to the click first and drops any selection, so the
    // paste inserts there instead of replacing selected text. Only plain text is looked for, which
    // is all that mouseReleaseEvent offers.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // X11's primary selection: middle-click pastes what was last selected.
        MoveCaret(OffsetAt(at), false);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
        if (mime != nullptr && mime->hasText())
            InsertText(FromDisplay(mime->text(), DisplayMode::Pane));
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const std::size_t offset = OffsetAt(at);
    // Cleared on each left press, or a drag after a plain click would still grow by the words or
    // lines of an earlier one.
    selectingWords_ = false;
    selectingLines_ = false;
    // A third click reaches the widget as an ordinary press. It counts as a triple click if the
    // timer from the double click still runs and the pointer has hardly moved: with a drag
    // distance of 10, an offset of (4, 3) gives 7 and passes, while (8, 5) gives 13 and does not.
    if (tripleClick_.isActive() &&
        (at - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        // Stopped so that a fourth quick press is a plain click again.
        tripleClick_.stop();
        const PaneText::Span span = model_.LineSpanAt(offset);
        selectingLines_ = true;
        dragOrigin_ = span.start;
        dragOriginEnd_ = span.end;
        // The first move sets the anchor and the second extends from it, which leaves the caret at
        // the end of the line.
        MoveCaret(span.start, false);
        MoveCaret(span.end, true);
        return;
    }
    // With Shift the anchor stays and the click extends the selection.
    MoveCaret(offset, (event->modifiers() & Qt::ShiftModifier) != 0);
    dragOrigin_ = dragOriginEnd_ = anchor_;
}

// Selects the word under the pointer and keeps its bounds as the origin from which DragTo grows
// whole words. It also notes the place and starts the timer by which mousePressEvent recognises a
// third click.
void TextPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const auto [start, end] = model_.WordAt(OffsetAt(at));
    selectingWords_ = true;
    dragOrigin_ = start;
    dragOriginEnd_ = end;
    MoveCaret(start, false);
    MoveCaret(end, true);
    tripleClickAt_ = at;
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

void TextPane::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // A pointer at rest sends no more move events, so its last place is kept in a field.
    dragAt_ = event->position().toPoint();
    DragTo(dragAt_);
    // Held outside the view, the selection goes on growing as the view scrolls.
    if (viewport()->rect().contains(dragAt_)) {
        autoScroll_.stop();
    } else if (!autoScroll_.isActive()) {
        // Started only when idle: restarting it on every move would put off the next tick for as
        // long as the pointer kept moving.
        autoScroll_.start(50, this);
    }
}

void TextPane::DragTo(QPoint at) {
    const std::size_t offset = OffsetAt(at);
    if (selectingLines_ || selectingWords_) {
        // Whole lines or words grow from the one first clicked.
        std::pair<std::size_t, std::size_t> unit = model_.WordAt(offset);
        // The line mode takes precedence over the word found above.
        if (selectingLines_) {
            const PaneText::Span span = model_.LineSpanAt(offset);
            unit = {span.start, span.end};
        }
        // The anchor switches sides so that the unit first clicked stays selected. After a double
        // click on a word at 10 to 15, dragging back into a word at 2 to 6 selects from 15 to 2,
        // and dragging on into one at 20 to 25 selects from 10 to 25.
        if (offset < dragOrigin_) {
            SetSelection(dragOriginEnd_, unit.first);
        } else {
            SetSelection(dragOrigin_, unit.second);
        }
        return;
    }
    MoveCaret(offset, true);
}

void TextPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) autoScroll_.stop();
    // A click that selects nothing leaves the primary selection alone, so text selected earlier
    // can still be pasted by a middle click.
    if (event->button() != Qt::LeftButton || !HasSelection()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(ClipboardText(SelectedText()), QClipboard::Selection);
}

// Applies the committed text first and then takes over the new preedit string, which is kept apart
// from the text until it is committed. An event that only updates the preedit leaves the text
// alone unless a selection has to give way.
void TextPane::inputMethodEvent(QInputMethodEvent* event) {
    const bool changes = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (changes) {
        std::size_t from = SelectionStart();
        std::size_t to = SelectionEnd();
        // The method may name its own range, counted from the caret, which then takes the place of
        // the selection. As a character is one byte here, its counts serve as byte offsets: with
        // the caret at 20, a start of -3 and a length of 3 replace 17 to 20. The sum is signed
        // because the start can be negative, and the result is held within the text.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const auto start = static_cast<long long>(caret_) + event->replacementStart();
            from = static_cast<std::size_t>(
                std::clamp<long long>(start, 0, static_cast<long long>(model_.Size())));
            to = std::min(model_.Size(),
                          from + static_cast<std::size_t>(event->replacementLength()));
        }
        Replace(from, to, FromDisplay(event->commitString(), DisplayMode::Cell));
    }
    preedit_ = event->preeditString();
    // The cursor stands after the preedit string unless the event carries an attribute that places
    // it.
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) preeditCursor_ = attribute.start;
    }
    // Composing over a selection removes it first, as typing would.
    if (!preedit_.isEmpty() && HasSelection()) InsertText({});
    // The preedit is not part of the text, so a change to it has to drop the cached layouts
    // itself.
    ClearLayouts();
    viewport()->update();
    event->accept();
}

QVariant TextPane::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Input methods get the caret's line, cut to a window around the caret
    // for very long lines.
    constexpr std::size_t kAround = 1024;
    const PaneText::Span span = model_.LineSpanAt(caret_);
    // The comparison avoids unsigned wrap-around near the start of the text. In a line from 0 to
    // 5000 with the caret at 3000, the window runs from 1976 to 4024.
    const std::size_t from = std::max(span.start, caret_ > kAround ? caret_ - kAround : 0);
    const std::size_t to = std::min(span.contentEnd, caret_ + kAround);
    // Positions are given from the start of the window, to agree with the surrounding text
    // returned below. In that example the caret becomes 1024, and an anchor at 100, outside the
    // window, becomes 0.
    const auto relative = [&](std::size_t offset) {
        return static_cast<int>(std::clamp(offset, from, to) - from);
    };
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine);
        case Qt::ImCursorRectangle:
            // Qt expects widget coordinates, while CaretRect counts from the viewport, which may
            // sit inside a frame.
            return QRectF(CaretRect().translated(viewport()->pos()));
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return relative(caret_);
        case Qt::ImAnchorPosition:
            return relative(anchor_);
        case Qt::ImAbsolutePosition:
            // Unlike the positions above, this one counts from the start of the whole text.
            return static_cast<qlonglong>(caret_);
        case Qt::ImSurroundingText:
            return DisplayText(from, to);
        case Qt::ImTextBeforeCursor:
            return DisplayText(from, caret_);
        case Qt::ImTextAfterCursor:
            return DisplayText(caret_, to);
        case Qt::ImCurrentSelection:
            // Cut to the first 1024 bytes, so a huge selection is not converted for each query.
            return DisplayText(SelectionStart(),
                               std::min(SelectionEnd(), SelectionStart() + kAround));
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace runeshift
