#include "history_csv.h"

#include <time.h>

#include <QHash>
#include <charconv>

#include "age_calc.h"
#include "explanation.h"
#include "utf8_text.h"

namespace ui {

namespace {

// A field as spreadsheets read it back: quoted when it holds a separator, a quote or a line
// break; a text that a spreadsheet would run as a formula is kept as text.
QByteArray CsvField(QString text, bool userText = false) {
    if (userText && !text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text.toUtf8();
}

// Writes the rows into one buffer: an export of thousands of entries is one write. Texts that
// repeat from row to row (the name, the rating, the verdict) are encoded once.
class CsvWriter {
public:
    explicit CsvWriter(qsizetype rows) {
        out_.reserve(256 + rows * 170);
        // Local time as the toolkit gives it, read from the same time zone rules.
        ::tzset();
        const char* const header[] = {
            "Дата и время",
            "Имя",
            "Пол",
            "Календарный возраст, лет",
            "Масса тела, кг",
            "Систолическое давление, мм рт. ст.",
            "Диастолическое давление, мм рт. ст.",
            "Задержка дыхания, сек",
            "На одной ноге, сек",
            "Состояние здоровья",
            "Баллы опросника",
            "Биологический возраст",
            "Должный биологический возраст",
            "Разница",
            "Вывод",
        };
        out_.append("\xEF\xBB\xBF");
        for (const char* field : header) {
            if (field != header[0]) out_.append(';');
            out_.append(field);
        }
        out_.append("\r\n");
    }

    void Row(const presets::HistoryEntry& e) {
        const core::Assessment& a = e.inputs;
        Time(e.takenAt);
        out_.append(';');
        if (e.name != name_ || nameField_.isNull()) {
            name_ = e.name;
            nameField_ = CsvField(e.name, true);
        }
        out_.append(nameField_);
        out_.append(a.Sex == core::Gender::Male ? ";мужской;" : ";женский;");
        for (int v : {a.Age, a.BodyMass, a.Systolic, a.Diastolic, a.BreathHold, a.Balance}) {
            Number(v);
            out_.append(';');
        }
        out_.append(Cached(ratings_, a.HealthRating, [](int rating) {
            const auto& texts = core::HealthRatingTexts();
            return rating >= 0 && rating < int(texts.size())
                       ? CsvField(FromStd(texts[std::size_t(rating)]))
                       : QByteArray::number(rating);
        }));
        out_.append(';');
        Number(core::HealthScore(a));
        out_.append(';');
        for (core::Fixed4 v :
             {e.biologicalAge, e.dueBiologicalAge, e.biologicalAge - e.dueBiologicalAge}) {
            out_.append(core::DecimalText(v));
            out_.append(';');
        }
        out_.append(
            Cached(verdicts_, e.band, [](int band) { return CsvField(VerdictTitle(band)); }));
        out_.append("\r\n");
    }

    QByteArray Take() { return std::move(out_); }

private:
    template <typename Make>
    static const QByteArray& Cached(QHash<int, QByteArray>& cache, int key, Make make) {
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.insert(key, make(key));
        return *it;
    }

    void Number(qint64 v) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out_.append(digits, end - digits);
    }

    void Two(int v) {
        const char digits[2] = {char('0' + v / 10), char('0' + v % 10)};
        out_.append(digits, 2);
    }

    // "yyyy-MM-dd HH:mm:ss" in local time.
    void Time(const QDateTime& when) {
        const qint64 ms = when.toMSecsSinceEpoch();
        const time_t seconds = time_t(ms / 1000);
        tm local{};
        if (!when.isValid() || ms < 0 || !::localtime_r(&seconds, &local) || local.tm_year > 8099) {
            // Before 1970 or past the years that four digits hold: as the toolkit writes it.
            out_.append(
                when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
            return;
        }
        const int year = local.tm_year + 1900;
        Two(year / 100);
        Two(year % 100);
        out_.append('-');
        Two(local.tm_mon + 1);
        out_.append('-');
        Two(local.tm_mday);
        out_.append(' ');
        Two(local.tm_hour);
        out_.append(':');
        Two(local.tm_min);
        out_.append(':');
        Two(local.tm_sec);
    }

    QByteArray out_;
    QString name_;
    QByteArray nameField_;
    QHash<int, QByteArray> ratings_, verdicts_;
};

}  // namespace

QByteArray HistoryCsv(const QList<presets::HistoryEntry>& entries) {
    CsvWriter csv(entries.size());
    for (const presets::HistoryEntry& e : entries) csv.Row(e);
    return csv.Take();
}

QByteArray HistoryCsv(const presets::HistoryStore& store, const QString& name) {
    constexpr qsizetype kPage = 2048;
    CsvWriter csv(store.CountForName(name));
    for (qsizetype offset = 0;; offset += kPage) {
        const QList<presets::HistoryEntry> page = store.PageForName(name, offset, kPage);
        for (const presets::HistoryEntry& e : page) csv.Row(e);
        if (page.size() < kPage) break;
    }
    return csv.Take();
}

}  // namespace ui
