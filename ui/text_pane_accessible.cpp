// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_pane_accessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <limits>
#include <utility>

#include "text_pane.hpp"

namespace runeshift {

namespace {

// Answers accessibility queries about one TextPane by translating between the int offsets of Qt's
// text interface and the pane's byte offsets. Offsets coming in are bounded to the text by Offset,
// and those going out are capped by Clamp. The queries by boundary get their extent from Range,
// which follows the pane's model, and then take the characters from DisplayText. No state is kept
// here: answers are read from the pane at the time of the call, and selection changes go through
// SetSelection, so the view follows the caret.
class TextPaneAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextPaneAccessible(TextPane* pane)
        : QAccessibleWidget(pane, QAccessible::EditableText) {}

    // The cast matters: with two base classes the text interface lies at its own address inside
    // the object, and a bare `this` passed out as void* would point at the wrong part.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value) return QAccessibleWidget::text(t);
        // The lines in view: a whole text of many megabytes is no value to read out.
        const TextPane* p = Pane();
        const auto first = static_cast<std::size_t>(p->FirstVisibleLine());
        const LineIndex& lines = p->Lines();
        const std::size_t last = first + static_cast<std::size_t>(p->VisibleLineCount());
        const std::size_t end = last < lines.LineCount() ? lines.LineStart(last) : p->TextSize();
        return p->DisplayText(lines.LineStart(std::min(first, lines.LineCount() - 1)), end);
    }

    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // The pane has a single selection, so only index 0 can name one; otherwise both offsets
        // stay 0.
        if (index != 0 || !Pane()->HasSelection()) return;
        *startOffset = Clamp(Pane()->SelectionStart());
        *endOffset = Clamp(Pane()->SelectionEnd());
    }
    [[nodiscard]] int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        // With room for one selection only, adding one replaces what was there.
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        // Anchor and caret on the same offset make an empty selection, and the caret stays where
        // it was.
        Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
    }
    void setSelection(int, int startOffset, int endOffset) override {
        // The start becomes the anchor and the end the caret, so a backward pair keeps its
        // direction: (10, 4) leaves the caret at 4, while selection() still reports 4 to 10.
        Pane()->SetSelection(Offset(startOffset), Offset(endOffset));
    }
    [[nodiscard]] int cursorPosition() const override { return Clamp(Pane()->CaretPosition()); }
    void setCursorPosition(int position) override {
        Pane()->SetSelection(Offset(position), Offset(position));
    }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        return Pane()->DisplayText(Offset(startOffset), Offset(endOffset));
    }
    [[nodiscard]] int characterCount() const override { return Clamp(Pane()->TextSize()); }
    [[nodiscard]] QRect characterRect(int offset) const override {
        const QRect rect = Pane()->CharacterRect(Offset(offset));
        // The pane answers in viewport coordinates but assistive tools work in screen ones;
        // offsetAtPoint makes the opposite conversion.
        return rect.translated(Pane()->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        return Clamp(Pane()->OffsetAt(Pane()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override {
        const auto line = static_cast<int>(Pane()->Lines().LineOf(Offset(startIndex)));
        Pane()->ScrollLines(line - Pane()->FirstVisibleLine());
    }
    [[nodiscard]] QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Lines and words are found around the offset; Qt's own versions would
    // convert the whole text for every question.
    [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary,
                                       int* startOffset, int* endOffset) const override {
        const auto [start, end] = Range(Offset(offset), boundary);
        *startOffset = Clamp(start);
        *endOffset = Clamp(end);
        return Pane()->DisplayText(start, end);
    }
    [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                           int* startOffset, int* endOffset) const override {
        // The unit before is the one that holds the byte just ahead of this unit's start. If lines
        // span 0 to 4 and 4 to 6, offset 5 gives 4 here, and asking again at 3 finds the first
        // line.
        const std::size_t at = Range(Offset(offset), boundary).first;
        // Nothing comes before the first unit, and `at - 1` would wrap round to a huge offset.
        if (at == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(Clamp(at - 1), boundary, startOffset, endOffset);
    }
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* startOffset, int* endOffset) const override {
        // A range's end is exclusive, so it is already the first byte of the next unit.
        const std::size_t at = Range(Offset(offset), boundary).second;
        if (at >= Pane()->TextSize()) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(Clamp(at), boundary, startOffset, endOffset);
    }

private:
    [[nodiscard]] TextPane* Pane() const { return static_cast<TextPane*>(widget()); }
    [[nodiscard]] static int Clamp(std::size_t value) {
        return static_cast<int>(std::min<std::size_t>(value, std::numeric_limits<int>::max()));
    }
    [[nodiscard]] std::size_t Offset(int offset) const {
        // Negative offsets are raised to 0 before the cast, which would otherwise turn them into
        // huge positions. The text's size itself is allowed, as the caret may stand there.
        return std::min(static_cast<std::size_t>(std::max(offset, 0)), Pane()->TextSize());
    }

    // Words and lines by the pane's own rules, as the keys and the mouse
    // find them.
    [[nodiscard]] std::pair<std::size_t, std::size_t> Range(
        std::size_t offset, QAccessible::TextBoundaryType boundary) const {
        const PaneText& model = Pane()->Model();
        switch (boundary) {
            case QAccessible::CharBoundary:
                return {offset, std::min(offset + 1, model.Size())};
            case QAccessible::NoBoundary:
                return {0, model.Size()};
            case QAccessible::WordBoundary:
                return model.WordAt(offset);
            default: {
                // Sentences and paragraphs are taken as lines.
                const PaneText::Span span = model.LineSpanAt(offset);
                // Taking `end` rather than `contentEnd` counts the line's break as part of the
                // line.
                return {span.start, span.end};
            }
        }
    }
};

}  // namespace

QAccessibleInterface* TextPaneAccessibleFactory(const QString& key, QObject* object) {
    // Qt asks with the class name of the object and then of its base classes, so a subclass of
    // TextPane is matched too. The exact name is what makes the downcast below valid.
    if (key == QLatin1String(TextPane::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        // Qt's accessibility cache owns the interface.
        return new TextPaneAccessible(static_cast<TextPane*>(object));
    }
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

}  // namespace runeshift
