#include "assessment.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace core {

int Assessment::PulsePressure() const {
    const std::int64_t wide = std::int64_t{Systolic} - Diastolic;
    return static_cast<int>(std::clamp<std::int64_t>(wide, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

int HealthScore(const Assessment& a) {
    int score = 0;
    for (int i = 0; i < kFirstPositiveStatement; ++i) score += a.Statements[i] ? 1 : 0;
    for (int i = kFirstPositiveStatement; i < kStatementCount; ++i)
        score += a.Statements[i] ? 0 : 1;
    if (a.HealthRating > 1) ++score;  // "плохое" or "очень плохое"
    return score;
}

const std::array<std::string_view, kStatementCount>& StatementTexts() {
    static constexpr std::array<std::string_view, kStatementCount> kTexts = {
        "Меня беспокоит головная боль",
        "Я легко просыпаюсь от любого шума",
        "Меня беспокоит боль в сердце",
        "У меня ухудшилось зрение",
        "У меня ухудшился слух",
        "Я стараюсь пить только кипяченую воду",
        "Младшие мне уступают место в транспорте",
        "Меня беспокоит боль в суставах",
        "Изменения погоды влияют на мое самочувствие",
        "Бывают периоды, когда из-за волнения я теряю сон",
        "Меня беспокоет запор",
        "Меня беспокоит боль в печени",
        "У меня бывают обмороки (потери сознания)",
        "Сейчас мне труднее сосредоточиваться, чем в прошлые годы",
        "Меня беспокоит ослабление памяти, забывчивость",
        "Я ощущаю в разных частях тела покалывание, мурашки",
        "Меня беспокоит шум, звон в ушах",
        "Я держу в аптечке валидол / глицерин / сердечные капли",
        "У меня отекают ноги",
        "Мне пришлось отказаться от некоторых блюд",
        "При быстрой ходьбе у меня возникает одышка",
        "Меня беспокоит боль в пояснице",
        "Мне приходится употреблять минеральную воду для лечения",
        "Я стал(а) плаксивым (плаксивой)",
        "Я бываю на пляже",
        "Я работоспособен (работоспособна), как и раньше",
        "Бывают периоды, когда я чувствую себя радостно возбужденным, счастливым",
    };
    return kTexts;
}

const std::array<std::string_view, 4>& HealthRatingTexts() {
    static constexpr std::array<std::string_view, 4> kTexts = {
        "хорошее",
        "удовлетворительное",
        "плохое",
        "очень плохое",
    };
    return kTexts;
}

}  // namespace core
