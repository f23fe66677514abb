/*
 * Answers an assistive tool's questions about a QTextEdit from a plain-text copy of its document.
 * ReadableDocumentText makes that copy one character for one, so an offset into it is also a
 * cursor position in the document, and both kinds are mixed freely below. SpanAt turns an offset
 * into a character, word or line through a temporary cursor, asking TableRowAt first for lines.
 * The text queries build on it and leave other units to the toolkit's own implementation.
 * Selection, caret and scrolling calls act on the edit itself.
 */
#include "read_only_text.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

namespace ui {

namespace {

// Every table of the document, nested ones included.
void CollectTables(QTextFrame* frame, QList<QTextTable*>& tables) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) tables << table;
        // A table is listed before the tables inside it, and TableRowAt depends on this order.
        CollectTables(child, tables);
    }
}

QList<QTextTable*> TablesOf(const QTextDocument& document) {
    QList<QTextTable*> tables;
    CollectTables(document.rootFrame(), tables);
    return tables;
}

// The marks a document keeps where a frame (a table, a table cell) begins and ends, as the
// toolkit writes them: two of Unicode's noncharacters.
constexpr char16_t kFrameStart = 0xfdd0;
constexpr char16_t kFrameEnd = 0xfdd1;

bool IsBreak(QChar c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == kFrameStart ||
           c == kFrameEnd || c == QLatin1Char('\n');
}

}  // namespace

// Each character of the document gives exactly one character here; adding or dropping one would
// shift the offsets that carets, selections and rectangles rely on. With A, B over C, D the marks
// after A and C become tabs and the one after B stays a line break, so the rows read "A tab B" and
// "C tab D".
QString ReadableDocumentText(const QTextDocument& document) {
    // The last paragraph's end is no character of the text.
    const int count = std::max(0, document.characterCount() - 1);
    QString text;
    text.reserve(count);
    for (int p = 0; p < count; ++p) {
        const QChar c = document.characterAt(p);
        if (IsBreak(c))
            text += QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            text += QLatin1Char(' ');
        else
            text += c;
    }
    // A cell's end is followed by the next cell of its row: a tab, not a line break.
    for (QTextTable* table : TablesOf(document)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // A merged cell is returned for every grid place it covers; only its top left
                // place is handled.
                if (!cell.isValid() || cell.row() != row || cell.column() != column) continue;
                const int end = cell.lastPosition();
                // The last cell of a row keeps its line break. In a table of three columns, a cell
                // at column 1 spanning two gives 1 + 2 = 3, which is not below 3, so it counts as
                // last.
                if (cell.column() + cell.columnSpan() < table->columns() && end >= 0 &&
                    end < count && text.at(end) == QLatin1Char('\n'))
                    text[end] = QLatin1Char('\t');
            }
        }
    }
    return text;
}

// The span's end is the position of the break after the row, which is left out. If A, B, C, D
// stand at 1, 3, 5, 7 with marks between them, position 3 gives 1 to 4, read as "A tab B".
std::optional<TextSpan> TableRowAt(const QTextDocument& document, int position) {
    // The innermost table around the position: nested tables come after their parents.
    QTextTable* around = nullptr;
    for (QTextTable* table : TablesOf(document)) {
        if (table->firstPosition() <= position && position <= table->lastPosition()) around = table;
    }
    if (!around) return std::nullopt;
    const QTextTableCell cell = around->cellAt(position);
    if (!cell.isValid()) return std::nullopt;
    const QTextTableCell first = around->cellAt(cell.row(), 0);
    const QTextTableCell last = around->cellAt(cell.row(), around->columns() - 1);
    if (!first.isValid() || !last.isValid()) return std::nullopt;
    return TextSpan{first.firstPosition(), last.lastPosition()};
}

