/*
 * Stores assessment results as rows of a database shared with the settings store, and reads them
 * back whole, by page, as bare points or as a count. Each call that runs a query opens an
 * operation, asks for the reader or writer, borrows a prepared statement, steps it and resets it
 * for the next use. Writes run in a transaction that is rolled back on every early return. A list
 * read that breaks off notes its failure and returns nothing, so an empty list can mean either no
 * rows or a failure, and LastFailure tells which.
 */
#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>

#include "saturate.h"
#include "sqlite_store.h"

namespace presets {

using Query = StoreDatabase::Query;

namespace {

// The statements as 27 characters "0"/"1", statement 0 first.
QString StatementsText(const core::Assessment& a) {
    // Starts with all "0" and sets the true ones: with only statements 0 and 2 true the text is
    // "101" followed by 24 zeros.
    QString text(core::kStatementCount, u'0');
    for (int i = 0; i < core::kStatementCount; ++i)
        if (a.Statements[size_t(i)]) text[i] = u'1';
    return text;
}

// Stored numbers are 64 bits wide; one edited by hand past the int range saturates.
int ToInt(qint64 v) { return core::SaturateCast<int>(v); }

// bigEndian: the database keeps its text as this program makes it, read without conversion.
HistoryEntry EntryOf(const sql::Statement& s, bool bigEndian) {
    // Column 0 is the id; from there column n holds what Add binds as parameter n, for 1 to 14.
    // The queries read through here, and Add, have to keep that order together.
    const auto text = [&s, bigEndian](int column) {
        return bigEndian ? s.BigEndianText(column) : s.Text(column);
    };
    HistoryEntry e;
    e.id = s.Integer(0);
    // Made in UTC directly: by way of local time, each entry would read the time zone again.
    e.takenAt = QDateTime::fromMSecsSinceEpoch(s.Integer(1), Qt::UTC);
    e.name = text(2);
    // Add writes 1 or 0, but any number other than 0 reads as Female.
    e.inputs.Sex = s.Integer(3) != 0 ? core::Gender::Female : core::Gender::Male;
    // A stored 3000000000 becomes 2147483647 instead of wrapping to a negative number; the other
    // int fields are treated alike.
    e.inputs.Age = ToInt(s.Integer(4));
    e.inputs.BodyMass = ToInt(s.Integer(5));
    e.inputs.Systolic = ToInt(s.Integer(6));
    e.inputs.Diastolic = ToInt(s.Integer(7));
    e.inputs.BreathHold = ToInt(s.Integer(8));
    e.inputs.Balance = ToInt(s.Integer(9));
    // Text of another length is accepted: characters past the last statement are ignored, and
    // statements past the end of the text keep their initial value. Any character but "1" reads as
    // false.
    const QString statements = text(10);
    for (int i = 0; i < core::kStatementCount && i < statements.size(); ++i)
        e.inputs.Statements[size_t(i)] = statements.at(i) == u'1';
    e.inputs.HealthRating = ToInt(s.Integer(11));
    // The raw number goes in and out through Raw and FromRaw, so no rounding happens on the way.
    e.biologicalAge = core::Fixed4::FromRaw(s.Integer(12));
    e.dueBiologicalAge = core::Fixed4::FromRaw(s.Integer(13));
    e.band = ToInt(s.Integer(14));
    return e;
}

// One call: its own operation on the database (unless it runs inside a transaction of the
// settings store, whose budget it then shares), ended when the call returns.
class Operation {
public:
    // Each method declares its Operation first. Locals are destroyed in reverse order, so a
    // transaction is rolled back before the operation ends.
    explicit Operation(StoreDatabase& db) : db_(db) { db_.BeginOperation(); }
    ~Operation() { db_.EndOperation(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    StoreDatabase& db_;
};

}  // namespace

SqliteHistoryStore::SqliteHistoryStore(std::shared_ptr<StoreDatabase> database)
    : db_(std::move(database)) {}

// Gives the new row's id only once the commit has succeeded; on any failure nothing is kept and
// the result is empty.
std::optional<qint64> SqliteHistoryStore::Add(const HistoryEntry& entry) {
    Operation operation(*db_);
    sql::Connection* writer = db_->Writer();
    if (!writer) return std::nullopt;
    sql::Transaction tx(*writer);
    if (!tx.Began()) {
        // The transaction's own copy of the error is passed, as the connection's last error may
        // have moved on since BEGIN failed.
        db_->NoteFailure(tx.Failure());
        return std::nullopt;
    }
    const core::Assessment& in = entry.inputs;
    sql::Statement& add = db_->Prepared(Query::HistoryAdd);
    // Milliseconds since the epoch do not depend on the time zone of entry.takenAt; EntryOf turns
    // them back into a UTC time.
    add.Bind(1, entry.takenAt.toMSecsSinceEpoch())
        .Bind(2, entry.name)
        .Bind(3, qint64(in.Sex == core::Gender::Female ? 1 : 0))
        .Bind(4, qint64(in.Age))
        .Bind(5, qint64(in.BodyMass))
        .Bind(6, qint64(in.Systolic))
        .Bind(7, qint64(in.Diastolic))
        .Bind(8, qint64(in.BreathHold))
        .Bind(9, qint64(in.Balance))
        .Bind(10, StatementsText(in))
        .Bind(11, qint64(in.HealthRating))
        .Bind(12, qint64(entry.biologicalAge.Raw()))
        .Bind(13, qint64(entry.dueBiologicalAge.Raw()))
        .Bind(14, qint64(entry.band));
    if (add.Step() != SQLITE_DONE) {
        // Noted before Reset, so no other call on the statement comes between the error and its
        // record.
        db_->NoteFailure();
        add.Reset();
        return std::nullopt;
    }
    add.Reset();
    // Taken while the insert is still the latest one on this connection, but returned only after
    // the commit.
    const qint64 id = writer->LastInsertId();
    if (!tx.Commit()) {
        db_->NoteFailure(tx.Failure());
        return std::nullopt;
    }
    return id;
}

// Entries come in the order the query gives them. Without a reader the list is empty.
QList<HistoryEntry> SqliteHistoryStore::ForName(const QString& name) const {
    Operation operation(*db_);
    QList<HistoryEntry> entries;
    if (!db_->Reader()) return entries;
    sql::Statement& list = db_->Prepared(Query::HistoryForName);
    list.Bind(1, name);
    const bool bigEndian = db_->BigEndianText();
    int rc = SQLITE_ROW;
    while ((rc = list.Step()) == SQLITE_ROW) entries.append(EntryOf(list, bigEndian));
    if (rc != SQLITE_DONE) {
        // Part of a history is not shown as the whole of it.
        db_->NoteFailure();
        entries.clear();
    }
    list.Reset();
    return entries;
}

// True only when a row was deleted and the commit succeeded. An unknown id also gives false, but
// no failure is noted for it here.
bool SqliteHistoryStore::Remove(qint64 id) {
    Operation operation(*db_);
    if (!db_->Reader()) return false;  // nothing kept yet: no such entry
    sql::Connection* writer = db_->Writer();
    if (!writer) return false;
    sql::Transaction tx(*writer);
    if (!tx.Began()) {
        db_->NoteFailure(tx.Failure());
        return false;
    }
    sql::Statement& remove = db_->Prepared(Query::HistoryRemove).Bind(1, id);
    if (remove.Step() != SQLITE_DONE) {
        db_->NoteFailure();
        remove.Reset();
        return false;
    }
    remove.Reset();
    // Leaving here lets the transaction's destructor roll back, so nothing is committed when no
    // row matched.
    if (writer->Changes() == 0) return false;
    if (tx.Commit()) return true;
    db_->NoteFailure(tx.Failure());
    return false;
}

QStringList SqliteHistoryStore::Names() const {
    Operation operation(*db_);
    QStringList names;
    if (!db_->Reader()) return names;
    sql::Statement& list = db_->Prepared(Query::HistoryNames);
    int rc = SQLITE_ROW;
    while ((rc = list.Step()) == SQLITE_ROW) names.append(list.Text(0));
    if (rc != SQLITE_DONE) {
        db_->NoteFailure();
        // As in ForName, a broken read must not pass for a complete list.
        names.clear();
    }
    list.Reset();
    return names;
}

// 0 stands for no entries as well as for a failed read; only the latter notes a failure.
qsizetype SqliteHistoryStore::CountForName(const QString& name) const {
    Operation operation(*db_);
    if (!db_->Reader()) return 0;
    sql::Statement& count = db_->Prepared(Query::HistoryCountForName);
    count.Bind(1, name);
    qsizetype n = 0;
    if (count.Step() == SQLITE_ROW)
        n = qsizetype(count.Integer(0));
    else
        db_->NoteFailure();
    count.Reset();
    return n;
}

QList<HistoryEntry> SqliteHistoryStore::PageForName(const QString& name, qsizetype offset,
                                                    qsizetype limit) const {
    Operation operation(*db_);
    QList<HistoryEntry> entries;
    // A negative offset or a limit below 1 gives an empty page before the database is asked for a
    // reader.
    if (offset < 0 || limit <= 0 || !db_->Reader()) return entries;
    sql::Statement& page = db_->Prepared(Query::HistoryPageForName);
    // The limit is bound before the offset, the reverse of this method's arguments: offset 40 and
    // limit 20 bind 20 as parameter 2 and 40 as parameter 3.
    page.Bind(1, name).Bind(2, qint64(limit)).Bind(3, qint64(offset));
    // The cap keeps a huge limit from reserving memory for rows that may not exist: a limit of
    // 1000000 reserves 4096 places, and the list grows past that if needed.
    entries.reserve(std::min<qsizetype>(limit, 4096));
    const bool bigEndian = db_->BigEndianText();
    int rc = SQLITE_ROW;
    while ((rc = page.Step()) == SQLITE_ROW) entries.append(EntryOf(page, bigEndian));
    if (rc != SQLITE_DONE) {
        db_->NoteFailure();
        entries.clear();
    }
    page.Reset();
    return entries;
}

// Reads three integer columns and no text, which spares a long series the work EntryOf does for
// each row.
QList<HistoryPoint> SqliteHistoryStore::PointsForName(const QString& name) const {
    Operation operation(*db_);
    QList<HistoryPoint> points;
    if (!db_->Reader()) return points;
    sql::Statement& list = db_->Prepared(Query::HistoryPointsForName);
    list.Bind(1, name);
    int rc = SQLITE_ROW;
    while ((rc = list.Step()) == SQLITE_ROW)
        points.append({list.Integer(0), core::Fixed4::FromRaw(list.Integer(1)),
                       core::Fixed4::FromRaw(list.Integer(2))});
    if (rc != SQLITE_DONE) {
        db_->NoteFailure();
        points.clear();
    }
    list.Reset();
    return points;
}

// This is the record SqliteStore::LastFailure gives for the same database, so ask for it before
// the next call through either store.
StoreFailure SqliteHistoryStore::LastFailure() const { return db_->LastFailure(); }

}  // namespace presets
