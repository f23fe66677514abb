/*
 * Checks the clamping conversion between number types and the text builder with a fixed-size
 * buffer. Both are pushed just up to their limit and then past it: values must clamp instead of
 * wrapping, and text must spill over without losing a byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "case_names.h"
#include "phrase.h"
#include "saturate.h"

namespace {

using core::SaturateCast;
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

struct DoubleCase {
    double in;
    int out;
};

std::string NameOf(const DoubleCase& c) { return case_names::Number(c.in); }

class SaturateDoubleTest : public testing::TestWithParam<DoubleCase> {};

// Converting an out-of-range double to int is undefined behaviour in C++, so the range has to be
// tested before the cast.
TEST_P(SaturateDoubleTest, TruncatesWithinAndClampsBeyond) {
    EXPECT_EQ(SaturateCast<int>(GetParam().in), GetParam().out);
}

// Truncation comes before the limit: 2147483647.9 and -2147483648.9 lose their fraction and land
// exactly on the ends. NaN, which compares false with everything, gives 0.
INSTANTIATE_TEST_SUITE_P(
    ToInt, SaturateDoubleTest,
    testing::Values(DoubleCase{0.0, 0}, DoubleCase{2.9, 2}, DoubleCase{-2.9, -2},
                    DoubleCase{2147483646.5, kIntMax - 1}, DoubleCase{2147483647.0, kIntMax},
                    DoubleCase{2147483647.9, kIntMax}, DoubleCase{1e300, kIntMax},
                    DoubleCase{-2147483648.0, kIntMin}, DoubleCase{-2147483648.9, kIntMin},
                    DoubleCase{-1e300, kIntMin},
                    DoubleCase{std::numeric_limits<double>::infinity(), kIntMax},
                    DoubleCase{-std::numeric_limits<double>::infinity(), kIntMin},
                    DoubleCase{std::nan(""), 0}),
    case_names::ByNameOf());

TEST(SaturateTest, WideDoublesToInt64) {
    // 2^63 is the first double beyond the range; the one below it converts exactly.
    EXPECT_EQ(SaturateCast<std::int64_t>(9223372036854775808.0), kI64Max);
    EXPECT_EQ(SaturateCast<std::int64_t>(9223372036854774784.0), 9223372036854774784);
    EXPECT_EQ(SaturateCast<std::int64_t>(-9223372036854775808.0), kI64Min);
    EXPECT_EQ(SaturateCast<std::int64_t>(-1e19), kI64Min);
}

// Mixed signs are the trap: compared with an unsigned limit, -1 would turn into a huge value
// instead of clamping to 0, and the uint64 maximum read as signed would be -1. The static_assert
// also requires the cast to work at compile time.
TEST(SaturateTest, IntegersOfEveryWidthAndSign) {
    EXPECT_EQ(SaturateCast<std::int16_t>(40000), 32767);
    EXPECT_EQ(SaturateCast<std::int16_t>(-40000), -32768);
    EXPECT_EQ(SaturateCast<std::int16_t>(-123), -123);
    EXPECT_EQ(SaturateCast<int>(kI64Max), kIntMax);
    EXPECT_EQ(SaturateCast<int>(kI64Min), kIntMin);
    EXPECT_EQ(SaturateCast<unsigned>(-1), 0u);
    EXPECT_EQ(SaturateCast<int>(std::numeric_limits<std::uint64_t>::max()), kIntMax);
    EXPECT_EQ(SaturateCast<std::uint8_t>(300u), 255);
    static_assert(SaturateCast<std::int8_t>(-1000) == -128);
}

// A phrase that outgrows its buffer must come out whole, never overrun it.
TEST(PhraseTest, OutgrowingTheBufferKeepsEveryByte) {
    core::Phrase<8> p;
    // Written as a subtraction because 2147483648 does not fit int; a plain -2147483648 would have
    // a wider type.
    p.Append(-2147483647 - 1);  // 11 characters: already past the buffer
    p.Append(" / ");
    p.Append(1234567);
    p.Append(std::string(40, 'x'));
    EXPECT_EQ(p.Str(), "-2147483648 / 1234567" + std::string(40, 'x'));

    // Exactly full is not yet overflow: eight characters fit, an empty append changes nothing, and
    // the ninth character must move past the buffer with the first eight kept.
    core::Phrase<8> exact;
    exact.Append(1234);
    exact.Append("5678");  // fills the buffer to the last byte
    exact.Append("");
    EXPECT_EQ(exact.Str(), "12345678");
    exact.Append(9);
    EXPECT_EQ(exact.Str(), "123456789");
}

}  // namespace