ReadOnlyTextAccessible::ReadOnlyTextAccessible(QTextEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

// The cast holds because the constructor takes nothing but a QTextEdit. Callers use the result
// unchecked, so the edit must still exist.
QTextEdit* ReadOnlyTextAccessible::edit() const { return static_cast<QTextEdit*>(widget()); }

void* ReadOnlyTextAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The cast matters: with two base classes the text interface lies at its own address within
    // the object, and the void pointer would lose that adjustment.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessible::State ReadOnlyTextAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // The constructor gives the role of an editable text; these flags tell tools that it can be
    // read and selected but not changed.
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

// The copy is rebuilt only when the document's revision has changed; the initial -1 forces the
// first build. The reference shows new text after a later rebuild, so don't keep it across changes
// to the document.
const QString& ReadOnlyTextAccessible::Readable() const {
    const QTextDocument* document = edit()->document();
    if (document->revision() != readableRevision_) {
        readable_ = ReadableDocumentText(*document);
        readableRevision_ = document->revision();
    }
    return readable_;
}

std::optional<TextSpan> ReadOnlyTextAccessible::SpanAt(
    int offset, QAccessible::TextBoundaryType boundaryType) const {
    const int count = characterCount();
    offset = std::clamp(offset, 0, count);
    QTextDocument* document = edit()->document();
    // A cursor of its own, so the visible caret and selection stay where they are.
    QTextCursor cursor(document);
    cursor.setPosition(offset);
    int start = offset;
    switch (boundaryType) {
        case QAccessible::CharBoundary:
            cursor.movePosition(QTextCursor::NextCharacter);
            break;
        case QAccessible::WordBoundary:
            // A word with the spaces after it, as screen readers expect of a word boundary.
            cursor.movePosition(QTextCursor::StartOfWord);
            start = cursor.position();
            // In "one two", offset 1 gives start 0 and next word 4, so the unit is "one " with its
            // space.
            cursor.movePosition(QTextCursor::NextWord);
            break;
        case QAccessible::LineBoundary:
            if (const std::optional<TextSpan> row = TableRowAt(*document, offset)) return row;
            cursor.movePosition(QTextCursor::StartOfLine);
            start = cursor.position();
            cursor.movePosition(QTextCursor::EndOfLine);
            break;
        default:
            // Sentences and paragraphs by the text's own breaks, where a table row is one
            // paragraph.
            return std::nullopt;
    }
    // At the very end of the text the cursor cannot advance, and the span is empty.
    return TextSpan{start, std::clamp(cursor.position(), start, count)};
}

void ReadOnlyTextAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    const QTextCursor cursor = edit()->textCursor();
    if (selectionIndex == 0 && cursor.hasSelection()) {
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    } else {
        *startOffset = *endOffset = 0;
    }
}

int ReadOnlyTextAccessible::selectionCount() const {
    return edit()->textCursor().hasSelection() ? 1 : 0;
}

// The edit holds a single selection, so adding one replaces the current one.
void ReadOnlyTextAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void ReadOnlyTextAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    QTextCursor cursor = edit()->textCursor();
    cursor.clearSelection();
    edit()->setTextCursor(cursor);
}

// The start becomes the anchor and the end the caret. Offsets 5 and 2 select backwards with the
// caret at 2, while selection() still reports 2 to 5. Equal offsets leave no selection.
void ReadOnlyTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const int count = characterCount();
    QTextCursor cursor = edit()->textCursor();
    cursor.setPosition(std::clamp(startOffset, 0, count));
    cursor.setPosition(std::clamp(endOffset, 0, count), QTextCursor::KeepAnchor);
    // textCursor() hands out a copy, so a change takes effect only once it is set back.
    edit()->setTextCursor(cursor);
}

int ReadOnlyTextAccessible::cursorPosition() const { return edit()->textCursor().position(); }

void ReadOnlyTextAccessible::setCursorPosition(int position) {
    QTextCursor cursor = edit()->textCursor();
    // Moving without keeping the anchor also drops any selection.
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    edit()->setTextCursor(cursor);
}

