// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_pane.hpp"

#include <malloc.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>

#include "display_codec.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

constexpr int kMargin = 4;  // left of the text, as Qt's own editors leave
constexpr int kTop = 2;
// A line is laid out in pieces of this many bytes, so that a text of one long
// line costs per frame what the view shows, not what the line holds.
constexpr std::size_t kChunk = 4096;
// Undo keeps at most this much text; the oldest steps go first.
constexpr std::size_t kUndoBudget = std::size_t{64} << 20;
constexpr int kTabColumns = 8;
// Faint marks: control pictures, the undefined byte and lone line ends.
constexpr int kFaintAlpha = 110;
constexpr char16_t kLoneCrMark = 0x240D;
constexpr char16_t kLoneLfMark = 0x240A;
// Exact bytes travel between panes under this type; other programs read the
// plain text beside it.
const char* const kBytesMime = "application/x-runeshift-text";

struct Glyphs {
    std::array<char16_t, 256> shown{};
    std::array<bool, 256> faint{};
    std::array<bool, 256> word{};
};

const Glyphs& GetGlyphs() {
    static const Glyphs glyphs = [] {
        Glyphs g;
        for (std::size_t b = 0; b < 256; ++b) {
            g.shown[b] = static_cast<char16_t>(kWindows1251CodePoints[b]);
            g.word[b] = b == '_' || QChar(g.shown[b]).isLetterOrNumber();
        }
        for (std::size_t b = 0; b < 0x20; ++b) {
            if (b == '\t') continue;
            g.shown[b] = static_cast<char16_t>(0x2400 + b);
            g.faint[b] = true;
        }
        // The one byte the charset leaves undefined: a visible stand-in
        // rather than an invisible C1 control.
        g.shown[0x98] = 0xFFFD;
        g.faint[0x98] = true;
        return g;
    }();
    return glyphs;
}

[[nodiscard]] unsigned char Byte(const Text& text, std::size_t offset) {
    return static_cast<unsigned char>(text[offset]);
}

[[nodiscard]] bool IsBreak(char c) { return c == '\r' || c == '\n'; }
[[nodiscard]] bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Plain text for other programs: every line end as "\n", which is what a
// Linux program expects, and control codes as their pictures.
QString ClipboardText(std::string_view bytes) {
    QString shown = ToDisplay(bytes, DisplayMode::Pane);
    shown.replace(QChar(kLoneCrMark), QLatin1Char('\n'));
    shown.replace(QChar(kLoneLfMark), QLatin1Char('\n'));
    return shown;
}

class TextPaneAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextPaneAccessible(TextPane* pane)
        : QAccessibleWidget(pane, QAccessible::EditableText) {}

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
        const std::size_t end =
            last < lines.LineCount() ? lines.LineStart(last) : p->GetText().size();
        return p->DisplayText(lines.LineStart(std::min(first, lines.LineCount() - 1)), end);
    }

    void selection(int index, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (index != 0 || !Pane()->HasSelection()) return;
        *startOffset = Clamp(Pane()->SelectionStart());
        *endOffset = Clamp(Pane()->SelectionEnd());
    }
    [[nodiscard]] int selectionCount() const override { return Pane()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override {
        Pane()->SetSelection(Pane()->CaretPosition(), Pane()->CaretPosition());
    }
    void setSelection(int, int startOffset, int endOffset) override {
        Pane()->SetSelection(Offset(startOffset), Offset(endOffset));
    }
    [[nodiscard]] int cursorPosition() const override { return Clamp(Pane()->CaretPosition()); }
    void setCursorPosition(int position) override {
        Pane()->SetSelection(Offset(position), Offset(position));
    }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        return Pane()->DisplayText(Offset(startOffset), Offset(endOffset));
    }
    [[nodiscard]] int characterCount() const override { return Clamp(Pane()->GetText().size()); }
    [[nodiscard]] QRect characterRect(int offset) const override {
        const QRect rect = Pane()->CharacterRect(Offset(offset));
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
        const std::size_t at = Range(Offset(offset), boundary).first;
        if (at == 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(Clamp(at - 1), boundary, startOffset, endOffset);
    }
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* startOffset, int* endOffset) const override {
        const std::size_t at = Range(Offset(offset), boundary).second;
        if (at >= Pane()->GetText().size()) {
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
        return std::min(static_cast<std::size_t>(std::max(offset, 0)), Pane()->GetText().size());
    }

    [[nodiscard]] std::pair<std::size_t, std::size_t> Range(
        std::size_t offset, QAccessible::TextBoundaryType boundary) const {
        const Text& text = Pane()->GetText();
        const std::size_t size = text.size();
        switch (boundary) {
            case QAccessible::CharBoundary:
                return {offset, std::min(offset + 1, size)};
            case QAccessible::NoBoundary:
                return {0, size};
            case QAccessible::WordBoundary: {
                const Glyphs& glyphs = GetGlyphs();
                const auto word = [&](std::size_t i) { return glyphs.word[Byte(text, i)]; };
                std::size_t start = offset;
                std::size_t end = offset;
                if (offset < size && word(offset)) {
                    while (start > 0 && word(start - 1)) --start;
                    while (end < size && word(end)) ++end;
                } else {
                    end = std::min(offset + 1, size);
                }
                return {start, end};
            }
            default: {
                // Sentences and paragraphs are taken as lines.
                const LineIndex& lines = Pane()->Lines();
                const std::size_t line = lines.LineOf(offset);
                const std::size_t end =
                    line + 1 < lines.LineCount() ? lines.LineStart(line + 1) : size;
                return {lines.LineStart(line), end};
            }
        }
    }
};

