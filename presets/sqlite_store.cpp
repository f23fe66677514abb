/*
 * Keeps each application's settings in an SQLite database of its own, set up on first use and then
 * held for later calls. A read or write wraps its work in a Call, which opens an operation on the
 * database or joins that of the running batch. Changes pass through Apply, which writes into the
 * batch's transaction when the batch is on the same database and otherwise commits a transaction
 * of its own. Depth, database, transaction and failure flag together describe the one batch a
 * store can have open, and they change together in BeginBatch, CommitBatch and AbortBatch. The
 * history store is opened on the same database object as the settings of kSettingsAppName.
 */
#include "sqlite_store.h"

#include <sqlite3.h>

#include <QDir>
#include <QStandardPaths>

#include "presets.h"

namespace presets {

using Query = StoreDatabase::Query;

SqliteStore::SqliteStore(const QString& configDir, const StoreOptions& options)
    : configDir_(configDir), options_(options) {}

SqliteStore::~SqliteStore() {
    // Done before EndOperation, so the rollback still runs inside the batch's operation.
    batch_.reset();  // an unfinished batch is rolled back
    if (batchDb_) batchDb_->EndOperation();
}

QString SqliteStore::DefaultConfigDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString SqliteStore::FilePath(const QString& appName) const {
    // For the application "Foo" under "/cfg" this gives "/cfg/Foo/Foo.sqlite".
    return QDir(configDir_).filePath(appName + u'/' + appName + QStringLiteral(".sqlite"));
}

QString SqliteStore::IniPath(const QString& appName) const {
    // The same path that QSettingsStore documents for its INI file.
    return QDir(configDir_).filePath(appName + u'/' + appName + QStringLiteral(".ini"));
}

// Each name gets one StoreDatabase, which every later call shares. Call and Apply rely on this:
// they compare pointers to learn whether a call concerns the batch's database.
std::shared_ptr<StoreDatabase> SqliteStore::Database(const QString& appName) const {
    auto it = databases_.find(appName);
    if (it == databases_.end())
        it = databases_.insert(appName, std::make_shared<StoreDatabase>(
                                            QDir(configDir_).filePath(appName), appName, options_));
    return *it;
}

QStringList SqliteStore::Notices(const QString& appName) const {
    return Database(appName)->Notices();
}

QString SqliteStore::SetAsidePath(const QString& appName) const {
    return Database(appName)->SetAsidePath();
}

// A call's one operation on its database, with its own budget for waiting on a lock and its
// own failure, unless it runs inside the batch on that database, whose operation it shares.
class SqliteStore::Call {
public:
    // While a batch is open on one application, a call for another still gets an operation of its
    // own.
    Call(const SqliteStore& store, const QString& appName)
        : db_(store.Database(appName)), own_(store.batchDepth_ == 0 || store.batchDb_ != db_) {
        if (own_) db_->BeginOperation();
    }
    ~Call() {
        if (own_) db_->EndOperation();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    StoreDatabase& db() { return *db_; }
    const std::shared_ptr<StoreDatabase>& shared() { return db_; }

private:
    // Has to stay declared before own_: members are initialised in this order, and own_ is
    // computed from db_.
    std::shared_ptr<StoreDatabase> db_;
    bool own_;
};

QString SqliteStore::GetSetting(const QString& appName, const QString& section, const QString& key,
                                const QString& defaultValue) const {
    Call call(*this, appName);
    StoreDatabase& db = call.db();
    if (!db.Reader()) return defaultValue;
    sql::Statement& get = db.Prepared(Query::Get);
    get.Bind(1, section).Bind(2, key);
    const int rc = get.Step();
    // The text is copied out here because Reset ends the life of the row. SQLITE_DONE means the
    // key is absent; any other code but SQLITE_ROW is a failure, which also gives the default but
    // is noted.
    const QString value = rc == SQLITE_ROW ? get.Text(0) : defaultValue;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) db.NoteFailure();
    get.Reset();
    return value;
}

// Reads the values as well and drops them; after a failed read the list is empty.
QStringList SqliteStore::ChildKeys(const QString& appName, const QString& section) const {
    QStringList keys;
    for (const auto& [key, value] : ChildValues(appName, section)) keys.append(key);
    return keys;
}

SettingsStore::KeyValues SqliteStore::ChildValues(const QString& appName,
                                                  const QString& section) const {
    Call call(*this, appName);
    StoreDatabase& db = call.db();
    if (!db.Reader()) return {};
    sql::Statement& list = db.Prepared(Query::ChildValues);
    list.Bind(1, section);
    KeyValues values;
    int rc = SQLITE_ROW;
    // The encoding is the same for every row, so it is tested once and each loop has a single way
    // of reading.
    if (db.BigEndianText()) {
        while ((rc = list.Step()) == SQLITE_ROW)
            values.append({list.BigEndianText(0), list.BigEndianText(1)});
    } else {
        while ((rc = list.Step()) == SQLITE_ROW) values.append({list.Text(0), list.Text(1)});
    }
    if (rc != SQLITE_DONE) db.NoteFailure();
    list.Reset();
    // Never part of a section as if it were all of it.
    if (rc != SQLITE_DONE) return {};
    return values;
}

bool SqliteStore::VisitChildValues(const QString& appName, const QString& section,
                                   const Visitor& visit) const {
    Call call(*this, appName);
    StoreDatabase& db = call.db();
    // No reader and no failure means nothing has been stored yet: an empty section, read
    // successfully without a call to visit.
    if (!db.Reader()) return !db.LastFailure();
    sql::Statement& list = db.Prepared(Query::ChildValues);
    list.Bind(1, section);
    const bool bigEndian = db.BigEndianText();
    // Both views are in use during visit, so key and value each need a buffer. The buffers live
    // outside the loop so that their memory can serve the following rows.
    QString key;
    QString value;
    int rc = SQLITE_ROW;
    while ((rc = list.Step()) == SQLITE_ROW) {
        const QStringView keyView = list.TextView(0, key, bigEndian);
        // visit runs while the statement stands on this row; the next step ends both views.
        visit(keyView, list.TextView(1, value, bigEndian));
    }
    if (rc != SQLITE_DONE) db.NoteFailure();
    list.Reset();
    return rc == SQLITE_DONE;
}

void SqliteStore::ReleaseMemory(const QString& appName) {
    // Only a database already open: this is no reason to open one.
    if (const auto it = databases_.constFind(appName); it != databases_.constEnd())
        (*it)->ReleaseMemory();
}

// write makes the change and answers SQLITE_DONE when something changed, SQLITE_NOTFOUND when
// there was nothing to do, or another code for a failure. Only the first makes Apply return true.
// creates is false for deletions, which then stop early if there is no store to read.
template <typename Write>
bool SqliteStore::Apply(const QString& appName, bool creates, Write write) {
    Call call(*this, appName);
    StoreDatabase& db = call.db();
    if (!creates && !db.Reader()) return false;
    if (batchDepth_ > 0 && batchDb_ == call.shared()) {
        // A failed batch will be rolled back as a whole, so later changes are refused without
        // being tried.
        if (batchFailed_) return false;
        // false with nothing to do (an absent key) is not a failure of the batch.
        const int rc = write(db);
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_NOTFOUND) {
            db.NoteFailure();
            // One failed write condemns the batch: CommitBatch will roll back the changes that did
            // succeed.
            batchFailed_ = true;
        }
        return false;
    }
    sql::Connection* writer = db.Writer();
    if (!writer) return false;
    sql::Transaction tx(*writer);
    if (!tx.Began()) {
        db.NoteFailure(tx.Failure());
        return false;
    }
    // What Put remembers of the sections lasts only as long as the transaction.
    struct Forget {
        StoreDatabase& db;
        // Runs on every way out from here on. An id learned in a transaction that was rolled back
        // might belong to a section that does not exist.
        ~Forget() { db.ForgetSectionId(); }
    } forget{db};
    if (const int rc = write(db); rc != SQLITE_DONE) {
        if (rc != SQLITE_NOTFOUND) db.NoteFailure();
        // The transaction's destructor rolls back, also when there was merely nothing to delete.
        return false;
    }
    if (tx.Commit()) return true;
    db.NoteFailure(tx.Failure());
    return false;
}