QString ReadOnlyTextAccessible::text(int startOffset, int endOffset) const {
    const QString& all = Readable();
    const int count = int(all.size());
    const int start = std::clamp(startOffset, 0, count);
    // A negative end means the end of the text; an end before the start gives an empty string.
    const int end = endOffset < 0 ? count : std::clamp(endOffset, start, count);
    return all.mid(start, end - start);
}

QString ReadOnlyTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    const std::optional<TextSpan> span = SpanAt(offset, boundaryType);
    if (!span)
        return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
    *startOffset = span->start;
    *endOffset = span->end;
    return text(span->start, span->end);
}

QString ReadOnlyTextAccessible::textBeforeOffset(int offset,
                                                 QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const {
    const std::optional<TextSpan> span = SpanAt(offset, boundaryType);
    if (!span)
        return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset,
                                                          endOffset);
    if (span->start <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    return textAtOffset(span->start - 1, boundaryType, startOffset, endOffset);
}

QString ReadOnlyTextAccessible::textAfterOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const {
    const std::optional<TextSpan> span = SpanAt(offset, boundaryType);
    if (!span)
        return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset,
                                                         endOffset);
    // The first position past this unit that starts another one: right after it, or past the
    // break or the space a laid-out line ends in.
    const int count = characterCount();
    // In "ab\ncd" from offset 0 the line is 0 to 2; position 2 still yields that line and is
    // skipped, and position 3 yields "cd". Starting at least at offset + 1 gets past an empty
    // line, whose end equals its start.
    for (int p = std::max(span->end, offset + 1); p < count; ++p) {
        const std::optional<TextSpan> next = SpanAt(p, boundaryType);
        if (next && next->start != span->start && next->start >= span->end)
            return textAtOffset(p, boundaryType, startOffset, endOffset);
    }
    *startOffset = *endOffset = count;
    return {};
}

int ReadOnlyTextAccessible::characterCount() const { return int(Readable().size()); }

QRect ReadOnlyTextAccessible::characterRect(int offset) const {
    QTextCursor cursor(edit()->document());
    cursor.setPosition(std::clamp(offset, 0, characterCount()));
    QRect r = edit()->cursorRect(cursor);
    // The condition itself moves the cursor on, so the second rectangle is the next position's.
    // Carets at x 10 and 18 on one line give a right edge of 17, a width of 8. At a line's or the
    // text's end there is no such neighbour, and an average width stands in.
    if (cursor.movePosition(QTextCursor::NextCharacter) &&
        edit()->cursorRect(cursor).top() == r.top()) {
        r.setRight(edit()->cursorRect(cursor).left() - 1);
    } else {
        r.setWidth(edit()->fontMetrics().averageCharWidth());
    }
    // Cursor rectangles are relative to the viewport, while assistive tools expect screen
    // coordinates.
    r.moveTopLeft(edit()->viewport()->mapToGlobal(r.topLeft()));
    return r;
}

int ReadOnlyTextAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inside = edit()->viewport()->mapFromGlobal(point);
    if (!edit()->viewport()->rect().contains(inside)) return -1;
    return edit()->cursorForPosition(inside).position();
}

// Only the start index counts, and the view scrolls vertically by the least amount that shows it.
// With a view of 0 to 199, a caret bottom at 230 moves the bar by 31; a caret already in view
// moves nothing.
void ReadOnlyTextAccessible::scrollToSubstring(int startIndex, int) {
    QTextCursor cursor(edit()->document());
    cursor.setPosition(std::clamp(startIndex, 0, characterCount()));
    const QRect r = edit()->cursorRect(cursor);
    const QRect view = edit()->viewport()->rect();
    QScrollBar* bar = edit()->verticalScrollBar();
    if (r.top() < view.top())
        bar->setValue(bar->value() + r.top() - view.top());
    else if (r.bottom() > view.bottom())
        bar->setValue(bar->value() + r.bottom() - view.bottom());
}

// The whole text is reported as one run without attributes, whatever offset is asked for.
QString ReadOnlyTextAccessible::attributes(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

}  // namespace ui
