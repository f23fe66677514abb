#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QSize>

class QPainter;

namespace controls::slider_art {

// The thumb is 19 x 13 logical pixels.
inline constexpr QSize kThumbSize{19, 13};

// Paints the thumb into (0, 0) .. (19, 13) of the painter's logical coordinates. The corners are
// left untouched so that the surface below shows through. Drawn from shapes, not a bitmap, so a
// painter on a high-density device gets the same geometry at its own resolution.
void PaintThumb(QPainter& painter, bool enabled);

// The thumb on the button face, at devicePixelRatio device pixels per logical pixel.
QImage ThumbImage(bool enabled, qreal devicePixelRatio = 1.0);

// The pointing hand: 32 x 32, black outline, white fill, transparent elsewhere.
inline constexpr QPoint kHandHotSpot{6, 0};
QImage HandCursorImage();

// The pointer for a mouse-pointer code: 99 is the hand, the standard codes map to Qt's shapes
// and unknown codes to the arrow.
QCursor CursorForCode(short code);

}  // namespace controls::slider_art