QAccessibleInterface* TextPaneAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(TextPane::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        // Qt's accessibility cache owns the interface.
        return new TextPaneAccessible(static_cast<TextPane*>(object));
    }
    return nullptr;
}

}  // namespace

struct TextPane::Chunk {
    std::size_t line = 0;
    std::size_t index = 0;  // which piece of the line
    std::size_t first = 0;  // offset of its first byte
    std::size_t length = 0;
    qreal x = 0;  // where it starts, from the start of the line
    QTextLayout layout;
};

TextPane::TextPane(QWidget* parent) : QAbstractScrollArea(parent) {
    static const bool processSetUp = [] {
        QAccessible::installFactory(TextPaneAccessibleFactory);
        // Texts of many megabytes come and go as a whole. glibc raises its
        // mmap threshold to the size of each such block freed, after which
        // they are carved from the heap and stay resident once freed; a
        // fixed threshold gives every big block back to the system.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        return true;
    }();
    (void)processSetUp;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (programScroll_ == 0) emit FirstLineMoved();
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (programScroll_ == 0) emit HorizontallyScrolled();
    });
    FontChanged();
}

TextPane::~TextPane() = default;

bool TextPane::SetText(Text text) {
    LineIndex lines;
    try {
        lines = std::move(spareLines_);
        lines.Rebuild(text);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Replace(std::move(text), std::move(lines));
    return true;
}

Text TextPane::TakeText() {
    std::optional<LineIndex> none;
    try {
        none.emplace();
    } catch (const std::bad_alloc&) {
        return {};
    }
    Text text = std::move(text_);
    spareLines_ = std::move(lines_);
    Replace(Text(), std::move(*none));
    return text;
}

void TextPane::Replace(Text text, LineIndex lines) {
    text_ = std::move(text);
    lines_ = std::move(lines);
    caret_ = anchor_ = 0;
    goalX_ = -1;
    widestSeen_ = 0;
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
    preedit_.clear();
    ClearLayouts();
    ++programScroll_;
    UpdateScrollRanges();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    --programScroll_;
    viewport()->update();
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

int TextPane::FirstVisibleLine() const { return verticalScrollBar()->value(); }

void TextPane::ScrollLines(int lines) {
    if (lines == 0) return;
    // In 64 bits: a scroll by INT_MAX from any line must not wrap around.
    const QScrollBar* bar = verticalScrollBar();
    const long long target = static_cast<long long>(bar->value()) + lines;
    ScrollVertically(
        static_cast<int>(std::clamp<long long>(target, bar->minimum(), bar->maximum())), false);
}

void TextPane::ScrollVertically(int value, bool user) {
    if (!user) ++programScroll_;
    verticalScrollBar()->setValue(value);
    if (!user) --programScroll_;
}

int TextPane::VisibleLineCount() const {
    return std::max(1, (viewport()->height() - kTop) / lineHeight_);
}

Text TextPane::SelectedText() const {
    return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TextPane::SetSelection(std::size_t anchor, std::size_t caret) {
    const std::size_t a = Normalised(anchor);
    MoveCaret(caret, true);
    if (anchor_ != a) {
        anchor_ = a;
        viewport()->update();
        emit CaretMoved();
    }
}

TextPane::Span TextPane::LineSpan(std::size_t line) const {
    Span span;
    span.start = lines_.LineStart(line);
    span.end = line + 1 < lines_.LineCount() ? lines_.LineStart(line + 1) : text_.size();
    span.contentEnd = ContentEnd(text_, span.start, span.end);
    return span;
}

std::size_t TextPane::ChunkOfColumn(const Span& span, std::size_t column) const {
    const std::size_t length = span.contentEnd - span.start;
    const std::size_t chunks = std::max<std::size_t>(1, (length + kChunk - 1) / kChunk);
    return std::min(column / kChunk, chunks - 1);
}

const TextPane::Chunk& TextPane::ChunkAt(std::size_t line, std::size_t index) const {
    for (const auto& chunk : layouts_) {
        if (chunk->line == line && chunk->index == index) return *chunk;
    }
    // Only the lines in view are kept; a view never holds this many.
    if (layouts_.size() >= 512) layouts_.clear();

    const Span span = LineSpan(line);
    auto chunk = std::make_unique<Chunk>();
    chunk->line = line;
    chunk->index = index;
    chunk->first = span.start + index * kChunk;
    chunk->length = std::min(kChunk, span.contentEnd - chunk->first);
    chunk->x = static_cast<qreal>(index * kChunk) * advance_;
    const bool last = chunk->first + chunk->length == span.contentEnd;

    const Glyphs& glyphs = GetGlyphs();
    QString shown(static_cast<qsizetype>(chunk->length) + 1, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(shown.data());
    QList<QTextLayout::FormatRange> formats;
    QTextCharFormat faint;
    QColor faintColour = palette().color(QPalette::Text);
    faintColour.setAlpha(kFaintAlpha);
    faint.setForeground(faintColour);
    const auto markFaint = [&](int at) {
        if (!formats.isEmpty() && formats.back().start + formats.back().length == at) {
            ++formats.back().length;
        } else {
            formats.append({at, 1, faint});
        }
    };
    for (std::size_t i = 0; i < chunk->length; ++i) {
        const unsigned char b = Byte(text_, chunk->first + i);
        out[i] = glyphs.shown[b];
        if (glyphs.faint[b]) markFaint(static_cast<int>(i));
    }
    qsizetype size = static_cast<qsizetype>(chunk->length);
    // A lone CR or LF ends the line like CR LF but gets a faint mark, so
    // that the three stay apart on screen.
    if (last && span.end - span.contentEnd == 1) {
        out[size] = text_[span.contentEnd] == '\r' ? kLoneCrMark : kLoneLfMark;
        markFaint(static_cast<int>(size));
        ++size;
    }
    shown.truncate(size);

    QTextLayout& layout = chunk->layout;
    layout.setText(shown);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(advance_ * kTabColumns);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.setFormats(formats);
    if (!preedit_.isEmpty() && caret_ >= chunk->first && caret_ <= chunk->first + chunk->length &&
        lines_.LineOf(caret_) == line && ChunkOfColumn(span, caret_ - span.start) == index) {
        layout.setPreeditArea(static_cast<int>(caret_ - chunk->first), preedit_);
    }
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(1e6);
        textLine.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    layouts_.push_back(std::move(chunk));
    return *layouts_.back();
}

void TextPane::ClearLayouts() const { layouts_.clear(); }

qreal TextPane::XOf(std::size_t offset) const {
    const std::size_t line = lines_.LineOf(offset);
    const Span span = LineSpan(line);
    const std::size_t column = std::min(offset, span.contentEnd) - span.start;
    const std::size_t index = ChunkOfColumn(span, column);
    const Chunk& chunk = ChunkAt(line, index);
    auto cursor = static_cast<int>(column - index * kChunk);
    if (offset == caret_ && !preedit_.isEmpty()) cursor += preeditCursor_;
    const QTextLine textLine = chunk.layout.lineAt(0);
    return chunk.x + (textLine.isValid() ? textLine.cursorToX(cursor) : 0);
}

std::size_t TextPane::OffsetAtX(std::size_t line, qreal x) const {
    const Span span = LineSpan(line);
    if (span.contentEnd == span.start) return span.start;
    const qreal chunkWidth = static_cast<qreal>(kChunk) * advance_;
    const std::size_t column =
        x <= 0 ? 0 : static_cast<std::size_t>(std::min(x / chunkWidth, 1e15)) * kChunk;
    const std::size_t index = ChunkOfColumn(span, column);
    const Chunk& chunk = ChunkAt(line, index);
    const QTextLine textLine = chunk.layout.lineAt(0);
    const int cursor = textLine.isValid() ? textLine.xToCursor(x - chunk.x) : 0;
    return chunk.first + std::min(static_cast<std::size_t>(std::max(cursor, 0)), chunk.length);
}

QRect TextPane::CharacterRect(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto line = static_cast<long long>(lines_.LineOf(offset));
    const auto row = line - FirstVisibleLine();
    const qreal x = XOf(offset);
    const qreal next = offset < text_.size() && !IsBreak(text_[offset]) ? XOf(offset + 1) : x;
    const int left = kMargin - horizontalScrollBar()->value() + qFloor(x);
    return QRect(left, kTop + static_cast<int>(row) * lineHeight_, std::max(1, qCeil(next - x)),
                 lineHeight_);
}

std::size_t TextPane::OffsetAt(QPoint point) const {
    const long long row = point.y() < kTop ? -1 : (point.y() - kTop) / lineHeight_;
    const long long line = std::clamp<long long>(FirstVisibleLine() + row, 0,
                                                 static_cast<long long>(lines_.LineCount()) - 1);
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return OffsetAtX(static_cast<std::size_t>(line), x);
}

QRect TextPane::CaretRect() const {
    QRect rect = CharacterRect(caret_);
    rect.setWidth(1);
    return rect;
}

QRect TextPane::BlockCaretRect() const {
    if (!blockSize_.isValid()) return {};
    return QRect(CaretRect().topLeft(), blockSize_);
}

QString TextPane::DisplayText(std::size_t start, std::size_t end) const {
    end = std::min(end, text_.size());
    if (start >= end) return {};
    const Glyphs& glyphs = GetGlyphs();
    QString shown(static_cast<qsizetype>(end - start), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(shown.data());
    for (std::size_t i = start; i < end; ++i) {
        const unsigned char b = Byte(text_, i);
        *out++ = IsBreak(static_cast<char>(b)) ? char16_t{b} : glyphs.shown[b];
    }
    return shown;
}

std::size_t TextPane::Normalised(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    // Between the CR and the LF of one line end is no place for the caret.
    if (offset > 0 && offset < text_.size() && text_[offset - 1] == '\r' && text_[offset] == '\n')
        --offset;
    return offset;
}

std::size_t TextPane::NextPosition(std::size_t offset) const {
    if (offset >= text_.size()) return text_.size();
    if (text_[offset] == '\r' && offset + 1 < text_.size() && text_[offset + 1] == '\n')
        return offset + 2;
    return offset + 1;
}

std::size_t TextPane::PreviousPosition(std::size_t offset) const {
    if (offset == 0) return 0;
    if (offset >= 2 && text_[offset - 1] == '\n' && text_[offset - 2] == '\r') return offset - 2;
    return offset - 1;
}

bool TextPane::IsWordByte(std::size_t offset) const {
    return GetGlyphs().word[Byte(text_, offset)];
}

std::size_t TextPane::NextWord(std::size_t offset) const {
    const std::size_t size = text_.size();
    std::size_t p = offset;
    if (p >= size) return size;
    if (IsBreak(text_[p])) return NextPosition(p);
    if (IsWordByte(p)) {
        while (p < size && IsWordByte(p)) ++p;
    } else {
        while (p < size && !IsWordByte(p) && !IsBlank(text_[p]) && !IsBreak(text_[p])) ++p;
    }
    while (p < size && IsBlank(text_[p])) ++p;
    return p;
}

std::size_t TextPane::PreviousWord(std::size_t offset) const {
    std::size_t p = offset;
    while (p > 0 && IsBlank(text_[p - 1])) --p;
    if (p == 0) return 0;
    if (IsBreak(text_[p - 1])) return p == offset ? PreviousPosition(p) : p;
    if (IsWordByte(p - 1)) {
        while (p > 0 && IsWordByte(p - 1)) --p;
    } else {
        while (p > 0 && !IsWordByte(p - 1) && !IsBlank(text_[p - 1]) && !IsBreak(text_[p - 1])) --p;
    }
    return p;
}

std::size_t TextPane::LineMove(std::size_t offset, long lines) {
    const auto line = static_cast<long long>(lines_.LineOf(offset));
    const long long target =
        std::clamp<long long>(line + lines, 0, static_cast<long long>(lines_.LineCount()) - 1);
    if (goalX_ < 0) goalX_ = XOf(offset);
    if (target == line) {
        // Qt's editors go to the start or end of the text on the first or last line.
        if (lines < 0) return 0;
        if (lines > 0) return text_.size();
    }
    return OffsetAtX(static_cast<std::size_t>(target), goalX_);
}

void TextPane::MoveCaret(std::size_t to, bool select, bool keepGoal) {
    to = Normalised(to);
    if (!keepGoal) goalX_ = -1;
    const bool moved = to != caret_ || (!select && anchor_ != caret_);
    const bool hadSelection = HasSelection();
    // The block may be drawn where the caret stands now: that place is
    // painted again without it.
    if (moved) UpdateCaret();
    caret_ = to;
    if (!select) anchor_ = to;
    EnsureCaretVisible();
    RestartBlink();
    if (hadSelection || HasSelection()) viewport()->update();
    if (!moved) return;
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition |
                                           Qt::ImAnchorPosition | Qt::ImSurroundingText);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(
            this, static_cast<int>(std::min<std::size_t>(caret_, std::numeric_limits<int>::max())));
        QAccessible::updateAccessibility(&event);
    }
    emit CaretMoved();
}

void TextPane::EnsureCaretVisible() {
    const auto line = static_cast<int>(lines_.LineOf(caret_));
    const int first = FirstVisibleLine();
    const int visible = VisibleLineCount();
    if (line < first) {
        ScrollVertically(line, true);
    } else if (line >= first + visible) {
        ScrollVertically(line - visible + 1, true);
    }
    QScrollBar* bar = horizontalScrollBar();
    const int x = qFloor(XOf(caret_));
    const int width = blockSize_.isValid() ? blockSize_.width() : 1;
    const int view = viewport()->width() - 2 * kMargin;
    if (x < bar->value()) {
        bar->setValue(std::max(0, x - view / 4));
    } else if (x + width > bar->value() + view) {
        // Lines are measured at the width of a digit; wider characters may
        // reach further, and the range grows to what the caret has seen.
        if (x + width > bar->maximum() + view) {
            widestSeen_ = std::max<qreal>(widestSeen_, x + width + view / 4);
            UpdateScrollRanges();
        }
        bar->setValue(x + width - view + view / 4);
    }
}

void TextPane::UpdateScrollRanges() {
    ++programScroll_;
    const auto lines = static_cast<int>(
        std::min<std::size_t>(lines_.LineCount(), std::numeric_limits<int>::max()));
    // Scrolls until the last line is on top, so that a pane with fewer lines
    // can still follow the other one line for line.
    verticalScrollBar()->setRange(0, lines - 1);
    verticalScrollBar()->setPageStep(VisibleLineCount());
    verticalScrollBar()->setSingleStep(1);
    const qreal widest =
        std::max(static_cast<qreal>(lines_.LongestLine() + 1) * advance_, widestSeen_);
    const int caretWidth = blockSize_.isValid() ? blockSize_.width() : 1;
    const int view = viewport()->width();
    const qreal room = std::min(widest + 2 * kMargin + caretWidth - view, 2e9);
    horizontalScrollBar()->setRange(0, std::max(0, qCeil(room)));
    horizontalScrollBar()->setPageStep(std::max(1, view));
    horizontalScrollBar()->setSingleStep(std::max(1, qRound(advance_)));
    --programScroll_;
}

void TextPane::FontChanged() {
    const QFontMetricsF metrics(font());
    lineHeight_ = std::max(1, qCeil(metrics.lineSpacing()));
    advance_ = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    ClearLayouts();
    UpdateScrollRanges();
    viewport()->update();
}

void TextPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        FontChanged();
    } else if (event->type() == QEvent::PaletteChange) {
        ClearLayouts();
        viewport()->update();
    }
}

void TextPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRanges();
}

