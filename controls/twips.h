#pragma once

#include <QRect>

namespace controls {

// Positions in the windows are designed in twips: 1/1440 inch, 15 to a pixel at 96 dpi.
inline constexpr double kTwipsPerPixel = 15.0;

// Nearest integer, halves to the even neighbour (6.5 -> 6, -7.5 -> -8).
int RoundHalfEven(double v);

// Twips to logical pixels, rounded halves to even.
int TwipsToPixels(double twips);

// A rectangle given in twips as left, top, width, height, in logical pixels.
QRect TwipsRect(double left, double top, double width, double height);

// Logical pixels to twips.
inline constexpr double PixelsToTwips(double pixels) { return pixels * kTwipsPerPixel; }

}  // namespace controls
