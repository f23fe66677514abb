#pragma once

#include <array>
#include <string_view>

namespace core {

enum class Gender { Male, Female };

inline constexpr int kStatementCount = 27;
// Statements from this index on describe good health and count when left unmarked.
inline constexpr int kFirstPositiveStatement = 24;

// All inputs of one estimate. Any int values are accepted; nothing here is range-checked.
struct Assessment {
    Gender Sex = Gender::Male;
    int Age = 20;                                    // years
    int BodyMass = 65;                               // kg
    int Systolic = 110;                              // mmHg
    int Diastolic = 80;                              // mmHg
    int BreathHold = 10;                             // s
    int Balance = 3;                                 // s
    std::array<bool, kStatementCount> Statements{};  // true = marked
    int HealthRating = 1;                            // list index 0..3

    // Systolic - Diastolic; saturates at the int range for values far outside the sliders'.
    int PulsePressure() const;
};

// The questionnaire score, 0..28.
int HealthScore(const Assessment& a);

// The questionnaire and rating texts, UTF-8.
const std::array<std::string_view, kStatementCount>& StatementTexts();
const std::array<std::string_view, 4>& HealthRatingTexts();

}  // namespace core
