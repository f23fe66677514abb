#include "age_calc.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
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

// The formulas below are written once, over a recorder: the plain calculation's recorder only
// multiplies, the explanation's also keeps each term, so both run the same arithmetic.
struct Discard {
    static double Term(TermInput, int value, double coefficient, bool = false) {
        return static_cast<double>(value) * coefficient;
    }
    static double Constant(double c, bool = false) { return c; }
};

// Fills terms in the order they are formed; the formulas form them one statement at a time,
// so that order is the order of the written formula.
template <std::size_t N>
class Keep {
public:
    explicit Keep(std::array<FormulaTerm, N>& terms) : terms_(terms) {}

    double Term(TermInput input, int value, double coefficient, bool subtracted = false) {
        return Record(input, value, coefficient, subtracted,
                      static_cast<double>(value) * coefficient);
    }
    double Constant(double c, bool subtracted = false) {
        return Record(TermInput::Constant, 0, c, subtracted, c);
    }

private:
    double Record(TermInput input, int value, double coefficient, bool subtracted, double product) {
        terms_.at(next_++) = FormulaTerm{input,      value,   coefficient,
                                         subtracted, product, Fixed4::FromDouble(product)};
        return product;
    }
    std::array<FormulaTerm, N>& terms_;
    std::size_t next_ = 0;
};

// Each product is rounded to double before it is added, exactly as the written formula is
// evaluated, so keeping the products changes no bit. The grouping is deliberate: floating-point
// addition is not associative, and regrouping can move a result across a rounding boundary.
template <class Recorder>
double BiologicalSum(const Assessment& a, Recorder& r) {
    if (a.Sex == Gender::Male) {
        const double score = r.Term(TermInput::HealthScore, HealthScore(a), 0.72);
        const double systolic = r.Term(TermInput::Systolic, a.Systolic, 0.22);
        const double constant = r.Constant(27);
        const double breath = r.Term(TermInput::BreathHold, a.BreathHold, 0.15, true);
        const double balance = r.Term(TermInput::Balance, a.Balance, 0.15, true);
        return score + ((systolic + constant) - breath) - balance;
    }
    const double score = r.Term(TermInput::HealthScore, HealthScore(a), 0.7);
    const double pulse = r.Term(TermInput::PulsePressure, a.PulsePressure(), 0.42);
    const double constant = r.Constant(1.46, true);
    const double mass = r.Term(TermInput::BodyMass, a.BodyMass, 0.25);
    const double balance = r.Term(TermInput::Balance, a.Balance, 0.14, true);
    return score + ((pulse - constant) + mass) - balance;
}

template <class Recorder>
double DueSum(const Assessment& a, Recorder& r) {
    const bool male = a.Sex == Gender::Male;
    const double age = r.Term(TermInput::Age, a.Age, male ? 0.629 : 0.581);
    const double constant = r.Constant(male ? 18.6 : 17.3);
    return age + constant;
}

AgeResult ResultOf(double biologicalSum, double dueSum) {
    const Fixed4 ba = Fixed4::FromDouble(biologicalSum);
    const Fixed4 dba = Fixed4::FromDouble(dueSum);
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
    Discard d;
    return ResultOf(BiologicalSum(a, d), DueSum(a, d));
}

AgeResult ComputeAges(const Assessment& a, AgeBreakdown& breakdown) {
    breakdown.sex = a.Sex;
    Keep biological(breakdown.biological);
    breakdown.biologicalSum = BiologicalSum(a, biological);
    Keep due(breakdown.due);
    breakdown.dueSum = DueSum(a, due);
    return ResultOf(breakdown.biologicalSum, breakdown.dueSum);
}

std::string DecimalText(Fixed4 v, int minPlaces) {
    const std::int64_t raw = v.Raw();
    // Magnitude in unsigned arithmetic: the most negative raw value has no positive twin.
    const std::uint64_t magnitude = raw < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(raw)
                                            : static_cast<std::uint64_t>(raw);
    const auto scale = static_cast<std::uint64_t>(Fixed4::kScale);
    std::string text = raw < 0 ? "-" : "";
    text += std::to_string(magnitude / scale);
    std::string places = std::to_string(magnitude % scale);
    places.insert(0, 4 - places.size(), '0');
    const std::size_t keep = static_cast<std::size_t>(std::clamp(minPlaces, 0, 4));
    while (places.size() > keep && places.back() == '0') places.pop_back();
    if (!places.empty()) text += "," + places;
    return text;
}

std::string ExactDoubleText(double v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

}  // namespace core
