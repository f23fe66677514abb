#pragma once

#include <concepts>
#include <limits>
#include <type_traits>
#include <utility>

namespace core {

// v converted to To, clamped to To's range instead of wrapping or being undefined. Floating
// values are truncated towards zero as a plain conversion would; NaN gives 0.
template <std::integral To, typename From>
requires std::is_arithmetic_v<From>
constexpr To SaturateCast(From v) {
    constexpr To kMin = std::numeric_limits<To>::min();
    constexpr To kMax = std::numeric_limits<To>::max();
    if constexpr (std::is_floating_point_v<From>) {
        if (v != v) return 0;
        // The bounds as From may round up to the next power of two; the comparisons below
        // are still exact at both ends.
        if (v >= static_cast<From>(kMax)) return kMax;
        if (v <= static_cast<From>(kMin)) return kMin;
        return static_cast<To>(v);
    } else {
        if (std::cmp_less(v, kMin)) return kMin;
        if (std::cmp_greater(v, kMax)) return kMax;
        return static_cast<To>(v);
    }
}

}  // namespace core
