#pragma once

// The store side of the preset tests: where the database lies and what it holds, read through
// a connection of the test's own rather than the store under test.

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

#include "presets.h"

namespace presets_testing {

inline QString AppDir(const QString& configDir) {
    return QDir(configDir).filePath(presets::kSettingsAppName);
}
inline QString DatabaseFile(const QString& configDir) {
    return QDir(AppDir(configDir)).filePath(presets::kSettingsAppName + QStringLiteral(".sqlite"));
}
inline QString IniFile(const QString& configDir) {
    return QDir(AppDir(configDir)).filePath(presets::kSettingsAppName + QStringLiteral(".ini"));
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

inline unsigned ModeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The first column of the first row of a query on the file, opened read-only; nothing when the
// file does not open or the query fails.
inline std::optional<QString> QueryFile(const QString& file, const char* query) {
    sqlite3* db = nullptr;
    std::optional<QString> result;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

// The number of stored values, or -1 when the file does not read as a store.
inline int ValuesInFile(const QString& file) {
    const auto n = QueryFile(file, "SELECT count(*) FROM settings");
    return n ? n->toInt() : -1;
}

// What a store's folder holds whenever the program is not writing: the database alone.
inline QStringList StoreFiles() { return {presets::kSettingsAppName + QStringLiteral(".sqlite")}; }

inline int SectionsInFile(const QString& file) {
    const auto n = QueryFile(file, "SELECT count(*) FROM sections");
    return n ? n->toInt() : -1;
}

inline bool IntactFile(const QString& file) {
    return QueryFile(file, "PRAGMA integrity_check").value_or(QString()) == u"ok";
}

}  // namespace presets_testing
