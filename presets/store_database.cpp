#include "store_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "store_files.h"

namespace presets {

namespace {

// Names and texts are kept in UTF-16 big-endian: any QString (a lone surrogate, a NUL) is stored
// unchanged, and the byte order of the BINARY comparison is the order of the UTF-16 units, so
// that everything below a section lies between "<section>\" and "<section>]".
constexpr const char* kSchema = R"sql(
CREATE TABLE sections (
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE
);
CREATE TABLE settings (
    section INTEGER NOT NULL REFERENCES sections (id),
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (section, key)
) WITHOUT ROWID;
CREATE TABLE history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    taken_at INTEGER NOT NULL,
    name TEXT NOT NULL,
    female INTEGER NOT NULL,
    age INTEGER NOT NULL,
    body_mass INTEGER NOT NULL,
    systolic INTEGER NOT NULL,
    diastolic INTEGER NOT NULL,
    breath_hold INTEGER NOT NULL,
    balance INTEGER NOT NULL,
    statements TEXT NOT NULL,
    health_rating INTEGER NOT NULL,
    biological_age INTEGER NOT NULL,
    due_biological_age INTEGER NOT NULL,
    band INTEGER NOT NULL
);
CREATE INDEX history_by_name ON history (name, taken_at, id);
)sql";

constexpr const char* kQueries[] = {
    // Get
    "SELECT value FROM settings WHERE section = (SELECT id FROM sections WHERE path = ?1) "
    "AND key = ?2",
    // ChildValues
    "SELECT key, value FROM settings WHERE section = (SELECT id FROM sections WHERE path = ?1) "
    "ORDER BY key",
    // SectionId
    "SELECT id FROM sections WHERE path = ?1",
    // AddSection
    "INSERT INTO sections (path) VALUES (?1)",
    // Put
    "INSERT INTO settings (section, key, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (section, key) DO UPDATE SET value = excluded.value",
    // DeleteKey
    "DELETE FROM settings WHERE section = (SELECT id FROM sections WHERE path = ?1) AND key = ?2",
    // DropSectionIfEmpty
    "DELETE FROM sections WHERE path = ?1 AND NOT EXISTS "
    "(SELECT 1 FROM settings WHERE settings.section = sections.id)",
    // DeleteTree: the section and what lies below it, "<section>\…", and nothing else.
    "DELETE FROM settings WHERE section IN (SELECT id FROM sections WHERE path = ?1 "
    "OR (path >= ?2 AND path < ?3 AND substr(path, 1, length(?2)) = ?2))",
    // DropTree
    "DELETE FROM sections WHERE path = ?1 OR (path >= ?2 AND path < ?3 AND "
    "substr(path, 1, length(?2)) = ?2)",
    // HistoryAdd
    "INSERT INTO history (taken_at, name, female, age, body_mass, systolic, diastolic, "
    "breath_hold, balance, statements, health_rating, biological_age, due_biological_age, band) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
    // HistoryForName
    "SELECT id, taken_at, name, female, age, body_mass, systolic, diastolic, breath_hold, "
    "balance, statements, health_rating, biological_age, due_biological_age, band FROM history "
    "WHERE name = ?1 ORDER BY taken_at DESC, id DESC",
    // HistoryRemove
    "DELETE FROM history WHERE id = ?1",
    // HistoryNames
    "SELECT name FROM history GROUP BY name ORDER BY max(taken_at) DESC, max(id) DESC",
    // HistoryCountForName
    "SELECT count(*) FROM history WHERE name = ?1",
    // HistoryPageForName: HistoryForName, a part of it.
    "SELECT id, taken_at, name, female, age, body_mass, systolic, diastolic, breath_hold, "
    "balance, statements, health_rating, biological_age, due_biological_age, band FROM history "
    "WHERE name = ?1 ORDER BY taken_at DESC, id DESC LIMIT ?2 OFFSET ?3",
    // HistoryPointsForName
    "SELECT taken_at, biological_age, due_biological_age FROM history WHERE name = ?1 "
    "ORDER BY taken_at, id",
    // DataVersion
    "PRAGMA data_version",
};
static_assert(std::size(kQueries) == static_cast<size_t>(StoreDatabase::Query::Count));

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The schema objects of a database as text, to tell ours from anything else.
QStringList SchemaObjects(sql::Connection& db) {
    QStringList objects;
    sql::Statement s(db,
                     "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema "
                     "ORDER BY type, name");
    while (s.IsValid() && s.Step() == SQLITE_ROW)
        objects.append(s.Text(0) + u'|' + s.Text(1) + u'|' + s.Text(2) + u'|' + s.Text(3));
    return objects;
}