void TextPane::scrollContentsBy(int, int) { viewport()->update(); }

void TextPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const std::size_t selStart = SelectionStart();
    const std::size_t selEnd = SelectionEnd();
    const int scrollX = horizontalScrollBar()->value();
    const qreal chunkWidth = static_cast<qreal>(kChunk) * advance_;
    const auto first = static_cast<std::size_t>(FirstVisibleLine());
    const auto leftmost = static_cast<std::size_t>(std::max(0, scrollX - kMargin) / chunkWidth);
    const auto rightmost = static_cast<std::size_t>((scrollX + viewport()->width()) / chunkWidth);
    const std::size_t caretLine = lines_.LineOf(caret_);

    for (std::size_t row = 0;; ++row) {
        const int y = kTop + static_cast<int>(row) * lineHeight_;
        const std::size_t line = first + row;
        if (y > area.bottom() || line >= lines_.LineCount()) break;
        if (y + lineHeight_ < area.top()) continue;
        const Span span = LineSpan(line);
        const std::size_t lastChunk = ChunkOfColumn(span, span.contentEnd - span.start);
        for (std::size_t index = std::min(leftmost, lastChunk);
             index <= std::min(rightmost, lastChunk); ++index) {
            const Chunk& chunk = ChunkAt(line, index);
            QList<QTextLayout::FormatRange> selection;
            const std::size_t from = std::max(selStart, chunk.first);
            const std::size_t to = std::min(selEnd, chunk.first + chunk.length);
            if (from < to) {
                selection.append(
                    {static_cast<int>(from - chunk.first), static_cast<int>(to - from), selected});
            }
            const QPointF origin(kMargin - scrollX + chunk.x, y);
            chunk.layout.draw(&painter, origin, selection);
            // A selected line end shows as a selected cell after the line.
            if (index == lastChunk && span.end > span.contentEnd && selStart <= span.contentEnd &&
                selEnd > span.contentEnd) {
                const QTextLine textLine = chunk.layout.lineAt(0);
                const qreal endX =
                    textLine.isValid() ? textLine.cursorToX(static_cast<int>(chunk.length)) : 0;
                painter.fillRect(QRectF(origin.x() + endX, y, advance_, lineHeight_),
                                 selected.background());
            }
        }
        if (line == caretLine && caretShown_ && hasFocus()) {
            if (blockSize_.isValid()) {
                // Inverting keeps the character under the caret readable, as
                // a solid system caret does.
                painter.save();
                painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                painter.fillRect(BlockCaretRect(), Qt::white);
                painter.restore();
            } else {
                painter.fillRect(CaretRect(), palette().color(QPalette::Text));
            }
        }
    }
}

