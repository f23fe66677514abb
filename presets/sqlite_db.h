#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace presets::sql {

// Why a call failed: SQLite's extended result code, and the system's error number behind it
// when the failure came from the file system (0 otherwise).
struct Error {
    int code = 0;
    int errnum = 0;
};

// One SQLite connection. Closed with the object; every statement made from it must go first.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // flags are sqlite3_open_v2's. The result code; the connection stays closed unless it is OK.
    int Open(const QString& path, int flags);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    sqlite3* Handle() const { return db_; }

    // Runs statements that return no rows. The result code.
    int Execute(const char* sql);
    // The first column of the first row of a one-value query, as an integer.
    std::optional<qint64> Integer(const char* sql);
    // The extended code of the last failure, and its text (for diagnostics, never shown).
    int ErrorCode() const;
    QString ErrorText() const;
    Error LastError() const;
    qint64 Changes() const;
    qint64 LastInsertId() const;
    bool InTransaction() const;

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, reset and unbound after every use so it can be kept and reused.
class Statement {
public:
    Statement() = default;
    Statement(Connection& connection, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsValid() const { return stmt_ != nullptr; }

    // Parameters count from 1. Text goes in as UTF-16 so that every QString survives whole.
    Statement& Bind(int index, const QString& text);
    Statement& Bind(int index, qint64 value);
    Statement& BindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Step until done; SQLITE_DONE or the error code. Resets the statement.
    int Run();
    void Reset();

    QString Text(int column) const;
    // The same, only for a database whose text encoding is UTF-16 big-endian: read straight
    // from the stored bytes, one pass instead of SQLite's conversion to native order and a copy.
    QString BigEndianText(int column) const;
    // The column's text without a string of its own: a view of SQLite's native UTF-16, or, for
    // a big-endian database (bigEndian), of buffer converted in place. It lasts until the next
    // step, reset or change of buffer.
    QStringView TextView(int column, QString& buffer, bool bigEndian) const;
    qint64 Integer(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE … COMMIT; rolled back unless committed.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Began() const { return began_; }
    // false when the commit did not reach the disk; the transaction is then rolled back.
    bool Commit();
    void Rollback();
    // Why BEGIN or COMMIT failed, taken before anything else could overwrite it.
    const Error& Failure() const { return failure_; }

private:
    Connection& connection_;
    bool began_ = false;
    Error failure_;
};

}  // namespace presets::sql
