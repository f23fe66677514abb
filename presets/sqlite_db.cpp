/*
 * Wraps SQLite's C interface in owning objects that answer with result codes and empty values. A
 * connection supplies the handle from which statements are prepared; these are bound, stepped,
 * read and reset, while a transaction sends its BEGIN, COMMIT and ROLLBACK through the same
 * connection. Failures in executing and stepping also leave the system's error number in a
 * per-thread variable, which LastError joins to SQLite's code. LastError describes the latest call
 * on the connection, so it has to be taken before another call is made there.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include <QtEndian>
#include <cerrno>
#include <utility>

namespace presets::sql {

namespace {

// The system's error number right after the last SQLite call that failed. SQLite keeps its
// own (sqlite3_system_errno) only for some of its calls: a write that fails in a commit is
// reported without it.
thread_local int tFailedCallErrno = 0;

// Hands rc through unchanged. SQLITE_ROW and SQLITE_DONE are normal outcomes of a step, so they
// leave the noted number alone. Callers set errno to 0 first, otherwise a number left by some
// earlier system call could be noted for this failure.
int Noted(int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) tFailedCallErrno = errno;
    return rc;
}

}  // namespace

Connection::~Connection() { Close(); }

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    // Without this test a self-move would close the connection it is meant to keep.
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

int Connection::Open(const QString& path, int flags) {
    Close();
    const QByteArray name = path.toUtf8();
    sqlite3* db = nullptr;
    // With SQLITE_OPEN_EXRESCODE the codes returned are extended ones from the first call on, so a
    // comparison with a primary code needs the low byte only.
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close_v2(db);
        return rc;
    }
    db_ = db;
    return rc;
}

void Connection::Close() {
    // If statements are still unfinalized, sqlite3_close_v2 puts off the real close until the last
    // of them is gone.
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

int Connection::Execute(const char* sql) {
    if (!db_) return SQLITE_MISUSE;
    errno = 0;
    return Noted(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr));
}

// Empty when the connection is closed, the statement cannot be prepared or no row comes back. A
// row holding NULL gives 0, as SQLite converts it.
std::optional<qint64> Connection::Integer(const char* sql) {
    if (!db_) return std::nullopt;
    Statement s(*this, sql);
    if (!s.IsValid() || s.Step() != SQLITE_ROW) return std::nullopt;
    return s.Integer(0);
}

int Connection::ErrorCode() const { return db_ ? sqlite3_extended_errcode(db_) : SQLITE_MISUSE; }

QString Connection::ErrorText() const {
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
}

Error Connection::LastError() const {
    if (!db_) return {SQLITE_MISUSE, 0};
    // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10,
    // SQLITE_IOERR.
    const int code = sqlite3_extended_errcode(db_);
    // The system's error number means something only where SQLite met the file system.
    switch (code & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM: {
            // Three sources in turn, each asked only while the number is still 0: SQLite's own
            // record, the errno noted at the failed call, then the one the database file's layer
            // kept.
            int errnum = sqlite3_system_errno(db_);
            if (errnum == 0) errnum = tFailedCallErrno;
            if (errnum == 0) sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &errnum);
            return {code, errnum};
        }
        case SQLITE_READONLY:
            // The folder refused the journal (SQLite's name for EACCES on creating it); any
            // other read-only file is the program's own refusal, with advice instead.
            return {code, code == SQLITE_READONLY_DIRECTORY ? EACCES : 0};
        default:
            return {code, 0};
    }
}

// Counts the rows of the latest INSERT, UPDATE or DELETE, so read it before the next such
// statement runs.
qint64 Connection::Changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

qint64 Connection::LastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

bool Connection::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

Statement::Statement(Connection& connection, const char* sql) {
    if (!connection.Handle()) return;
    if (sqlite3_prepare_v3(connection.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_,
                           nullptr) != SQLITE_OK) {
        // A statement that did not compile stays null: IsValid is then false and Step answers
        // SQLITE_MISUSE.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Statement& Statement::Bind(int index, const QString& text) {
    // SQLITE_TRANSIENT: the statement keeps its own copy, so temporaries may be bound.
    sqlite3_bind_text16(stmt_, index, text.utf16(), static_cast<int>(text.size() * 2),
                        SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::Bind(int index, qint64 value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::BindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

int Statement::Step() {
    if (!stmt_) return SQLITE_MISUSE;
    errno = 0;
    return Noted(sqlite3_step(stmt_));
}

// Rows are stepped over and dropped. The bindings are cleared too, so each Run needs its
// parameters bound again.
int Statement::Run() {
    int rc = Step();
    while (rc == SQLITE_ROW) rc = Step();
    Reset();
    return rc;
}

void Statement::Reset() {
    if (!stmt_) return;
    sqlite3_reset(stmt_);
    // sqlite3_reset keeps the bound values; clearing them stops one use from seeing the parameters
    // of the last and frees the copied text.
    sqlite3_clear_bindings(stmt_);
}

QString Statement::Text(int column) const {
    // Text is asked for before its length, because the conversion to UTF-16 decides the byte
    // count. Three UTF-16 units give 6 bytes, hence the division by 2.
    const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
    const int bytes = sqlite3_column_bytes16(stmt_, column);
    if (!units) return QString();
    return QString(reinterpret_cast<const QChar*>(units), bytes / 2);
}

QString Statement::BigEndianText(int column) const {
    // The type is asked first, since reading a column may convert it. Numbers and NULL have no
    // big-endian text and go through Text.
    if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return Text(column);
    // Read as a blob, text keeps the database's own byte order: "A" arrives as 00 41 and becomes
    // 0x0041.
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    if (!bytes || size < 2) return Text(column);
    QString text(size / 2, Qt::Uninitialized);
    qFromBigEndian<char16_t>(bytes, text.size(), text.data());
    return text;
}

// The view points either into buffer or into SQLite's memory, so two columns of one row need two
// buffers if their views are used together.
QStringView Statement::TextView(int column, QString& buffer, bool bigEndian) const {
    if (bigEndian && sqlite3_column_type(stmt_, column) == SQLITE_TEXT) {
        const void* bytes = sqlite3_column_blob(stmt_, column);
        const int size = sqlite3_column_bytes(stmt_, column);
        if (bytes && size >= 2) {
            buffer.resize(size / 2);
            qFromBigEndian<char16_t>(bytes, buffer.size(), buffer.data());
            return buffer;
        }
    }
    const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
    const int bytes = sqlite3_column_bytes16(stmt_, column);
    if (!units) return {};
    return QStringView(units, bytes / 2);
}

qint64 Statement::Integer(int column) const { return sqlite3_column_int64(stmt_, column); }

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock now, so a database held by another writer fails here and not
    // at the first change.
    began_ = connection_.Execute("BEGIN IMMEDIATE") == SQLITE_OK;
    if (!began_) failure_ = connection_.LastError();
}

Transaction::~Transaction() { Rollback(); }

bool Transaction::Commit() {
    if (!began_) return false;
    // Cleared before COMMIT runs, so the destructor does nothing afterwards, whatever the outcome.
    began_ = false;
    if (connection_.Execute("COMMIT") == SQLITE_OK) return true;
    failure_ = connection_.LastError();
    // A failed COMMIT may leave the transaction open (busy) or already rolled back (I/O).
    if (connection_.InTransaction()) connection_.Execute("ROLLBACK");
    return false;
}

void Transaction::Rollback() {
    if (!began_) return;
    began_ = false;
    // SQLite ends a transaction by itself after some errors, and a ROLLBACK would then be an error
    // of its own.
    if (connection_.InTransaction()) connection_.Execute("ROLLBACK");
}

}  // namespace presets::sql
