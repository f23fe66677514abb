/*
 * Converts twip measures to whole pixels; a rectangle's width and height are rounded separately,
 * not from its rounded edges.
 */
#include "twips.h"

namespace controls {

int TwipsToPixels(double twips) { return RoundHalfEven(twips / kTwipsPerPixel); }

QRect TwipsRect(double left, double top, double width, double height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

}  // namespace controls
