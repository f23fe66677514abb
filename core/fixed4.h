#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace core {

// Rounds to the nearest integer, exact halves to the even neighbour, whatever the current
// floating-point rounding mode. NaN gives 0; values beyond the int64 range saturate.
std::int64_t RoundHalfEvenToInt64(double v);

// A signed count of ten-thousandths: four exact decimal places.
class Fixed4 {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Fixed4() = default;

    // v x 10000, rounded half to even (saturating, NaN gives 0).
    static Fixed4 FromDouble(double v);
    static constexpr Fixed4 FromRaw(std::int64_t raw) { return Fixed4(raw); }

    constexpr std::int64_t Raw() const { return raw_; }

    // The largest whole number not greater than the value (towards minus infinity).
    constexpr std::int64_t Floor() const {
        const std::int64_t q = raw_ / kScale;
        return (raw_ % kScale < 0) ? q - 1 : q;
    }

    double ToDouble() const { return static_cast<double>(raw_) / static_cast<double>(kScale); }

    // Exact whenever the difference is representable; saturates otherwise.
    friend constexpr Fixed4 operator-(Fixed4 a, Fixed4 b) {
        std::int64_t r = 0;
        if (__builtin_sub_overflow(a.raw_, b.raw_, &r)) {
            r = (b.raw_ < 0) ? std::numeric_limits<std::int64_t>::max()
                             : std::numeric_limits<std::int64_t>::min();
        }
        return Fixed4(r);
    }

    // Spelled out: clang 14 warns of a literal 0 in the defaulted one's comparison category.
    friend constexpr std::strong_ordering operator<=>(Fixed4 a, Fixed4 b) {
        return a.raw_ <=> b.raw_;
    }
    friend constexpr bool operator==(Fixed4, Fixed4) = default;

private:
    constexpr explicit Fixed4(std::int64_t raw) : raw_(raw) {}
    std::int64_t raw_ = 0;
};

// Floor() narrowed to 16 bits, clamped to the int16 range (the age phrase takes 16-bit numbers).
std::int16_t FloorToInt16(Fixed4 v);

}  // namespace core