void TextPane::RestartBlink() {
    caretShown_ = hasFocus();
    // The flash time is a whole cycle: half of it between two inversions.
    const int half = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && half > 0) {
        blink_.start(half, this);
    } else {
        blink_.stop();
    }
    UpdateCaret();
}

void TextPane::UpdateCaret() {
    // The caret's line, whole: the block may reach past the character.
    const QRect caret = CaretRect();
    viewport()->update(
        QRect(0, caret.top(), viewport()->width(), std::max(caret.height(), blockSize_.height())));
}

void TextPane::SetBlockCaret(QSize size) {
    blockSize_ = size;
    UpdateScrollRanges();
    RestartBlink();
}

void TextPane::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        UpdateCaret();
    } else if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
    } else if (event->timerId() == autoScroll_.timerId()) {
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
            DragTo(dragAt_);
        } else {
            autoScroll_.stop();
        }
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TextPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

bool TextPane::ApplyEdit(std::size_t offset, std::size_t removedLength, std::string_view inserted) {
    try {
        // Room for the index first: after the text has changed, nothing may fail.
        const auto breaks = static_cast<std::size_t>(
            std::count_if(inserted.begin(), inserted.end(), [](char c) { return IsBreak(c); }));
        lines_.Reserve(breaks + 1);
        text_.replace(offset, removedLength, inserted);
    } catch (const std::bad_alloc&) {
        return false;
    }
    lines_.Update(text_, offset, removedLength, inserted.size());
    ClearLayouts();
    UpdateScrollRanges();
    viewport()->update();
    return true;
}