const QStringList& OurSchemaObjects() {
    static const QStringList objects = [] {
        sql::Connection db;
        db.Open(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        db.Execute(kSchema);
        return SchemaObjects(db);
    }();
    return objects;
}

// Every stored value, as (section, key) -> value.
QHash<std::pair<QString, QString>, QString> AllValues(sql::Connection& db, bool* ok) {
    QHash<std::pair<QString, QString>, QString> values;
    sql::Statement all(db,
                       "SELECT s.path, t.key, t.value FROM settings t JOIN sections s "
                       "ON s.id = t.section");
    int rc = SQLITE_ROW;
    while (all.IsValid() && (rc = all.Step()) == SQLITE_ROW)
        values.insert({all.Text(0), all.Text(1)}, all.Text(2));
    *ok = all.IsValid() && rc == SQLITE_DONE;
    return values;
}

quint32 BigEndian32(const QByteArray& bytes, int at) {
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

bool IsDatabaseHeader(const QByteArray& header) {
    return header.size() >= 100 && header.startsWith(QByteArrayView("SQLite format 3\0", 16));
}

// The header's file format numbers say "write-ahead log" (2), which this program never uses.
bool UsesWriteAheadLog(const QByteArray& header) {
    return IsDatabaseHeader(header) && (header.at(18) == 2 || header.at(19) == 2);
}

// What this program's files say in their header: a rollback journal, text in UTF-16
// big-endian (3), and a schema version.
bool LooksLikeOurs(const QByteArray& header) {
    return IsDatabaseHeader(header) && header.at(18) == 1 && header.at(19) == 1 &&
           BigEndian32(header, 56) == 3 && BigEndian32(header, 60) >= 1;
}

constexpr char kJournalMagic[] = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";

// A journal SQLite would roll back into the file; and whether the file was empty before the
// write it undoes (the database size in pages it records is 0).
bool IsLiveJournal(const QByteArray& journal) {
    return journal.startsWith(QByteArrayView(kJournalMagic, 8));
}
bool JournalOfEmptyFile(const QByteArray& journal) {
    return IsLiveJournal(journal) && journal.size() >= 20 && BigEndian32(journal, 16) == 0;
}

const QStringList& Companions() {
    static const QStringList companions = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                           QStringLiteral("-shm")};
    return companions;
}

}  // namespace

StoreDatabase::StoreDatabase(const QString& dir, const QString& appName,
                             const StoreOptions& options)
    : dir_(dir), appName_(appName), options_(options) {
    Locate();
    Open();
}

StoreDatabase::~StoreDatabase() { CloseConnection(); }

void StoreDatabase::Locate() {
    // SQLite refuses every link on the way to a file it opens without following links; the
    // folder's real path has none, so a linked home or configuration folder works.
    const QDir dir(ResolvedDirectory(dir_));
    path_ = dir.filePath(appName_ + QStringLiteral(".sqlite"));
    iniPath_ = dir.filePath(appName_ + QStringLiteral(".ini"));
}

void StoreDatabase::CloseConnection() {
    lastSection_.reset();
    bigEndian_.reset();
    for (auto& s : statements_) s.reset();
    connection_.Close();
    writable_ = false;
}

void StoreDatabase::Refuse(const QString& path) {
    state_ = State::Refused;
    CloseConnection();
    notices_.append(QStringLiteral("Файл сохранений «%1» не открыт: это не обычный файл, "
                                   "принадлежащий вам. Сохранения не показаны, и новые "
                                   "сохранить не получится.")
                        .arg(Shown(path)));
}

void StoreDatabase::Open() {
    Attach(true, false);
    if (state_ == State::Ours && Exists(iniPath_)) {
        FinishImport();
    } else if ((state_ == State::Missing || state_ == State::Empty) && Exists(iniPath_)) {
        ImportIni();
    }
}

