#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "ini_import.h"
#include "sqlite_db.h"
#include "store_failure.h"

namespace presets {

struct StoreOptions {
    // How long one operation (a save, a delete, a read, a kept result) waits in all for another
    // program that holds the database locked, before it gives up and says so.
    int busyTimeoutMs = 3000;
};

// The schema this program writes; a database with a higher number is from a newer version.
inline constexpr int kSchemaVersion = 1;

// One application's database file, <dir>/<app>.sqlite, opened once and shared by the settings
// and the history stores. The folder is reached through its real path, links on the way
// resolved. Opening never blocks on what stands at the path and writes nothing; it moves a
// damaged file or another program's database aside with its companion files, imports an INI
// store found beside it, and records what the user must be told. The file itself is made only
// when something is first written; a file another copy of the program made meanwhile is taken
// up as it is.
//
// The file is trusted to SQLite's own guarantees: every commit is atomic, a journal left by an
// interrupted write is rolled back at the next opening, and every page is checked as it is
// read. The whole file is checked at opening only after such a rollback; damage met at any
// later read or write sets the file aside then, as at opening.
class StoreDatabase {
public:
    StoreDatabase(const QString& dir, const QString& appName, const StoreOptions& options);
    ~StoreDatabase();
    StoreDatabase(const StoreDatabase&) = delete;
    StoreDatabase& operator=(const StoreDatabase&) = delete;

    QString FilePath() const { return path_; }
    QString IniPath() const { return iniPath_; }
    // Messages for the user about this store, in Russian; empty when all is well. Damage met
    // after opening adds one.
    const QStringList& Notices() const { return notices_; }
    // Where a damaged file was moved, empty when none was.
    QString SetAsidePath() const { return setAside_; }
    // Whether opening read every page to check it: only after it rolled back an interrupted
    // write.
    bool CheckedInFull() const { return checkedInFull_; }

    // A call of one of the stores begins (unless it runs inside an open transaction): from now
    // on its waits for a busy database share one budget, and the last failure is forgotten.
    void BeginOperation();
    // A call ends: damage found during it is dealt with now that no transaction is open.
    void EndOperation();

    // The open database for reading, or null when there is none (yet) or it is refused. A file
    // another copy of the program has made since is taken up here.
    sql::Connection* Reader();
    // The database for writing, created with its schema when it does not exist yet; null when
    // the store cannot be written (refused, read-only, from a newer version, unusable place),
    // and LastFailure says why.
    sql::Connection* Writer();
    // Frees the pages of the file the connection keeps in memory for later reads.
    void ReleaseMemory();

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
        DataVersion,
        Count
    };
    sql::Statement& Prepared(Query query);

    // Whether the open database keeps its text in UTF-16 big-endian (as this program makes it).
    bool BigEndianText();

    // After a statement failed with the connection's last error, or with the given one: why is
    // kept for LastFailure, and damage found in the file stops every later write to it.
    void NoteFailure();
    void NoteFailure(const sql::Error& error);
    // A failure that is not SQLite's: nothing to write to, the file refused or read-only.
    void NoteUnwritable(int errnum = 0);
    const StoreFailure& LastFailure() const { return failure_; }

    // Changes whenever another connection commits to the file, and whenever the file is opened
    // anew; nothing when it cannot be read now. Stays put inside a transaction of this one.
    std::optional<quint64> Generation();

    // Stores one value (the section made as needed) on the writer; false when it failed.
    bool Put(const QString& section, const QString& key, const QString& value);
    // To be called when a transaction ends or sections may have been deleted: the section id
    // Put remembers may then be gone.
    void ForgetSectionId() { lastSection_.reset(); }

private:
    enum class State {
        Missing,  // no file (yet): reads give nothing, the first write makes it
        Empty,    // an empty database: the first write gives it the schema
        Ours,     // a store of this program
        Newer,    // a store of a newer version: only read
        Refused,  // nothing is to be read, created or written
        // Held by another program (or unreadable) at start: reads give nothing and every read
        // or write tries again, within its one wait, until the file is free.
        Unavailable,
    };
    enum class Made { Created, Adopted, Failed };

    void Open();
    // The paths, from the folder's real path.
    void Locate();
    // Looks at what stands at the path and opens it as what it is, or sets it aside; at start
    // a file that cannot be read now is Unavailable, later it is only a failure.
    // forWriting: opened for writing if the file is ours and the user's to write.
    void Attach(bool atStart, bool forWriting);
    // A store Unavailable since the start tried once more; false while it still is.
    bool AttachAgain(bool forWriting);
    bool OpenConnection(bool writable);
    void CloseConnection();
    void Configure();
    // The schema version, 0 for an empty database, kDamaged for a file that is damaged or not
    // one of ours, kUnavailable when it cannot be read now. journalLeft: a journal of an
    // interrupted write stood beside it; the whole file is checked when SQLite rolled it back.
    static constexpr int kDamaged = -1;
    static constexpr int kUnavailable = -2;
    int SchemaOf(bool journalLeft);
    // Makes the empty file for the first write; takes up a file made meanwhile.
    bool Create();
    // Removes the file Create made when nothing could be written into it.
    void DropCreated();
    // The schema, with values imported from an INI store (read back and compared before
    // anything is committed), in one transaction; a schema made meanwhile by another copy is
    // adopted instead.
    Made CreateSchema(const QList<StoredValue>* imported);
    // Moves the file aside with its journal, write-ahead log and shared memory.
    void SetDamagedAside(bool atStart);
    void ImportIni();
    // The INI store is still there although the database holds what it held: an import whose
    // renaming was cut short. Renamed now.
    void FinishImport();
    void Refuse(const QString& path);
    static int OnBusy(void* self, int count);
    int WaitWhileBusy(int count);

    QString dir_;
    QString appName_;
    QString path_;
    QString iniPath_;
    StoreOptions options_;
    sql::Connection connection_;
    std::unique_ptr<sql::Statement> statements_[static_cast<int>(Query::Count)];
    State state_ = State::Missing;
    bool writable_ = false;       // the connection may write
    bool ownerWritable_ = false;  // the file's owner may write it: a user's read-only file stays
    bool createdEmpty_ = false;   // made by Create and not written yet
    bool checkedInFull_ = false;
    bool damageSeen_ = false;   // writes stop
    bool setAsideDue_ = false;  // damage met inside a transaction: set aside when it ends
    quint32 openings_ = 0;      // connections opened so far
    QElapsedTimer waited_;      // since the first wait of the present operation
    StoreFailure failure_;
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
