#pragma once

#include <QWidget>
#include <array>

#include "syscolors.h"

namespace controls {

// One of the panel's one-pixel lines; end points in twips from the panel's top-left corner.
struct EtchedLine {
    float X1 = 0;
    float Y1 = 0;
    float X2 = 0;
    float Y2 = 0;
    OleColor Color = 0;
};

using EtchedLines = std::array<EtchedLine, 4>;  // Line1 (top), Line2 (bottom), Line3 (right), Line4 (left)

// The four lines as a new panel has them, before its first layout.
EtchedLines InitialEtchedLines();

// Re-lays the lines for a panel of W x H twips (single-precision arithmetic, fixed step order).
EtchedLines LayoutEtchedLines(EtchedLines lines, float W, float H);

// A sunken, etched rectangle: separator lines and the slider's track.
class Panel3d : public QWidget {
    Q_OBJECT

public:
    explicit Panel3d(QWidget* parent = nullptr);

    // n = 1 .. 4
    const EtchedLine& Line(int n) const;
    const EtchedLines& Lines() const { return lines_; }

signals:
    // Every mouse button pressed over the panel: Button 1 left, 2 right, 4 middle; x, y in twips.
    void MouseDown(short& Button, float& x, float& y);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    EtchedLines lines_;
};

}  // namespace controls