void StoreDatabase::Attach(bool atStart, bool forWriting) {
    CloseConnection();
    Locate();
    state_ = State::Missing;
    // A folder another user could change is theirs to empty or to plant links in: nothing of
    // the user's is read from it or written there.
    if (const QString open = OthersCanChangeFolder(dir_); !open.isEmpty()) {
        state_ = State::Refused;
        CloseConnection();
        const QString notice = QStringLiteral(
                                   "Папка сохранений «%1» не используется: «%2» могут "
                                   "изменить другие пользователи. Сохранения не "
                                   "показаны, и новые сохранить не получится.")
                                   .arg(Shown(dir_), Shown(open));
        if (!notices_.contains(notice)) notices_.append(notice);
        return;
    }
    const StorePath at = InspectStorePath(path_);
    if (at.kind == StorePath::Kind::Refused) return Refuse(path_);
    if (at.kind == StorePath::Kind::Missing) return;
    // SQLite keeps its journal beside the file itself, also behind a link.
    path_ = at.file;
    ownerWritable_ = at.ownerWritable;
    const QString journalPath = path_ + QStringLiteral("-journal");
    const StorePath journal = InspectStorePath(journalPath);
    if (journal.kind == StorePath::Kind::Refused) return Refuse(journalPath);
    // A write-ahead log, or a header that says the file keeps one: another program's database
    // (this program never makes one). SQLite would read the log into it and rewrite it at the
    // first read, so it is judged from here, without SQLite, and set aside as it is.
    if (UsesWriteAheadLog(at.header) || Exists(path_ + QStringLiteral("-wal")))
        return SetDamagedAside(atStart);
    // A journal that SQLite would roll back into the file at the first read: only into a file
    // that says it is ours, or one that was empty before the interrupted write.
    const bool journalLeft = journal.kind == StorePath::Kind::File && IsLiveJournal(journal.header);
    const bool ours = LooksLikeOurs(at.header);
    const bool rollBack =
        journalLeft && (ours || at.size == 0 || JournalOfEmptyFile(journal.header));
    if (journalLeft && !rollBack) return SetDamagedAside(atStart);
    // Anything whose header does not say it is ours is judged on a connection that cannot
    // write, and so can change nothing of it. Opening writes nothing either way: SQLite writes
    // only to roll back a journal (judged above) or for a statement that writes.
    const bool writable = at.ownerWritable && (forWriting || ours || rollBack);
    const int schema = OpenConnection(writable) ? SchemaOf(journalLeft) : kUnavailable;
    if (schema == kSchemaVersion) {
        state_ = State::Ours;
        return;
    }
    if (schema == 0) {
        state_ = State::Empty;
        return;
    }
    if (schema > kSchemaVersion) {
        // Written by a newer program: read what it can, never rewrite it.
        state_ = State::Newer;
        if (writable_) OpenConnection(false);
        notices_.append(QStringLiteral("Файл сохранений «%1» записан более новой версией "
                                       "программы. Он открыт только для чтения: сохранения "
                                       "можно загружать, но не изменять.")
                            .arg(Shown(path_)));
        return;
    }
    if (schema == kDamaged) return SetDamagedAside(atStart);
    // Locked by another program or unreadable now.
    const sql::Error error = connection_.LastError();
    CloseConnection();
    if (!atStart) {
        NoteFailure(error);
        if (!failure_) NoteUnwritable();
        return;
    }
    state_ = State::Unavailable;
    notices_.append(QStringLiteral("Файл сохранений «%1» сейчас недоступен: его занимает "
                                   "другая программа или его не удаётся прочитать. "
                                   "Сохранения не показаны до следующего запуска программы; "
                                   "новые можно будет сохранить, когда файл освободится.")
                        .arg(Shown(path_)));
}

bool StoreDatabase::OpenConnection(bool writable) {
    CloseConnection();
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    if (connection_.Open(path_, flags) != SQLITE_OK) return false;
    ++openings_;
    writable_ = writable;
    Configure();
    return true;
}

int StoreDatabase::OnBusy(void* self, int count) {
    return static_cast<StoreDatabase*>(self)->WaitWhileBusy(count);
}

int StoreDatabase::WaitWhileBusy(int count) {
    // One budget for the whole operation, however many statements of it meet the lock.
    if (!waited_.isValid()) waited_.start();
    const qint64 left = options_.busyTimeoutMs - waited_.elapsed();
    if (left <= 0) return 0;
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int step = kSteps[std::min<size_t>(size_t(count), std::size(kSteps) - 1)];
    QThread::msleep(ulong(std::min<qint64>(left, step)));
    return 1;
}

