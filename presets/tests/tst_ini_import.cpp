// The INI store of earlier versions is taken over at the first start: every value of both
// layouts it was written in, read back and compared before anything is committed; the old
// file stays under a new name. A file that cannot be taken over is left untouched and named.

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "acting_as_nobody.h"
#include "ini_import.h"
#include "sqlite_store.h"
#include "store_testing.h"

using namespace presets;
using namespace presets_testing;

namespace {

// Runs the import against small config folders and checks the outcome from two sides: through the
// stores the program opens, and through a separate SQLite connection that reads the tables
// directly. Expected() holds the one list of values that both fixtures must yield. Lines() turns
// it and whatever was read into sorted text, so the two can be compared whatever order the values
// came in. The tests that open stores prepare a folder first, call OpenUserStores on it, then look
// at the notices, the settings and the files left behind. A store is closed before the tables are
// read directly.
const QString kApp = kSettingsAppName;

// What both fixtures hold: names in Cyrillic and with odd characters, gaps in the numbers, a
// name with "\" nested below another preset.
QList<StoredValue> Expected() {
    // LastIndex is 12 although the highest number in use is 9, so a reader that recomputes it from
    // the entries is caught. The section of "a\b" lies below that of "a", which is a preset too;
    // their C53 values differ (21 and 20), so mixing up the two shows.
    const QString p = kPresetsSection;
    return {
        {p, QStringLiteral("LastIndex"), QStringLiteral("12")},
        {p, QStringLiteral("_1_"), QStringLiteral("Анна")},
        {p, QStringLiteral("_3_"), QStringLiteral("Пётр Ёлкин")},
        {p, QStringLiteral("_4_"), QStringLiteral("a")},
        {p, QStringLiteral("_7_"), QStringLiteral("a\\b")},
        {p, QStringLiteral("_8_"), QStringLiteral("x.y-z")},
        {p, QStringLiteral("_9_"), QStringLiteral("Семья, мама")},
        {p + QStringLiteral("\\Анна"), QStringLiteral("C53"), QStringLiteral("44")},
        {p + QStringLiteral("\\Анна"), QStringLiteral("C51"), QStringLiteral("True")},
        {p + QStringLiteral("\\Анна"), QStringLiteral("C52"), QStringLiteral("False")},
        {p + QStringLiteral("\\Анна"), QStringLiteral("C7"), QStringLiteral("2")},
        {p + QStringLiteral("\\Пётр Ёлкин"), QStringLiteral("C53"), QStringLiteral("61")},
        {p + QStringLiteral("\\Пётр Ёлкин"), QStringLiteral("C51"), QStringLiteral("False")},
        {p + QStringLiteral("\\Пётр Ёлкин"), QStringLiteral("C52"), QStringLiteral("True")},
        {p + QStringLiteral("\\a"), QStringLiteral("C53"), QStringLiteral("20")},
        {p + QStringLiteral("\\a\\b"), QStringLiteral("C53"), QStringLiteral("21")},
        {p + QStringLiteral("\\x.y-z"), QStringLiteral("C54"), QStringLiteral("80")},
        {p + QStringLiteral("\\Семья, мама"), QStringLiteral("C53"), QStringLiteral("33")},
    };
}

// One value becomes "section|key=value". Sorting drops the reading order but keeps duplicates, so
// a value stored twice gives an extra line and the comparison fails.
QStringList Lines(const QList<StoredValue>& values) {
    QStringList out;
    for (const StoredValue& v : values) out.append(v.section + u'|' + v.key + u'=' + v.value);
    out.sort();
    return out;
}

// Every value in the database file, read by the test's own connection.
QStringList LinesInFile(const QString& file) {
    QList<StoredValue> values;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The section path is stored once in sections and joined in by id, so a section without any
    // settings gives no row. If the statement cannot be prepared, st stays null, the loop below is
    // skipped and the empty result cannot match the expected lines.
    sqlite3_prepare_v2(db,
                       "SELECT s.path, t.key, t.value FROM settings t JOIN sections s "
                       "ON s.id = t.section",
                       -1, &st, nullptr);
    // SQLite gives the length in bytes while QString counts UTF-16 units, hence the division by 2:
    // "Анна" is 8 bytes, 4 units.
    const auto text = [st](int column) {
        return QString(static_cast<const QChar*>(sqlite3_column_text16(st, column)),
                       sqlite3_column_bytes16(st, column) / 2);
    };
    while (st && sqlite3_step(st) == SQLITE_ROW) values.append({text(0), text(1), text(2)});
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one open. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return Lines(values);
}

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data", so the pairs
// must keep matching names. Every test that writes files makes its own temporary folder, so rows
// do not affect each other.
class TestIniImport : public QObject {
    Q_OBJECT

private slots:
    void bothLayoutsReadTheSame_data();
    void bothLayoutsReadTheSame();
    void firstStartTakesTheFileOver_data();
    void firstStartTakesTheFileOver();
    void fileThatCannotBeTakenOverIsLeftAlone_data();
    void fileThatCannotBeTakenOverIsLeftAlone();
    void existingDatabaseIsNotOverwrittenByAnOldFile();
    void importCutShortIsFinished_data();
    void importCutShortIsFinished();
};

void TestIniImport::bothLayoutsReadTheSame_data() {
    QTest::addColumn<QString>("fixture");
    QTest::newRow("as this program wrote it") << "fixtures/escaped-layout.ini";
    QTest::newRow("plain names") << "fixtures/plain-layout.ini";
}

void TestIniImport::bothLayoutsReadTheSame() {
    QFETCH(QString, fixture);
    const auto values = ReadIniStore(QFINDTESTDATA(fixture));
    QVERIFY(values.has_value());
    QCOMPARE(Lines(*values), Lines(Expected()));
}

// Shares the rows of the reading test, so a layout added there is also taken through a whole first
// start.
void TestIniImport::firstStartTakesTheFileOver_data() { bothLayoutsReadTheSame_data(); }

void TestIniImport::firstStartTakesTheFileOver() {
    QFETCH(QString, fixture);
    const QByteArray bytes = ReadAll(QFINDTESTDATA(fixture));
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    WriteFile(IniFile(dir.path()), bytes);
    ::chmod(QFile::encodeName(IniFile(dir.path())).constData(), 0600);
    {
        UserStores stores = OpenUserStores(dir.path());
        QCOMPARE(stores.notices, QStringList());
        // Asks for the nested name, where a lookup that stopped at "a" would give 20 instead of
        // 21.
        QCOMPARE(stores.settings->GetSetting(kApp, kPresetsSection + QStringLiteral("\\a\\b"),
                                             QStringLiteral("C53"), {}),
                 QStringLiteral("21"));
    }
    QCOMPARE(LinesInFile(DatabaseFile(dir.path())), Lines(Expected()));
    QCOMPARE(ModeOf(DatabaseFile(dir.path())), 0600u);
    // The old file stays, byte for byte, under a name that says it was taken over.
    QVERIFY(!QFileInfo::exists(IniFile(dir.path())));
    QCOMPARE(ReadAll(IniFile(dir.path()) + QStringLiteral(".imported")), bytes);
    // A later start imports nothing again: a value changed since stays changed.
    {
        SqliteStore store(dir.path());
        // Removes a value that the old file still holds, so importing that file again would bring
        // it back. The default "-" asked for below tells a missing value from an empty one.
        QVERIFY(store.DeleteSetting(kApp, kPresetsSection, QStringLiteral("_1_")));
    }
    WriteFile(IniFile(dir.path()), bytes);  // even when an old file turns up again
    UserStores stores = OpenUserStores(dir.path());
    QCOMPARE(stores.settings->GetSetting(kApp, kPresetsSection, QStringLiteral("_1_"),
                                         QStringLiteral("-")),
             QStringLiteral("-"));
    QCOMPARE(ReadAll(IniFile(dir.path())), bytes);
}

void TestIniImport::fileThatCannotBeTakenOverIsLeftAlone_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("does not parse") << "garbage";
    QTest::newRow("a fifo") << "fifo";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("not readable") << "unreadable";
}

