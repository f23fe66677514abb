#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "history_store.h"
#include "settings_store.h"
#include "store_database.h"

namespace presets {

// The store as one SQLite database per application, <configDir>/<app>/<app>.sqlite, private to
// the user (file 0600, directories it creates 0700). Sections and keys are kept exactly as
// given, letter case included. Every write outside a batch is a transaction of its own, and a
// batch is one transaction: a crash leaves the state before or after it, and a write that
// fails (full disk, read-only file, locked by another program) is rolled back and reported.
// An INI store left by earlier versions beside the database is taken over at the first start.
class SqliteStore final : public SettingsStore {
public:
    explicit SqliteStore(const QString& configDir = DefaultConfigDir(),
                         const StoreOptions& options = {});
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // The user's configuration location.
    static QString DefaultConfigDir();
    QString FilePath(const QString& appName) const;
    // The INI store of earlier versions that the database takes over.
    QString IniPath(const QString& appName) const;
    // What the user must be told about appName's store, in Russian (a damaged file moved aside,
    // a file from a newer version, a path refused, an old file that could not be taken over).
    QStringList Notices(const QString& appName) const;
    // Where a damaged database was moved, empty when none was.
    QString SetAsidePath(const QString& appName) const;
    // The database of appName, shared with the history store.
    std::shared_ptr<StoreDatabase> Database(const QString& appName) const;

    QString GetSetting(const QString& appName, const QString& section, const QString& key,
                       const QString& defaultValue) const override;
    bool SaveSetting(const QString& appName, const QString& section, const QString& key,
                     const QString& value) override;
    bool DeleteSetting(const QString& appName, const QString& section, const QString& key) override;
    bool DeleteSetting(const QString& appName, const QString& section) override;
    QStringList ChildKeys(const QString& appName, const QString& section) const override;
    KeyValues ChildValues(const QString& appName, const QString& section) const override;
    bool VisitChildValues(const QString& appName, const QString& section,
                          const Visitor& visit) const override;
    void ReleaseMemory(const QString& appName) override;

    bool BeginBatch(const QString& appName) override;
    bool CommitBatch() override;
    void AbortBatch() override;

    StoreFailure LastFailure(const QString& appName) const override;
    std::optional<quint64> Generation(const QString& appName) const override;

private:
    // One call on appName's database: its own operation, unless it runs inside the batch.
    class Call;
    // Runs write on appName's writer: inside the open batch, or in a transaction of its own.
    // A deletion (creates false) from a store that has no file yet does nothing.
    template <typename Write>
    bool Apply(const QString& appName, bool creates, Write write);

    QString configDir_;
    StoreOptions options_;
    mutable QHash<QString, std::shared_ptr<StoreDatabase>> databases_;

    std::shared_ptr<StoreDatabase> batchDb_;
    std::unique_ptr<sql::Transaction> batch_;
    bool batchFailed_ = false;
    int batchDepth_ = 0;
};

// The kept results, in the same database as the presets.
class SqliteHistoryStore final : public HistoryStore {
public:
    explicit SqliteHistoryStore(std::shared_ptr<StoreDatabase> database);

    std::optional<qint64> Add(const HistoryEntry& entry) override;
    QList<HistoryEntry> ForName(const QString& name) const override;
    bool Remove(qint64 id) override;
    QStringList Names() const override;
    qsizetype CountForName(const QString& name) const override;
    QList<HistoryEntry> PageForName(const QString& name, qsizetype offset,
                                    qsizetype limit) const override;
    QList<HistoryPoint> PointsForName(const QString& name) const override;
    StoreFailure LastFailure() const override;

private:
    std::shared_ptr<StoreDatabase> db_;
};

// The user's stores, both on the one per-user database, and what to tell the user about it
// once the main window is up: notices holds those of the opening; the database's own list
// also holds what the first reads found (damage met while the presets were listed).
struct UserStores {
    std::unique_ptr<SqliteStore> settings;
    std::unique_ptr<SqliteHistoryStore> history;
    QStringList notices;
    std::shared_ptr<const StoreDatabase> database;
};
UserStores OpenUserStores(const QString& configDir = SqliteStore::DefaultConfigDir(),
                          const StoreOptions& options = {});

// The history on settings' database, which is opened now if nothing has opened it yet: a
// window that shows nothing stored when it appears opens its store once it is up.
struct OpenedHistory {
    std::unique_ptr<SqliteHistoryStore> history;
    std::shared_ptr<const StoreDatabase> database;
};
OpenedHistory OpenHistory(const SqliteStore& settings);

}  // namespace presets