void StoreDatabase::Configure() {
    sqlite3* db = connection_.Handle();
    sqlite3_busy_handler(db, &StoreDatabase::OnBusy, this);
    // A hostile file may not reach the schema through writes, nor run functions from it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // No memory mapping: a file cut short under a map ends the process. Every cell is checked
    // as its page is read.
    connection_.Execute(
        "PRAGMA mmap_size = 0; PRAGMA cell_size_check = ON; "
        "PRAGMA foreign_keys = OFF;");
    if (!writable_) return;
    // A rollback journal, synced in full at every commit: the one file alone is the store
    // whenever the program is not writing, and there is no shared-memory file to map. EXTRA is
    // FULL plus a sync of the folder once the journal is deleted, the moment of the commit:
    // without it a power loss right after a save reported done could bring the journal back
    // and roll the save back. Deleted presets are overwritten, not left readable in free pages.
    connection_.Execute(
        "PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA; "
        "PRAGMA secure_delete = ON;");
}

int StoreDatabase::SchemaOf(bool journalLeft) {
    // Only what SQLite calls damage is damage; a lock held by another program or an I/O error
    // says nothing about the file.
    const auto failure = [this] {
        const int code = connection_.ErrorCode() & 0xff;
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? kDamaged : kUnavailable;
    };
    // The first read: a journal left by an interrupted write is rolled back here.
    sql::Statement version(connection_, "PRAGMA user_version");
    if (!version.IsValid() || version.Step() != SQLITE_ROW) return failure();
    const qint64 number = version.Integer(0);
    version.Reset();
    const bool rolledBack = journalLeft && !Exists(path_ + QStringLiteral("-journal"));
    // A file cut short or grown past what its header says is damaged whatever its size.
    const auto pages = connection_.Integer("PRAGMA page_count");
    const auto pageSize = connection_.Integer("PRAGMA page_size");
    if (!pages || !pageSize) return failure();
    if (*pages * *pageSize > QFileInfo(path_).size()) return kDamaged;
    // SQLite's rollback puts the file back as it was before the write; a power cut may still
    // have left what a disk's broken promise to sync did to it, so it is read through once.
    if (rolledBack) {
        checkedInFull_ = true;
        sql::Statement check(connection_, "PRAGMA quick_check(1)");
        if (!check.IsValid() || check.Step() != SQLITE_ROW) return failure();
        if (check.Text(0) != u"ok") return kDamaged;
    }
    if (number > kSchemaVersion) return int(std::min<qint64>(number, 1 << 30));
    const QStringList objects = SchemaObjects(connection_);
    if (number == 0) return objects.isEmpty() ? 0 : kDamaged;
    return number == kSchemaVersion && objects == OurSchemaObjects() ? kSchemaVersion : kDamaged;
}

void StoreDatabase::SetDamagedAside(bool atStart) {
    CloseConnection();
    damageSeen_ = true;
    failure_ = {StoreFailure::Kind::Damaged, 0, {}};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    bool whole = true;
    // Its journal, log and shared memory belong to it; a later store must not take them for
    // its own, and SQLite would.
    const QString aside =
        MoveAsideTogether(path_, QStringLiteral(".damaged-") + stamp, Companions(), &whole);
    if (aside.isEmpty()) {
        state_ = State::Refused;
        notices_.append(QStringLiteral("Файл сохранений «%1» повреждён, и его не удалось "
                                       "отложить в сторону. Программа его не изменяет; новые "
                                       "сохранения записаны не будут.")
                            .arg(Shown(path_)));
        return;
    }
    setAside_ = aside;
    failure_.setAside = aside;
    if (!whole) {
        state_ = State::Refused;
        notices_.append(QStringLiteral("Файл сохранений был повреждён или не является файлом "
                                       "сохранений этой программы. Он отложен в сторону без "
                                       "изменений: «%1», но не все файлы рядом с ним удалось "
                                       "перенести вместе с ним. Новые сохранения записаны не "
                                       "будут.")
                            .arg(Shown(aside)));
        return;
    }
    state_ = State::Missing;
    damageSeen_ = false;
    notices_.append(QStringLiteral("Файл сохранений был повреждён или не является файлом "
                                   "сохранений этой программы. Он отложен в сторону без "
                                   "изменений: «%1». ")
                        .arg(Shown(aside)) +
                    (atStart ? QStringLiteral("Программа начала с пустого списка сохранений.")
                             : QStringLiteral("Новые сохранения будут записаны в новый файл.")));
}

