/*
 * Pins the age calculation with worked records, exact band boundaries and byte-exact verdict
 * texts, then checks that the explanatory breakdown agrees with the result. Small builders turn a
 * wanted questionnaire score and some measurements into a record, and the tables hold expected
 * values as raw ten-thousandths so that comparisons are exact. Further tests vary inputs that one
 * sex's formula must ignore, or push inputs to the int limits and check how the result's fields
 * relate. The breakdown tests add up the rounded terms with their signs and compare them with the
 * rounded sum over a wide sweep of slider positions.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "age_calc.h"
#include "age_string.h"
#include "case_names.h"

namespace {

using core::Assessment;
using core::Fixed4;
using core::Gender;

// A record whose questionnaire scores exactly `score` (0..24) with a neutral rating.
Assessment Scoring(int score) {
    Assessment a;
    // A good-health statement costs a point when left unmarked, so these are marked first to bring
    // the score to 0. Each complaint marked afterwards adds one: Scoring(5) marks indexes 0 to 4.
    for (int i = core::kFirstPositiveStatement; i < core::kStatementCount; ++i) {
        a.Statements[static_cast<std::size_t>(i)] = true;
    }
    for (int i = 0; i < score; ++i) a.Statements[static_cast<std::size_t>(i)] = true;
    return a;
}

// Leaves BodyMass and Diastolic at their defaults, as the men's formula does not read them. The
// arguments are all plain ints, so a swapped pair still compiles and just yields other ages.
Assessment Male(int score, int systolic, int breath, int balance, int age) {
    Assessment a = Scoring(score);
    a.Sex = Gender::Male;
    a.Systolic = systolic;
    a.BreathHold = breath;
    a.Balance = balance;
    a.Age = age;
    return a;
}

// Both pressures matter here because the women's formula takes their difference. BreathHold keeps
// its default, which has no effect on a woman's result.
Assessment Female(int score, int systolic, int diastolic, int mass, int balance, int age) {
    Assessment a = Scoring(score);
    a.Sex = Gender::Female;
    a.Systolic = systolic;
    a.Diastolic = diastolic;
    a.BodyMass = mass;
    a.Balance = balance;
    a.Age = age;
    return a;
}

// Differs from a default record in the sex alone, so the expected 29.07 and 28.92 rest on the
// defaults of Assessment. Changing a default there moves these figures.
Assessment DefaultFemale() {
    Assessment a;
    a.Sex = Gender::Female;
    return a;
}

// The verdict texts are compared byte for byte, so the "\r\n" after the title and the encoding of
// this source file both count. VerdictTitle cuts at that same line break.
const std::string kSlowed =
    "Замедленное старение.\r\nФизически Вы чувствуете себя гораздо моложе ровесников. Это очень "
    "хорошо, т.к. является признаком неплохого здоровья.";
const std::string kNormal =
    "Соответствие биологического возраста календарному.\r\nФизически Вы чувствуете себя ровно на "
    "столько сколько Вам и есть на самом деле. У Вас нормальное (среднестатистическое) для "
    "Вашего возраста здоровье здоровье.";
const std::string kAccelerated =
    "Ускоренное старение.\r\nФизически Вы чувствуете себя гораздо старше, чем есть на самом деле. "
    "Уделите внимание своему здоровью, ему еще рано подводить Вас столь заметно.";
// Expected for band 0 and for any band number outside 1 to 5 that the table below tries.
const std::string kNoVerdict = "Нет описания.\r\nВы уверены, что правильно ввели данные?";

// One worked record with its expected result. ba, dba and d are raw Fixed4 values, so 514100 means
// 51.41, and d must equal ba - dba: 514100 - 311800 = 202300.
struct Example {
    const char* name;
    Assessment record;
    std::int64_t ba, dba, d;  // ten-thousandths
    int band;
    const char* baText;
    const char* dbaText;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// otherwise it would dump the struct's bytes, pointers included.
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

class ComputeAgesExampleTest : public testing::TestWithParam<Example> {};

// The verdict is checked against VerdictTextOf rather than a literal, since VerdictTextTest pins
// the wording for each band.
TEST_P(ComputeAgesExampleTest, Computes) {
    const Example& e = GetParam();
    const core::AgeResult r = core::ComputeAges(e.record);
    EXPECT_EQ(r.BiologicalAge.Raw(), e.ba);
    EXPECT_EQ(r.DueBiologicalAge.Raw(), e.dba);
    EXPECT_EQ(r.AgeDifference.Raw(), e.d);
    EXPECT_EQ(r.AgeBand, e.band);
    EXPECT_EQ(r.BiologicalAgeText, e.baText);
    EXPECT_EQ(r.DueBiologicalAgeText, e.dbaText);
    EXPECT_EQ(r.VerdictText, core::VerdictTextOf(e.band));
}

// MaleDefaults by hand: score 3, systolic 110, breath 10 and balance 3 give 0.72*3 + 0.22*110 + 27
// - 0.15*10 - 0.15*3 = 51.41. The due age for 20 years is 0.629*20 + 18.6 = 31.18. The difference
// of 20.23 falls in band 5, and the phrases use the floored 51 and 31.
INSTANTIATE_TEST_SUITE_P(
    Records, ComputeAgesExampleTest,
    testing::Values(
        Example{"MaleDefaults", Assessment{}, 514100, 311800, 202300, 5, "51 год", "31 год"},
        Example{"MaleSlowed", Male(0, 110, 60, 30, 45), 377000, 469050, -92050, 1, "37 лет",
                "46 лет"},
        Example{"MaleAsExpected", Male(5, 140, 30, 5, 60), 561500, 563400, -1900, 3, "56 лет",
                "56 лет"},
        Example{"FemaleDefaults", DefaultFemale(), 290700, 289200, 1500, 3, "29 лет", "28 лет"},
        Example{"FemaleAccelerated", Female(10, 150, 90, 80, 2, 50), 504600, 463500, 41100, 4,
                "50 лет", "46 лет"},
        // Pulse pressure -200: a negative age, floored away from zero, and no verdict.
        Example{"FemaleInvertedPressure", Female(3, 40, 240, 65, 3, 20), -675300, 289200, -964500,
                0, "-68 лет", "28 лет"}),
    [](const testing::TestParamInfo<Example>& c) { return std::string(c.param.name); });

// A default record already scores 3 from its unmarked good-health statements. The rating adds one
// point, worth 0.72 in the men's formula, so 51.41 becomes 52.13.
TEST(ComputeAgesTest, RatingCountsThroughTheScore) {
    Assessment a;
    a.HealthRating = 3;  // s = 4
    EXPECT_EQ(core::ComputeAges(a).BiologicalAge.Raw(), 521300);
}

// In years, the boundaries tested are: band 1 from -30 to -9, band 2 above -9 to -3, band 3
// strictly between -3 and 3, band 4 from 3 to below 9, band 5 from 9 to below 30. Anything else is
// band 0. The outer ends differ: exactly -30 is still band 1, while exactly 30 is already band 0.
struct BandCase {
    std::int64_t d;  // ten-thousandths
    int band;
};

// ByNameOf looks this up by the case's type, so it has to live in the same namespace as BandCase.
// The d values must stay distinct, because GoogleTest rejects duplicate names within one
// instantiation.
std::string NameOf(const BandCase& c) { return case_names::Number(c.d); }

class AgeBandTest : public testing::TestWithParam<BandCase> {};

TEST_P(AgeBandTest, Classifies) {
    EXPECT_EQ(core::AgeBandOf(Fixed4::FromRaw(GetParam().d)), GetParam().band) << GetParam().d;
}

// Each boundary and its nearest neighbour on either side.
INSTANTIATE_TEST_SUITE_P(Boundaries, AgeBandTest,
                         testing::Values(BandCase{-300001, 0}, BandCase{-300000, 1},
                                         BandCase{-299999, 1}, BandCase{-90001, 1},
                                         BandCase{-90000, 1}, BandCase{-89999, 2},
                                         BandCase{-30001, 2}, BandCase{-30000, 2},
                                         BandCase{-29999, 3}, BandCase{0, 3}, BandCase{29999, 3},
                                         BandCase{30000, 4}, BandCase{89999, 4}, BandCase{90000, 5},
                                         BandCase{299999, 5}, BandCase{300000, 0},
                                         BandCase{INT64_MIN, 0}, BandCase{INT64_MAX, 0}),
                         case_names::ByNameOf());

// The text is held by pointer, which stays valid because the constants above have static storage
// and outlive the test run.
struct VerdictCase {
    int band;
    const std::string* text;
};

// Band -1 becomes "BandMinus1", as a test name may not contain a minus sign.
std::string NameOf(const VerdictCase& c) {
    return std::string("Band").append(case_names::Number(c.band));
}

class VerdictTextTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictTextTest, IsByteExact) {
    EXPECT_EQ(core::VerdictTextOf(GetParam().band), *GetParam().text);
}

// Bands 1 and 2 share one text, as do 4 and 5, so the band number tells more than the verdict
// does. Numbers outside the range must fall back to the band 0 text, not index past the end of
// anything.
INSTANTIATE_TEST_SUITE_P(Bands, VerdictTextTest,
                         testing::Values(VerdictCase{0, &kNoVerdict}, VerdictCase{1, &kSlowed},
                                         VerdictCase{2, &kSlowed}, VerdictCase{3, &kNormal},
                                         VerdictCase{4, &kAccelerated},
                                         VerdictCase{5, &kAccelerated},
                                         VerdictCase{-1, &kNoVerdict}, VerdictCase{6, &kNoVerdict},
                                         VerdictCase{INT_MIN, &kNoVerdict}),
                         case_names::ByNameOf());

// The checks are non-fatal, so one call reports each differing field. The loops that call it use
// SCOPED_TRACE to show which probe value was in use.
void ExpectSameResult(const core::AgeResult& a, const core::AgeResult& b) {
    EXPECT_EQ(a.BiologicalAge, b.BiologicalAge);
    EXPECT_EQ(a.DueBiologicalAge, b.DueBiologicalAge);
    EXPECT_EQ(a.AgeDifference, b.AgeDifference);
    EXPECT_EQ(a.AgeBand, b.AgeBand);
    EXPECT_EQ(a.VerdictText, b.VerdictText);
    EXPECT_EQ(a.BiologicalAgeText, b.BiologicalAgeText);
    EXPECT_EQ(a.DueBiologicalAgeText, b.DueBiologicalAgeText);
}

// Mixes the int limits and values around zero with the slider ends of the ignored inputs: 10 and
// 200 for body mass, 40 and 240 for diastolic, 5 and 300 for breath hold.
const std::vector<int> kProbeValues = {INT_MIN, -1, 0, 5, 10, 40, 65, 200, 240, 300, INT_MAX};

TEST(ComputeAgesTest, MenIgnoreBodyMassAndDiastolic) {
    const Assessment base = Male(5, 140, 30, 5, 60);
    const core::AgeResult expected = core::ComputeAges(base);
    for (int v : kProbeValues) {
        SCOPED_TRACE(v);
        Assessment a = base;
        a.BodyMass = v;
        ExpectSameResult(core::ComputeAges(a), expected);
        // Starts again from the base record, so that the diastolic probe is judged without the
        // body mass changed just before.
        a = base;
        a.Diastolic = v;
        ExpectSameResult(core::ComputeAges(a), expected);
    }
}

TEST(ComputeAgesTest, WomenIgnoreBreathHold) {
    const Assessment base = Female(10, 150, 90, 80, 2, 50);
    const core::AgeResult expected = core::ComputeAges(base);
    for (int v : kProbeValues) {
        SCOPED_TRACE(v);
        Assessment a = base;
        a.BreathHold = v;
        ExpectSameResult(core::ComputeAges(a), expected);
    }
}

// Records far outside the sliders' ranges must still give a consistent, defined result.
TEST(ComputeAgesTest, AbsurdRecordsStayConsistent) {
    // Two values spread crosswise over the inputs give 16 records per sex. Systolic takes v1 and
    // diastolic v2, so the widest pulse pressures occur in both directions.
    const std::vector<int> extremes = {INT_MIN, -1, 0, INT_MAX};
    for (Gender sex : {Gender::Male, Gender::Female}) {
        for (int v1 : extremes) {
            for (int v2 : extremes) {
                Assessment a;
                a.Sex = sex;
                a.Systolic = v1;
                a.Diastolic = v2;
                a.Age = v2;
                a.BodyMass = v1;
                a.BreathHold = v2;
                a.Balance = v1;
                a.HealthRating = v2;
                const core::AgeResult r = core::ComputeAges(a);
                // No expected numbers are possible to list here, so the fields are checked against
                // each other: difference from the two ages, band from difference, verdict from
                // band, phrases from the floored ages.
                EXPECT_EQ(r.AgeDifference, r.BiologicalAge - r.DueBiologicalAge);
                EXPECT_EQ(r.AgeBand, core::AgeBandOf(r.AgeDifference));
                EXPECT_EQ(r.VerdictText, core::VerdictTextOf(r.AgeBand));
                EXPECT_EQ(r.BiologicalAgeText,
                          core::AgeString(core::FloorToInt16(r.BiologicalAge)));
                EXPECT_EQ(r.DueBiologicalAgeText,
                          core::AgeString(core::FloorToInt16(r.DueBiologicalAge)));
            }
        }
    }
}

TEST(ComputeAgesTest, AbsurdPressuresSaturateTheAgeTexts) {
    // The wide pulse pressure: INT_MIN - 1 does not wrap to a large positive value.
    const core::AgeResult low = core::ComputeAges(Female(3, INT_MIN, 1, 65, 3, 20));
    // The pulse pressure of -2147483649 at 0.42 per unit gives about -902 million years. Fixed4
    // holds that, but the phrase takes a 16-bit number and stops at -32768.
    EXPECT_LT(low.BiologicalAge.Raw(), 0);
    EXPECT_EQ(low.AgeBand, 0);
    EXPECT_EQ(low.BiologicalAgeText, "-32768 лет");
    EXPECT_EQ(low.VerdictText, kNoVerdict);

    // The opposite extreme: INT_MAX - INT_MIN is 4294967295, which does not fit an int either, and
    // the phrase stops at 32767.
    const core::AgeResult high = core::ComputeAges(Female(3, INT_MAX, INT_MIN, 65, 3, 20));
    EXPECT_GT(high.BiologicalAge.Raw(), 0);
    EXPECT_EQ(high.BiologicalAgeText, "32767 лет");

    // Here the calendar age is huge instead. The biological age stays ordinary, so the difference
    // lies far below -30 and the band is 0.
    const core::AgeResult old = core::ComputeAges(Male(3, 110, 10, 3, INT_MAX));
    EXPECT_EQ(old.DueBiologicalAgeText, "32767 лет");
    EXPECT_EQ(old.AgeBand, 0);
}

}  // namespace

namespace {

// A record scoring exactly `score` (0..28): the questionnaire's 24 complaints first, then the
// three good-health statements left unmarked, then a poor rating.
Assessment ScoredRecord(int score) {
    Assessment a;
    for (int i = core::kFirstPositiveStatement; i < core::kStatementCount; ++i)
        a.Statements[static_cast<std::size_t>(i)] = true;
    // The points still to be placed, carried from one loop into the next. For 26, the complaints
    // use up 24, two good-health statements are unmarked and the rating stays neutral; 28 needs
    // the rating too.
    int left = score;
    for (int i = 0; i < core::kFirstPositiveStatement && left > 0; ++i, --left)
        a.Statements[static_cast<std::size_t>(i)] = true;
    for (int i = core::kFirstPositiveStatement; i < core::kStatementCount && left > 0; ++i, --left)
        a.Statements[static_cast<std::size_t>(i)] = false;
    if (left > 0) a.HealthRating = 2;
    return a;
}

// Adds raw integers, so no rounding enters the sum. A subtracted term has its sign flipped, while
// a term that is itself negative keeps its own. The parameter is generic because the biological
// and due term lists may differ in type.
std::int64_t SignedSum(const auto& terms) {
    std::int64_t sum = 0;
    for (const core::FormulaTerm& t : terms) sum += t.subtracted ? -t.shown.Raw() : t.shown.Raw();
    return sum;
}

// What a reader of the explanation checks: the rounded terms add up to the result shown, and
// the breakdown describes the very computation that produced the result.
void ExpectBreakdownAddsUp(const Assessment& a) {
    // A failing ASSERT leaves just this helper, not the calling test, so a sweep goes on to the
    // next record. The sums are rounded once as a whole and must match both the result and the
    // separately rounded terms.
    core::AgeBreakdown b;
    const core::AgeResult r = core::ComputeAges(a, b);
    ASSERT_EQ(r.BiologicalAge, Fixed4::FromDouble(b.biologicalSum));
    ASSERT_EQ(r.DueBiologicalAge, Fixed4::FromDouble(b.dueSum));
    ASSERT_EQ(SignedSum(b.biological), r.BiologicalAge.Raw())
        << "sex " << (a.Sex == Gender::Male ? "male" : "female") << " score " << HealthScore(a)
        << " " << a.Systolic << "/" << a.Diastolic << " mass " << a.BodyMass << " breath "
        << a.BreathHold << " balance " << a.Balance;
    ASSERT_EQ(SignedSum(b.due), r.DueBiologicalAge.Raw()) << "age " << a.Age;
}

}  // namespace

TEST(AgeBreakdownTest, IsTheComputationItself) {
    // Only the record of each Example is read here; the zeros and empty strings merely fill the
    // other fields.
    for (const Example& e : {Example{"", Assessment{}, 0, 0, 0, 0, "", ""},
                             Example{"", Male(5, 140, 30, 5, 60), 0, 0, 0, 0, "", ""},
                             Example{"", Female(10, 150, 90, 80, 2, 50), 0, 0, 0, 0, "", ""},
                             Example{"", Female(3, INT_MIN, 1, 65, 3, 20), 0, 0, 0, 0, "", ""}}) {
        core::AgeBreakdown b;
        ExpectSameResult(core::ComputeAges(e.record, b), core::ComputeAges(e.record));
        EXPECT_EQ(b.sex, e.record.Sex);
    }
}

TEST(AgeBreakdownTest, MaleDefaultsTerms) {
    core::AgeBreakdown b;
    core::ComputeAges(Assessment{}, b);
    const struct {
        core::TermInput input;
        int value;
        const char* coefficient;
        const char* shown;
        bool subtracted;
    } expected[] = {
        {core::TermInput::HealthScore, 3, "0,72", "2,16", false},
        {core::TermInput::Systolic, 110, "0,22", "24,20", false},
        {core::TermInput::Constant, 0, "27", "27", false},
        {core::TermInput::BreathHold, 10, "0,15", "1,50", true},
        {core::TermInput::Balance, 3, "0,15", "0,45", true},
    };
    // The order of the terms is part of what is checked, as entry i is compared with row i of the
    // table.
    for (std::size_t i = 0; i < b.biological.size(); ++i) {
        SCOPED_TRACE(i);
        const core::FormulaTerm& t = b.biological[i];
        EXPECT_EQ(t.input, expected[i].input);
        // A constant has no input behind it, so its value field is left unchecked.
        if (t.input != core::TermInput::Constant) {
            EXPECT_EQ(t.value, expected[i].value);
        }
        EXPECT_EQ(core::DecimalText(Fixed4::FromDouble(t.coefficient), 0), expected[i].coefficient);
        // The second argument is a minimum number of places: 27 with 0 gives "27", with 2 it would
        // give "27,00".
        const int places = t.input == core::TermInput::Constant ? 0 : 2;
        EXPECT_EQ(core::DecimalText(t.shown, places), expected[i].shown);
        EXPECT_EQ(t.subtracted, expected[i].subtracted);
    }
    EXPECT_EQ(b.due[0].input, core::TermInput::Age);
    EXPECT_EQ(core::DecimalText(b.due[0].shown), "12,58");
    EXPECT_EQ(core::DecimalText(b.due[1].shown, 1), "18,6");
}

TEST(AgeBreakdownTest, FemaleUsesThePulsePressure) {
    core::AgeBreakdown b;
    core::ComputeAges(Female(10, 150, 90, 80, 2, 50), b);
    EXPECT_EQ(b.biological[1].input, core::TermInput::PulsePressure);
    // The value is the difference 150 - 90, and 0.42 * 60 gives 25.20. The text "25,20" also shows
    // that DecimalText keeps two places when no minimum is passed.
    EXPECT_EQ(b.biological[1].value, 60);
    EXPECT_EQ(core::DecimalText(b.biological[1].shown), "25,20");
    EXPECT_TRUE(b.biological[2].subtracted);  // the constant 1,46
    EXPECT_EQ(core::DecimalText(b.biological[2].shown), "1,46");
    EXPECT_EQ(b.biological[3].input, core::TermInput::BodyMass);
    EXPECT_EQ(core::DecimalText(b.due[0].shown, 0), "29,05");
    // An inverted pressure is a negative term, not a subtracted one.
    core::ComputeAges(Female(3, 40, 240, 65, 3, 20), b);
    // The same b is filled anew by the second call. 40 - 240 = -200 gives -84.00, and the minus
    // belongs to the shown value; setting subtracted as well would turn it into +84 in SignedSum.
    EXPECT_EQ(core::DecimalText(b.biological[1].shown), "-84,00");
    EXPECT_FALSE(b.biological[1].subtracted);
}

// Every combination the sliders allow, the less influential inputs sampled.
TEST(AgeBreakdownTest, ShownTermsAddUpOverTheSliderRanges) {
    for (int score = 0; score <= 28; ++score) {
        Assessment a = ScoredRecord(score);
        // Confirms that ScoredRecord delivers the score asked for; otherwise the sweep could miss
        // scores unnoticed.
        ASSERT_EQ(HealthScore(a), score);
        a.Sex = Gender::Male;
        for (a.Systolic = 40; a.Systolic <= 360; a.Systolic += 10)
            for (a.BreathHold = 5; a.BreathHold <= 300; a.BreathHold += 7)
                for (a.Balance = 1; a.Balance <= 60; a.Balance += 3) ExpectBreakdownAddsUp(a);
        // The men's loops leave BreathHold past its slider end, which is harmless here because the
        // women's formula ignores it. Systolic is set again by its own loop.
        a.Sex = Gender::Female;
        for (a.Systolic = 40; a.Systolic <= 360; a.Systolic += 10)
            for (a.Diastolic = 40; a.Diastolic <= 240; a.Diastolic += 10)
                for (a.BodyMass = 10; a.BodyMass <= 200; a.BodyMass += 19)
                    for (a.Balance = 1; a.Balance <= 60; a.Balance += 11) ExpectBreakdownAddsUp(a);
    }
    // Age enters the due age alone, so it gets its own short sweep instead of multiplying the
    // loops above.
    for (Gender sex : {Gender::Male, Gender::Female}) {
        Assessment a;
        a.Sex = sex;
        for (a.Age = 5; a.Age <= 90; ++a.Age) ExpectBreakdownAddsUp(a);
    }
}

// minPlaces sets how many decimal places survive at least; zeros beyond them are dropped, other
// digits are not. 469050 with 2 still shows "46,905".
struct DecimalCase {
    std::int64_t raw;
    int minPlaces;
    const char* text;
};

// 186000 shown with at least one place: "186000_AtLeast1Places".
std::string NameOf(const DecimalCase& c) {
    // Both numbers go into the name because 186000 and 270000 occur with several minimums, and the
    // raw value alone would give duplicates.
    return case_names::Number(c.raw) + "_AtLeast" + case_names::Number(c.minPlaces) + "Places";
}

class DecimalTextTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTextTest, UsesADecimalComma) {
    EXPECT_EQ(core::DecimalText(Fixed4::FromRaw(GetParam().raw), GetParam().minPlaces),
              GetParam().text);
}

// Minimums outside 0 to 4 act like the nearest limit: 9 gives four places, -3 gives none extra.
// -5000 checks that the sign survives a whole part of 0, and INT64_MIN has a magnitude that no
// int64_t can hold.
INSTANTIATE_TEST_SUITE_P(
    Values, DecimalTextTest,
    testing::Values(DecimalCase{242000, 2, "24,20"}, DecimalCase{270000, 0, "27"},
                    DecimalCase{270000, 2, "27,00"}, DecimalCase{469050, 2, "46,905"},
                    DecimalCase{1, 0, "0,0001"}, DecimalCase{0, 0, "0"},
                    DecimalCase{-5000, 2, "-0,50"}, DecimalCase{-92050, 2, "-9,205"},
                    DecimalCase{186000, 1, "18,6"}, DecimalCase{186000, 9, "18,6000"},
                    DecimalCase{186000, -3, "18,6"},
                    DecimalCase{INT64_MIN, 0, "-922337203685477,5808"},
                    DecimalCase{INT64_MAX, 0, "922337203685477,5807"}),
    case_names::ByNameOf());

TEST(ExactDoubleTextTest, ReadsBackAsTheSameDouble) {
    EXPECT_EQ(core::ExactDoubleText(0.1), "0,1");
    EXPECT_EQ(core::ExactDoubleText(-2.5), "-2,5");
    // The sum differs from 0.3 in its last bits, so the text needs 17 digits to read back as the
    // same double, while 0.1 needs one.
    EXPECT_EQ(core::ExactDoubleText(0.1 + 0.2), "0,30000000000000004");
    EXPECT_EQ(core::ExactDoubleText(27), "27");
}
