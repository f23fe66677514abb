#include "fixed4.h"

#include <cmath>

#include "saturate.h"

namespace core {

std::int64_t RoundHalfEvenToInt64(double v) {
    constexpr double kTwo63 = 9223372036854775808.0;  // 2^63, exactly representable
    if (!(std::fabs(v) < kTwo63)) return SaturateCast<std::int64_t>(v);  // NaN, or no fraction

    // Truncation is exact in integer conversion and needs no rounding mode; the remaining
    // fraction is exactly representable. A fraction exists only below 2^52 in magnitude, so
    // the adjustment cannot overflow.
    auto result = static_cast<std::int64_t>(v);
    const double frac = v - static_cast<double>(result);
    const bool odd = (result & 1) != 0;
    if (frac > 0.5 || (frac == 0.5 && odd)) {
        ++result;
    } else if (frac < -0.5 || (frac == -0.5 && odd)) {
        --result;
    }
    return result;
}

Fixed4 Fixed4::FromDouble(double v) {
    return FromRaw(RoundHalfEvenToInt64(v * static_cast<double>(kScale)));
}

std::int16_t FloorToInt16(Fixed4 v) { return SaturateCast<std::int16_t>(v.Floor()); }

}  // namespace core
