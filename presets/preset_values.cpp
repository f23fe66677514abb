#include "preset_values.h"

#include <algorithm>
#include <limits>

namespace presets {

std::optional<qint32> ParseStoredInt(const QString& text) {
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<bool> ParseStoredBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    if (const auto number = ParseStoredInt(t)) return *number != 0;
    return std::nullopt;
}

QString StoredBoolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<qint32> CatalogueKeyNumber(QStringView key) {
    if (key.size() < 3 || key.size() > 12 || !key.startsWith(u'_') || !key.endsWith(u'_'))
        return std::nullopt;
    const QStringView digits = key.mid(1, key.size() - 2);
    if (digits.front() == u'0') return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > std::numeric_limits<qint32>::max()) return std::nullopt;
    return qint32(value);
}

QString CatalogueKey(qint32 number) { return u'_' + QString::number(number) + u'_'; }

std::optional<qint32> NextPresetNumber(const QString& storedLastIndex,
                                       const QList<qint32>& usedNumbers) {
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    const qint32 highest = usedNumbers.isEmpty() ? 0 : std::max(0, usedNumbers.last());
    const auto stored = ParseStoredInt(storedLastIndex);
    const qint32 last = std::max(stored && *stored > 0 ? *stored : 0, highest);
    if (last < kMax) return last + 1;
    if (highest < kMax) return highest + 1;
    // The first gap shows where an ascending number exceeds the candidate: with 1, 2 and
    // 2147483647 in use, the result is 3. Duplicates and values below 1 match neither test.
    qint32 candidate = 1;
    for (const qint32 n : usedNumbers) {
        if (n > candidate) return candidate;
        if (n == candidate) {
            if (candidate == kMax) return std::nullopt;
            ++candidate;
        }
    }
    return candidate;
}

}  // namespace presets