bool SqliteStore::SaveSetting(const QString& appName, const QString& section, const QString& key,
                              const QString& value) {
    return Apply(appName, true, [&](StoreDatabase& db) {
        // Put tells only success or failure, so a plain SQLITE_ERROR stands for the latter; Apply
        // uses the code just to tell it from "nothing to do".
        return db.Put(section, key, value) ? SQLITE_DONE : SQLITE_ERROR;
    });
}

bool SqliteStore::DeleteSetting(const QString& appName, const QString& section,
                                const QString& key) {
    return Apply(appName, false, [&](StoreDatabase& db) {
        int rc = db.Prepared(Query::DeleteKey).Bind(1, section).Bind(2, key).Run();
        if (rc != SQLITE_DONE) return rc;
        // Has to come before the next statement, which would replace the count.
        if (db.Reader()->Changes() == 0) return SQLITE_NOTFOUND;
        // The next statement may remove the section, after which a remembered id would point at
        // nothing.
        db.ForgetSectionId();
        rc = db.Prepared(Query::DropSectionIfEmpty).Bind(1, section).Run();
        return rc;
    });
}

bool SqliteStore::DeleteSetting(const QString& appName, const QString& section) {
    return Apply(appName, false, [&](StoreDatabase& db) {
        // "\" is 0x5C and "]" is 0x5D, the next code, so the paths from below up to past are those
        // that start with the section and a "\". For "a\b" the bounds are "a\b\" and "a\b]":
        // "a\b\c" lies between them, while the sibling "a\bc" sorts after both and is left alone.
        const QString below = section + u'\\';
        const QString past = section + u']';
        int rc = db.Prepared(Query::DeleteTree).Bind(1, section).Bind(2, below).Bind(3, past).Run();
        if (rc != SQLITE_DONE) return rc;
        if (db.Reader()->Changes() == 0) return SQLITE_NOTFOUND;
        db.ForgetSectionId();
        return db.Prepared(Query::DropTree).Bind(1, section).Bind(2, below).Bind(3, past).Run();
    });
}

