#include "fixed4.h"

#include <algorithm>
#include <cmath>

namespace core {

std::int64_t RoundHalfEvenToInt64(double v) {
    constexpr double kTwo63 = 9223372036854775808.0;  // 2^63, exactly representable
    if (std::isnan(v)) return 0;
    if (v >= kTwo63) return std::numeric_limits<std::int64_t>::max();
    if (v < -kTwo63) return std::numeric_limits<std::int64_t>::min();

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

std::int16_t FloorToInt16(Fixed4 v) {
    return static_cast<std::int16_t>(
        std::clamp<std::int64_t>(v.Floor(), std::numeric_limits<std::int16_t>::min(),
                                 std::numeric_limits<std::int16_t>::max()));
}

}  // namespace core
