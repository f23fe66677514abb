#pragma once

#include <QFrame>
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

// A sunken single border, two lines deep, on whole device pixels: the outer line is the
// palette's dark colour along the top and left and its light colour along the bottom and right,
// the inner one shadow and midlight. Each line is one device pixel at any scale, as the classic
// border is drawn at scales 1 and 2; the bottom and right lines run the whole length, the top
// and left ones stop short of them.
struct BorderBand {
    QRect pixels;
    QPalette::ColorRole role;
};
std::vector<BorderBand> SunkenBorderBands(const QRect& device);

// The device pixels a widget covers when painted with the given device transform: its logical
// rect mapped as the toolkit maps the area it repaints, each corner rounded to the nearest pixel
// edge.
QRect WidgetDevicePixels(const QTransform& deviceTransform, const QSize& logicalSize);

// A picture box with a sunken single border (the main window's bottom bar). The toolkit's own
// border falls between device pixels at fractional scale factors (a stray column of the face
// outside the light edge at 1.25, the light edge and the inner line cut away at 1.5); this one
// lies on the edge of the device pixels the box covers, at every scale as at 1 and 2. Its frame
// width stays 2 logical pixels.
class SunkenPanel : public QFrame {
    Q_OBJECT

public:
    explicit SunkenPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace controls