bool SqliteStore::BeginBatch(const QString& appName) {
    // The depth goes up even when the batch cannot be had, so every BeginBatch must be matched by
    // one CommitBatch or AbortBatch. A nested call takes no lock of its own and reports whether
    // the outer batch can still be written.
    if (batchDepth_++ > 0) return !batchFailed_;
    batchDb_ = Database(appName);
    batchDb_->BeginOperation();
    batchDb_->ForgetSectionId();
    // Assumed failed until the transaction has begun, so that both early returns leave a batch
    // that refuses changes and commits nothing.
    batchFailed_ = true;
    sql::Connection* writer = batchDb_->Writer();
    if (!writer) return false;
    batch_ = std::make_unique<sql::Transaction>(*writer);
    if (!batch_->Began()) {
        batchDb_->NoteFailure(batch_->Failure());
        return false;
    }
    batchFailed_ = false;
    return true;
}

bool SqliteStore::CommitBatch() {
    if (batchDepth_ == 0) return false;
    // After two BeginBatch calls the first commit lowers the depth to 1 and writes nothing; the
    // second reaches 0 and goes on to the disk.
    if (--batchDepth_ > 0) return !batchFailed_;
    batchDb_->ForgetSectionId();
    bool ok = false;
    // batch_ is null when no writer could be had, and not begun when the lock was refused; either
    // way ok stays false.
    if (batch_ && batch_->Began()) {
        if (batchFailed_) {
            batch_->Rollback();
        } else {
            ok = batch_->Commit();
            if (!ok) batchDb_->NoteFailure(batch_->Failure());
        }
    }
    // The transaction refers to the database's connection, so it goes first, then the operation
    // ends, and only then is the database let go.
    batch_.reset();
    batchDb_->EndOperation();
    batchDb_.reset();
    return ok;
}

void SqliteStore::AbortBatch() {
    if (batchDepth_ == 0) return;
    if (--batchDepth_ > 0) {
        batchFailed_ = true;  // the outer batch cannot be written without the inner part
        return;
    }
    batchDb_->ForgetSectionId();
    // Destroying the transaction rolls it back if it had begun.
    batch_.reset();
    batchDb_->EndOperation();
    batchDb_.reset();
}

StoreFailure SqliteStore::LastFailure(const QString& appName) const {
    return Database(appName)->LastFailure();
}

// Goes through Call, so a reading inside a batch belongs to that batch's operation.
std::optional<quint64> SqliteStore::Generation(const QString& appName) const {
    Call call(*this, appName);
    return call.db().Generation();
}

UserStores OpenUserStores(const QString& configDir, const StoreOptions& options) {
    UserStores stores;
    stores.settings = std::make_unique<SqliteStore>(configDir, options);
    // The settings store has to exist first, because the history takes its database from it.
    OpenedHistory opened = OpenHistory(*stores.settings);
    stores.history = std::move(opened.history);
    // Copied before the next line moves the pointer out of opened and leaves it null.
    stores.notices = opened.database->Notices();
    stores.database = std::move(opened.database);
    return stores;
}

// The history and the returned pointer share ownership of the database, so it outlives the
// settings store if either is still held.
OpenedHistory OpenHistory(const SqliteStore& settings) {
    std::shared_ptr<StoreDatabase> db = settings.Database(kSettingsAppName);
    return {std::make_unique<SqliteHistoryStore>(db), db};
}

}  // namespace presets
