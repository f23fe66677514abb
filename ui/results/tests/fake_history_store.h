/*
 * Keeps history entries in a list in memory and lets a test switch writes or reads to failing.
 * Each call that reads or writes records its outcome, success included, so LastFailure describes
 * only the latest one. Ids count up from 1 and are not used again after a removal.
 */
#pragma once

#include <algorithm>

#include "history_store.h"

namespace ui::testing {

// The history in memory, with writes and reads that can be made to fail.
class FakeHistoryStore : public presets::HistoryStore {
public:
    QList<presets::HistoryEntry> entries;  // in the order added
    bool failWrites = false;
    presets::StoreFailure readFailure;  // what every read fails with, when set
    presets::StoreFailure writeFailure{presets::StoreFailure::Kind::Unwritable, 0, {}};
    int adds = 0;

    std::optional<qint64> Add(const presets::HistoryEntry& entry) override {
        ++adds;
        last_ = failWrites ? writeFailure : presets::StoreFailure{};
        if (failWrites) return std::nullopt;
        presets::HistoryEntry stored = entry;
        stored.id = ++lastId_;
        entries << stored;
        return stored.id;
    }
    QList<presets::HistoryEntry> ForName(const QString& name) const override {
        last_ = readFailure;
        if (readFailure) return {};
        QList<presets::HistoryEntry> found;
        for (const auto& e : entries)
            if (e.name == name) found << e;
        // Newest first; of entries from the same moment, the one added later leads.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
            return a.takenAt > b.takenAt || (a.takenAt == b.takenAt && a.id > b.id);
        });
        return found;
    }
    bool Remove(qint64 id) override {
        last_ = failWrites ? writeFailure : presets::StoreFailure{};
        if (failWrites) return false;
        // An unknown id gives false with no failure recorded, unlike a failed write.
        return entries.removeIf([id](const auto& e) { return e.id == id; }) > 0;
    }
    presets::StoreFailure LastFailure() const override { return last_; }
    QStringList Names() const override {
        last_ = readFailure;
        if (readFailure) return {};
        QStringList names;
        QList<presets::HistoryEntry> newest = entries;
        std::stable_sort(newest.begin(), newest.end(),
                         [](const auto& a, const auto& b) { return a.takenAt > b.takenAt; });
        // Each name once, placed by its newest entry: with A on day 1, B on day 2 and A on day 3,
        // the order is A, B.
        for (const auto& e : newest)
            if (!names.contains(e.name)) names << e.name;
        return names;
    }

private:
    qint64 lastId_ = 0;
    mutable presets::StoreFailure last_;
};

}  // namespace ui::testing