void StoreDatabase::BeginOperation() {
    if (connection_.InTransaction()) return;
    waited_.invalidate();
    failure_ = {};
}

void StoreDatabase::EndOperation() {
    if (!setAsideDue_ || connection_.InTransaction()) return;
    setAsideDue_ = false;
    if (state_ == State::Ours || state_ == State::Newer) SetDamagedAside(false);
}

bool StoreDatabase::AttachAgain(bool forWriting) {
    if (state_ != State::Unavailable) return true;
    Attach(false, forWriting);
    // Still held: said as the failure of this operation, and tried again at the next one.
    if (state_ == State::Missing && failure_) {
        state_ = State::Unavailable;
        return false;
    }
    return true;
}

sql::Connection* StoreDatabase::Reader() {
    if (!AttachAgain(false)) return nullptr;
    if (state_ == State::Missing && Exists(path_)) {
        // Made since by another copy, or by the user: taken up as at opening.
        Attach(false, false);
    } else if (state_ == State::Empty && SchemaOf(false) == kSchemaVersion) {
        state_ = State::Ours;  // given its schema by another copy
    }
    return state_ == State::Ours || state_ == State::Newer ? &connection_ : nullptr;
}

void StoreDatabase::ReleaseMemory() {
    if (connection_.Handle()) sqlite3_db_release_memory(connection_.Handle());
}

void StoreDatabase::NoteUnwritable(int errnum) {
    failure_ = {StoreFailure::Kind::Unwritable, errnum, {}};
}

void StoreDatabase::NoteFailure() { NoteFailure(connection_.LastError()); }

void StoreDatabase::NoteFailure(const sql::Error& error) {
    switch (error.code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            failure_ = {StoreFailure::Kind::Busy, 0, {}};
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            // No more writes; moved aside once the statement and its transaction are done.
            damageSeen_ = true;
            setAsideDue_ = true;
            failure_ = {StoreFailure::Kind::Damaged, 0, {}};
            break;
        case SQLITE_FULL:
            NoteUnwritable(error.errnum != 0 ? error.errnum : ENOSPC);
            break;
        default:
            NoteUnwritable(error.errnum);
            break;
    }
}

std::optional<quint64> StoreDatabase::Generation() {
    const quint64 opened = quint64(openings_) << 32;
    if (state_ != State::Ours && state_ != State::Newer) return opened;
    sql::Statement& version = Prepared(Query::DataVersion);
    const int rc = version.Step();
    const quint64 number = rc == SQLITE_ROW ? quint64(quint32(version.Integer(0))) : 0;
    version.Reset();
    if (rc != SQLITE_ROW) {
        NoteFailure();
        return std::nullopt;
    }
    return opened | number;
}

bool StoreDatabase::Create() {
    if (!MakePrivateDirs(dir_)) {
        NoteUnwritable(errno);
        return false;
    }
    Locate();  // the folder's real path, now that it exists
    if (!CreatePrivateFile(path_)) {
        const int error = errno;
        if (error != EEXIST) {
            NoteUnwritable(error);
            return false;
        }
        // Made meanwhile, by another copy of the program or by hand: taken as it is.
        Attach(false, true);
        return state_ == State::Ours || state_ == State::Empty;
    }
    createdEmpty_ = true;
    if (!OpenConnection(true)) {
        NoteUnwritable(errno);
        DropCreated();
        return false;
    }
    state_ = State::Empty;
    ownerWritable_ = true;
    return true;
}

void StoreDatabase::DropCreated() {
    if (!createdEmpty_) return;
    createdEmpty_ = false;
    CloseConnection();
    state_ = State::Missing;
    // Made by this session and holding nothing; one that another copy has written into since
    // is that copy's store now.
    const StorePath made = InspectStorePath(path_);
    if (made.kind == StorePath::Kind::File && made.size == 0)
        ::unlink(QFile::encodeName(path_).constData());
}

