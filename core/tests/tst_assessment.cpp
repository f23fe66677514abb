/*
 * Checks the questionnaire model: the starting inputs, the score computed from marked statements
 * and health rating, the pulse pressure, and the Russian texts shown to the user. The score and
 * pressure tests are tables of cases run through parameterized fixtures, with small builders that
 * start from a default record and change just what a case needs. The text tests pin wording to
 * index, because the score depends on which index holds a complaint and which a good-health
 * statement.
 */
#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <set>
#include <string>

#include "assessment.h"
#include "case_names.h"

namespace {

using core::Assessment;

// Indices are zero-based: 0 to 23 are complaints, 24 to 26 good-health statements. Whatever is not
// listed stays unmarked, which costs a point for a good-health statement, so most score cases mark
// 24, 25 and 26 to start from zero.
Assessment WithMarked(std::initializer_list<int> marked, int rating) {
    Assessment a;
    for (int i : marked) a.Statements[static_cast<std::size_t>(i)] = true;
    a.HealthRating = rating;
    return a;
}

TEST(AssessmentTest, DefaultsAreTheStartingInputs) {
    const Assessment a;
    EXPECT_EQ(a.Sex, core::Gender::Male);
    EXPECT_EQ(a.Age, 20);
    EXPECT_EQ(a.BodyMass, 65);
    EXPECT_EQ(a.Systolic, 110);
    EXPECT_EQ(a.Diastolic, 80);
    EXPECT_EQ(a.BreathHold, 10);
    EXPECT_EQ(a.Balance, 3);
    EXPECT_EQ(a.HealthRating, 1);
    for (bool s : a.Statements) EXPECT_FALSE(s);
}

struct ScoreCase {
    const char* name;
    Assessment record;
    int score;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failures; without
// it the struct would be dumped as raw bytes.
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }

class HealthScoreTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(HealthScoreTest, Scores) {
    EXPECT_EQ(core::HealthScore(GetParam().record), GetParam().score);
}

// Marks the complaints and leaves the good-health statements unmarked, so every statement adds its
// point: 24 + 3, and a rating of 3 adds one more for the maximum of 28.
Assessment AllComplaints(int rating) {
    Assessment a;
    for (int i = 0; i < core::kFirstPositiveStatement; ++i)
        a.Statements[static_cast<std::size_t>(i)] = true;
    a.HealthRating = rating;
    return a;
}

// A marked complaint adds one, an unmarked good-health statement adds one, and a rating of 2 or
// more adds one. The defaults thus score 3 with nothing marked, while marking everything at rating
// 1 gives 24.
INSTANTIATE_TEST_SUITE_P(
    Questionnaire, HealthScoreTest,
    testing::Values(
        ScoreCase{"Defaults", Assessment{}, 3},
        ScoreCase{"GoodHealthMarkedRating0", WithMarked({24, 25, 26}, 0), 0},
        ScoreCase{"GoodHealthMarkedRating1", WithMarked({24, 25, 26}, 1), 0},
        ScoreCase{"Rating2AddsOne", WithMarked({24, 25, 26}, 2), 1},
        ScoreCase{"Rating3AddsOne", WithMarked({24, 25, 26}, 3), 1},
        ScoreCase{"FirstAndLastComplaint", WithMarked({0, 23, 24, 25, 26}, 1), 2},
        ScoreCase{"OneGoodHealthUnmarked", WithMarked({24, 26}, 0), 1},
        ScoreCase{"Maximum", AllComplaints(3), 28},
        ScoreCase{"EverythingMarked",
                  WithMarked({0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26},
                             1),
                  24},
        // The rating is only compared, so absurd values behave like the nearest real one.
        ScoreCase{"RatingIntMax", WithMarked({24, 25, 26}, INT_MAX), 1},
        ScoreCase{"RatingIntMin", WithMarked({24, 25, 26}, INT_MIN), 0}),
    [](const testing::TestParamInfo<ScoreCase>& c) { return std::string(c.param.name); });

struct PulseCase {
    int systolic;
    int diastolic;
    int pulse;
};

// 110 over 80: "110Over80".
std::string NameOf(const PulseCase& c) {
    return case_names::Number(c.systolic) + "Over" + case_names::Number(c.diastolic);
}

class PulsePressureTest : public testing::TestWithParam<PulseCase> {};

// A negative difference is kept, not cut to zero: 40 over 240 gives -200. Only results outside int
// are clamped, so INT_MAX over -1 stays at INT_MAX, where plain int subtraction would overflow.
TEST_P(PulsePressureTest, IsTheDifferenceSaturatedToInt) {
    Assessment a;
    a.Systolic = GetParam().systolic;
    a.Diastolic = GetParam().diastolic;
    EXPECT_EQ(a.PulsePressure(), GetParam().pulse);
}

INSTANTIATE_TEST_SUITE_P(
    Pressures, PulsePressureTest,
    testing::Values(PulseCase{110, 80, 30}, PulseCase{80, 80, 0}, PulseCase{40, 240, -200},
                    PulseCase{360, 40, 320}, PulseCase{INT_MAX, -1, INT_MAX},
                    PulseCase{INT_MAX, INT_MIN, INT_MAX}, PulseCase{INT_MIN, 1, INT_MIN},
                    PulseCase{INT_MIN, INT_MAX, INT_MIN}, PulseCase{INT_MIN, INT_MIN, 0}),
    case_names::ByNameOf());

TEST(QuestionnaireTextTest, StatementsAreDistinctAndInPlace) {
    const auto& texts = core::StatementTexts();
    // Equal texts collapse in the set, so a smaller size reveals a duplicate.
    std::set<std::string_view> unique(texts.begin(), texts.end());
    EXPECT_EQ(unique.size(), texts.size());
    for (auto t : texts) EXPECT_FALSE(t.empty());
    // Anchors at both ends and at the switch to good-health statements.
    EXPECT_EQ(texts[0], "Меня беспокоит головная боль");
    EXPECT_EQ(texts[10], "Меня беспокоет запор");
    // Index 23 is the last complaint and 24 the first good-health statement; moving a text across
    // this boundary would reverse its effect on the score.
    EXPECT_EQ(texts[23], "Я стал(а) плаксивым (плаксивой)");
    EXPECT_EQ(texts[24], "Я бываю на пляже");
    EXPECT_EQ(texts[26], "Бывают периоды, когда я чувствую себя радостно возбужденным, счастливым");
}

// The order agrees with the scoring: the texts at 0 and 1 are the ratings that add nothing, those
// at 2 and 3 the ones that add a point.
TEST(QuestionnaireTextTest, RatingsInListOrder) {
    const auto& texts = core::HealthRatingTexts();
    EXPECT_EQ(texts[0], "хорошее");
    EXPECT_EQ(texts[1], "удовлетворительное");
    EXPECT_EQ(texts[2], "плохое");
    EXPECT_EQ(texts[3], "очень плохое");
}

}  // namespace
