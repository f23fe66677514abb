#pragma once

#include <QRect>

#include "fixed4.h"
#include "saturate.h"

namespace controls {

// Positions in the windows are designed in twips: 1/1440 inch, 15 to a pixel at 96 dpi.
inline constexpr double kTwipsPerPixel = 15.0;

// Nearest integer, halves to the even neighbour (6.5 -> 6, -7.5 -> -8), saturating at the int
// range. The rule itself is the core's, so that ages and pixels round alike.
inline int RoundHalfEven(double v) {
    return core::SaturateCast<int>(core::RoundHalfEvenToInt64(v));
}

// Twips to logical pixels, rounded halves to even.
int TwipsToPixels(double twips);

// A rectangle given in twips as left, top, width, height, in logical pixels.
QRect TwipsRect(double left, double top, double width, double height);

// Logical pixels to twips.
inline constexpr double PixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

}  // namespace controls
