#pragma once

#include <QAccessibleTextInterface>
#include <QAccessibleWidget>
#include <QString>
#include <optional>

class QTextDocument;
class QTextEdit;

namespace ui {

// A document's text as assistive tools read it, position for position the same as the
// document's own (so the caret and selections need no translation): paragraph and frame breaks
// become line breaks, the cells of one table row stand on one line separated by tabs, and no-break
// spaces are plain spaces. A screen reader that reads line by line then hears a table row as a
// row, not its first column cell after cell.
QString ReadableDocumentText(const QTextDocument& document);

// Positions start .. end (exclusive) of a text.
struct TextSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The table row around a document position, from its first cell's first character to its last
// cell's end; nothing outside tables.
std::optional<TextSpan> TableRowAt(const QTextDocument& document, int position);

// A read-only text with a caret as assistive tools meet it: read by character, word and line,
// where a line is a line as laid out on the screen, or a whole table row.
class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyTextAccessible(QTextEdit* edit);

    QTextEdit* edit() const;

    void* interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    using QAccessibleWidget::text;

private:
    const QString& Readable() const;
    // The character, word or line around offset; nothing for the units the text's own breaks
    // decide.
    std::optional<TextSpan> SpanAt(int offset, QAccessible::TextBoundaryType boundaryType) const;

    mutable QString readable_;
    mutable int readableRevision_ = -1;
};

}  // namespace ui
