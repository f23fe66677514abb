#pragma once

#include <QImage>
#include <QWidget>

namespace controls {

// The controls draw their faces off-screen and show the image at every paint event. An image
// drawn earlier still serves when it exists and has the widget's present size and pixel ratio
// (a resize or a move to a screen of another ratio makes it stale).
inline bool FaceFits(const QImage& face, const QWidget& widget) {
    return !face.isNull() && face.devicePixelRatio() == widget.devicePixelRatioF() &&
           face.deviceIndependentSize().toSize() == widget.size();
}

}  // namespace controls