void TextPane::TrimUndo() {
    while (undoBytes_ > kUndoBudget && undo_.size() > 1) {
        undoBytes_ -= undo_.front().removed.size() + undo_.front().inserted.size();
        undo_.erase(undo_.begin());
    }
}

void TextPane::Replace(std::size_t from, std::size_t to, std::string_view bytes, bool typing) {
    from = std::min(from, text_.size());
    to = std::clamp(to, from, text_.size());
    if (from == to && bytes.empty()) return;
    Edit edit;
    try {
        edit.offset = from;
        edit.removed = text_.substr(from, to - from);
        edit.inserted = Text(bytes);
    } catch (const std::bad_alloc&) {
        return;
    }
    edit.anchorBefore = anchor_;
    edit.caretBefore = caret_;
    edit.typing = typing;
    if (!ApplyEdit(from, to - from, bytes)) return;
    redo_.clear();
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    if (typing && last != nullptr && last->typing && edit.removed.empty() &&
        last->offset + last->inserted.size() == from) {
        last->inserted += edit.inserted;
    } else {
        undo_.push_back(std::move(edit));
        last = &undo_.back();
    }
    undoBytes_ += bytes.size() + (to - from);
    TrimUndo();
    if (QAccessible::isActive()) {
        // A typed character removed nothing; any other edit is the last step.
        const QString removed = typing || undo_.empty()
                                    ? QString()
                                    : ToDisplay(undo_.back().removed, DisplayMode::Cell);
        QAccessibleTextUpdateEvent event(
            this, static_cast<int>(std::min<std::size_t>(from, std::numeric_limits<int>::max())),
            removed, DisplayText(from, from + bytes.size()));
        QAccessible::updateAccessibility(&event);
    }
    emit TextEdited();
    MoveCaret(from + bytes.size(), false);
}