sql::Connection* StoreDatabase::Writer() {
    if (!AttachAgain(true)) return nullptr;
    if (state_ == State::Refused || state_ == State::Newer) {
        NoteUnwritable();
        return nullptr;
    }
    if (damageSeen_) {
        failure_ = {StoreFailure::Kind::Damaged, 0, {}};
        return nullptr;
    }
    if (state_ == State::Missing && !Create()) return nullptr;
    if ((state_ == State::Empty || state_ == State::Ours) && !writable_) {
        // Judged and read until now through a connection that cannot write.
        if (!ownerWritable_) {
            NoteUnwritable();
            return nullptr;
        }
        Attach(false, true);
        if (!writable_ || (state_ != State::Empty && state_ != State::Ours)) {
            if (!failure_) NoteUnwritable();
            return nullptr;
        }
    }
    if (state_ == State::Empty && CreateSchema(nullptr) == Made::Failed) {
        DropCreated();
        return nullptr;
    }
    createdEmpty_ = false;
    if (state_ == State::Ours && writable_) return &connection_;
    if (!failure_) NoteUnwritable();
    return nullptr;
}

bool StoreDatabase::BigEndianText() {
    if (!bigEndian_) {
        sql::Statement encoding(connection_, "PRAGMA encoding");
        if (!encoding.IsValid() || encoding.Step() != SQLITE_ROW) return false;
        bigEndian_ = encoding.Text(0) == u"UTF-16be";
    }
    return *bigEndian_;
}

sql::Statement& StoreDatabase::Prepared(Query query) {
    auto& slot = statements_[static_cast<int>(query)];
    // Made again while it fails: a query on a database still without its tables does.
    if (!slot || !slot->IsValid())
        slot = std::make_unique<sql::Statement>(connection_, kQueries[int(query)]);
    return *slot;
}

bool StoreDatabase::Put(const QString& section, const QString& key, const QString& value) {
    // The same string object for every value of a record: compared by its data first.
    const bool known = lastSection_ && (lastSection_->path.constData() == section.constData()
                                            ? lastSection_->path.size() == section.size()
                                            : lastSection_->path == section);
    if (!known) {
        lastSection_.reset();
        sql::Statement& find = Prepared(Query::SectionId);
        find.Bind(1, section);
        const int rc = find.Step();
        const qint64 found = rc == SQLITE_ROW ? find.Integer(0) : 0;
        find.Reset();
        if (rc == SQLITE_ROW) {
            lastSection_ = LastSection{section, found};
        } else if (rc == SQLITE_DONE) {
            if (Prepared(Query::AddSection).Bind(1, section).Run() != SQLITE_DONE) return false;
            lastSection_ = LastSection{section, connection_.LastInsertId()};
        } else {
            return false;
        }
    }
    const int rc = Prepared(Query::Put).Bind(1, lastSection_->id).Bind(2, key).Bind(3, value).Run();
    if (rc != SQLITE_DONE) lastSection_.reset();
    return rc == SQLITE_DONE;
}

StoreDatabase::Made StoreDatabase::CreateSchema(const QList<StoredValue>* imported) {
    // The imported sections are gone again if the transaction is rolled back.
    struct Forget {
        StoreDatabase& db;
        ~Forget() { db.ForgetSectionId(); }
    } forget{*this};
    sql::Transaction tx(connection_);
    if (!tx.Began()) {
        NoteFailure(tx.Failure());
        return Made::Failed;
    }
    // Another copy may have given it its schema since it was found empty: then it is that
    // copy's store, and this one takes it up.
    const auto version = connection_.Integer("PRAGMA user_version");
    if (!version) {
        NoteFailure();
        return Made::Failed;
    }
    const QStringList objects = SchemaObjects(connection_);
    if (*version != 0 || !objects.isEmpty()) {
        tx.Rollback();
        if (*version == kSchemaVersion && objects == OurSchemaObjects()) {
            state_ = State::Ours;
            return Made::Adopted;
        }
        // Something else was written into it meanwhile: judged afresh, as at opening.
        Attach(false, true);
        if (state_ == State::Ours && writable_) return Made::Adopted;
        if (!failure_) NoteUnwritable();
        return Made::Failed;
    }
    // The text encoding can only be chosen while the database is still empty.
    if (connection_.Execute("PRAGMA encoding = 'UTF-16be'") != SQLITE_OK ||
        connection_.Execute(kSchema) != SQLITE_OK) {
        NoteFailure();
        return Made::Failed;
    }
    if (imported) {
        for (const StoredValue& v : *imported) {
            if (!Put(v.section, v.key, v.value)) {
                NoteFailure();
                return Made::Failed;
            }
        }
        // What the database now holds must be the file's contents exactly.
        bool read = false;
        const auto stored = AllValues(connection_, &read);
        QHash<std::pair<QString, QString>, QString> wanted;
        for (const StoredValue& v : *imported) wanted.insert({v.section, v.key}, v.value);
        if (!read || stored != wanted) {
            NoteUnwritable();
            return Made::Failed;
        }
    }
    const QByteArray schema = "PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    if (connection_.Execute(schema.constData()) != SQLITE_OK) {
        NoteFailure();
        return Made::Failed;
    }
    if (!tx.Commit()) {
        NoteFailure(tx.Failure());
        return Made::Failed;
    }
    state_ = State::Ours;
    return Made::Created;
}

