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

    // Why the last call failed; none after one that worked (an empty history read is no
    // failure).
    virtual StoreFailure LastFailure() const { return {}; }
};

}  // namespace presets
