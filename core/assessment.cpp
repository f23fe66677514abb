/*
 * Turns the questionnaire into a score and supplies its wording. Marked complaints and unmarked
 * signs of good health each add a point, and a poor self-rating adds one more. Answers and texts
 * share one index, so their order must change together with the split at kFirstPositiveStatement.
 */
#include "assessment.h"

#include <cstdint>
#include <cstring>

#include "saturate.h"

namespace core {

namespace {

// How many of n answers are marked. A bool is one byte holding 0 or 1 on every platform the
// program builds for, so eight answers add up in one multiplication instead of eight steps.
int CountMarked(const bool* first, std::size_t n) {
    static_assert(sizeof(bool) == 1);
    int count = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // Copied, because the array need not be aligned for a 64-bit read.
        std::memcpy(&word, first + i, sizeof word);
        // The multiplication adds all eight bytes into the top one, which the shift brings down.
        // The sum is at most 8, so no byte carries into the next, and byte order does not matter:
        // three marks give 3.
        count += static_cast<int>((word * 0x0101010101010101ull) >> 56);
    }
    // The tail shorter than eight: the three positive statements are counted here, while the 24
    // complaints fill three whole words.
    for (; i < n; ++i) count += first[i] ? 1 : 0;
    return count;
}

}  // namespace

int Assessment::PulsePressure() const {
    // Widened before subtracting, since the difference of two ints can overflow.
    return SaturateCast<int>(std::int64_t{Systolic} - Diastolic);
}

int HealthScore(const Assessment& a) {
    constexpr std::size_t kPositive = kStatementCount - kFirstPositiveStatement;
    int score = CountMarked(a.Statements.data(), kFirstPositiveStatement);
    // With nothing marked and rating 1 the score is 0 + 3 + 0 = 3.
    score += static_cast<int>(kPositive) -
             CountMarked(a.Statements.data() + kFirstPositiveStatement, kPositive);
    if (a.HealthRating > 1) ++score;  // "плохое" or "очень плохое"
    return score;
}

const std::array<std::string_view, kStatementCount>& StatementTexts() {
    // Static storage keeps the returned reference valid after the call.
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
