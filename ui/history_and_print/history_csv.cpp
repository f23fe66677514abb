#include "history_csv.h"

#include <time.h>

#include <QHash>
#include <algorithm>
#include <charconv>
#include <cstring>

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

// Bytes added at the end of one block, grown as needed: a row is some forty small pieces.
class Buffer {
public:
    void Reserve(qsizetype bytes) { Grow(bytes); }
    void Append(const char* bytes, qsizetype n) {
        if (used_ + n > block_.size()) Grow(std::max(block_.size() * 2, used_ + n));
        std::memcpy(data_ + used_, bytes, std::size_t(n));
        used_ += n;
    }
    void Append(const QByteArray& bytes) { Append(bytes.constData(), bytes.size()); }
    void Append(const char* text) { Append(text, qsizetype(std::strlen(text))); }
    void Append(char c) { Append(&c, 1); }
    QByteArray Take() {
        block_.truncate(used_);
        used_ = 0;
        data_ = nullptr;
        return std::move(block_);
    }

private:
    void Grow(qsizetype bytes) {
        block_.resize(bytes);
        data_ = block_.data();
    }
    QByteArray block_;
    char* data_ = nullptr;
    qsizetype used_ = 0;
};

// Writes the rows into one buffer: an export of thousands of entries is one write. Texts that
// repeat from row to row (the name, the rating, the verdict) are encoded once.
class CsvWriter {
public:
    explicit CsvWriter(qsizetype rows) {
        out_.Reserve(256 + rows * 180);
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
        out_.Append("\xEF\xBB\xBF");
        for (const char* field : header) {
            if (field != header[0]) out_.Append(';');
            out_.Append(field);
        }
        out_.Append("\r\n");
    }

    void Row(const presets::HistoryEntry& e) {
        const core::Assessment& a = e.inputs;
        Time(e.takenAt);
        out_.Append(';');
        if (e.name != name_ || nameField_.isNull()) {
            name_ = e.name;
            nameField_ = CsvField(e.name, true);
        }
        out_.Append(nameField_);
        out_.Append(a.Sex == core::Gender::Male ? ";мужской;" : ";женский;");
        for (int v : {a.Age, a.BodyMass, a.Systolic, a.Diastolic, a.BreathHold, a.Balance}) {
            Number(v);
            out_.Append(';');
        }
        out_.Append(Cached(ratings_, a.HealthRating, [](int rating) {
            const auto& texts = core::HealthRatingTexts();
            return rating >= 0 && rating < int(texts.size())
                       ? CsvField(FromStd(texts[std::size_t(rating)]))
                       : QByteArray::number(rating);
        }));
        out_.Append(';');
        Number(core::HealthScore(a));
        out_.Append(';');
        for (core::Fixed4 v :
             {e.biologicalAge, e.dueBiologicalAge, e.biologicalAge - e.dueBiologicalAge}) {
            Decimal(v);
            out_.Append(';');
        }
        out_.Append(
            Cached(verdicts_, e.band, [](int band) { return CsvField(VerdictTitle(band)); }));
        out_.Append("\r\n");
    }

    QByteArray Take() { return out_.Take(); }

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
        out_.Append(digits, end - digits);
    }

    // As core::DecimalText(v) writes it: a decimal comma, two to four places.
    void Decimal(core::Fixed4 v) {
        const std::int64_t raw = v.Raw();
        const std::uint64_t magnitude =
            raw < 0 ? std::uint64_t{0} - std::uint64_t(raw) : std::uint64_t(raw);
        if (raw < 0) out_.Append('-');
        const auto scale = std::uint64_t(core::Fixed4::kScale);
        char digits[24];
        out_.Append(digits,
                    std::to_chars(digits, digits + sizeof digits, magnitude / scale).ptr - digits);
        auto places = unsigned(magnitude % scale);
        char fraction[5] = {',', char('0' + places / 1000), char('0' + places / 100 % 10),
                            char('0' + places / 10 % 10), char('0' + places % 10)};
        qsizetype shown = 5;
        while (shown > 3 && fraction[shown - 1] == '0') --shown;
        out_.Append(fraction, shown);
    }

    void Two(int v) {
        const char digits[2] = {char('0' + v / 10), char('0' + v % 10)};
        out_.Append(digits, 2);
    }

    // "yyyy-MM-dd HH:mm:ss" in local time.
    void Time(const QDateTime& when) {
        const qint64 ms = when.toMSecsSinceEpoch();
        const time_t seconds = time_t(ms / 1000);
        tm local{};
        if (!when.isValid() || ms < 0 || !::localtime_r(&seconds, &local) || local.tm_year > 8099) {
            // Before 1970 or past the years that four digits hold: as the toolkit writes it.
            out_.Append(
                when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
            return;
        }
        const int year = local.tm_year + 1900;
        Two(year / 100);
        Two(year % 100);
        out_.Append('-');
        Two(local.tm_mon + 1);
        out_.Append('-');
        Two(local.tm_mday);
        out_.Append(' ');
        Two(local.tm_hour);
        out_.Append(':');
        Two(local.tm_min);
        out_.Append(':');
        Two(local.tm_sec);
    }

    Buffer out_;
    QString name_;
    QByteArray nameField_;
    QHash<int, QByteArray> ratings_, verdicts_;
};

// Entries read at a time: a page the processor's cache holds. Each page is a query of its own,
// which the database answers from the index by name and time.
constexpr qsizetype kPageRows = 1024;

}  // namespace

QByteArray HistoryCsv(const QList<presets::HistoryEntry>& entries) {
    CsvWriter csv(entries.size());
    for (const presets::HistoryEntry& e : entries) csv.Row(e);
    return csv.Take();
}

std::optional<QByteArray> HistoryCsv(const presets::HistoryStore& store, const QString& name) {
    const qsizetype count = store.CountForName(name);
    if (store.LastFailure()) return std::nullopt;
    CsvWriter csv(count);
    for (qsizetype offset = 0;; offset += kPageRows) {
        const QList<presets::HistoryEntry> page = store.PageForName(name, offset, kPageRows);
        if (store.LastFailure()) return std::nullopt;
        for (const presets::HistoryEntry& e : page) csv.Row(e);
        if (page.size() < kPageRows) break;
    }
    return csv.Take();
}

}  // namespace ui