void TestIniImport::fileThatCannotBeTakenOverIsLeftAlone() {
    QFETCH(QString, what);
    QTemporaryDir dir;
    std::optional<ActingAsNobody> nobody;  // root passes permission bits, nobody not
    // Only the unreadable row changes user. It does so before any file is made, and nobody is
    // declared after dir, so it is destroyed before the folder is removed.
    if (what == u"unreadable" && !nobody.emplace(dir.path()).ok())
        QSKIP("the temporary folder cannot be handed to another user");
    const QString ini = IniFile(dir.path());
    QDir().mkpath(AppDir(dir.path()));
    const QByteArray bytes("[Lumetra]\nPresets\\_1_=a\n[broken\n\x00\x01", 30);
    if (what == u"garbage") {
        WriteFile(ini, bytes);
    } else if (what == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    } else if (what == u"directory") {
        QVERIFY(QDir().mkpath(ini));
    } else {
        // The text itself parses, so mode 0 is the only thing that stops the import in this row.
        WriteFile(ini, "[Lumetra]\nPresets\\_1_=a\n");
        ::chmod(QFile::encodeName(ini).constData(), 0);
    }
    // QDir::System is needed for the fifo to be listed at all. The same listing after the start
    // shows that the old file was not renamed and no visible file was added beside it.
    const QStringList before = QDir(AppDir(dir.path())).entryList(QDir::AllEntries | QDir::System);
    QElapsedTimer timer;
    timer.start();
    UserStores stores = OpenUserStores(dir.path());
    // Opening a fifo for reading normally waits for a writer, and none comes here; the limit shows
    // that the start did not wait.
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(stores.notices.size(), 1);
    QVERIFY2(stores.notices.first().contains(ini), qPrintable(stores.notices.first()));
    // The settings still answer, but hold nothing: even the complete "_1_" line ahead of the
    // broken part of the garbage file is not taken in.
    QVERIFY(stores.settings->ChildKeys(kApp, kPresetsSection).isEmpty());
    QCOMPARE(QDir(AppDir(dir.path())).entryList(QDir::AllEntries | QDir::System), before);
    // Only this row has content that can be compared: reading the fifo would wait, a directory has
    // no bytes and the unreadable file cannot be opened.
    if (what == u"garbage") QCOMPARE(ReadAll(ini), bytes);
}

