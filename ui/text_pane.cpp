// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_pane.hpp"

#include <malloc.h>

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <array>
#include <limits>

#include "display_codec.hpp"
#include "text_pane_accessible.hpp"
#include "windows1251.hpp"

namespace runeshift {

namespace {

constexpr int kMargin = 4;  // left of the text, as Qt's own editors leave
constexpr int kTop = 2;
// A line is laid out in pieces of this many bytes, so that a text of one long
// line costs per frame what the view shows, not what the line holds.
constexpr std::size_t kChunk = 4096;
constexpr int kTabColumns = 8;
// What a lone CR or LF is drawn as at the end of its line: the carriage goes
// back, the paper moves up a line. The control pictures U+240D and U+240A
// come from a fallback font in which, at the panes' size, they are specks
// of a few pixels that cannot be told apart.
constexpr char16_t kLoneCrPicture = 0x2190;  // ←
constexpr char16_t kLoneLfPicture = 0x2193;  // ↓
// Faint marks: control pictures, the undefined byte and lone line ends.
constexpr int kFaintAlpha = 110;
struct Glyphs {
    std::array<char16_t, 256> shown{};
    std::array<bool, 256> faint{};
};

const Glyphs& GetGlyphs() {
    static const Glyphs glyphs = [] {
        Glyphs g;
        for (std::size_t b = 0; b < 256; ++b) {
            g.shown[b] = static_cast<char16_t>(kWindows1251CodePoints[b]);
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
        // DEL has no picture of its own in the fonts and the soft hyphen no
        // width: each gets a faint mark a column wide, so that every byte
        // takes its column and the caret visibly passes it.
        g.shown[0x7F] = 0x2421;  // ␡
        g.faint[0x7F] = true;
        g.shown[0xAD] = 0x2010;  // ‐
        g.faint[0xAD] = true;
        return g;
    }();
    return glyphs;
}

// The column after `bytes` drawn from column `column` on: one each, a tab to
// the next tab stop.
[[nodiscard]] std::size_t ColumnAfter(std::string_view bytes, std::size_t column = 0) {
    std::size_t at = 0;
    for (std::size_t tab = bytes.find('\t'); tab != std::string_view::npos;
         tab = bytes.find('\t', at)) {
        column += tab - at;
        column = (column / kTabColumns + 1) * kTabColumns;
        at = tab + 1;
    }
    return column + (bytes.size() - at);
}

// The same over the bytes of [from, to) of a pane's text.
[[nodiscard]] std::size_t ColumnAfter(const PaneText& text, std::size_t from, std::size_t to) {
    const auto [first, second] = text.Pieces(from, to);
    return ColumnAfter(second, ColumnAfter(first));
}

[[nodiscard]] bool HoldsTab(const PaneText& text, std::size_t from, std::size_t to) {
    const auto [first, second] = text.Pieces(from, to);
    return first.find('\t') != std::string_view::npos ||
           second.find('\t') != std::string_view::npos;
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
    if (!model_.Reset(std::move(text))) return false;
    Reset();
    return true;
}

Text TextPane::TakeText() {
    Text text = model_.Take();
    Reset();
    return text;
}

void TextPane::Reset() {
    caret_ = anchor_ = 0;
    goalX_ = -1;
    widestSeen_ = 0;
    widestColumns_ = 0;
    // Lines with tabs draw wider than their bytes: the widest as drawn sets
    // the horizontal range. One pass, and only over a text that has a tab.
    if (const std::string_view bytes = model_.Bytes(); bytes.find('\t') != std::string_view::npos) {
        const LineIndex& lines = model_.Lines();
        for (std::size_t line = 0; line < lines.LineCount(); ++line) {
            const PaneText::Span span = model_.LineSpan(line);
            const std::string_view content = bytes.substr(span.start, span.contentEnd - span.start);
            if (content.find('\t') != std::string_view::npos)
                widestColumns_ = std::max(widestColumns_, ColumnAfter(content));
        }
    }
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

Text TextPane::SelectedText() const { return model_.Copy(SelectionStart(), SelectionEnd()); }

void TextPane::SetSelection(std::size_t anchor, std::size_t caret) {
    const std::size_t a = model_.Normalised(anchor);
    MoveCaret(caret, true);
    if (anchor_ != a) {
        anchor_ = a;
        viewport()->update();
        emit CaretMoved();
    }
}

std::size_t TextPane::ChunkOfColumn(const PaneText::Span& span, std::size_t column) const {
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

    const PaneText::Span span = model_.LineSpan(line);
    auto chunk = std::make_unique<Chunk>();
    chunk->line = line;
    chunk->index = index;
    chunk->first = span.start + index * kChunk;
    chunk->length = std::min(kChunk, span.contentEnd - chunk->first);
    // Placed by the columns before it as drawn, tabs included.
    const std::size_t column = index == 0 ? 0 : ColumnAfter(model_, span.start, chunk->first);
    chunk->x = static_cast<qreal>(column) * advance_;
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
        const auto b = static_cast<unsigned char>(model_.At(chunk->first + i));
        out[i] = glyphs.shown[b];
        if (glyphs.faint[b]) markFaint(static_cast<int>(i));
    }
    qsizetype size = static_cast<qsizetype>(chunk->length);
    // A lone CR or LF ends the line like CR LF but gets a faint mark, so
    // that the three stay apart on screen.
    if (last && span.end - span.contentEnd == 1) {
        out[size] = model_.At(span.contentEnd) == '\r' ? kLoneCrPicture : kLoneLfPicture;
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
    // A piece that starts between two tab stops has its stops where the
    // line's are, not where they would be were the piece a line of its own.
    if (const std::size_t shift = column % kTabColumns;
        shift != 0 && HoldsTab(model_, chunk->first, chunk->first + chunk->length)) {
        QList<QTextOption::Tab> stops;
        const std::size_t count = chunk->length + 1;
        stops.reserve(static_cast<qsizetype>(count));
        for (std::size_t k = 0; k < count; ++k) {
            stops.append(QTextOption::Tab(
                static_cast<qreal>(kTabColumns - shift + k * kTabColumns) * advance_,
                QTextOption::LeftTab));
        }
        option.setTabs(stops);
    }
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.setFormats(formats);
    if (!preedit_.isEmpty() && caret_ >= chunk->first && caret_ <= chunk->first + chunk->length &&
        model_.Lines().LineOf(caret_) == line &&
        ChunkOfColumn(span, caret_ - span.start) == index) {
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
    const std::size_t line = model_.Lines().LineOf(offset);
    const PaneText::Span span = model_.LineSpan(line);
    const std::size_t column = std::min(offset, span.contentEnd) - span.start;
    const std::size_t index = ChunkOfColumn(span, column);
    const Chunk& chunk = ChunkAt(line, index);
    auto cursor = static_cast<int>(column - index * kChunk);
    if (offset == caret_ && !preedit_.isEmpty()) cursor += preeditCursor_;
    const QTextLine textLine = chunk.layout.lineAt(0);
    return chunk.x + (textLine.isValid() ? textLine.cursorToX(cursor) : 0);
}

std::size_t TextPane::OffsetAtX(std::size_t line, qreal x) const {
    const PaneText::Span span = model_.LineSpan(line);
    if (span.contentEnd == span.start) return span.start;
    const qreal chunkWidth = static_cast<qreal>(kChunk) * advance_;
    const std::size_t column =
        x <= 0 ? 0 : static_cast<std::size_t>(std::min(x / chunkWidth, 1e15)) * kChunk;
    std::size_t index = ChunkOfColumn(span, column);
    // Tabs only ever push a piece further right than its bytes would: the
    // piece under x is this one or one before it.
    while (index > 0 && ChunkAt(line, index).x > x) --index;
    const Chunk& chunk = ChunkAt(line, index);
    const QTextLine textLine = chunk.layout.lineAt(0);
    const int cursor = textLine.isValid() ? textLine.xToCursor(x - chunk.x) : 0;
    return chunk.first + std::min(static_cast<std::size_t>(std::max(cursor, 0)), chunk.length);
}

QRect TextPane::CharacterRect(std::size_t offset) const {
    offset = std::min(offset, model_.Size());
    const auto line = static_cast<long long>(model_.Lines().LineOf(offset));
    const auto row = line - FirstVisibleLine();
    const qreal x = XOf(offset);
    const qreal next =
        offset < model_.Size() && !IsLineBreak(model_.At(offset)) ? XOf(offset + 1) : x;
    const int left = kMargin - horizontalScrollBar()->value() + qFloor(x);
    return QRect(left, kTop + static_cast<int>(row) * lineHeight_, std::max(1, qCeil(next - x)),
                 lineHeight_);
}

std::size_t TextPane::OffsetAt(QPoint point) const {
    const long long row = point.y() < kTop ? -1 : (point.y() - kTop) / lineHeight_;
    const long long line = std::clamp<long long>(
        FirstVisibleLine() + row, 0, static_cast<long long>(model_.Lines().LineCount()) - 1);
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
    end = std::min(end, model_.Size());
    if (start >= end) return {};
    const Glyphs& glyphs = GetGlyphs();
    QString shown(static_cast<qsizetype>(end - start), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(shown.data());
    const auto [first, second] = model_.Pieces(start, end);
    for (const std::string_view piece : {first, second}) {
        for (const char c : piece) {
            const auto b = static_cast<unsigned char>(c);
            *out++ = IsLineBreak(c) ? char16_t{b} : glyphs.shown[b];
        }
    }
    return shown;
}

std::size_t TextPane::LineMove(std::size_t offset, long lines) {
    const auto line = static_cast<long long>(model_.Lines().LineOf(offset));
    const long long target = std::clamp<long long>(
        line + lines, 0, static_cast<long long>(model_.Lines().LineCount()) - 1);
    if (goalX_ < 0) goalX_ = XOf(offset);
    if (target == line) {
        // Qt's editors go to the start or end of the text on the first or last line.
        if (lines < 0) return 0;
        if (lines > 0) return model_.Size();
    }
    return OffsetAtX(static_cast<std::size_t>(target), goalX_);
}

void TextPane::MoveCaret(std::size_t to, bool select, bool keepGoal) {
    to = model_.Normalised(to);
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
    const auto line = static_cast<int>(model_.Lines().LineOf(caret_));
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
        std::min<std::size_t>(model_.Lines().LineCount(), std::numeric_limits<int>::max()));
    // Scrolls until the last line is on top, so that a pane with fewer lines
    // can still follow the other one line for line.
    verticalScrollBar()->setRange(0, lines - 1);
    verticalScrollBar()->setPageStep(VisibleLineCount());
    verticalScrollBar()->setSingleStep(1);
    const qreal widest = std::max(
        static_cast<qreal>(std::max(model_.Lines().LongestLine(), widestColumns_) + 1) * advance_,
        widestSeen_);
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
    const std::size_t caretLine = model_.Lines().LineOf(caret_);

    for (std::size_t row = 0;; ++row) {
        const int y = kTop + static_cast<int>(row) * lineHeight_;
        const std::size_t line = first + row;
        if (y > area.bottom() || line >= model_.Lines().LineCount()) break;
        if (y + lineHeight_ < area.top()) continue;
        const PaneText::Span span = model_.LineSpan(line);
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

void TextPane::TextChanged(std::size_t linesBefore) {
    // Of the layouts kept, those of the lines the change touched go, and
    // those after it are renumbered and moved by what it added: a keystroke
    // lays out one line again, not the view. The change reaches from the
    // line before it (whose line end it may have changed) to the line that
    // holds its end.
    const PaneText::Change& change = model_.LastChange();
    const LineIndex& lines = model_.Lines();
    const std::size_t first = lines.LineOf(change.offset > 0 ? change.offset - 1 : 0);
    const std::size_t last = lines.LineOf(change.offset + change.inserted);
    const std::size_t linesNow = lines.LineCount();
    // The last line touched as it was numbered before.
    const std::size_t lastBefore = last + linesBefore - linesNow;
    if (!preedit_.isEmpty()) {
        // The text being composed is laid out at the caret: it goes wholly.
        ClearLayouts();
    } else {
        std::erase_if(layouts_, [&](const std::unique_ptr<Chunk>& chunk) {
            return chunk->line >= first && chunk->line <= lastBefore;
        });
        for (const auto& chunk : layouts_) {
            if (chunk->line < first) continue;
            chunk->line = chunk->line + linesNow - linesBefore;
            chunk->first = chunk->first + change.inserted - change.removed;
        }
    }
    UpdateScrollRanges();
    // Only the lines touched are painted again; when lines came or went,
    // all below them too, and all in view when that was above the view.
    const bool moved = linesNow != linesBefore;
    const auto firstVisible = static_cast<std::size_t>(FirstVisibleLine());
    if (moved && first < firstVisible) {
        viewport()->update();
        return;
    }
    // Rows in view, the one shown in part at the bottom included.
    const std::size_t lastVisible = firstVisible + static_cast<std::size_t>(VisibleLineCount());
    const std::size_t from = std::max(first, firstVisible);
    const std::size_t to = moved ? lastVisible : std::min(last, lastVisible);
    if (from > to) return;
    const int top =
        from == firstVisible ? 0 : kTop + static_cast<int>(from - firstVisible) * lineHeight_;
    const int bottom =
        moved ? viewport()->height() : kTop + static_cast<int>(to - firstVisible + 1) * lineHeight_;
    viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
}

void TextPane::Replace(std::size_t from, std::size_t to, std::string_view bytes, bool typing) {
    // What assistive tools are told was taken out, read before it goes.
    QString removed;
    const bool tell = QAccessible::isActive();
    if (tell) {
        removed = ToDisplay(model_.Copy(from, to), DisplayMode::Cell);
    }
    const std::size_t lines = model_.Lines().LineCount();
    const Result<PaneText::Change> change =
        model_.Replace(from, to, bytes, {anchor_, caret_}, typing);
    if (!change || !change.value().Changed()) return;
    const PaneText::Change& done = change.value();
    TextChanged(lines);
    if (tell) {
        QAccessibleTextUpdateEvent event(
            this,
            static_cast<int>(std::min<std::size_t>(done.offset, std::numeric_limits<int>::max())),
            removed, DisplayText(done.offset, done.offset + done.inserted));
        QAccessible::updateAccessibility(&event);
    }
    emit TextEdited();
    MoveCaret(done.offset + done.inserted, false);
}

void TextPane::InsertText(std::string_view bytes) {
    Replace(SelectionStart(), SelectionEnd(), bytes);
}

void TextPane::Undo() {
    if (!model_.CanUndo()) return;
    const std::size_t lines = model_.Lines().LineCount();
    const Result<PaneText::Selection> restored = model_.Undo({anchor_, caret_});
    if (!restored) return;
    TextChanged(lines);
    emit TextEdited();
    MoveCaret(restored.value().anchor, false);
    MoveCaret(restored.value().caret, true);
}

void TextPane::Redo() {
    if (!model_.CanRedo()) return;
    const std::size_t lines = model_.Lines().LineCount();
    const Result<PaneText::Selection> restored = model_.Redo({anchor_, caret_});
    if (!restored) return;
    TextChanged(lines);
    emit TextEdited();
    MoveCaret(restored.value().caret, false);
}

}  // namespace runeshift
