#pragma once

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

// 1, 2: younger than expected; 3: as expected; 4, 5: older; 0: outside +-30 years.
int AgeBandOf(Fixed4 difference);

// Bands outside 0..5 get the text of band 0.
std::string VerdictTextOf(int band);

// Pure; accepts any record (implausible ones end in band 0).
AgeResult ComputeAges(const Assessment& a);

}  // namespace core