void TextPane::InsertText(std::string_view bytes) {
    Replace(SelectionStart(), SelectionEnd(), bytes);
}

void TextPane::Undo() {
    if (undo_.empty()) return;
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    if (!ApplyEdit(edit.offset, edit.inserted.size(), edit.removed)) {
        undo_.push_back(std::move(edit));
        return;
    }
    undoBytes_ -= edit.removed.size() + edit.inserted.size();
    const std::size_t anchor = edit.anchorBefore;
    const std::size_t caret = edit.caretBefore;
    edit.typing = false;
    redo_.push_back(std::move(edit));
    emit TextEdited();
    MoveCaret(anchor, false);
    MoveCaret(caret, true);
}

void TextPane::Redo() {
    if (redo_.empty()) return;
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    if (!ApplyEdit(edit.offset, edit.removed.size(), edit.inserted)) {
        redo_.push_back(std::move(edit));
        return;
    }
    const std::size_t caret = edit.offset + edit.inserted.size();
    undoBytes_ += edit.removed.size() + edit.inserted.size();
    undo_.push_back(std::move(edit));
    emit TextEdited();
    MoveCaret(caret, false);
}

void TextPane::Copy() const {
    if (!HasSelection()) return;
    const Text bytes = SelectedText();
    auto mime = std::make_unique<QMimeData>();
    mime->setText(ClipboardText(bytes));
    mime->setData(QLatin1String(kBytesMime),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

void TextPane::Cut() {
    if (!HasSelection()) return;
    Copy();
    Replace(SelectionStart(), SelectionEnd(), {});
}

void TextPane::Paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr) return;
    Text bytes;
    if (mime->hasFormat(QLatin1String(kBytesMime))) {
        const QByteArray raw = mime->data(QLatin1String(kBytesMime));
        bytes.assign(raw.constData(), static_cast<std::size_t>(raw.size()));
        // A text never holds byte 0, whoever wrote the clipboard.
        std::erase(bytes, '\0');
    } else if (mime->hasText()) {
        bytes = FromDisplay(mime->text(), DisplayMode::Pane);
    }
    if (bytes.empty()) return;
    InsertText(bytes);
}

