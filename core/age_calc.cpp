#include "age_calc.h"

#include <cstdint>
#include <string_view>

#include "age_string.h"

namespace core {
namespace {

constexpr std::string_view kSlowed =
    "Замедленное старение.\r\n"
    "Физически Вы чувствуете себя гораздо моложе ровесников. Это очень хорошо, т.к. является "
    "признаком неплохого здоровья.";
constexpr std::string_view kNormal =
    "Соответствие биологического возраста календарному.\r\n"
    "Физически Вы чувствуете себя ровно на столько сколько Вам и есть на самом деле. У Вас "
    "нормальное (среднестатистическое) для Вашего возраста здоровье здоровье.";
constexpr std::string_view kAccelerated =
    "Ускоренное старение.\r\n"
    "Физически Вы чувствуете себя гораздо старше, чем есть на самом деле. Уделите внимание "
    "своему здоровью, ему еще рано подводить Вас столь заметно.";
constexpr std::string_view kNoVerdict =
    "Нет описания.\r\n"
    "Вы уверены, что правильно ввели данные?";

constexpr std::int64_t Years(std::int64_t n) { return n * Fixed4::kScale; }

// Static text: a result refers to it instead of copying it.
std::string_view VerdictOf(int band) {
    switch (band) {
        case 1:
        case 2:
            return kSlowed;
        case 3:
            return kNormal;
        case 4:
        case 5:
            return kAccelerated;
        default:
            return kNoVerdict;
    }
}

// The grouping is deliberate: floating-point addition is not associative, and regrouping can
// move a result across a rounding boundary.
double BiologicalAgeOf(const Assessment& a) {
    const double s = HealthScore(a);
    const double balance = a.Balance;
    if (a.Sex == Gender::Male) {
        const double systolic = a.Systolic;
        const double breath = a.BreathHold;
        return s * 0.72 + ((systolic * 0.22 + 27) - breath * 0.15) - balance * 0.15;
    }
    // Wide, so that absurd pressures cannot overflow; identical for real ones.
    const double pulse = static_cast<double>(std::int64_t{a.Systolic} - a.Diastolic);
    const double mass = a.BodyMass;
    return s * 0.7 + ((pulse * 0.42 - 1.46) + mass * 0.25) - balance * 0.14;
}

double DueBiologicalAgeOf(const Assessment& a) {
    const double age = a.Age;
    return a.Sex == Gender::Male ? age * 0.629 + 18.6 : age * 0.581 + 17.3;
}

}  // namespace

int AgeBandOf(Fixed4 difference) {
    const std::int64_t d = difference.Raw();
    if (d >= Years(-30) && d <= Years(-9)) return 1;
    if (d > Years(-9) && d <= Years(-3)) return 2;
    if (d > Years(-3) && d < Years(3)) return 3;
    if (d >= Years(3) && d < Years(9)) return 4;
    if (d >= Years(9) && d < Years(30)) return 5;
    return 0;
}

std::string VerdictTextOf(int band) { return std::string(VerdictOf(band)); }

AgeResult ComputeAges(const Assessment& a) {
    const Fixed4 ba = Fixed4::FromDouble(BiologicalAgeOf(a));
    const Fixed4 dba = Fixed4::FromDouble(DueBiologicalAgeOf(a));
    const Fixed4 d = ba - dba;
    const int band = AgeBandOf(d);
    return AgeResult{ba,
                     dba,
                     d,
                     band,
                     VerdictOf(band),
                     AgeString(FloorToInt16(ba)),
                     AgeString(FloorToInt16(dba))};
}

}  // namespace core
