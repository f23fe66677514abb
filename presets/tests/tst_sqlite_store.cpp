// The database store on its own: names and values exactly as given, sections deleted with
// exactly what lies below them, batches as single transactions, the file private, the schema
// pinned by a committed database, and the kept results.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <limits>
#include <memory>
#include <optional>

#include "acting_as_nobody.h"
#include "sqlite_store.h"
#include "store_testing.h"

using namespace Qt::StringLiterals;

using namespace presets;
using namespace presets_testing;

namespace {

const QString kApp = kSettingsAppName;

// Writes fail for any user, root included, while this lives.
class FileSizeLimit {
public:
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead, and that is the failure the store has to
    // handle. The signal stays ignored after the object is gone; only the limit is put back.
    FileSizeLimit() {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit none = saved_;
        // Only the soft limit drops to zero. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights.
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

// Turns the listed sections into comparable text, one line per key, such as "S|k=1" followed by
// "S\T|k=2". Sections come in the order given and keys in the order ChildKeys returns them, so two
// dumps are equal only if names, values and order all agree.
QString Dump(const SqliteStore& store, const QStringList& sections) {
    QStringList out;
    for (const QString& section : sections)
        for (const QString& key : store.ChildKeys(kApp, section))
            out.append(section + u'|' + key + u'=' + store.GetSetting(kApp, section, key, {}));
    return out.join(u'\n');
}

// Builds a result whose fields, apart from name, time and age, have fixed values. The numbers
// differ from one another, so two columns swapped on the way to the file or back would show up in
// a comparison.
HistoryEntry Entry(const QString& name, qint64 msecs, int age) {
    HistoryEntry e;
    e.takenAt = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
    e.name = name;
    e.inputs.Sex = core::Gender::Female;
    e.inputs.Age = age;
    e.inputs.BodyMass = 71;
    e.inputs.Systolic = 125;
    e.inputs.Diastolic = 85;
    e.inputs.BreathHold = 40;
    e.inputs.Balance = 12;
    // Two statements far apart are set and the rest stay at their defaults, so a shifted or
    // reversed order of the flags does not compare equal.
    e.inputs.Statements[0] = e.inputs.Statements[26] = true;
    e.inputs.HealthRating = 3;
    e.biologicalAge = core::Fixed4::FromRaw(451234);
    // A negative raw value, to show that the sign survives storing.
    e.dueBiologicalAge = core::Fixed4::FromRaw(-7);
    e.band = 2;
    return e;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once per row
// of its table. QVERIFY and QCOMPARE return from the slot on failure. Tests that touch the disk
// work in a QTemporaryDir of their own, so they do not depend on the order in which they run.
class TestSqliteStore : public QObject {
    Q_OBJECT

private slots:
    void fileUnderApplicationName();
    void namesAndValuesComeBackExactly_data();
    void namesAndValuesComeBackExactly();
    void bulkReadOfAFileInUtf8();
    void missingKeysGiveTheDefault();
    void deleteKeyKeepsSectionOfTheSameName();
    void deleteSectionTakesExactlyItsSubtree_data();
    void deleteSectionTakesExactlyItsSubtree();
    void readingCreatesNothing();
    void aStartThatChangesNothingWritesNothing();
    void fileAndCreatedDirectoriesArePrivate();
    void batchIsOneTransaction();
    void sectionsGoneAreMadeAgain_data();
    void sectionsGoneAreMadeAgain();
    void failedWriteLeavesNoTrace_data();
    void failedWriteLeavesNoTrace();
    void schemaIsPinned();
    void historyAddListDeleteReopen();
    void historyRefusesWhatCannotBeWritten();
    void historySaturatesNumbersBeyondInt();
    void historyPagesAgreeWithTheWholeList();
};

void TestSqliteStore::fileUnderApplicationName() {
    SqliteStore store(QStringLiteral("/cfg"));
    QCOMPARE(store.FilePath(kApp),
             QStringLiteral("/cfg/Quelvo_Programming/Quelvo_Programming.sqlite"));
    QCOMPARE(store.IniPath(kApp), QStringLiteral("/cfg/Quelvo_Programming/Quelvo_Programming.ini"));
}

void TestSqliteStore::namesAndValuesComeBackExactly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("catalogue key") << "_1_"
                                   << "Анна";
    QTest::newRow("letter case kept apart") << "a"
                                            << "lower";
    QTest::newRow("other case") << "A"
                                << "upper";
    QTest::newRow("Cyrillic, ё") << "Пётр Ёлкин"
                                 << "ё";
    QTest::newRow("spaces at the ends") << "  z  "
                                        << "  v  ";
    QTest::newRow("INI and SQL specials") << "x/y%z=;#[]'\"*?_%"
                                          << "a, b; c=d";
    // With an empty name the section path built by the test ends in a backslash, and the key and
    // the value are empty as well.
    QTest::newRow("empty name") << ""
                                << "";
    QTest::newRow("NUL inside") << QString(QStringLiteral("a") + QChar(0) + u'b')
                                << QString(QChar(0));
    // A surrogate without its partner has no valid UTF-8 form, so a trip through UTF-8 anywhere
    // between saving and reading would change this text.
    QTest::newRow("lone surrogates")
        << QString(QChar(0xD800)) + u'x' + QChar(0xDC01) << QString(QChar(0xDFFF));
    QTest::newRow("emoji") << QStringLiteral("🙂") << QStringLiteral("👍🏽");
    QTest::newRow("10,000 characters") << QString(10000, u'ж') << QString(10000, u'n');
}

// What VisitChildValues hands over, copied as it comes; a failed read is marked by the key "!".
static SettingsStore::KeyValues Visited(const SettingsStore& store, const QString& section) {
    SettingsStore::KeyValues seen;
    const bool read =
        store.VisitChildValues(kApp, section, [&seen](QStringView key, QStringView value) {
            // toString makes owned copies, so the result does not depend on how long the views
            // stay valid after the callback returns.
            seen.append({key.toString(), value.toString()});
        });
    // The marker is added even when some rows were handed over before the read failed, so a
    // partial read never equals the expected list.
    if (!read) seen.append({QStringLiteral("!"), QString()});
    return seen;
}

// The same text serves as the name of a section, as a key inside it and as a key one level up.
// Everything is read through a second store, opened after the first is gone, so the answers come
// from the file and not from anything the first one kept in memory.
void TestSqliteStore::namesAndValuesComeBackExactly() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString section = kPresetsSection + u'\\' + name;
    // The same name in the opposite letter case: "a" gives "A" and "A" gives "a". A name without
    // letters, such as "_1_", gives itself, and the check that case tells sections apart is then
    // skipped further down.
    const QString other = name.toUpper() == name ? name.toLower() : name.toUpper();
    {
        SqliteStore store(dir.path());
        QVERIFY(store.SaveSetting(kApp, section, name, value));
        QVERIFY(store.SaveSetting(kApp, kPresetsSection, name, value));
    }
    SqliteStore store(dir.path());
    QCOMPARE(store.GetSetting(kApp, section, name, QStringLiteral("<none>")), value);
    QCOMPARE(store.GetSetting(kApp, kPresetsSection, name, QStringLiteral("<none>")), value);
    QCOMPARE(store.ChildKeys(kApp, section), QStringList{name});
    // The bulk read decodes the stored bytes itself: the same text, surrogates and NULs too.
    using KeyValues = SettingsStore::KeyValues;
    QCOMPARE(store.ChildValues(kApp, section), (KeyValues{{name, value}}));
    // A section whose name merely begins with this one's must stay empty, which catches a bulk
    // read that matches by prefix.
    QCOMPARE(store.ChildValues(kApp, section + u'x'), KeyValues{});
    QCOMPARE(Visited(store, section), (KeyValues{{name, value}}));
    if (other != name)
        QCOMPARE(store.GetSetting(kApp, kPresetsSection + u'\\' + other, name, QStringLiteral("-")),
                 QStringLiteral("-"));
    // The file holds the names as they are, not an encoding of them.
    if (name == u"_1_")
        QCOMPARE(QueryFile(store.FilePath(kApp), "SELECT key FROM settings WHERE key = '_1_'"),
                 QStringLiteral("_1_"));
}

// The store's file rebuilt at to with the same schema, rows and version, its text in UTF-8.
static bool CopyInUtf8(const QString& from, const QString& to) {
    sqlite3* source = nullptr;
    sqlite3* copy = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY,
                              nullptr) == SQLITE_OK &&
              sqlite3_open(QFile::encodeName(to).constData(), &copy) == SQLITE_OK;
    const auto run = [&](const QByteArray& sql) {
        ok = ok && sqlite3_exec(copy, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // Each row of the query on source, handed to the statement on the copy.
    const auto rows = [&](const char* query, const auto& take) {
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(source, query, -1, &st, nullptr) == SQLITE_OK;
        int rc = SQLITE_DONE;
        while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) take(st);
        // The loop also ends when a step reports an error. Only SQLITE_DONE counts as success, so
        // a table read halfway is not taken for a complete one.
        ok = ok && rc == SQLITE_DONE;
        sqlite3_finalize(st);
    };
    // SQLite fixes the encoding of a database when it is first created, so this has to run before
    // any table is made; later it would have no effect.
    run("PRAGMA encoding = 'UTF-8'");
    run("BEGIN");
    QList<QByteArray> tables;
    const auto text = [](sqlite3_stmt* st, int column) {
        return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
    };
    // Tables first, then their indexes.
    rows(
        "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
        "'sqlite_%' ORDER BY type = 'index'",
        [&](sqlite3_stmt* st) {
            // Only tables are remembered for copying rows. The indexes are created from their SQL
            // text too, and SQLite fills them as the rows go in.
            if (text(st, 0) == "table") tables.append(text(st, 1));
            run(text(st, 2));
        });
    // The query above leaves out SQLite's internal tables, whose names cannot be used in CREATE
    // TABLE. This one SQLite makes itself along with the first AUTOINCREMENT table, so only its
    // rows, the highest ids handed out, have to be copied.
    tables.append("sqlite_sequence");
    for (const QByteArray& table : tables) {
        const QByteArray select = "SELECT * FROM \"" + table + "\"";
        rows(select.constData(), [&](sqlite3_stmt* st) {
            const int columns = sqlite3_column_count(st);
            QByteArray insert = "INSERT INTO \"" + table + "\" VALUES (?";
            // One question mark per column: a table of three columns gives "VALUES (?,?,?)".
            insert += QByteArray(",?").repeated(columns - 1) + ')';
            sqlite3_stmt* put = nullptr;
            ok = ok && sqlite3_prepare_v2(copy, insert.constData(), -1, &put, nullptr) == SQLITE_OK;
            // Columns count from 0 and parameters from 1. Binding the value as a whole keeps its
            // type, so numbers stay numbers and null stays null, while SQLite converts text to the
            // encoding of the copy.
            for (int c = 0; ok && c < columns; ++c)
                ok = sqlite3_bind_value(put, c + 1, sqlite3_column_value(st, c)) == SQLITE_OK;
            ok = ok && sqlite3_step(put) == SQLITE_DONE;
            sqlite3_finalize(put);
        });
    }
    rows("PRAGMA user_version",
         [&](sqlite3_stmt* st) { run("PRAGMA user_version = " + text(st, 0)); });
    run("COMMIT");
    sqlite3_close(source);
    sqlite3_close(copy);
    return ok;
}

// A file whose text is not UTF-16 big-endian (made by another tool) reads the same through the
// bulk read, which then takes SQLite's own conversion instead of the stored bytes.
void TestSqliteStore::bulkReadOfAFileInUtf8() {
    QTemporaryDir dir;
    using KeyValues = SettingsStore::KeyValues;
    // The comparison includes the order of the pairs. They are saved in the order listed, which is
    // also their order by code units, since L comes before the underscore.
    const KeyValues stored{{QStringLiteral("LastIndex"), QStringLiteral("3")},
                           {QStringLiteral("_1_"), QStringLiteral("Анна")},
                           {QStringLiteral("_2_"), QStringLiteral("🙂 и ж")},
                           {QStringLiteral("_3_"), QString()}};
    {
        SqliteStore store(dir.path());
        for (const auto& [key, value] : stored)
            QVERIFY(store.SaveSetting(kApp, kPresetsSection, key, value));
    }
    // The first store is already closed here, so no open connection still refers to the file while
    // it is swapped for the copy.
    const QString file = DatabaseFile(dir.path());
    QVERIFY(CopyInUtf8(file, file + QStringLiteral(".utf8")));
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::rename(file + QStringLiteral(".utf8"), file));
    // Makes sure of the premise: if the copy had kept the original encoding, the checks below
    // would pass without ever reaching the conversion.
    QCOMPARE(QueryFile(file, "PRAGMA encoding"), QStringLiteral("UTF-8"));
    SqliteStore store(dir.path());
    QCOMPARE(store.ChildValues(kApp, kPresetsSection), stored);
    QCOMPARE(Visited(store, kPresetsSection), stored);
    QVERIFY(store.Notices(kApp).isEmpty());
}

void TestSqliteStore::missingKeysGiveTheDefault() {
    QTemporaryDir dir;
    SqliteStore store(dir.path());
    QCOMPARE(
        store.GetSetting(kApp, kPresetsSection, QStringLiteral("LastIndex"), QStringLiteral("0")),
        QStringLiteral("0"));
    // A key saved with an empty value exists. Reading it must give the empty string and not the
    // default "d", while the same key in the absent section A\C does give "d".
    QVERIFY(store.SaveSetting(kApp, QStringLiteral("A\\B"), QStringLiteral("k"), QString()));
    QCOMPARE(
        store.GetSetting(kApp, QStringLiteral("A\\B"), QStringLiteral("k"), QStringLiteral("d")),
        QString());
    QCOMPARE(
        store.GetSetting(kApp, QStringLiteral("A\\C"), QStringLiteral("k"), QStringLiteral("d")),
        QStringLiteral("d"));
    // A\B is a section below A, so asking for a key B in A finds nothing and falls back to the
    // default.
    QCOMPARE(store.GetSetting(kApp, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(store.ChildKeys(kApp, QStringLiteral("X\\Y")).isEmpty());
    QVERIFY(store.ChildKeys(kApp, QStringLiteral("A")).isEmpty());  // only its own keys
}

// C7 is both a key in the family section and a section below it. Deleting the key must leave the
// section and its C8 in place, which is then read back through a second store.
void TestSqliteStore::deleteKeyKeepsSectionOfTheSameName() {
    QTemporaryDir dir;
    SqliteStore store(dir.path());
    const QString family = QStringLiteral("P\\Семья");
    QVERIFY(store.SaveSetting(kApp, family, QStringLiteral("C7"), QStringLiteral("1")));
    QVERIFY(store.SaveSetting(kApp, family + QStringLiteral("\\C7"), QStringLiteral("C8"),
                              QStringLiteral("2")));
    QVERIFY(store.DeleteSetting(kApp, family, QStringLiteral("C7")));
    // The return value tells whether something was removed, so a repeated delete, another letter
    // case and a section that was never there all give false.
    QVERIFY(!store.DeleteSetting(kApp, family, QStringLiteral("C7")));
    QVERIFY(!store.DeleteSetting(kApp, family, QStringLiteral("c7")));
    QVERIFY(!store.DeleteSetting(kApp, QStringLiteral("nowhere"), QStringLiteral("k")));
    SqliteStore again(dir.path());
    QCOMPARE(again.GetSetting(kApp, family, QStringLiteral("C7"), QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(again.GetSetting(kApp, family + QStringLiteral("\\C7"), QStringLiteral("C8"), {}),
             QStringLiteral("2"));
}

void TestSqliteStore::deleteSectionTakesExactlyItsSubtree_data() {
    QTest::addColumn<QString>("doomed");
    QTest::addColumn<QStringList>("gone");
    // Sections saved next to each other; deleting one takes it and what is below it only.
    const QStringList all = {u"a"_s,   u"a\\b"_s, u"a\\b\\c"_s, u"a_b"_s, u"a%"_s,
                             u"ab"_s,  u"A"_s,    u"a]"_s,      u"a["_s,  u"a\\"_s,
                             u"a b"_s, u"b\\a"_s, u"aŜ"_s,      u"a\\Ŝ"_s};
    // The characters [ and ] sit directly before and after the backslash in code order (5B, 5C,
    // 5D). The sections "a[" and "a]" therefore border on the subtree of "a", and a delete by
    // range with a bound off by one would take one of them too.
    QTest::newRow("a") << u"a"_s
                       << QStringList{u"a"_s, u"a\\b"_s, u"a\\b\\c"_s, u"a\\"_s, u"a\\Ŝ"_s};
    QTest::newRow("a\\b") << u"a\\b"_s << QStringList{u"a\\b"_s, u"a\\b\\c"_s};
    // An underscore in LIKE matches any character, so an unescaped pattern made from "a_b" would
    // also take "a b".
    QTest::newRow("a_b, a LIKE wildcard") << u"a_b"_s << QStringList{u"a_b"_s};
    QTest::newRow("a%, a LIKE wildcard") << u"a%"_s << QStringList{u"a%"_s};
    QTest::newRow("A, another letter case") << u"A"_s << QStringList{u"A"_s};
    // The trailing backslash names a child of "a" whose own name is empty. Deleting it must not be
    // read as deleting "a" itself, nor reach its other children such as "a\b".
    QTest::newRow("a\\ with an empty name") << u"a\\"_s << QStringList{u"a\\"_s};
    // In UTF-16 this letter is the bytes 01 5C. Code that looks for the separator byte by byte
    // would see a backslash in it and treat the section as a child of "a".
    QTest::newRow("aŜ (U+015C, low byte of '\\')") << u"aŜ"_s << QStringList{u"aŜ"_s};
    QTest::newRow("absent") << "c" << QStringList{};
}

void TestSqliteStore::deleteSectionTakesExactlyItsSubtree() {
    QFETCH(QString, doomed);
    QFETCH(QStringList, gone);
    const QStringList all = {u"a"_s,   u"a\\b"_s, u"a\\b\\c"_s, u"a_b"_s, u"a%"_s,
                             u"ab"_s,  u"A"_s,    u"a]"_s,      u"a["_s,  u"a\\"_s,
                             u"a b"_s, u"b\\a"_s, u"aŜ"_s,      u"a\\Ŝ"_s};
    QTemporaryDir dir;
    SqliteStore store(dir.path());
    for (const QString& s : all) {
        QVERIFY(store.SaveSetting(kApp, QStringLiteral("P\\") + s, QStringLiteral("k"), s));
        // These keys live in P itself under the same names as the sections, so the delete can be
        // caught taking a key for a section.
        QVERIFY(store.SaveSetting(kApp, QStringLiteral("P"), s, s));  // keys of the same names
    }
    // The first delete reports true exactly when the row expects something to go; the second finds
    // nothing left and reports false.
    QCOMPARE(store.DeleteSetting(kApp, QStringLiteral("P\\") + doomed), !gone.isEmpty());
    QVERIFY(!store.DeleteSetting(kApp, QStringLiteral("P\\") + doomed));
    SqliteStore again(dir.path());
    for (const QString& s : all) {
        const QString expected = gone.contains(s) ? QStringLiteral("-") : s;
        QCOMPARE(again.GetSetting(kApp, QStringLiteral("P\\") + s, QStringLiteral("k"),
                                  QStringLiteral("-")),
                 expected);
        QCOMPARE(again.GetSetting(kApp, QStringLiteral("P"), s, QStringLiteral("-")), s);
    }
}

// The config folder does not exist at the start. Reading, listing, deleting and asking for notices
// must all work as on an empty store without creating the folder, even once the store has been
// closed.
void TestSqliteStore::readingCreatesNothing() {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    {
        SqliteStore store(config);
        QCOMPARE(store.GetSetting(kApp, kPresetsSection, QStringLiteral("LastIndex"), {}),
                 QString());
        QVERIFY(store.ChildKeys(kApp, kPresetsSection).isEmpty());
        QVERIFY(!store.DeleteSetting(kApp, kPresetsSection));
        QVERIFY(store.Notices(kApp).isEmpty());
    }
    QVERIFY(!QFileInfo::exists(config));
}

void TestSqliteStore::aStartThatChangesNothingWritesNothing() {
    // Opening, listing, loading and reading the history, then ending: no file or folder of the
    // store is written, created or touched (their change times stay to the nanosecond).
    QTemporaryDir dir;
    {
        UserStores stores = OpenUserStores(dir.path());
        QVERIFY(stores.settings->SaveSetting(kApp, kPresetsSection, QStringLiteral("_1_"),
                                             QStringLiteral("Анна")));
        QVERIFY(stores.settings->SaveSetting(kApp, kPresetsSection + QStringLiteral("\\Анна"),
                                             QStringLiteral("C53"), QStringLiteral("44")));
        QVERIFY(stores.history->Add(Entry(QStringLiteral("Анна"), 1, 44)).has_value());
    }
    // A snapshot of the file and its folder: size, change times and the list of names. The folder
    // is included because creating and deleting a file in it alters its times, so even a journal
    // that lives for a moment leaves a difference.
    const auto state = [&] {
        QStringList seen;
        for (const QString& path : {DatabaseFile(dir.path()), AppDir(dir.path())}) {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            seen << QStringLiteral("%1 %2.%3 %4.%5")
                        .arg(st.st_size)
                        .arg(st.st_mtim.tv_sec)
                        .arg(st.st_mtim.tv_nsec)
                        .arg(st.st_ctim.tv_sec)
                        .arg(st.st_ctim.tv_nsec);
        }
        return seen + QDir(AppDir(dir.path())).entryList(QDir::AllEntries | QDir::Hidden);
    };
    const QStringList before = state();
    // Each round opens and closes the stores, so work done on closing is covered as well, and the
    // second round would show anything the first one had put off.
    for (int start = 0; start < 2; ++start) {
        UserStores stores = OpenUserStores(dir.path());
        QVERIFY(stores.notices.isEmpty());
        QCOMPARE(stores.settings->ChildValues(kApp, kPresetsSection).size(), 1);
        QCOMPARE(stores.settings->GetSetting(kApp, kPresetsSection + QStringLiteral("\\Анна"),
                                             QStringLiteral("C53"), {}),
                 QStringLiteral("44"));
        QCOMPARE(stores.history->ForName(QStringLiteral("Анна")).size(), 1);
        QCOMPARE(stores.history->Names().size(), 1);
    }
    QCOMPARE(state(), before);
}

void TestSqliteStore::fileAndCreatedDirectoriesArePrivate() {
    QTemporaryDir dir;
    // Two levels are missing, so the modes checked at the end include the intermediate folder and
    // not just the last one.
    const QString config = dir.filePath(QStringLiteral("fresh/config"));
    // Even with no umask the files are made private.
    const mode_t saved = ::umask(0);
    {
        SqliteStore store(config);
        QVERIFY(store.SaveSetting(kApp, kPresetsSection, QStringLiteral("LastIndex"),
                                  QStringLiteral("1")));
        // The journal of a write in progress is as private as the file.
        SettingsBatch batch(store, kApp);
        // SQLite creates the journal when a transaction first changes the file, so its mode can
        // only be seen between a write inside the batch and the commit, which removes it again.
        QVERIFY(store.SaveSetting(kApp, kPresetsSection, QStringLiteral("LastIndex"),
                                  QStringLiteral("2")));
        QCOMPARE(ModeOf(store.FilePath(kApp) + QStringLiteral("-journal")), 0600u);
        QVERIFY(batch.Commit());
        QCOMPARE(ModeOf(store.FilePath(kApp)), 0600u);
        QVERIFY(!QFileInfo::exists(store.FilePath(kApp) + QStringLiteral("-journal")));
    }
    ::umask(saved);
    QCOMPARE(ModeOf(AppDir(config)), 0700u);
    QCOMPARE(ModeOf(config), 0700u);
    QCOMPARE(ModeOf(dir.filePath(QStringLiteral("fresh"))), 0700u);
    QCOMPARE(QDir(AppDir(config)).entryList(QDir::Files | QDir::Hidden), StoreFiles());
}

void TestSqliteStore::batchIsOneTransaction() {
    QTemporaryDir dir;
    SqliteStore store(dir.path());
    QVERIFY(
        store.SaveSetting(kApp, QStringLiteral("S"), QStringLiteral("old"), QStringLiteral("1")));
    const QString file = store.FilePath(kApp);
    {
        SettingsBatch batch(store, kApp);
        for (int i = 0; i < 40; ++i)
            QVERIFY(store.SaveSetting(kApp, QStringLiteral("S"), u'C' + QString::number(i),
                                      QString::number(i)));
        QVERIFY(store.DeleteSetting(kApp, QStringLiteral("S"), QStringLiteral("old")));
        QVERIFY(!store.DeleteSetting(kApp, QStringLiteral("S"), QStringLiteral("absent")));
        // Visible to the store at once; another reader sees the file as before the batch.
        QCOMPARE(store.GetSetting(kApp, QStringLiteral("S"), QStringLiteral("C39"), {}),
                 QStringLiteral("39"));
        QCOMPARE(store.ChildKeys(kApp, QStringLiteral("S")).size(), 40);
        // The single value is "old", saved before the batch; neither its deletion nor the 40 new
        // keys have reached the file.
        QCOMPARE(ValuesInFile(file), 1);  // another reader sees nothing of it yet
        QVERIFY(batch.Commit());
    }
    QCOMPARE(ValuesInFile(file), 40);
    // An aborted batch leaves nothing behind, not even for the next successful write.
    {
        // This batch ends without Commit, so its destructor has to roll back both the changed
        // value and the deletion of the whole section. C0 must read "0" again, among 40 keys.
        SettingsBatch batch(store, kApp);
        QVERIFY(store.SaveSetting(kApp, QStringLiteral("S"), QStringLiteral("C0"),
                                  QStringLiteral("changed")));
        QVERIFY(store.DeleteSetting(kApp, QStringLiteral("S")));
        QVERIFY(store.ChildKeys(kApp, QStringLiteral("S")).isEmpty());
    }
    QVERIFY(store.SaveSetting(kApp, QStringLiteral("T"), QStringLiteral("k"), QStringLiteral("1")));
    SqliteStore after(dir.path());
    QCOMPARE(after.GetSetting(kApp, QStringLiteral("S"), QStringLiteral("C0"), {}),
             QStringLiteral("0"));
    QCOMPARE(after.ChildKeys(kApp, QStringLiteral("S")).size(), 40);
    // An inner batch that is aborted fails the outer one.
    {
        // The inner batch is left without a commit at its closing brace. The outer one can then no
        // longer be kept as a whole, so its Commit reports failure and T\k goes back from "2" to
        // "1".
        SettingsBatch outer(store, kApp);
        QVERIFY(
            store.SaveSetting(kApp, QStringLiteral("T"), QStringLiteral("k"), QStringLiteral("2")));
        { SettingsBatch inner(store, kApp); }
        QVERIFY(!outer.Commit());
    }
    QCOMPARE(store.GetSetting(kApp, QStringLiteral("T"), QStringLiteral("k"), {}),
             QStringLiteral("1"));
}

void TestSqliteStore::sectionsGoneAreMadeAgain_data() {
    // A save remembers the section it wrote to; each row takes that section away before the
    // next save into it, which must make it again rather than write into a section that is gone.
    QTest::addColumn<QString>("how");
    QTest::newRow("batch made it, then aborted") << "aborted";
    QTest::newRow("batch made it, then failed to commit") << "failed";
    QTest::newRow("section deleted in the same batch") << "section";
    QTest::newRow("last key deleted in the same batch") << "key";
    QTest::newRow("parent deleted in the same batch") << "parent";
}

// In all five variants key "a" is lost, by rollback or by deletion, and then "b" is saved into the
// same section through the same store. A save relying on a remembered section that no longer
// exists would fail, or leave a value no section owns.
void TestSqliteStore::sectionsGoneAreMadeAgain() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString s = QStringLiteral("P\\") + QString(300, u'ж');
    const QString other = QStringLiteral("Other");
    {
        SqliteStore store(dir.path());
        // A section that takes no part in what follows; it has to be there unchanged at the end.
        QVERIFY(store.SaveSetting(kApp, other, QStringLiteral("k"), QStringLiteral("1")));
        if (how == u"aborted" || how == u"failed") {
            {
                SettingsBatch batch(store, kApp);
                QVERIFY(store.SaveSetting(kApp, s, QStringLiteral("a"), QStringLiteral("1")));
                if (how == u"failed") {
                    // The limit lives only for the commit. It is lifted at the closing brace,
                    // before the next save, which has to succeed.
                    FileSizeLimit limit;
                    QVERIFY(!batch.Commit());
                }
            }
            QVERIFY(store.SaveSetting(kApp, s, QStringLiteral("b"), QStringLiteral("2")));
        } else {
            SettingsBatch batch(store, kApp);
            QVERIFY(store.SaveSetting(kApp, s, QStringLiteral("a"), QStringLiteral("1")));
            if (how == u"section") QVERIFY(store.DeleteSetting(kApp, s));
            if (how == u"key") QVERIFY(store.DeleteSetting(kApp, s, QStringLiteral("a")));
            // Nothing is saved in P directly, so this delete has to find the section through its
            // path alone.
            if (how == u"parent") QVERIFY(store.DeleteSetting(kApp, QStringLiteral("P")));
            QVERIFY(store.SaveSetting(kApp, s, QStringLiteral("b"), QStringLiteral("2")));
            QVERIFY(batch.Commit());
        }
    }
    SqliteStore after(dir.path());
    QCOMPARE(Dump(after, {s, other}), s + QStringLiteral("|b=2\nOther|k=1"));
    // Two sections, s and Other: the one that went away left no second entry behind when it was
    // made again.
    QCOMPARE(SectionsInFile(after.FilePath(kApp)), 2);
}

void TestSqliteStore::failedWriteLeavesNoTrace_data() {
    QTest::addColumn<bool>("batched");
    QTest::addColumn<bool>("readOnlyDir");
    QTest::newRow("file size limit, single") << false << false;
    QTest::newRow("file size limit, batch") << true << false;
    QTest::newRow("read-only directory, single") << false << true;
    QTest::newRow("read-only directory, batch") << true << true;
}

void TestSqliteStore::failedWriteLeavesNoTrace() {
    QFETCH(bool, batched);
    QFETCH(bool, readOnlyDir);
    QTemporaryDir dir;
    // Declared before the store and set up before it opens, so the store's files are made under
    // the other user, and the store is destroyed first.
    std::optional<ActingAsNobody> nobody;  // root passes permission bits, nobody not
    if (readOnlyDir && !nobody.emplace(dir.path()).ok())
        QSKIP("the temporary folder cannot be handed to another user");
    SqliteStore store(dir.path());
    const QStringList sections = {QStringLiteral("S"), QStringLiteral("S\\T")};
    QVERIFY(store.SaveSetting(kApp, QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("1")));
    QVERIFY(
        store.SaveSetting(kApp, QStringLiteral("S\\T"), QStringLiteral("k"), QStringLiteral("2")));
    const QString before = Dump(store, sections);
    // The raw bytes are kept besides the dump, because a failed write could alter the file in ways
    // that reading settings does not show.
    const QByteArray bytes = ReadAll(store.FilePath(kApp));
    {
        // Held by pointer because only half of the rows use it. The other rows take away write
        // permission on the folder, where SQLite has to create its journal before it may change
        // the file.
        std::unique_ptr<FileSizeLimit> limit;
        if (readOnlyDir)
            ::chmod(QFile::encodeName(AppDir(dir.path())).constData(), 0500);
        else
            limit = std::make_unique<FileSizeLimit>();
        if (batched) {
            SettingsBatch batch(store, kApp);
            // The results of these two calls are left unchecked, since inside a batch the failure
            // may come at once or only at the end. What counts is that Commit reports it.
            store.SaveSetting(kApp, QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("x"));
            store.DeleteSetting(kApp, QStringLiteral("S\\T"));
            QVERIFY(!batch.Commit());
        } else {
            QVERIFY(!store.SaveSetting(kApp, QStringLiteral("S"), QStringLiteral("k"),
                                       QStringLiteral("x")));
            QVERIFY(!store.DeleteSetting(kApp, QStringLiteral("S\\T")));
            QVERIFY(!store.DeleteSetting(kApp, QStringLiteral("S"), QStringLiteral("k")));
        }
        ::chmod(QFile::encodeName(AppDir(dir.path())).constData(), 0700);
    }
    // Neither the live store nor the file shows anything of the failed writes.
    QCOMPARE(Dump(store, sections), before);
    QCOMPARE(ReadAll(store.FilePath(kApp)), bytes);
    // The same store object must work again once the cause is gone, so a failure may not leave it
    // stuck in an open transaction. Section U is outside the dumped ones, hence the final dump
    // still equals the first.
    QVERIFY(store.SaveSetting(kApp, QStringLiteral("U"), QStringLiteral("k"), QStringLiteral("3")));
    SqliteStore again(dir.path());
    QCOMPARE(Dump(again, sections), before);
}

void TestSqliteStore::schemaIsPinned() {
    // A database this version wrote, committed with the tests: it must open as it is, and a new
    // database must have the same schema, encoding and version. A change of the schema shows
    // here and needs a new version number and a way to carry old files over.
    const QString fixture = QFINDTESTDATA("fixtures/store-v1.sqlite");
    QVERIFY(!fixture.isEmpty());
    QTemporaryDir dir;
    QDir().mkpath(AppDir(dir.path()));
    QVERIFY(QFile::copy(fixture, DatabaseFile(dir.path())));
    // QFile::copy takes over the permissions of the fixture, which may be read-only in a source
    // tree, and the test writes to the copy at the end.
    QFile::setPermissions(DatabaseFile(dir.path()), QFile::ReadOwner | QFile::WriteOwner);
    QTemporaryDir freshDir;
    {
        SqliteStore fresh(freshDir.path());
        // Reading alone creates no file, so one save is needed to make the new database write its
        // schema.
        QVERIFY(fresh.SaveSetting(kApp, kPresetsSection, QStringLiteral("LastIndex"),
                                  QStringLiteral("0")));
    }
    // Joins the type, name and SQL of each schema entry into one text, sorted so that the order of
    // creation does not matter. Indexes that SQLite makes by itself have no SQL; without coalesce
    // that null would turn their whole line into null, and group_concat would skip it unnoticed.
    const char* schema =
        "SELECT group_concat(type || ' ' || name || ' ' || coalesce(sql, ''), "
        "char(10)) FROM (SELECT * FROM sqlite_schema ORDER BY type, name)";
    for (const char* query : {schema, "PRAGMA user_version", "PRAGMA encoding"}) {
        QCOMPARE(QueryFile(DatabaseFile(freshDir.path()), query),
                 QueryFile(DatabaseFile(dir.path()), query));
    }
    // The comparisons above only show that both files agree. This one fixes the number itself, so
    // raising the version in the code and the fixture together still shows up here.
    QCOMPARE(QueryFile(fixture, "PRAGMA user_version"), QStringLiteral("1"));

    UserStores stores = OpenUserStores(dir.path());
    QVERIFY(stores.notices.isEmpty());
    QCOMPARE(stores.settings->GetSetting(kApp, kPresetsSection, QStringLiteral("_1_"), {}),
             QStringLiteral("Анна"));
    QCOMPARE(stores.settings->GetSetting(kApp, kPresetsSection + QStringLiteral("\\Анна"),
                                         QStringLiteral("C53"), {}),
             QStringLiteral("44"));
    const QList<HistoryEntry> kept = stores.history->ForName(QStringLiteral("Анна"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().inputs.Age, 44);
    QCOMPARE(kept.first().biologicalAge.Raw(), 451234);
    // And it takes new writes.
    QVERIFY(stores.settings->SaveSetting(kApp, kPresetsSection, QStringLiteral("_2_"),
                                         QStringLiteral("b")));
    QVERIFY(stores.history->Add(Entry(QStringLiteral("b"), 5, 30)).has_value());
}

// Follows results through adding, listing, removing and reopening. The times 1000, 1500 and 2000
// alternate between two names that differ only in letter case, so the order of names depends on
// each name's newest entry.
void TestSqliteStore::historyAddListDeleteReopen() {
    QTemporaryDir dir;
    qint64 older = 0, newer = 0, other = 0;
    {
        UserStores stores = OpenUserStores(dir.path());
        SqliteHistoryStore& history = *stores.history;
        QVERIFY(history.Names().isEmpty());
        // A failed add becomes 0, which the check below rejects, since it asks for positive ids
        // that rise in the order of adding.
        older = history.Add(Entry(QStringLiteral("Анна"), 1000, 40)).value_or(0);
        other = history.Add(Entry(QStringLiteral("анна"), 1500, 50)).value_or(0);
        newer = history.Add(Entry(QStringLiteral("Анна"), 2000, 41)).value_or(0);
        QVERIFY(older > 0 && other > older && newer > other);
        // Newest first; names by their newest entry; letter case tells names apart.
        const QList<HistoryEntry> anna = history.ForName(QStringLiteral("Анна"));
        QCOMPARE(anna.size(), 2);
        QCOMPARE(anna.at(0).id, newer);
        QCOMPARE(anna.at(1).id, older);
        QCOMPARE(history.Names(), (QStringList{QStringLiteral("Анна"), QStringLiteral("анна")}));
        // Everything comes back as it went in.
        HistoryEntry want = Entry(QStringLiteral("Анна"), 2000, 41);
        const HistoryEntry& got = anna.at(0);
        QCOMPARE(got.takenAt, want.takenAt);
        // QDateTime compares moments in time, so a local time for the same instant would pass the
        // check before; the time specification has to be compared separately.
        QCOMPARE(got.takenAt.timeSpec(), Qt::UTC);
        QVERIFY(got.inputs.Sex == want.inputs.Sex);
        QCOMPARE(got.inputs.Age, want.inputs.Age);
        QCOMPARE(got.inputs.BodyMass, want.inputs.BodyMass);
        QCOMPARE(got.inputs.Systolic, want.inputs.Systolic);
        QCOMPARE(got.inputs.Diastolic, want.inputs.Diastolic);
        QCOMPARE(got.inputs.BreathHold, want.inputs.BreathHold);
        QCOMPARE(got.inputs.Balance, want.inputs.Balance);
        QVERIFY(got.inputs.Statements == want.inputs.Statements);
        QCOMPARE(got.inputs.HealthRating, want.inputs.HealthRating);
        QCOMPARE(got.biologicalAge.Raw(), want.biologicalAge.Raw());
        QCOMPARE(got.dueBiologicalAge.Raw(), want.dueBiologicalAge.Raw());
        QCOMPARE(got.band, want.band);
        QVERIFY(history.Remove(newer));
        QVERIFY(!history.Remove(newer));
        QVERIFY(!history.Remove(987654));
    }
    // After a restart: what was removed stays removed, ids are never reused.
    UserStores stores = OpenUserStores(dir.path());
    // The order has turned round: with the entry at 2000 removed, the newest one left for the
    // first name is at 1000, behind the other name's 1500.
    QCOMPARE(stores.history->Names(),
             (QStringList{QStringLiteral("анна"), QStringLiteral("Анна")}));
    QCOMPARE(stores.history->ForName(QStringLiteral("Анна")).size(), 1);
    const auto again = stores.history->Add(Entry(QStringLiteral("x"), 3000, 1));
    // The removed entry had the highest id. SQLite would give that number out again for an
    // ordinary row id, so this holds only if the highest id ever used is remembered in the file.
    QVERIFY(again && *again > newer);
    // The presets in the same file are untouched by all this, and the other way round.
    QVERIFY(stores.settings->SaveSetting(kApp, kPresetsSection, QStringLiteral("_1_"),
                                         QStringLiteral("x")));
    // The only setting in the file is the one just saved, so a true result means that the delete
    // took it, and the history must still be complete afterwards.
    QVERIFY(stores.settings->DeleteSetting(kApp, QStringLiteral("Lumetra")));
    QCOMPARE(stores.history->ForName(QStringLiteral("x")).size(), 1);
}

void TestSqliteStore::historyRefusesWhatCannotBeWritten() {
    QTemporaryDir dir;
    {
        UserStores stores = OpenUserStores(dir.path());
        QVERIFY(stores.history->Add(Entry(QStringLiteral("a"), 1, 1)).has_value());
        {
            FileSizeLimit limit;
            QVERIFY(!stores.history->Add(Entry(QStringLiteral("b"), 2, 2)).has_value());
            // The removal must fail as well and leave the entry in place; the names read after
            // reopening still include "a".
            QVERIFY(!stores.history->Remove(1));
        }
        // Inside a batch of the presets a result cannot be kept on its own.
        SettingsBatch batch(*stores.settings, kApp);
        QVERIFY(!stores.history->Add(Entry(QStringLiteral("c"), 3, 3)).has_value());
    }
    UserStores stores = OpenUserStores(dir.path());
    QCOMPARE(stores.history->Names(), QStringList{QStringLiteral("a")});
    // A read-only file keeps its results and takes no more.
    ::chmod(QFile::encodeName(DatabaseFile(dir.path())).constData(), 0400);
    UserStores readOnly = OpenUserStores(dir.path());
    QCOMPARE(readOnly.history->ForName(QStringLiteral("a")).size(), 1);
    QVERIFY(!readOnly.history->Add(Entry(QStringLiteral("d"), 4, 4)).has_value());
    // Opening must not widen the permissions of an existing file back to 0600 in order to write to
    // it.
    QCOMPARE(ModeOf(DatabaseFile(dir.path())), 0400u);
}

void TestSqliteStore::historySaturatesNumbersBeyondInt() {
    // The columns hold 64 bits; a file edited by hand must not wrap an age to a small number.
    QTemporaryDir dir;
    {
        UserStores stores = OpenUserStores(dir.path());
        QVERIFY(stores.history->Add(Entry(QStringLiteral("a"), 1, 30)).has_value());
    }
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(DatabaseFile(dir.path())).constData(), &db), SQLITE_OK);
    // Values whose low 32 bits look harmless. The age is 2 to the power 40 and would be cut to 0;
    // the diastolic value is 2 to the power 32 plus 80 and would become a believable 80. The band,
    // the largest 64-bit number, would turn into -1.
    const int rc =
        sqlite3_exec(db,
                     "UPDATE history SET age = 1099511627776, systolic = -1099511627776, "
                     "diastolic = 4294967376, band = 9223372036854775807",
                     nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
    UserStores stores = OpenUserStores(dir.path());
    const QList<HistoryEntry> kept = stores.history->ForName(QStringLiteral("a"));
    QCOMPARE(kept.size(), 1);
    // Out-of-range numbers stop at the nearest end of int and keep their sign, while a column that
    // was not edited, such as the body mass, comes back unchanged.
    QCOMPARE(kept.first().inputs.Age, std::numeric_limits<int>::max());
    QCOMPARE(kept.first().inputs.Systolic, std::numeric_limits<int>::min());
    QCOMPARE(kept.first().inputs.Diastolic, std::numeric_limits<int>::max());
    QCOMPARE(kept.first().band, std::numeric_limits<int>::max());
    QCOMPARE(kept.first().inputs.BodyMass, 71);
}

void TestSqliteStore::historyPagesAgreeWithTheWholeList() {
    QTemporaryDir dir;
    // Nothing stored yet: nothing to count, and reading makes no file.
    {
        UserStores empty = OpenUserStores(dir.path());
        QCOMPARE(empty.history->CountForName(QStringLiteral("Анна")), 0);
        QVERIFY(empty.history->PageForName(QStringLiteral("Анна"), 0, 10).isEmpty());
        QVERIFY(empty.history->PointsForName(QStringLiteral("Анна")).isEmpty());
        QVERIFY(!QFile::exists(DatabaseFile(dir.path())));
    }
    UserStores stores = OpenUserStores(dir.path());
    SqliteHistoryStore& history = *stores.history;
    // Five entries of one name, two of them taken at the same moment, among others' entries.
    const qint64 taken[] = {3000, 1000, 2000, 2000, 500};
    int age = 30;
    for (qint64 ms : taken) {
        HistoryEntry e = Entry(QStringLiteral("Анна"), ms, age);
        // The age goes up after use, giving ages 30 to 34 and raw values 300000 to 340000. Each
        // entry can thus be told from the others, including the two with equal times, 32 and 33.
        e.biologicalAge = core::Fixed4::FromRaw(age++ * 10000);
        QVERIFY(history.Add(e).has_value());
        // The other name gets an entry one millisecond after each of these, so a query that
        // ignored letter case would count ten and mix the two in every page.
        QVERIFY(history.Add(Entry(QStringLiteral("анна"), ms + 1, 70)).has_value());
    }
    const QString name = QStringLiteral("Анна");
    const QList<HistoryEntry> all = history.ForName(name);
    QCOMPARE(all.size(), 5);
    QCOMPARE(history.CountForName(name), 5);
    QCOMPARE(history.CountForName(QStringLiteral("нет такого")), 0);
    const auto ids = [](const QList<HistoryEntry>& list) {
        QList<qint64> out;
        for (const HistoryEntry& e : list) out << e.id;
        return out;
    };
    // The store's own paging against the interface's, which cuts up the whole list.
    const struct {
        // The two equal times are at positions 1 and 2 of the list. Page {1, 2} holds both and {2,
        // 3} starts between them, so ties need a fixed order to avoid repeating or losing an
        // entry. The later pairs start at or past the end, or have a negative offset, a zero limit
        // or a negative limit.
        qsizetype offset, limit;
    } pages[] = {{0, 1}, {0, 5}, {1, 2}, {2, 3}, {3, 10}, {5, 1}, {9, 1}, {-1, 2}, {0, 0}, {0, -1}};
    for (const auto& p : pages) {
        const QList<HistoryEntry> got = history.PageForName(name, p.offset, p.limit);
        // Naming the base class in the call bypasses the override, so the general version runs on
        // the same data and supplies the expected page.
        const QList<HistoryEntry> want = history.HistoryStore::PageForName(name, p.offset, p.limit);
        QVERIFY2(ids(got) == ids(want),
                 qPrintable(QStringLiteral("offset %1, limit %2").arg(p.offset).arg(p.limit)));
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].inputs.Age, want[i].inputs.Age);
            QCOMPARE(got[i].takenAt, want[i].takenAt);
        }
    }
    // The chart's points: oldest first, ties in the reverse of the list's order.
    const QList<HistoryPoint> points = history.PointsForName(name);
    const QList<HistoryPoint> expected = history.HistoryStore::PointsForName(name);
    QCOMPARE(points.size(), 5);
    for (qsizetype i = 0; i < points.size(); ++i) {
        QCOMPARE(points[i].takenAtMs, expected[i].takenAtMs);
        // For the two points at 2000 the times are equal, so only these values, 320000 and 330000,
        // show which one comes first.
        QCOMPARE(points[i].biologicalAge.Raw(), expected[i].biologicalAge.Raw());
        QCOMPARE(points[i].dueBiologicalAge.Raw(), expected[i].dueBiologicalAge.Raw());
    }
    // Fixed values for both ends, because the comparison with the base class alone would also pass
    // if both versions sorted the wrong way round.
    QCOMPARE(points.first().takenAtMs, 500);
    QCOMPARE(points.last().takenAtMs, 3000);
}

// Supplies a main function with a QCoreApplication, so the tests run without a display. The moc
// output is included below because the class with Q_OBJECT is declared in a source file and not in
// a header.
QTEST_GUILESS_MAIN(TestSqliteStore)
#include "tst_sqlite_store.moc"
