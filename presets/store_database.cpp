#include "store_database.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <tuple>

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

}  // namespace

StoreDatabase::StoreDatabase(const QString& dir, const QString& appName,
                             const StoreOptions& options)
    : dir_(dir),
      path_(QDir(dir).filePath(appName + QStringLiteral(".sqlite"))),
      iniPath_(QDir(dir).filePath(appName + QStringLiteral(".ini"))),
      options_(options) {
    Open();
}

StoreDatabase::~StoreDatabase() {
    RecordCleanEnd();
    CloseConnection();
}

namespace {

constexpr QByteArrayView kCleanEndTag = "lumetra-store-clean-end 1 ";

// The file's identity, and its header's change counter: a write through SQLite within the
// clock tick of the last one leaves the times as they were, but never the counter.
QByteArray StoreIdentity(const QString& path) {
    QByteArray identity = FileIdentity(path);
    QFile file(path);
    if (identity.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = file.read(100);
    if (header.size() != 100) return {};
    return identity + ' ' + header.mid(24, 4).toHex() + ' ' + header.mid(92, 8).toHex();
}

}  // namespace

bool StoreDatabase::UnchangedSinceCleanEnd() const {
    if (InspectStorePath(path_ + QStringLiteral("-journal")).kind != StorePath::Kind::Missing)
        return false;
    const StorePath marker = InspectStorePath(CleanEndPath());
    if (marker.kind != StorePath::Kind::File) return false;
    QFile file(marker.file);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.read(512);
    const QByteArray identity = StoreIdentity(path_);
    return !identity.isEmpty() && text == kCleanEndTag.toByteArray() + identity + '\n';
}

void StoreDatabase::RecordCleanEnd() {
    // Otherwise what stands there stays: a stale record does not match the file anyway.
    if (!verified_ || damageSeen_ || refused_ || !writable_ || !hasSchema_ ||
        !connection_.IsOpen() || connection_.InTransaction())
        return;
    // Another program that wrote the file meanwhile may have left what a check would find.
    if (connection_.Integer("PRAGMA data_version") != dataVersion_) return;
    const QByteArray identity = StoreIdentity(path_);
    if (!identity.isEmpty())
        ReplacePrivateFile(CleanEndPath(), kCleanEndTag.toByteArray() + identity + '\n');
}

void StoreDatabase::ForgetCleanEnd() {
    const QString marker = CleanEndPath();
    if (InspectStorePath(marker).kind == StorePath::Kind::File)
        ::unlink(QFile::encodeName(marker).constData());
}

void StoreDatabase::CloseConnection() {
    lastSection_.reset();
    bigEndian_.reset();
    for (auto& s : statements_) s.reset();
    connection_.Close();
    hasSchema_ = false;
}

void StoreDatabase::Refuse(const QString& path) {
    refused_ = true;
    CloseConnection();
    notices_.append(QStringLiteral("Файл сохранений «%1» не открыт: это не обычный файл, "
                                   "принадлежащий вам. Сохранения не показаны, и новые "
                                   "сохранить не получится.")
                        .arg(Shown(path)));
}

void StoreDatabase::Open() {
    const StorePath at = InspectStorePath(path_);
    if (at.kind == StorePath::Kind::Refused) return Refuse(path_);
    if (at.kind == StorePath::Kind::File) {
        // SQLite keeps its journal beside the file itself, also behind a link.
        path_ = at.file;
        const QString journal = path_ + QStringLiteral("-journal");
        if (InspectStorePath(journal).kind == StorePath::Kind::Refused) return Refuse(journal);
        const int schema = OpenConnection(at.ownerWritable) ? SchemaOf() : kUnavailable;
        hasSchema_ = schema == kSchemaVersion;
        if (hasSchema_) {
            verified_ = true;
            dataVersion_ = connection_.Integer("PRAGMA data_version");
            return;
        }
        if (schema > kSchemaVersion) {
            // Written by a newer program: read what it can, never rewrite it.
            writable_ = false;
            OpenConnection(false);
            notices_.append(QStringLiteral("Файл сохранений «%1» записан более новой версией "
                                           "программы. Он открыт только для чтения: сохранения "
                                           "можно загружать, но не изменять.")
                                .arg(Shown(path_)));
            return;
        }
        if (schema == kUnavailable) {
            refused_ = true;
            CloseConnection();
            notices_.append(QStringLiteral("Файл сохранений «%1» сейчас недоступен: его занимает "
                                           "другая программа или его не удаётся прочитать. "
                                           "Сохранения не показаны, и новые сохранить не "
                                           "получится; запустите программу ещё раз позже.")
                                .arg(Shown(path_)));
            return;
        }
        if (schema == kDamaged) {
            SetDamagedAside();
            if (refused_) return;
        }
    }
    if (InspectStorePath(iniPath_).kind != StorePath::Kind::Missing) ImportIni();
}

bool StoreDatabase::OpenConnection(bool writable) {
    CloseConnection();
    const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                      SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
    writable_ = false;
    if (connection_.Open(path_, flags) != SQLITE_OK) return false;
    writable_ = writable;
    return Configure();
}

bool StoreDatabase::Configure() {
    sqlite3* db = connection_.Handle();
    sqlite3_busy_timeout(db, options_.busyTimeoutMs);
    // A hostile file may not reach the schema through writes, nor run functions from it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // A rollback journal, synced in full at every commit: the one file alone is the store
    // whenever the program is not writing, and there is no shared-memory file to map. EXTRA is
    // FULL plus a sync of the folder once the journal is deleted, the moment of the commit:
    // without it a power loss right after a save reported done could bring the journal back
    // and roll the save back. No memory mapping: a file cut short under a map ends the process.
    // Deleted presets are overwritten, not left readable in free pages.
    connection_.Execute(
        "PRAGMA journal_mode = DELETE; PRAGMA synchronous = EXTRA; PRAGMA mmap_size = 0; "
        "PRAGMA secure_delete = ON; PRAGMA cell_size_check = ON; PRAGMA foreign_keys = OFF;");
    return true;
}

int StoreDatabase::SchemaOf() {
    // Only what SQLite calls damage is damage; a lock held by another program or an I/O error
    // says nothing about the file.
    const auto failure = [this] {
        const int code = connection_.ErrorCode() & 0xff;
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? kDamaged : kUnavailable;
    };
    sql::Statement version(connection_, "PRAGMA user_version");
    if (!version.IsValid() || version.Step() != SQLITE_ROW) return failure();
    const qint64 number = version.Integer(0);
    version.Reset();
    // A file cut short or grown past what its header says is damaged whatever its size.
    const auto pages = connection_.Integer("PRAGMA page_count");
    const auto pageSize = connection_.Integer("PRAGMA page_size");
    if (!pages || !pageSize) return failure();
    if (*pages * *pageSize > QFileInfo(path_).size()) return kDamaged;
    // The full check reads every page: at every start up to a few thousand presets. Beyond
    // that it would cost more than the whole window; the pages SQLite reads later are still
    // checked cell by cell, and damage met then stops every write (see Damaged()).
    // A file exactly as this program left it at a clean end passed these checks then (or was
    // made by it), and only this program's transactions have written it since: the full check
    // and the comparison of the schema are skipped. Any other write, a crash with a journal
    // left, or a record that is missing or stale means both, as for any other file.
    const bool unchanged = UnchangedSinceCleanEnd();
    if (unchanged && number == kSchemaVersion) return kSchemaVersion;
    if (*pages <= kCheckedPages) {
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

void StoreDatabase::SetDamagedAside() {
    CloseConnection();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString journal = path_ + QStringLiteral("-journal");
    const QString aside = MoveAside(path_, QStringLiteral(".damaged-") + stamp);
    if (aside.isEmpty()) {
        refused_ = true;
        notices_.append(QStringLiteral("Файл сохранений «%1» повреждён, и его не удалось "
                                       "отложить в сторону. Программа его не изменяет; новые "
                                       "сохранения записаны не будут.")
                            .arg(Shown(path_)));
        return;
    }
    // Its journal belongs to it; a later store must not take it for its own.
    if (InspectStorePath(journal).kind == StorePath::Kind::File)
        ::rename(QFile::encodeName(journal).constData(),
                 QFile::encodeName(aside + QStringLiteral("-journal")).constData());
    setAside_ = aside;
    notices_.append(QStringLiteral("Файл сохранений был повреждён или не является файлом "
                                   "сохранений этой программы. Он отложен в сторону без "
                                   "изменений: «%1». Программа начала с пустого списка "
                                   "сохранений.")
                        .arg(Shown(aside)));
}

sql::Connection* StoreDatabase::Writer() {
    if (refused_) return nullptr;
    if (!connection_.IsOpen()) {
        if (!MakePrivateDirs(dir_)) return nullptr;
        if (!CreatePrivateFile(path_)) return nullptr;
        if (!OpenConnection(true) || !CreateSchema(nullptr)) {
            CloseConnection();
            // Made just now and holding nothing: not a store to leave behind.
            ::unlink(QFile::encodeName(path_).constData());
            return nullptr;
        }
        return &connection_;
    }
    if (!writable_) return nullptr;
    if (!hasSchema_ && !CreateSchema(nullptr)) return nullptr;
    return &connection_;
}

bool StoreDatabase::BigEndianText() {
    if (!bigEndian_) {
        sql::Statement encoding(connection_, "PRAGMA encoding");
        if (!encoding.IsValid() || encoding.Step() != SQLITE_ROW) return false;
        bigEndian_ = encoding.Text(0) == u"UTF-16be";
    }
    return *bigEndian_;
}

void StoreDatabase::NoteFailure() {
    const int code = connection_.ErrorCode() & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        writable_ = false;
        damageSeen_ = true;
        ForgetCleanEnd();
    }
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

bool StoreDatabase::CreateSchema(const QList<StoredValue>* imported) {
    // The imported sections are gone again if the transaction is rolled back.
    struct Forget {
        StoreDatabase& db;
        ~Forget() { db.ForgetSectionId(); }
    } forget{*this};
    sql::Transaction tx(connection_);
    if (!tx.Began()) return false;
    // The text encoding can only be chosen while the database is still empty.
    if (connection_.Execute("PRAGMA encoding = 'UTF-16be'") != SQLITE_OK) return false;
    if (connection_.Execute(kSchema) != SQLITE_OK) return false;
    if (imported) {
        for (const StoredValue& v : *imported) {
            if (!Put(v.section, v.key, v.value)) return false;
        }
        // What the database now holds must be the file's contents exactly.
        QList<StoredValue> stored;
        sql::Statement all(connection_,
                           "SELECT s.path, t.key, t.value FROM settings t JOIN sections s "
                           "ON s.id = t.section");
        while (all.IsValid() && all.Step() == SQLITE_ROW)
            stored.append({all.Text(0), all.Text(1), all.Text(2)});
        QList<StoredValue> wanted = *imported;
        const auto order = [](const StoredValue& a, const StoredValue& b) {
            return std::tie(a.section, a.key) < std::tie(b.section, b.key);
        };
        std::sort(stored.begin(), stored.end(), order);
        std::sort(wanted.begin(), wanted.end(), order);
        if (stored != wanted) return false;
    }
    const QByteArray version = "PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    if (connection_.Execute(version.constData()) != SQLITE_OK) return false;
    hasSchema_ = tx.Commit();
    if (hasSchema_) {
        // Made by this session: nothing in it that a check would find.
        verified_ = true;
        dataVersion_ = connection_.Integer("PRAGMA data_version");
    }
    return hasSchema_;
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
    bool created = false;
    if (!connection_.IsOpen()) {
        if (!MakePrivateDirs(dir_) || !CreatePrivateFile(path_) || !OpenConnection(true)) {
            CloseConnection();
            notices_.append(cannot.arg(
                Shown(iniPath_),
                QStringLiteral("не удалось создать новый файл «%1».").arg(Shown(path_))));
            return;
        }
        created = true;
    }
    if (!writable_ || !CreateSchema(&*values)) {
        if (created) {
            CloseConnection();
            ::unlink(QFile::encodeName(path_).constData());
        }
        notices_.append(cannot.arg(
            Shown(iniPath_), QStringLiteral("их не удалось записать в «%1».").arg(Shown(path_))));
        return;
    }
    // The old file stays, under a name that says it has been taken over.
    if (MoveAside(iniPath_, QStringLiteral(".imported")).isEmpty())
        notices_.append(QStringLiteral("Сохранения перенесены из «%1» в «%2», но прежний файл "
                                       "не удалось переименовать; он больше не используется.")
                            .arg(Shown(iniPath_), Shown(path_)));
}

}  // namespace presets
