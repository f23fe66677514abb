#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "age_calc.h"
#include "assessment.h"
#include "store_failure.h"

namespace presets {

// One result the user chose to keep: when, under which name, every input and what the core
// made of them at that moment.
struct HistoryEntry {
    qint64 id = 0;      // given by the store; 0 for an entry not stored yet
    QDateTime takenAt;  // kept in UTC, shown in local time
    QString name;       // the loaded preset's name, or one the user gave
    core::Assessment inputs;
    core::Fixed4 biologicalAge;
    core::Fixed4 dueBiologicalAge;
    int band = 0;  // core::AgeBandOf(biologicalAge - dueBiologicalAge)
};

// What a chart over time needs of one entry.
struct HistoryPoint {
    qint64 takenAtMs = 0;  // milliseconds since the epoch, UTC
    core::Fixed4 biologicalAge;
    core::Fixed4 dueBiologicalAge;
};

// The results kept over time, per name. Each call is one transaction: it happens whole or not
// at all, and a failure is reported, never taken for success. A read that fails gives nothing
// (never part of what was asked for) and says why in LastFailure; every read method follows
// that rule.
class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // The new entry's id, or nothing when it could not be written (then nothing was stored).
    virtual std::optional<qint64> Add(const HistoryEntry& entry) = 0;
    // The entries kept under exactly that name, newest first.
    virtual QList<HistoryEntry> ForName(const QString& name) const = 0;
    // false when there is no such entry or the deletion could not be written.
    virtual bool Remove(qint64 id) = 0;
    // Every name that has at least one entry, in the order of their newest entry, newest first.
    virtual QStringList Names() const = 0;

    // For long histories, read as far as they are shown. A store answers these from ForName
    // unless it can do better.
    // How many entries are kept under exactly that name.
    virtual qsizetype CountForName(const QString& name) const { return ForName(name).size(); }
    // At most limit of them, the first offset left out, in the order of ForName.
    virtual QList<HistoryEntry> PageForName(const QString& name, qsizetype offset,
                                            qsizetype limit) const {
        if (offset < 0 || limit <= 0) return {};
        return ForName(name).mid(offset, limit);
    }
    // When each of them was taken and its two ages, oldest first.
    virtual QList<HistoryPoint> PointsForName(const QString& name) const {
        const QList<HistoryEntry> entries = ForName(name);
        QList<HistoryPoint> points;
        points.reserve(entries.size());
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            points.append(
                {it->takenAt.toMSecsSinceEpoch(), it->biologicalAge, it->dueBiologicalAge});
        return points;
    }
    // Why the last call failed; none after one that worked (an empty history read is no
    // failure).
    virtual StoreFailure LastFailure() const { return {}; }
};

}  // namespace presets
