#pragma once

#include <array>
#include <string>
#include <string_view>

#include "assessment.h"
#include "fixed4.h"

namespace core {

struct AgeResult {
    Fixed4 BiologicalAge;
    Fixed4 DueBiologicalAge;
    Fixed4 AgeDifference;              // BiologicalAge - DueBiologicalAge
    int AgeBand = 0;                   // 0..5; 0 = implausible
    std::string_view VerdictText;      // title + "\r\n" + description; static text
    std::string BiologicalAgeText;     // AgeString(floor(BiologicalAge))
    std::string DueBiologicalAgeText;  // AgeString(floor(DueBiologicalAge))
};

// What a term of a formula multiplies.
enum class TermInput {
    HealthScore,
    Systolic,
    PulsePressure,
    BodyMass,
    BreathHold,
    Balance,
    Age,
    Constant
};

// One term of a linear formula as the calculation evaluated it.
struct FormulaTerm {
    TermInput input = TermInput::Constant;
    int value = 0;            // the person's value; unused for a constant
    double coefficient = 0;   // for a constant, the constant itself
    bool subtracted = false;  // the formula takes the term away instead of adding it
    double product = 0;       // value x coefficient in double precision, unsigned
    Fixed4 shown;             // product rounded to four places, unsigned
};

// The terms behind one result, filled by the computation itself.
struct AgeBreakdown {
    Gender sex = Gender::Male;
    std::array<FormulaTerm, 5> biological;  // in the order the formula adds them
    std::array<FormulaTerm, 2> due;         // calendar age term, constant
    double biologicalSum = 0;               // before rounding to four places
    double dueSum = 0;
};

// 1, 2: younger than expected; 3: as expected; 4, 5: older; 0: outside +-30 years.
int AgeBandOf(Fixed4 difference);

// Bands outside 0..5 get the text of band 0.
std::string VerdictTextOf(int band);

// Pure; accepts any record (implausible ones end in band 0).
AgeResult ComputeAges(const Assessment& a);
// The same, and the terms it added up on the way.
AgeResult ComputeAges(const Assessment& a, AgeBreakdown& breakdown);

// A decimal with a comma, at least minPlaces and at most four places, "-" for negatives:
// 24,2 with minPlaces 2 is "24,20", 27 with 0 is "27", 46,905 is "46,905".
std::string DecimalText(Fixed4 v, int minPlaces = 2);

// A double in the fewest digits that read back as the same double, with a decimal comma.
std::string ExactDoubleText(double v);

}  // namespace core