void StoreDatabase::ImportIni() {
    const StorePath ini = InspectStorePath(iniPath_);
    const QString cannot = QStringLiteral(
        "Сохранения из прежнего файла «%1» не перенесены: %2 "
        "Файл оставлен без изменений.");
    if (ini.kind == StorePath::Kind::Refused) {
        notices_.append(
            cannot.arg(Shown(iniPath_), QStringLiteral("это не обычный файл, принадлежащий вам.")));
        return;
    }
    const auto values = ReadIniStore(ini.file);
    if (!values) {
        notices_.append(cannot.arg(Shown(iniPath_), QStringLiteral("его не удалось прочитать.")));
        return;
    }
    if (state_ == State::Missing && !Create()) {
        if (state_ != State::Refused)
            notices_.append(cannot.arg(
                Shown(iniPath_),
                QStringLiteral("не удалось создать новый файл «%1».").arg(Shown(path_))));
        return;
    }
    if (state_ == State::Empty && !writable_ && ownerWritable_) Attach(false, true);
    Made made = Made::Failed;
    if (state_ == State::Ours) {
        made = Made::Adopted;  // made meanwhile by another copy
    } else if (state_ == State::Empty && writable_) {
        made = CreateSchema(&*values);
    }
    if (made == Made::Failed) {
        DropCreated();
        notices_.append(cannot.arg(
            Shown(iniPath_), QStringLiteral("их не удалось записать в «%1».").arg(Shown(path_))));
        return;
    }
    createdEmpty_ = false;
    // Another copy that started at the same time took it over, or is about to.
    if (made == Made::Adopted) return FinishImport();
    // The old file stays, under a name that says it has been taken over.
    if (MoveAside(iniPath_, QStringLiteral(".imported")).isEmpty() && Exists(iniPath_))
        notices_.append(QStringLiteral("Сохранения перенесены из «%1» в «%2», но прежний файл "
                                       "не удалось переименовать; он больше не используется.")
                            .arg(Shown(iniPath_), Shown(path_)));
}

void StoreDatabase::FinishImport() {
    const StorePath ini = InspectStorePath(iniPath_);
    if (ini.kind != StorePath::Kind::File || !connection_.IsOpen()) return;
    const auto values = ReadIniStore(ini.file);
    if (!values) return;
    // Held when every value of the old file is in the database, unchanged: an import whose
    // renaming was cut short (by a kill, or by another copy doing it at the same time). A file
    // the database does not hold is left as it is.
    bool read = false;
    const auto stored = AllValues(connection_, &read);
    if (!read) return;
    for (const StoredValue& v : *values) {
        const auto it = stored.constFind({v.section, v.key});
        if (it == stored.constEnd() || *it != v.value) return;
    }
    const QString renamed = MoveAside(iniPath_, QStringLiteral(".imported"));
    if (renamed.isEmpty()) return;  // renamed by the other copy, or left for the next start
    notices_.append(QStringLiteral("Сохранения из прежнего файла «%1» уже были перенесены в «%2», "
                                   "но прежний файл не был переименован. Теперь он называется "
                                   "«%3»; он больше не используется.")
                        .arg(Shown(iniPath_), Shown(path_), Shown(renamed)));
}

}  // namespace presets
