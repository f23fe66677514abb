/*
 * Checks the texts built from results: fixed-point numbers with four decimals, ages worked through
 * from a filled-in record, and the title line of a verdict. It also checks which values the input
 * ranges accept, both at their ends and between steps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "age_calc.h"
#include "case_names.h"
#include "input_ranges.h"
#include "result_text.h"

namespace {

using core::Fixed4;

struct TextCase {
    std::int64_t raw;
    const char* text;
};

std::string NameOf(const TextCase& c) { return case_names::Number(c.raw); }

class Fixed4TextTest : public testing::TestWithParam<TextCase> {};

// WriteFixed4 returns the number of characters written, and the string is built from that length,
// so no terminating NUL is relied on. The buffer must hold the longest text, the 21 characters of
// the int64 minimum.
TEST_P(Fixed4TextTest, FourPlacesAfterADot) {
    const Fixed4 v = Fixed4::FromRaw(GetParam().raw);
    EXPECT_EQ(core::Fixed4Text(v), GetParam().text);
    char buffer[core::kFixed4TextMax];
    EXPECT_EQ(std::string(buffer, core::WriteFixed4(v, buffer)), GetParam().text);
}

// Zeros that a naive formatter drops (leading zero of a fraction, trailing places, the sign of
// values between -1 and 0) and both ends of the range.
INSTANTIATE_TEST_SUITE_P(
    Values, Fixed4TextTest,
    testing::Values(TextCase{0, "0.0000"}, TextCase{1, "0.0001"}, TextCase{-1, "-0.0001"},
                    TextCase{-1900, "-0.1900"}, TextCase{514100, "51.4100"},
                    TextCase{-92050, "-9.2050"}, TextCase{10000, "1.0000"},
                    TextCase{-372000, "-37.2000"}, TextCase{2030000, "203.0000"},
                    TextCase{std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
                    TextCase{std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"}),
    case_names::ByNameOf());

// One record taken through the whole calculation; fields not set here keep their defaults. The
// difference is biological minus due age: 50.4600 - 46.3500 = 4.1100.
TEST(Fixed4Text, WorkedExamplesOfTheCalculation) {
    core::Assessment female;
    female.Sex = core::Gender::Female;
    female.Age = 50;
    female.Systolic = 150;
    female.Diastolic = 90;
    female.BodyMass = 80;
    female.Balance = 2;
    // Ten complaints give ten points. The default rating of 1 adds none.
    for (int i = 0; i < 10; ++i) female.Statements[static_cast<std::size_t>(i)] = true;
    female.Statements[24] = female.Statements[25] = female.Statements[26] = true;  // s = 10
    const core::AgeResult r = core::ComputeAges(female);
    EXPECT_EQ(core::Fixed4Text(r.BiologicalAge), "50.4600");
    EXPECT_EQ(core::Fixed4Text(r.DueBiologicalAge), "46.3500");
    EXPECT_EQ(core::Fixed4Text(r.AgeDifference), "4.1100");
}

// A text without a break is its own title, and an empty one gives an empty title. Class 0 has no
// verdict and yields the fallback text.
TEST(VerdictTitle, TheLineBeforeTheBreak) {
    EXPECT_EQ(core::VerdictTitle(core::VerdictTextOf(1)), "Замедленное старение.");
    EXPECT_EQ(core::VerdictTitle(core::VerdictTextOf(3)),
              "Соответствие биологического возраста календарному.");
    EXPECT_EQ(core::VerdictTitle(core::VerdictTextOf(5)), "Ускоренное старение.");
    EXPECT_EQ(core::VerdictTitle(core::VerdictTextOf(0)), "Нет описания.");
    EXPECT_EQ(core::VerdictTitle("no break"), "no break");
    EXPECT_EQ(core::VerdictTitle(""), "");
}

// A value must lie within the ends and a whole number of steps above the minimum: 125 is between
// 40 and 360, yet is refused because 85 is not a multiple of the step.
TEST(InputRange, StepsCountFromTheMinimum) {
    EXPECT_TRUE(core::kSystolicRange.Contains(40));
    EXPECT_TRUE(core::kSystolicRange.Contains(360));
    EXPECT_FALSE(core::kSystolicRange.Contains(125));
    EXPECT_FALSE(core::kSystolicRange.Contains(30));
    EXPECT_FALSE(core::kSystolicRange.Contains(370));
    EXPECT_TRUE(core::kDiastolicRange.Contains(240));
    EXPECT_FALSE(core::kDiastolicRange.Contains(250));
    EXPECT_TRUE(core::kAgeRange.Contains(5));
    EXPECT_FALSE(core::kAgeRange.Contains(4));
    EXPECT_FALSE(core::kAgeRange.Contains(91));
    EXPECT_FALSE(core::kHealthRatingRange.Contains(-1));
    EXPECT_FALSE(core::kHealthRatingRange.Contains(4));
}

}  // namespace
