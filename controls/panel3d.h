#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <vector>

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

using EtchedLines =
    std::array<EtchedLine, 4>;  // Line1 (top), Line2 (bottom), Line3 (right), Line4 (left)

// The four lines as a new panel has them, before its first layout.
EtchedLines InitialEtchedLines();

// Re-lays the lines for a panel of W x H twips (single-precision arithmetic, fixed step order).
EtchedLines LayoutEtchedLines(EtchedLines lines, float W, float H);

// The logical pixels a horizontal or vertical line covers, widthPixels thick. Along the line the
// span runs from the nearer end's pixel up to, but not including, the farther end's pixel, so a
// zero-length line covers nothing. Across it, the pen covers widthPixels rows (or columns) ending
// at the line's own row: a 2-pixel line at row 2 covers rows 1 and 2. Empty for slanted lines.
QRect LinePixelRect(const EtchedLine& line, int widthPixels = 1);

// Draws a line of any direction as LinePixelRect describes it (slanted ones as a plain pen).
void DrawEtchedLine(QPainter& painter, const EtchedLine& line, int widthPixels = 1);

// A sunken, etched rectangle: separator lines and the slider's track.
class Panel3d : public QWidget {
    Q_OBJECT

public:
    explicit Panel3d(QWidget* parent = nullptr);

    // n = 1 .. 4
    const EtchedLine& Line(int n) const;
    const EtchedLines& Lines() const;

    // Lines a host places inside the panel, drawn over the etched ones in index order. Setting an
    // index past the end adds lines (empty ones in between draw nothing).
    void SetExtraLine(int index, const EtchedLine& line, int widthPixels = 1);
    int ExtraLineCount() const { return static_cast<int>(extra_.size()); }
    const EtchedLine& ExtraLine(int index) const;
    int ExtraLineWidth(int index) const;

signals:
    // Every mouse button pressed over the panel: Button 1 left, 2 right, 4 middle; x, y in twips.
    void MouseDown(short& Button, float& x, float& y);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Extra {
        EtchedLine line;
        int width = 1;
    };
    // A hidden widget gets its resize event only when shown, so reading the lines also lays them
    // out for a size that has changed since.
    void layOut() const;

    mutable EtchedLines lines_;
    mutable QSize laidOutFor_;
    std::vector<Extra> extra_;
    QImage etched_;  // the face with the four etched lines, as last drawn
};

}  // namespace controls
