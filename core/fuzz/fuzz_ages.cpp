// Arbitrary records and 16-bit numbers through the age calculation, the age phrase and the
// caption reader. Checks what must hold for any input, not the formulas themselves.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "age_calc.h"
#include "age_string.h"
#include "assessment.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckAgeString(std::int16_t n) {
    const std::string text = core::AgeString(n);
    const std::string number = std::to_string(n) + " ";
    Require(text.rfind(number, 0) == 0);
    const std::string word = text.substr(number.size());
    Require(word == "год" || word == "года" || word == "лет");
    // The phrase reads back as the number it was made from.
    Require(core::LeadingNumber(text) == n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    core::Assessment a;
    a.Sex = in.ConsumeBool() ? core::Gender::Female : core::Gender::Male;
    a.Age = in.ConsumeIntegral<int>();
    a.BodyMass = in.ConsumeIntegral<int>();
    a.Systolic = in.ConsumeIntegral<int>();
    a.Diastolic = in.ConsumeIntegral<int>();
    a.BreathHold = in.ConsumeIntegral<int>();
    a.Balance = in.ConsumeIntegral<int>();
    for (bool& s : a.Statements) s = in.ConsumeBool();
    a.HealthRating = in.ConsumeIntegral<int>();

    const int score = core::HealthScore(a);
    Require(score >= 0 && score <= 28);
    const core::AgeResult r = core::ComputeAges(a);
    Require(r.AgeBand >= 0 && r.AgeBand <= 5);
    Require(r.AgeBand == core::AgeBandOf(r.AgeDifference));
    Require(r.VerdictText == core::VerdictTextOf(r.AgeBand));
    // Any int inputs keep both ages far inside Fixed4, so the difference is exact.
    Require(r.AgeDifference.Raw() == r.BiologicalAge.Raw() - r.DueBiologicalAge.Raw());
    Require(r.BiologicalAgeText == core::AgeString(core::FloorToInt16(r.BiologicalAge)));
    Require(r.DueBiologicalAgeText == core::AgeString(core::FloorToInt16(r.DueBiologicalAge)));
    // Same record, same result: nothing survives between calls.
    const core::AgeResult again = core::ComputeAges(a);
    Require(again.BiologicalAge == r.BiologicalAge && again.VerdictText == r.VerdictText);

    CheckAgeString(in.ConsumeIntegral<std::int16_t>());
    CheckAgeString(core::FloorToInt16(r.BiologicalAge));

    const int number = in.ConsumeIntegral<int>();
    const std::string caption = in.ConsumeRemainingBytesAsString();
    if (caption.empty() || caption[0] < '0' || caption[0] > '9')
        Require(core::LeadingNumber(std::to_string(number) + caption) == number);
    const int leading = core::LeadingNumber(caption);
    // A number the reader found is written at the caption's start, after spaces and tabs.
    const std::size_t start = caption.find_first_not_of(" \t");
    if (leading != 0) {
        Require(start != std::string::npos);
        Require(caption[start] == '-' || caption[start] == '+' ||
                (caption[start] >= '0' && caption[start] <= '9'));
    }
    (void)core::MassCaption(a.BodyMass);
    (void)core::PressureCaption(a.Systolic, a.Diastolic);
    (void)core::TimeCaption(a.BreathHold);
    return 0;
}
