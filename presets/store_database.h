#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "ini_import.h"
#include "sqlite_db.h"

namespace presets {

struct StoreOptions {
    // How long a write waits for another program that holds the database locked.
    int busyTimeoutMs = 3000;
};

// The schema this program writes; a database with a higher number is from a newer version.
inline constexpr int kSchemaVersion = 1;
// Databases up to this many pages (4 MiB, a few thousand presets) are checked in full at start.
inline constexpr qint64 kCheckedPages = 1024;

// One application's database file, <dir>/<app>.sqlite, opened once and shared by the settings
// and the history stores. Opening never blocks on what stands at the path, moves a damaged
// file aside once, imports an INI store found beside it, and records what the user must be
// told. The file itself is made only when something is first written.
class StoreDatabase {
public:
    StoreDatabase(const QString& dir, const QString& appName, const StoreOptions& options);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    QString FilePath() const { return path_; }
    QString IniPath() const { return iniPath_; }
    // Messages for the user about this store, in Russian; empty when all is well.
    const QStringList& Notices() const { return notices_; }
    // Where a damaged file was moved, empty when none was.
    QString SetAsidePath() const { return setAside_; }
    // Whether opening read every page to check it: not when the file is exactly as a clean end
    // of this program left it.
    bool CheckedInFull() const { return checkedInFull_; }
    // Where the file's state at the last clean end is kept.
    QString CleanEndPath() const { return path_ + QStringLiteral(".clean"); }

    // The open database for reading, or null when there is none (yet) or it is refused.
    sql::Connection* Reader() { return connection_.IsOpen() ? &connection_ : nullptr; }
    // The database for writing, created with its schema when it does not exist yet; null when
    // the store cannot be written (refused, read-only, from a newer version, unusable place).
    sql::Connection* Writer();

    // The statements the stores use, prepared once per connection.
    enum class Query {
        Get,
        ChildValues,
        SectionId,
        AddSection,
        Put,
        DeleteKey,
        DropSectionIfEmpty,
        DeleteTree,
        DropTree,
        HistoryAdd,
        HistoryForName,
        HistoryRemove,
        HistoryNames,
        HistoryCountForName,
        HistoryPageForName,
        HistoryPointsForName,
        Count
    };
    sql::Statement& Prepared(Query query);

    // Whether the open database keeps its text in UTF-16 big-endian (as this program makes it).
    bool BigEndianText();

    // After a statement failed: damage found in the file stops every later write to it.
    void NoteFailure();

    // Stores one value (the section made as needed) on the writer; false when it failed.
    bool Put(const QString& section, const QString& key, const QString& value);
    // To be called when a transaction ends or sections may have been deleted: the section id
    // Put remembers may then be gone.
    void ForgetSectionId() { lastSection_.reset(); }

private:
    void Open();
    bool OpenConnection(bool writable);
    void CloseConnection();
    bool Configure();
    // The schema version, 0 for an empty database, kDamaged for a file that is damaged or not
    // one of ours, kUnavailable when it cannot be read now.
    static constexpr int kDamaged = -1;
    static constexpr int kUnavailable = -2;
    int SchemaOf();
    // The schema, with values imported from an INI store (read back and compared before
    // anything is committed), in one transaction.
    bool CreateSchema(const QList<StoredValue>* imported);
    void SetDamagedAside();
    void ImportIni();
    void Refuse(const QString& path);
    // Whether the file is as this program left it at a clean end, with no journal beside it.
    bool UnchangedSinceCleanEnd() const;
    void RecordCleanEnd();
    void ForgetCleanEnd();

    QString dir_;
    QString path_;
    QString iniPath_;
    StoreOptions options_;
    sql::Connection connection_;
    std::unique_ptr<sql::Statement> statements_[static_cast<int>(Query::Count)];
    bool writable_ = false;
    bool hasSchema_ = false;
    bool refused_ = false;  // nothing is to be created or written
    // The file was checked (or made) by this session, or known unchanged since one that was.
    bool verified_ = false;
    bool checkedInFull_ = false;
    bool damageSeen_ = false;
    // PRAGMA data_version when verified: it changes when another connection commits.
    std::optional<qint64> dataVersion_;
    QStringList notices_;
    QString setAside_;
    // The section of the last Put in the open transaction: a record's values all go to one
    // section, whose path (possibly long) is then looked up once instead of once per value.
    struct LastSection {
        QString path;
        qint64 id = 0;
    };
    std::optional<LastSection> lastSection_;
    std::optional<bool> bigEndian_;
};

}  // namespace presets
