/*
 * Checks the Russian age phrase, the unit captions and the reader that takes the number back out
 * of such texts. Tables pin chosen phrases and edge cases of the reader, and two closing tests run
 * writer and reader against each other, so a change to the format on either side shows up there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

#include "age_string.h"
#include "case_names.h"

namespace {

struct AgeCase {
    std::int16_t agenum;
    const char* text;
};

// Numbers alone make the names, so each may appear once per instantiation; -1 becomes "Minus1" and
// cannot clash with 1.
std::string NameOf(const AgeCase& c) { return case_names::Number(c.agenum); }

class AgeStringTest : public testing::TestWithParam<AgeCase> {};

TEST_P(AgeStringTest, ChoosesTheWordByLastDigit) {
    EXPECT_EQ(core::AgeString(GetParam().agenum), GetParam().text);
}

// The last digit picks the word: 1 gives "год", 2 to 4 give "года", the rest "лет". The exception
// for 10 to 20 compares the whole number, so 12 takes "лет" while 112 follows its last digit.
INSTANTIATE_TEST_SUITE_P(
    Phrases, AgeStringTest,
    testing::Values(AgeCase{0, "0 лет"}, AgeCase{1, "1 год"}, AgeCase{2, "2 года"},
                    AgeCase{3, "3 года"}, AgeCase{4, "4 года"}, AgeCase{5, "5 лет"},
                    AgeCase{9, "9 лет"}, AgeCase{10, "10 лет"}, AgeCase{11, "11 лет"},
                    AgeCase{12, "12 лет"}, AgeCase{14, "14 лет"}, AgeCase{20, "20 лет"},
                    AgeCase{21, "21 год"}, AgeCase{22, "22 года"}, AgeCase{24, "24 года"},
                    AgeCase{25, "25 лет"}, AgeCase{90, "90 лет"}, AgeCase{101, "101 год"},
                    AgeCase{111, "111 год"}, AgeCase{112, "112 года"}, AgeCase{114, "114 года"},
                    AgeCase{115, "115 лет"}, AgeCase{1011, "1011 год"},
                    AgeCase{32767, "32767 лет"}),
    case_names::ByNameOf());

// Negative numbers follow their last digit too; the 10..20 rule does not mirror.
INSTANTIATE_TEST_SUITE_P(Negative, AgeStringTest,
                         testing::Values(AgeCase{-1, "-1 год"}, AgeCase{-2, "-2 года"},
                                         AgeCase{-5, "-5 лет"}, AgeCase{-11, "-11 год"},
                                         AgeCase{-12, "-12 года"}, AgeCase{-15, "-15 лет"},
                                         AgeCase{-38, "-38 лет"}, AgeCase{-68, "-68 лет"},
                                         AgeCase{-32768, "-32768 лет"}),
                         case_names::ByNameOf());

// The captions do no range checking: values outside the sliders, down to INT_MIN, are written out
// in full.
TEST(CaptionTest, Formats) {
    EXPECT_EQ(core::MassCaption(65), "65 кг");
    EXPECT_EQ(core::MassCaption(200), "200 кг");
    EXPECT_EQ(core::PressureCaption(110, 80), "110 / 80");
    EXPECT_EQ(core::PressureCaption(40, 240), "40 / 240");
    EXPECT_EQ(core::TimeCaption(10), "10 сек");
    EXPECT_EQ(core::TimeCaption(300), "300 сек");
    // Plain decimal, leading minus, no grouping, whatever the value.
    EXPECT_EQ(core::MassCaption(INT_MIN), "-2147483648 кг");
    EXPECT_EQ(core::TimeCaption(1000000), "1000000 сек");
    EXPECT_EQ(core::PressureCaption(INT_MAX, INT_MIN), "2147483647 / -2147483648");
}

// Carries its own name because captions hold spaces, signs and Cyrillic letters, which a test name
// may not contain.
struct LeadingCase {
    const char* name;
    const char* caption;
    int number;
};

std::string NameOf(const LeadingCase& c) { return c.name; }

class LeadingNumberTest : public testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumberTest, Reads) {
    EXPECT_EQ(core::LeadingNumber(GetParam().caption), GetParam().number);
}

// Reading skips spaces and tabs, accepts one sign and stops at the first character that is not a
// digit, so "110 / 80" yields 110 and the second pressure is ignored.
INSTANTIATE_TEST_SUITE_P(
    Captions, LeadingNumberTest,
    testing::Values(LeadingCase{"Years", "20 лет", 20},
                    LeadingCase{"NegativeYears", "-38 лет", -38}, LeadingCase{"Mass", "65 кг", 65},
                    LeadingCase{"Pressures", "110 / 80", 110}, LeadingCase{"Seconds", "10 сек", 10},
                    LeadingCase{"OneYear", "1 год", 1}, LeadingCase{"LeadingZeros", "007", 7},
                    LeadingCase{"PlusSign", "+7 лет", 7},
                    LeadingCase{"LeadingSpaces", "  12 сек", 12},
                    LeadingCase{"LeadingTab", "\t-3", -3}),
    case_names::ByNameOf());

// Without a number the result is 0, which a caller cannot tell from a caption that really starts
// with 0. The digits must follow the sign directly, hence 0 for "- 5" and "--5".
INSTANTIATE_TEST_SUITE_P(
    NoNumber, LeadingNumberTest,
    testing::Values(LeadingCase{"Empty", "", 0}, LeadingCase{"OnlyAWord", "лет", 0},
                    LeadingCase{"LoneMinus", "-", 0}, LeadingCase{"SpaceAfterMinus", "- 5", 0},
                    LeadingCase{"TwoMinuses", "--5", 0}, LeadingCase{"OnlyASpace", " ", 0},
                    LeadingCase{"LetterFirst", "x12", 0}),
    case_names::ByNameOf());

// Numbers that do not fit an int stop at the nearer limit instead of wrapping. The 26-digit cases
// would overflow 64 bits as well, so parsing into a wider integer and clamping afterwards would
// not be enough.
INSTANTIATE_TEST_SUITE_P(
    Limits, LeadingNumberTest,
    testing::Values(LeadingCase{"IntMax", "2147483647", INT_MAX},
                    LeadingCase{"IntMin", "-2147483648", INT_MIN},
                    LeadingCase{"AboveIntMax", "2147483648", INT_MAX},
                    LeadingCase{"BelowIntMin", "-2147483649", INT_MIN},
                    LeadingCase{"FarAboveIntMax", "99999999999999999999999999 кг", INT_MAX},
                    LeadingCase{"FarBelowIntMin", "-99999999999999999999999999 кг", INT_MIN}),
    case_names::ByNameOf());

// Covers all 65536 values of the 16-bit argument. The counter is an int because an int16_t could
// never exceed 32767, and the loop would not end.
TEST(LeadingNumberTest, ReadsBackEveryAgePhrase) {
    for (int n = std::numeric_limits<std::int16_t>::min();
         n <= std::numeric_limits<std::int16_t>::max(); ++n) {
        ASSERT_EQ(core::LeadingNumber(core::AgeString(static_cast<std::int16_t>(n))), n);
    }
}

// The number must read back unchanged even at the limits, where clamping would begin one step
// further. For a pressure caption it is the first value, the systolic one, that comes back.
TEST(LeadingNumberTest, ReadsBackCaptionsAtTheIntLimits) {
    for (int n : {INT_MIN, -1, 0, 1, INT_MAX}) {
        EXPECT_EQ(core::LeadingNumber(core::MassCaption(n)), n);
        EXPECT_EQ(core::LeadingNumber(core::TimeCaption(n)), n);
        EXPECT_EQ(core::LeadingNumber(core::PressureCaption(n, 80)), n);
    }
}

}  // namespace
