#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <utility>

#include "store_failure.h"

namespace presets {

// A per-user hierarchical key/value store. Sections are paths of names separated by "\".
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // Stored text, or defaultValue when the key or any section on the path is missing.
    virtual QString GetSetting(const QString& appName, const QString& section, const QString& key,
                               const QString& defaultValue) const = 0;
    // false when the value did not reach the disk. Inside a batch the value is only kept in
    // memory until the batch is committed; false then means it was refused at once.
    virtual bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                             const QString& value) = 0;
    // false when absent (or not written).
    virtual bool DeleteSetting(const QString& appName, const QString& section,
                               const QString& key) = 0;
    // Removes the section with everything below it; false when absent (or not written).
    virtual bool DeleteSetting(const QString& appName, const QString& section) = 0;
    // The keys held directly in the section (not those of its sub-sections).
    virtual QStringList ChildKeys(const QString& appName, const QString& section) const = 0;
    // Those keys with their values, in the same order: one read of the whole section.
    using KeyValues = QList<std::pair<QString, QString>>;
    virtual KeyValues ChildValues(const QString& appName, const QString& section) const {
        KeyValues values;
        for (const QString& key : ChildKeys(appName, section))
            values.append({key, GetSetting(appName, section, key, {})});
        return values;
    }
    // The same read handing each key and value to visit as it comes, as views that last only
    // for that call, so that a long section is read without a copy of every key. false when
    // the section could not be read; visit may then have seen part of it.
    using Visitor = std::function<void(QStringView key, QStringView value)>;
    virtual bool VisitChildValues(const QString& appName, const QString& section,
                                  const Visitor& visit) const {
        const KeyValues values = ChildValues(appName, section);
        if (LastFailure(appName)) return false;
        for (const auto& [key, value] : values) visit(key, value);
        return true;
    }
    // Gives back the memory kept to make later reads of appName's store quicker (pages of the
    // file held in memory): for after a long read that is not soon repeated.
    virtual void ReleaseMemory(const QString& /*appName*/) {}

    // Batches: between BeginBatch and CommitBatch the changes to appName's store are kept in
    // memory, visible to reads, and written in one go by CommitBatch. A commit that does not
    // reach the disk returns false and puts the store back as it was before BeginBatch;
    // AbortBatch does the same without writing. Batches nest; only the outermost one writes.
    // The outermost one also holds off every other writer until it ends, so what its reads
    // see is what its writes change: BeginBatch returns false when that cannot be had (the
    // store is held by another program, read-only or unusable), and the batch then fails.
    virtual bool BeginBatch(const QString& appName) = 0;
    virtual bool CommitBatch() = 0;
    virtual void AbortBatch() = 0;

    // Why the last call on appName's store failed (a write that returned false, a read that
    // gave the default because the store could not be read); none after one that worked. In a
    // batch it tells why the batch cannot be written.
    virtual StoreFailure LastFailure(const QString& /*appName*/) const { return {}; }

    // A number that changes whenever something other than this object commits a change to
    // appName's store; nothing when the store cannot tell, and then every cached reading of it
    // must be taken as stale. Read inside a batch it stays put until the batch ends.
    virtual std::optional<quint64> Generation(const QString& /*appName*/) const {
        return std::nullopt;
    }
};

// Scoped batch: aborted unless committed.
class SettingsBatch {
public:
    SettingsBatch(SettingsStore& store, const QString& appName)
        : store_(store), began_(store_.BeginBatch(appName)) {}
    ~SettingsBatch() {
        if (open_) store_.AbortBatch();
    }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

    // Whether the batch holds the store: false means it will not be written.
    bool Began() const { return began_; }

    bool Commit() {
        if (!open_) return false;
        open_ = false;
        return store_.CommitBatch();
    }
    void Abort() {
        if (!open_) return;
        open_ = false;
        store_.AbortBatch();
    }

private:
    SettingsStore& store_;
    bool began_ = false;
    bool open_ = true;
};

}  // namespace presets