void TextPane::SelectAll() {
    const std::size_t caret = caret_;
    anchor_ = 0;
    caret_ = text_.size();
    viewport()->update();
    if (caret != caret_ || HasSelection()) emit CaretMoved();
}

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
    const Span span = LineSpan(lines_.LineOf(caret_));
    const long page = VisibleLineCount();
    switch (found->to) {
        case To::Next:
            // A selection collapses to its end, as in Qt's own editors.
            MoveCaret(!select && HasSelection() ? SelectionEnd() : NextPosition(caret_), select);
            break;
        case To::Previous:
            MoveCaret(!select && HasSelection() ? SelectionStart() : PreviousPosition(caret_),
                      select);
            break;
        case To::NextWord:
            MoveCaret(NextWord(caret_), select);
            break;
        case To::PreviousWord:
            MoveCaret(PreviousWord(caret_), select);
            break;
        case To::LineStart:
            MoveCaret(span.start, select);
            break;
        case To::LineEnd:
            MoveCaret(span.contentEnd, select);
            break;
        case To::Start:
            MoveCaret(0, select);
            break;
        case To::End:
            MoveCaret(text_.size(), select);
            break;
        case To::Down:
        case To::Up: {
            const std::size_t to = LineMove(caret_, found->to == To::Down ? 1 : -1);
            MoveCaret(to, select, true);
            break;
        }
        case To::PageDown:
        case To::PageUp: {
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
            Replace(caret_, NextPosition(caret_), {});
        }
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(caret_, NextWord(caret_), {});
        }
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(PreviousWord(caret_), caret_, {});
        }
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        // A CR LF goes as one step, as it came in.
        if (HasSelection()) {
            InsertText({});
        } else {
            Replace(PreviousPosition(caret_), caret_, {});
        }
    } else {
        return false;
    }
    return true;
}

