#pragma once

#include <QLabel>

#include "syscolors.h"

namespace ui {

// A label of a window's `Mail` array that acts as a link: it reports the pointer's moves,
// presses and releases with its index and lets the window set its colour and underline.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr controls::OleColor kIdleColor = 0x00FF0000;   // blue
    static constexpr controls::OleColor kHoverColor = 0x000000FF;  // red

    LinkLabel(int index, const QString& text, QWidget* parent = nullptr);

    int Index() const { return index_; }

    controls::OleColor ForeColor() const { return foreColor_; }
    void setForeColor(controls::OleColor colour);
    bool Underline() const { return font().underline(); }
    void setUnderline(bool on);

signals:
    void MouseMove(int index);
    void MouseDown(int index, Qt::MouseButton button);
    void MouseUp(int index, Qt::MouseButton button);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int index_;
    controls::OleColor foreColor_ = kIdleColor;
};

}  // namespace ui
