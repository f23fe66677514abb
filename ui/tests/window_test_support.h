/*
 * Stands in for the user and the desktop while tests drive windows, and measures whether controls
 * fit. Messages, questions and modal dialogs end up in lists a test can read, so no call waits for
 * input. The layout check gathers named controls, estimates from font and style metrics what each
 * one draws, and returns readable lines for clipped captions and overlapping siblings; an empty
 * list means it found none. Measuring works in two coordinate systems, the control's own and its
 * parent's, and the helpers translate between them.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QUrl>
#include <functional>

#include "module1.h"
#include "prompter.h"

namespace ui::testing {

// Collects the targets the windows hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // A slot taking a QUrl is the form QDesktopServices::setUrlHandler calls by name, hence the
    // QObject base.
    void open(const QUrl& url) { opened << url; }
};

// Answers the windows' message boxes and inspects their modal windows without a modal loop.
class RecordingPrompter : public Prompter {
public:
    QStringList informations, questions, errors;
    // Read at the moment of each question, so a test wanting No must set it before triggering the
    // action.
    bool answerYes = true;
    std::function<void(QDialog&)> onModal;  // runs instead of the modal loop
    QStringList modalWindows;               // object names, in order

    void Information(QWidget*, const QString& text) override { informations << text; }
    bool AskYesNo(QWidget*, const QString& text) override {
        questions << text;
        return answerYes;
    }
    void Error(QWidget*, const QString& text) override { errors << text; }
    // The name is recorded before onModal runs, so a dialog opened from inside the callback is
    // listed after its opener. With onModal empty the call returns at once and the dialog is not
    // shown here.
    void RunModal(QDialog& dialog) override {
        modalWindows << dialog.objectName();
        if (onModal) onModal(dialog);
    }
};

inline void ConfigureForTests() {
    // A QApplication must exist already, since the cast result is dereferenced at once; a plain
    // QCoreApplication would give null.
    ConfigureApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
}

// Writes a picture for a person to look at when LUMETRA_UI_SHOTS names a directory.
inline void SaveShot(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("LUMETRA_UI_SHOTS");
    // grab renders the widget even if it was never shown. The result of save is dropped, so a
    // failed write does not fail the test.
    if (!dir.isEmpty()) w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The indicator and the caption lines of a check box or option button, vertically centred.
inline QRect ButtonInk(const QAbstractButton* b) {
    const QStyle* style = b->style();
    const bool radio = qobject_cast<const QRadioButton*>(b);
    const int indicator = style->pixelMetric(
        radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, b);
    const int spacing = style->pixelMetric(
        radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
    const QFontMetrics fm(b->font());
    // horizontalAdvance does not break at newlines, so the caption is split and its widest line
    // counts.
    const QStringList lines = b->text().split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = qMax(width, fm.horizontalAdvance(line));
    const int height = qMax(indicator, fm.height() * int(lines.size()));
    return QRect(0, (b->height() - height) / 2, indicator + spacing + width, height);
}

// Where a control actually draws: a label's text, a check box's box and text, else the whole
// control.
inline QRect InkRect(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
        const QFontMetrics fm(label->font());
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        // The label's size steers wrapping and alignment but does not cap the result: text needing
        // 48 pixels in a label 32 high comes back 48 high.
        QRect ink = fm.boundingRect(QRect(QPoint(0, 0), label->size()), flags, label->text());
        return ink.translated(label->pos());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w);
        button && (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))) {
        return ButtonInk(button).translated(w->pos());
    }
    return w->geometry();
}

// Captions that do not fit their control, and controls whose drawing runs into a neighbour.
inline QStringList LayoutProblems(QWidget* window, const QStringList& allowedOverlaps = {}) {
    QStringList problems;
    // The window's own controls: those on the window and in its frames and bars.
    QList<QWidget*> all;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QWidget* p = w->parentWidget();
        // Unnamed widgets and Qt's internal qt_ children are left out.
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (p == window || p->objectName().startsWith(QLatin1String("Frame")) ||
            p->objectName().startsWith(QLatin1String("Picture")))
            all << w;
    }
    for (QWidget* w : all) {
        // isVisibleTo also works while the window itself is hidden, so the check can run before it
        // is shown.
        if (!w->isVisibleTo(window) || w->objectName().isEmpty()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
            // InkRect answers in the parent's coordinates; subtracting the position allows
            // comparison with a rectangle at 0,0.
            const QRect ink = InkRect(w).translated(-w->pos());
            if (!QRect(QPoint(0, 0), w->size()).contains(ink))
                problems << QStringLiteral("%1 clipped: needs %2 x %3, has %4 x %5")
                                .arg(w->objectName())
                                .arg(ink.right() + 1)
                                .arg(ink.bottom() + 1)
                                .arg(w->width())
                                .arg(w->height());
        }
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            const QRect ink = ButtonInk(qobject_cast<QAbstractButton*>(w));
            if (!QRect(QPoint(0, 0), w->size()).contains(ink))
                problems << QStringLiteral("%1 clipped: needs %2 x %3, has %4 x %5")
                                .arg(w->objectName())
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(w->width())
                                .arg(w->height());
        }
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            // A title 90 pixels wide needs a box of at least 106.
            const int need = QFontMetrics(box->font()).horizontalAdvance(box->title()) + 16;
            if (need > box->width())
                problems << box->objectName() + QStringLiteral(" title clipped");
        }
    }
    for (int i = 0; i < all.size(); ++i) {
        // Starting at i + 1 tests each pair once and never a control against itself.
        for (int j = i + 1; j < all.size(); ++j) {
            QWidget* a = all[i];
            QWidget* b = all[j];
            // Only siblings are compared, because InkRect is relative to the parent.
            if (a->parentWidget() != b->parentWidget() || a->objectName().isEmpty() ||
                b->objectName().isEmpty() || !a->isVisibleTo(window) || !b->isVisibleTo(window))
                continue;
            const QString pair = a->objectName() + QLatin1Char('+') + b->objectName();
            const QString reversed = b->objectName() + QLatin1Char('+') + a->objectName();
            // The order within a pair follows findChildren, so an allowed overlap may be written
            // either way round.
            if (allowedOverlaps.contains(pair) || allowedOverlaps.contains(reversed)) continue;
            if (InkRect(a).intersects(InkRect(b))) problems << pair + QStringLiteral(" overlap");
        }
    }
    return problems;
}

}  // namespace ui::testing
