#include "twips.h"

#include <cfenv>
#include <cmath>

namespace controls {

int RoundHalfEven(double v) {
    // Not relying on the ambient rounding mode: the result must not depend on who called us.
    const double down = std::floor(v);
    const double diff = v - down;
    double r = down;
    if (diff > 0.5) {
        r = down + 1.0;
    } else if (diff == 0.5) {
        r = std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
    }
    return static_cast<int>(r);
}

int TwipsToPixels(double twips) { return RoundHalfEven(twips / kTwipsPerPixel); }

QRect TwipsRect(double left, double top, double width, double height) {
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                 TwipsToPixels(height));
}

}  // namespace controls
