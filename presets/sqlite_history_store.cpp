#include <sqlite3.h>

#include <QDateTime>

#include "saturate.h"
#include "sqlite_store.h"

namespace presets {

using Query = StoreDatabase::Query;

namespace {

// The statements as 27 characters "0"/"1", statement 0 first.
QString StatementsText(const core::Assessment& a) {
    QString text(core::kStatementCount, u'0');
    for (int i = 0; i < core::kStatementCount; ++i)
        if (a.Statements[size_t(i)]) text[i] = u'1';
    return text;
}

// Stored numbers are 64 bits wide; one edited by hand past the int range saturates.
int ToInt(qint64 v) { return core::SaturateCast<int>(v); }

HistoryEntry EntryOf(const sql::Statement& s) {
    HistoryEntry e;
    e.id = s.Integer(0);
    e.takenAt = QDateTime::fromMSecsSinceEpoch(s.Integer(1)).toUTC();
    e.name = s.Text(2);
    e.inputs.Sex = s.Integer(3) != 0 ? core::Gender::Female : core::Gender::Male;
    e.inputs.Age = ToInt(s.Integer(4));
    e.inputs.BodyMass = ToInt(s.Integer(5));
    e.inputs.Systolic = ToInt(s.Integer(6));
    e.inputs.Diastolic = ToInt(s.Integer(7));
    e.inputs.BreathHold = ToInt(s.Integer(8));
    e.inputs.Balance = ToInt(s.Integer(9));
    const QString statements = s.Text(10);
    for (int i = 0; i < core::kStatementCount && i < statements.size(); ++i)
        e.inputs.Statements[size_t(i)] = statements.at(i) == u'1';
    e.inputs.HealthRating = ToInt(s.Integer(11));
    e.biologicalAge = core::Fixed4::FromRaw(s.Integer(12));
    e.dueBiologicalAge = core::Fixed4::FromRaw(s.Integer(13));
    e.band = ToInt(s.Integer(14));
    return e;
}

// One call: its own operation on the database (unless it runs inside a transaction of the
// settings store, whose budget it then shares), ended when the call returns.
class Operation {
public:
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

std::optional<qint64> SqliteHistoryStore::Add(const HistoryEntry& entry) {
    Operation operation(*db_);
    sql::Connection* writer = db_->Writer();
    if (!writer) return std::nullopt;
    sql::Transaction tx(*writer);
    if (!tx.Began()) {
        db_->NoteFailure(tx.Failure());
        return std::nullopt;
    }
    const core::Assessment& in = entry.inputs;
    sql::Statement& add = db_->Prepared(Query::HistoryAdd);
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
        db_->NoteFailure();
        add.Reset();
        return std::nullopt;
    }
    add.Reset();
    const qint64 id = writer->LastInsertId();
    if (!tx.Commit()) {
        db_->NoteFailure(tx.Failure());
        return std::nullopt;
    }
    return id;
}

QList<HistoryEntry> SqliteHistoryStore::ForName(const QString& name) const {
    Operation operation(*db_);
    QList<HistoryEntry> entries;
    if (!db_->Reader()) return entries;
    sql::Statement& list = db_->Prepared(Query::HistoryForName);
    list.Bind(1, name);
    int rc = SQLITE_ROW;
    while ((rc = list.Step()) == SQLITE_ROW) entries.append(EntryOf(list));
    if (rc != SQLITE_DONE) {
        // Part of a history is not shown as the whole of it.
        db_->NoteFailure();
        entries.clear();
    }
    list.Reset();
    return entries;
}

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
        names.clear();
    }
    list.Reset();
    return names;
}

StoreFailure SqliteHistoryStore::LastFailure() const { return db_->LastFailure(); }

}  // namespace presets