void TestIniImport::existingDatabaseIsNotOverwrittenByAnOldFile() {
    QTemporaryDir dir;
    {
        SqliteStore store(dir.path());
        QVERIFY(
            store.SaveSetting(kApp, kPresetsSection, QStringLiteral("_1_"), QStringLiteral("new")));
    }
    WriteFile(IniFile(dir.path()), ReadAll(QFINDTESTDATA("fixtures/plain-layout.ini")));
    UserStores stores = OpenUserStores(dir.path());
    QVERIFY(stores.notices.isEmpty());
    // The fixture has "Анна" under the same key, so "new" proves that the database won. The old
    // file also keeps its name, without a notice.
    QCOMPARE(stores.settings->GetSetting(kApp, kPresetsSection, QStringLiteral("_1_"), {}),
             QStringLiteral("new"));
    QVERIFY(QFileInfo::exists(IniFile(dir.path())));
}

void TestIniImport::importCutShortIsFinished_data() {
    QTest::addColumn<bool>("savedSince");
    QTest::newRow("next start") << false;
    QTest::newRow("a preset saved since") << true;
}

// A kill between the import's commit and the renaming of the old file left both: the next
// start sees that the database holds everything the file held, renames it and says so.
void TestIniImport::importCutShortIsFinished() {
    QFETCH(bool, savedSince);
    const QByteArray bytes = ReadAll(QFINDTESTDATA("fixtures/plain-layout.ini"));
    QTemporaryDir dir;
    const QString ini = IniFile(dir.path());
    WriteFile(ini, bytes);
    // The returned stores are destroyed at the end of this statement, so the import is over before
    // the database is opened again below.
    OpenUserStores(dir.path());
    // With this row the database holds one value more than the file, 19 against 18. The import
    // must still count as done, so the check has to ask whether the file's values are all there,
    // not whether both sides are equal.
    if (savedSince) {
        SqliteStore store(dir.path());
        QVERIFY(store.SaveSetting(kApp, kPresetsSection, QStringLiteral("_13_"),
                                  QStringLiteral("Новый")));
    }
    // As the kill left it: the file taken over, not renamed.
    QVERIFY(QFile::rename(ini + QStringLiteral(".imported"), ini));
    QStringList expected = Lines(Expected());
    if (savedSince) {
        expected.append(kPresetsSection + QStringLiteral("|_13_=Новый"));
        // The new line does not belong at the end: "_13_" sorts before "_1_", because "3" comes
        // before "_".
        expected.sort();
    }
    {
        UserStores stores = OpenUserStores(dir.path());
        QCOMPARE(stores.notices.size(), 1);
        const QString& notice = stores.notices.first();
        // The quoted words mean "had already been carried over". They tie the test to the wording
        // of the notice, so a change there needs one here.
        QVERIFY2(notice.contains(ini) && notice.contains(ini + QStringLiteral(".imported")) &&
                     notice.contains(QStringLiteral("уже были перенесены")),
                 qPrintable(notice));
    }
    QVERIFY(!QFileInfo::exists(ini));
    QCOMPARE(ReadAll(ini + QStringLiteral(".imported")), bytes);
    QCOMPARE(LinesInFile(DatabaseFile(dir.path())), expected);  // nothing imported twice
    // The notice belongs to the start that did the renaming; with the old name gone, the next
    // start is silent.
    UserStores again = OpenUserStores(dir.path());
    QCOMPARE(again.notices, QStringList());
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIniImport)
#include "tst_ini_import.moc"
