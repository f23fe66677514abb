#include "fixed4.h"

#include <algorithm>
#include <cmath>

namespace core {

std::int64_t RoundHalfEvenToInt64(double v) {
    constexpr double kTwo63 = 9223372036854775808.0;  // 2^63, exactly representable
    if (std::isnan(v)) return 0;
    if (v >= kTwo63) return std::numeric_limits<std::int64_t>::max();
    if (v < -kTwo63) return std::numeric_limits<std::int64_t>::min();

    const double whole = std::floor(v);
    // Exact: a double's fractional part is representable at the same exponent.
    const double frac = v - whole;
    auto result = static_cast<std::int64_t>(whole);
    // A fraction exists only below 2^52 in magnitude, so the increment cannot overflow.
    if (frac > 0.5 || (frac == 0.5 && (result % 2 != 0))) ++result;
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