void TextPane::keyPressEvent(QKeyEvent* event) {
    if (HandleMoveKey(event) || HandleEditKey(event)) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() != 0x7F;
    });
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
    add("Вставить", QKeySequence::Paste, mime != nullptr && mime->hasText(), [this] { Paste(); });
    add("Удалить", QKeySequence::Delete, HasSelection(), [this] { InsertText({}); });
    menu.addSeparator();
    add("Выбрать все", QKeySequence::SelectAll, !text_.empty(), [this] { SelectAll(); });
    menu.exec(event->globalPos());
}

void TextPane::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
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
    selectingWords_ = false;
    selectingLines_ = false;
    if (tripleClick_.isActive() &&
        (at - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClick_.stop();
        const Span span = LineSpan(lines_.LineOf(offset));
        selectingLines_ = true;
        dragOrigin_ = span.start;
        dragOriginEnd_ = span.end;
        MoveCaret(span.start, false);
        MoveCaret(span.end, true);
        return;
    }
    MoveCaret(offset, (event->modifiers() & Qt::ShiftModifier) != 0);
    dragOrigin_ = dragOriginEnd_ = anchor_;
}

void TextPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const auto [start, end] = WordAt(OffsetAt(at));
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
    dragAt_ = event->position().toPoint();
    DragTo(dragAt_);
    // Held outside the view, the selection goes on growing as the view scrolls.
    if (viewport()->rect().contains(dragAt_)) {
        autoScroll_.stop();
    } else if (!autoScroll_.isActive()) {
        autoScroll_.start(50, this);
    }
}

std::pair<std::size_t, std::size_t> TextPane::WordAt(std::size_t offset) const {
    std::size_t start = std::min(offset, text_.size());
    std::size_t end = start;
    if (start < text_.size() && IsWordByte(start)) {
        while (start > 0 && IsWordByte(start - 1)) --start;
        while (end < text_.size() && IsWordByte(end)) ++end;
    } else {
        end = NextPosition(start);
    }
    return {start, end};
}

void TextPane::DragTo(QPoint at) {
    const std::size_t offset = OffsetAt(at);
    if (selectingLines_ || selectingWords_) {
        // Whole lines or words grow from the one first clicked.
        std::pair<std::size_t, std::size_t> unit = WordAt(offset);
        if (selectingLines_) {
            const Span span = LineSpan(lines_.LineOf(offset));
            unit = {span.start, span.end};
        }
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
    if (event->button() != Qt::LeftButton || !HasSelection()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection())
        clipboard->setText(ClipboardText(SelectedText()), QClipboard::Selection);
}

void TextPane::inputMethodEvent(QInputMethodEvent* event) {
    const bool changes = !event->commitString().isEmpty() || event->replacementLength() > 0;
    if (changes) {
        std::size_t from = SelectionStart();
        std::size_t to = SelectionEnd();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const auto start = static_cast<long long>(caret_) + event->replacementStart();
            from = static_cast<std::size_t>(
                std::clamp<long long>(start, 0, static_cast<long long>(text_.size())));
            to =
                std::min(text_.size(), from + static_cast<std::size_t>(event->replacementLength()));
        }
        Replace(from, to, FromDisplay(event->commitString(), DisplayMode::Cell));
    }
    preedit_ = event->preeditString();
    preeditCursor_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) preeditCursor_ = attribute.start;
    }
    if (!preedit_.isEmpty() && HasSelection()) InsertText({});
    ClearLayouts();
    viewport()->update();
    event->accept();
}

QVariant TextPane::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Input methods get the caret's line, cut to a window around the caret
    // for very long lines.
    constexpr std::size_t kAround = 1024;
    const Span span = LineSpan(lines_.LineOf(caret_));
    const std::size_t from = std::max(span.start, caret_ > kAround ? caret_ - kAround : 0);
    const std::size_t to = std::min(span.contentEnd, caret_ + kAround);
    const auto relative = [&](std::size_t offset) {
        return static_cast<int>(std::clamp(offset, from, to) - from);
    };
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine);
        case Qt::ImCursorRectangle:
            return QRectF(CaretRect().translated(viewport()->pos()));
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return relative(caret_);
        case Qt::ImAnchorPosition:
            return relative(anchor_);
        case Qt::ImAbsolutePosition:
            return static_cast<qlonglong>(caret_);
        case Qt::ImSurroundingText:
            return DisplayText(from, to);
        case Qt::ImTextBeforeCursor:
            return DisplayText(from, caret_);
        case Qt::ImTextAfterCursor:
            return DisplayText(caret_, to);
        case Qt::ImCurrentSelection:
            return DisplayText(SelectionStart(),
                               std::min(SelectionEnd(), SelectionStart() + kAround));
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace runeshift
