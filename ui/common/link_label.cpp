/*
 * Turns mouse events on a label into signals that carry its index, so one receiver can serve
 * several labels. Hovering changes no colour or underline here; that is left to the callers of the
 * setters.
 */
#include "link_label.h"

#include <QMouseEvent>

#include "slider.h"

namespace ui {

LinkLabel::LinkLabel(int index, const QString& text, QWidget* parent)
    : QLabel(text, parent), index_(index) {
    setObjectName(QStringLiteral("Mail_%1").arg(index));
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setCursor(controls::HandCursor());
    setTextFormat(Qt::PlainText);
    setForeColor(kIdleColor);
}

void LinkLabel::setForeColor(controls::OleColor colour) {
    foreColor_ = colour;
    QPalette pal = palette();
    const QColor c = controls::ToQColor(colour);
    // Each colour group is set, so the text keeps its colour in an inactive window.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(group, QPalette::WindowText, c);
    setPalette(pal);
}

void LinkLabel::setUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit MouseMove(index_);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit MouseDown(index_, event->button());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    emit MouseUp(index_, event->button());
}

}  // namespace ui
