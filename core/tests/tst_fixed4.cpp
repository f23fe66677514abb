/*
 * Checks the four-decimal fixed-point type and the rounding beneath it. Doubles are scaled by
 * 10000 and rounded half to even into a 64-bit raw count, which is then floored, narrowed,
 * subtracted or compared. The tables concentrate on ties, on neighbours of ties and on the ends of
 * the 64-bit range, where a result has to clamp instead of overflowing.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "case_names.h"
#include "fixed4.h"

namespace {

using core::Fixed4;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The expected value is written out as an integer, so no floating-point step in the test can hide
// an error of one.
struct RoundCase {
    double in;
    std::int64_t out;
};

std::string NameOf(const RoundCase& c) { return case_names::Number(c.in); }

class RoundHalfEvenTest : public testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfEvenTest, Rounds) {
    EXPECT_EQ(core::RoundHalfEvenToInt64(GetParam().in), GetParam().out);
}

// Ties go to the even neighbour: 1.5 and 2.5 both give 2, and -2.5 gives -2. The last case, 2^52 -
// 0.5, is the largest double that still has a fraction.
INSTANTIATE_TEST_SUITE_P(Halves, RoundHalfEvenTest,
                         testing::Values(RoundCase{0.5, 0}, RoundCase{1.5, 2}, RoundCase{2.5, 2},
                                         RoundCase{3.5, 4}, RoundCase{-0.5, 0}, RoundCase{-1.5, -2},
                                         RoundCase{-2.5, -2}, RoundCase{-3.5, -4},
                                         RoundCase{1234567.5, 1234568},
                                         RoundCase{1234568.5, 1234568},
                                         RoundCase{4503599627370495.5, 4503599627370496}),
                         case_names::ByNameOf());

// Values one step away from a tie must not be treated as ties. Adding 0.5 and flooring would fail
// for 0.49999999999999994, since that sum rounds to 1.0. The literal 9007199254740993.0 is 2^53 +
// 1, which no double can hold, so the input is already 2^53.
INSTANTIATE_TEST_SUITE_P(
    NonHalves, RoundHalfEvenTest,
    testing::Values(RoundCase{0.0, 0}, RoundCase{-0.0, 0}, RoundCase{2.4999999999999996, 2},
                    RoundCase{2.5000000000000004, 3}, RoundCase{-2.5000000000000004, -3},
                    RoundCase{-0.49999999999999994, 0}, RoundCase{514099.99999999994, 514100},
                    RoundCase{9007199254740993.0, 9007199254740992}),
    case_names::ByNameOf());

// 2^63 is one past the largest int64 and clamps, while -2^63 fits exactly. The last input, 2^63 -
// 1024, is the largest double below the limit and must pass unchanged. NaN has no nearest integer
// and gives 0.
INSTANTIATE_TEST_SUITE_P(OutOfRange, RoundHalfEvenTest,
                         testing::Values(RoundCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                         RoundCase{std::numeric_limits<double>::infinity(), kMax},
                                         RoundCase{-std::numeric_limits<double>::infinity(), kMin},
                                         RoundCase{9223372036854775808.0, kMax},
                                         RoundCase{-9223372036854775808.0, kMin},
                                         RoundCase{1e300, kMax}, RoundCase{-1e300, kMin},
                                         RoundCase{9223372036854774784.0, 9223372036854774784}),
                         case_names::ByNameOf());

TEST(RoundHalfEvenTest, IgnoresTheCurrentRoundingMode) {
    const int saved = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(core::RoundHalfEvenToInt64(2.5), 2) << mode;
        EXPECT_EQ(core::RoundHalfEvenToInt64(-3.5), -4) << mode;
        EXPECT_EQ(core::RoundHalfEvenToInt64(2.6), 3) << mode;
        EXPECT_EQ(core::RoundHalfEvenToInt64(-2.6), -3) << mode;
    }
    // The mode is thread-wide state, so it must be put back for later tests. The loop uses EXPECT,
    // which does not return early, so a failed check still reaches this line.
    std::fesetround(saved);
}

// raw counts ten-thousandths: 51.41 becomes 514100.
struct FromDoubleCase {
    double in;
    std::int64_t raw;
};

std::string NameOf(const FromDoubleCase& c) { return case_names::Number(c.in); }

class FromDoubleTest : public testing::TestWithParam<FromDoubleCase> {};

TEST_P(FromDoubleTest, ScalesAndRounds) {
    EXPECT_EQ(Fixed4::FromDouble(GetParam().in).Raw(), GetParam().raw);
}

// 0.03125 x 10000 is exactly 312.5; its multiples give the other ties.
INSTANTIATE_TEST_SUITE_P(Values, FromDoubleTest,
                         testing::Values(FromDoubleCase{0.03125, 312}, FromDoubleCase{0.09375, 938},
                                         FromDoubleCase{-0.03125, -312},
                                         FromDoubleCase{-0.09375, -938},
                                         FromDoubleCase{51.41, 514100},
                                         FromDoubleCase{-37.2, -372000}, FromDoubleCase{0.00004, 0},
                                         FromDoubleCase{0.00006, 1}, FromDoubleCase{1e30, kMax}),
                         case_names::ByNameOf());

// floor is the full 64-bit result and narrowed the same value clamped to 16 bits; they differ only
// outside -32768 to 32767.
struct FloorCase {
    std::int64_t raw;
    std::int64_t floor;
    std::int16_t narrowed;
};

std::string NameOf(const FloorCase& c) { return case_names::Number(c.raw); }

class FloorTest : public testing::TestWithParam<FloorCase> {};

// Integer division truncates towards zero, so negative values with a remainder need one less:
// -372000 / 10000 is -37, but -37.2 floors to -38. An exact -10000 stays at -1.
TEST_P(FloorTest, RoundsTowardsMinusInfinityAndClamps) {
    const Fixed4 v = Fixed4::FromRaw(GetParam().raw);
    EXPECT_EQ(v.Floor(), GetParam().floor);
    EXPECT_EQ(core::FloorToInt16(v), GetParam().narrowed);
}

// The pairs 327679999 / 327680000 and -327680000 / -327680001 stand on either side of the 16-bit
// limits. kMin has a remainder when divided by 10000, hence the extra -1 in its expected floor.
INSTANTIATE_TEST_SUITE_P(
    Values, FloorTest,
    testing::Values(FloorCase{0, 0, 0}, FloorCase{9999, 0, 0}, FloorCase{10000, 1, 1},
                    FloorCase{-1, -1, -1}, FloorCase{-5000, -1, -1}, FloorCase{-10000, -1, -1},
                    FloorCase{-10001, -2, -2}, FloorCase{-372000, -38, -38},
                    FloorCase{1119000, 111, 111}, FloorCase{327679999, 32767, 32767},
                    FloorCase{327680000, 32768, 32767}, FloorCase{-327680000, -32768, -32768},
                    FloorCase{-327680001, -32769, -32768}, FloorCase{kMax, kMax / 10000, 32767},
                    FloorCase{kMin, kMin / 10000 - 1, -32768}),
    case_names::ByNameOf());

TEST(Fixed4Test, SubtractionIsExactAndSaturates) {
    EXPECT_EQ((Fixed4::FromRaw(514100) - Fixed4::FromRaw(311800)).Raw(), 202300);
    EXPECT_EQ((Fixed4::FromRaw(1) - Fixed4::FromRaw(2)).Raw(), -1);
    EXPECT_EQ((Fixed4::FromRaw(kMin) - Fixed4::FromRaw(1)).Raw(), kMin);
    EXPECT_EQ((Fixed4::FromRaw(kMax) - Fixed4::FromRaw(-1)).Raw(), kMax);
    EXPECT_EQ((Fixed4::FromRaw(0) - Fixed4::FromRaw(kMin)).Raw(), kMax);
    // This one fits exactly: -1 + 2^63 is kMax, with no clamping. One more, as in the line above,
    // is already out of range.
    EXPECT_EQ((Fixed4::FromRaw(-1) - Fixed4::FromRaw(kMin)).Raw(), kMax);
    EXPECT_EQ((Fixed4::FromRaw(kMin) - Fixed4::FromRaw(kMin)).Raw(), 0);
}

TEST(Fixed4Test, ComparesByValue) {
    EXPECT_LT(Fixed4::FromRaw(-1), Fixed4::FromRaw(0));
    EXPECT_EQ(Fixed4::FromDouble(3.0), Fixed4::FromRaw(30000));
    EXPECT_EQ(Fixed4(), Fixed4::FromRaw(0));
    EXPECT_DOUBLE_EQ(Fixed4::FromRaw(-92050).ToDouble(), -9.205);
}

}  // namespace
