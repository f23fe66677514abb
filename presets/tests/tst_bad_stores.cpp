// Damaged databases, databases of a newer version, store paths that are not files, full disks,
// read-only files and folders, a database locked by another program: the catalogue still
// starts at once, the user is told what happened and where the file went, nothing the program
// did not make is touched, and a save that cannot be written says so and loses nothing.

#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <cstring>
#include <optional>

#include "acting_as_nobody.h"
#include "fake_host.h"
#include "sqlite_store.h"
#include "store_testing.h"

using namespace presets;
using namespace presets_testing;

namespace {

// The test binary starts itself again with this as its first argument. main then runs
// SaveWithFileSizeLimit in place of the tests, so the limit falls on a child process and the test
// process keeps its own.
const char kLimitedFlag[] = "--save-with-file-size-limit";

// A save the store refused without a reason worth telling (the window then gives advice).
QString SaveFailed(const QString& name) { return QStringLiteral("save failed '") + name + u'\''; }

// The same with the reason the system gave.
QString SaveFailed(const QString& name, const QString& reason) {
    return SaveFailed(name) + QStringLiteral(": ") + reason;
}

const QString kBusy = QStringLiteral(
    "файл сохранений занят другой программой; попробуйте ещё раз, когда она его освободит");

// Every file of the store's folder with its SHA-256, to show that nothing was rewritten.
QMap<QString, QByteArray> Hashes(const QString& folder) {
    QMap<QString, QByteArray> hashes;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        hashes.insert(name, QCryptographicHash::hash(ReadAll(QDir(folder).filePath(name)),
                                                     QCryptographicHash::Sha256)
                                .toHex());
    return hashes;
}

// A kill in the middle of a commit, as a child process with a two-page cache leaves it: pages
// of the file already overwritten, and the journal that puts them back beside it.
void InterruptCommit(const QString& file, const char* change) {
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) ::_exit(1);
        const QByteArray sql = QByteArray("PRAGMA cache_size = 2; BEGIN IMMEDIATE; ") + change;
        ::_exit(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 2);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(status, 0);
    QVERIFY(QFileInfo(file + QStringLiteral("-journal")).size() > 0);
}

// Two presets saved through the catalogue: "Анна" aged 44, female; "b" aged 30.
void MakeTwoPresets(const QString& configDir) {
    Run run(configDir);
    Inputs anna;
    anna.slider[2] = 44;
    anna.female = true;
    run.form.Set(anna);
    run.Type(QStringLiteral("Анна"));
    run.form.Command2_Click();
    Inputs b;
    b.slider[2] = 30;
    run.form.Set(b);
    run.Type(QStringLiteral("b"));
    run.form.Command2_Click();
    QCOMPARE(run.form.errors, QStringList());
}

// The two presets are there with their values.
void ExpectTwoPresets(const QString& configDir) {
    // A fresh run reads from the disk what an earlier one saved. The names are expected in the
    // order of saving, and choosing an entry in the box loads its values into the form.
    Run run(configDir);
    QCOMPARE(run.Entries(), (QStringList{QStringLiteral("Анна"), QStringLiteral("b")}));
    run.form.box.setListIndex(0);
    QCOMPARE(run.form.Get().slider[2], 44);
    QVERIFY(run.form.Get().female);
    run.form.box.setListIndex(1);
    QCOMPARE(run.form.Get().slider[2], 30);
}

// Runs statements over a plain SQLite connection, as another program would. sqlite3_open creates a
// file that does not exist, which the "foreign" case relies on, but it does not create folders, so
// the folder must be there first.
void Sql(const QString& file, const char* statements) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
    sqlite3_close(db);
}

// The child for the size-limit cases: files may grow to `limit` bytes, then writes fail.
int SaveWithFileSizeLimit(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) return 2;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(std::strtoull(argv[3], nullptr, 10));
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    Run run(QString::fromLocal8Bit(argv[2]));
    run.Type(QString::fromUtf8(argv[4]));
    Inputs in;
    in.slider[2] = 77;
    run.form.Set(in);
    run.form.Command2_Click();
    for (const QString& e : std::as_const(run.form.errors))
        std::printf("error: %s\n", qPrintable(e));

    for (const QString& i : std::as_const(run.form.information))
        std::printf("info: %s\n", qPrintable(i));
    return 0;
}

// A small tmpfs of its own, when the test may mount one.
class SmallDisk {
public:
    // The mount point must exist before mount is called. Without root, or when the mount is
    // refused, mounted_ stays false, the folder remains an ordinary one and the destructor has
    // nothing to undo.
    explicit SmallDisk(const QString& where) : where_(where) {
        QDir().mkpath(where_);
        mounted_ =
            ::geteuid() == 0 && ::mount("lumetra-test", QFile::encodeName(where_).constData(),
                                        "tmpfs", 0, "size=256k,mode=0700") == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the tree at once even if a file on it is still open,
        // so the temporary folder around it can be removed.
        if (mounted_) ::umount2(QFile::encodeName(where_).constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QString where_;
    bool mounted_ = false;
};

}  // namespace

class TestBadStores : public QObject {
    Q_OBJECT

private slots:
    void damagedDatabaseIsSetAsideOnce_data();
    void damagedDatabaseIsSetAsideOnce();
    void foreignDatabasesAreSetAsideUntouched_data();
    void foreignDatabasesAreSetAsideUntouched();
    void fullCheckOnlyAfterARollback_data();
    void fullCheckOnlyAfterARollback();
    void damageFoundLaterSetsTheFileAside();
    void historyReadsReportDamage();
    void newerDatabaseIsOnlyRead();
    void failedSaveLosesNothing_data();
    void failedSaveLosesNothing();
    void fullDiskLosesNothing();
    void lockedDatabaseFailsInTime();
    void heldAtStartIsTakenUpOnceFree();
    void heldLockFailsInTime_data();
    void heldLockFailsInTime();
    void badStorePathsAreRefused_data();
    void badStorePathsAreRefused();
    void filesOfOthersAreNeverTouched();
    void linkedFoldersReachTheStore_data();
    void linkedFoldersReachTheStore();
    void copiesStartedBeforeTheFileShareIt();
    void foldersOthersCanChangeHoldNoStore_data();
    void foldersOthersCanChangeHoldNoStore();
};

// The first text is what the test output shows, the second chooses the branch. The first two and
// "foreign" build a file from nothing; the others start from a good store. "scribbled" is the last
// else, so a mistyped tag would run as that case.
void TestBadStores::damagedDatabaseIsSetAsideOnce_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("garbage bytes") << "garbage";
    QTest::newRow("an INI file under the database's name") << "ini";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("pages overwritten") << "scribbled";
    QTest::newRow("another program's database") << "foreign";
    QTest::newRow("our schema with a trigger added") << "trigger";
}

void TestBadStores::damagedDatabaseIsSetAsideOnce() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    if (how == u"garbage") {
        WriteFile(file, QByteArray("\x00\x01\xff\xfe=\n\x7f[garbage", 16).repeated(300));
    } else if (how == u"ini") {
        WriteFile(file, "[Lumetra]\nPresets\\LastIndex=1\nPresets\\_1_=a\n");
    } else if (how == u"foreign") {
        QDir().mkpath(AppDir(dir.path()));
        Sql(file, "CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES('mine');");
    } else {
        MakeTwoPresets(dir.path());
        if (how == u"trigger") {
            Sql(file, "CREATE TRIGGER t AFTER INSERT ON settings BEGIN DELETE FROM settings; END;");
        } else {
            QByteArray bytes = ReadAll(file);
            QVERIFY(bytes.size() > 3 * 4096);
            if (how == u"truncated")
                bytes.truncate(bytes.size() / 2 + 100);
            else
                for (qsizetype i = 4096; i < bytes.size(); i += 97) bytes[i] = char(i * 31);
            WriteFile(file, bytes);
        }
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    const QByteArray original = ReadAll(file);

    QString aside;
    {
        Run run(dir.path());
        QCOMPARE(run.Entries(), QStringList());
        aside = run.store.SetAsidePath(kSettingsAppName);
        QVERIFY(aside.startsWith(file + QStringLiteral(".damaged-")));
        const QStringList notices = run.store.Notices(kSettingsAppName);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(aside), qPrintable(notices.first()));
        QCOMPARE(ReadAll(aside), original);  // moved, not rewritten
        QCOMPARE(ModeOf(aside), 0600u);
        run.Type(QStringLiteral("Новый"));
        run.form.Command2_Click();
        QCOMPARE(run.form.errors, QStringList());
    }
    // A later start finds the new store and sets nothing aside again.
    Run again(dir.path());
    QCOMPARE(again.Entries(), QStringList{QStringLiteral("Новый")});
    QVERIFY(again.store.Notices(kSettingsAppName).isEmpty());
    QCOMPARE(
        QDir(AppDir(dir.path())).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).size(), 1);
    QCOMPARE(ReadAll(aside), original);
}

void TestBadStores::foreignDatabasesAreSetAsideUntouched_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("another program's database in WAL mode, with its log") << "wal";
    QTest::newRow("another program's database, its interrupted write's journal beside it")
        << "journal";
    QTest::newRow("a write-ahead log beside a store of ours") << "stray log";
}

// Whatever SQLite would do to them on opening (replay a log into the file and switch it out
// of WAL mode, roll a journal back into it, take a stray log for the store's own) is not done:
// every file is moved aside together, byte for byte.
void TestBadStores::foreignDatabasesAreSetAsideUntouched() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    QDir().mkpath(AppDir(dir.path()));
    if (how == u"wal") {
        // Made elsewhere and copied while its program still has it open: the log holds the
        // latest changes, the shared memory its index.
        const QString elsewhere = dir.filePath(QStringLiteral("notes.db"));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(elsewhere).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                              "PRAGMA journal_mode = WAL; CREATE TABLE notes(t TEXT); "
                              "INSERT INTO notes VALUES ('mine'); INSERT INTO notes VALUES ('x');",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QVERIFY(QFile::copy(elsewhere + suffix, file + suffix));
        sqlite3_close(db);
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() > 0);
    } else if (how == u"journal") {
        Sql(file,
            "CREATE TABLE notes(t TEXT); INSERT INTO notes SELECT hex(randomblob(500)) "
            "FROM (WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
            "WHERE i < 40) SELECT i FROM c);");
        InterruptCommit(file, "UPDATE notes SET t = 'changed';");
    } else {
        MakeTwoPresets(dir.path());
        WriteFile(file + QStringLiteral("-wal"), "mine");
    }
    for (const QString& name : QDir(AppDir(dir.path())).entryList(QDir::Files | QDir::Hidden))
        ::chmod(QFile::encodeName(QDir(AppDir(dir.path())).filePath(name)).constData(), 0600);
    const QMap<QString, QByteArray> before = Hashes(AppDir(dir.path()));
    QVERIFY(before.size() >= 2);
    {
        Run run(dir.path());
        QCOMPARE(run.Entries(), QStringList());
        const QString aside = run.store.SetAsidePath(kSettingsAppName);
        QVERIFY2(aside.startsWith(file + QStringLiteral(".damaged-")), qPrintable(aside));
        const QStringList notices = run.store.Notices(kSettingsAppName);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(aside), qPrintable(notices.first()));
        // Each file under the new name, as it was; nothing left under the old ones.
        QMap<QString, QByteArray> expected;
        const QString from = QFileInfo(file).fileName(), to = QFileInfo(aside).fileName();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            expected.insert(to + it.key().mid(from.size()), it.value());
        QCOMPARE(Hashes(AppDir(dir.path())), expected);
        run.Type(QStringLiteral("Новый"));
        run.form.Command2_Click();
        QCOMPARE(run.form.errors, QStringList());
    }
    Run again(dir.path());
    QCOMPARE(again.Entries(), QStringList{QStringLiteral("Новый")});
    QVERIFY(again.store.Notices(kSettingsAppName).isEmpty());
}

void TestBadStores::fullCheckOnlyAfterARollback_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("presets");
    QTest::newRow("after a clean end") << "clean" << false << 2;
    QTest::newRow("written by another program since") << "written" << false << 2;
    QTest::newRow("replaced by a copy of itself") << "copied" << false << 2;
    QTest::newRow("an empty journal beside it") << "empty journal" << false << 2;
    QTest::newRow("the last run killed after its save") << "killed" << false << 3;
    QTest::newRow("the last run killed in the middle of a commit") << "mid-commit" << true << 2;
}

// SQLite's own guarantees carry the file from one start to the next: a commit is whole or not
// at all, and an interrupted one is rolled back. Only after such a rollback is every page read
// through once; otherwise the pages are checked as they are read.
void TestBadStores::fullCheckOnlyAfterARollback() {
    QFETCH(QString, how);
    QFETCH(bool, checked);
    QFETCH(int, presets);
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    MakeTwoPresets(dir.path());
    if (how == u"written") {
        Sql(file, "INSERT INTO sections (path) VALUES ('elsewhere')");
    } else if (how == u"copied") {
        const QByteArray bytes = ReadAll(file);
        QVERIFY(QFile::remove(file));
        WriteFile(file, bytes);
    } else if (how == u"empty journal") {
        WriteFile(file + QStringLiteral("-journal"), QByteArray());
    } else if (how == u"killed") {
        const pid_t child = ::fork();
        if (child == 0) {
            auto* run = new Run(dir.path());  // never ended: the process stops here
            run->Type(QStringLiteral("Третий"));
            run->form.Command2_Click();
            ::_exit(run->form.errors.isEmpty() ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(status, 0);
    } else if (how == u"mid-commit") {
        InterruptCommit(file, "UPDATE settings SET value = 'changed'; DELETE FROM sections;");
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    {
        Run run(dir.path());
        QCOMPARE(run.store.Database(kSettingsAppName)->CheckedInFull(), checked);
        QVERIFY(run.store.Notices(kSettingsAppName).isEmpty());
        QCOMPARE(run.Entries().size(), presets);
    }
    if (presets == 2) ExpectTwoPresets(dir.path());
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")) || how == u"empty journal");
}

void TestBadStores::damageFoundLaterSetsTheFileAside() {
    // A file damaged in its middle, where a start does not read: the read that meets the
    // damage sets it aside there and then, byte for byte, and says where; what is saved next
    // goes into a new file.
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    QStringList sections;
    {
        SqliteStore store(dir.path());
        SettingsBatch batch(store, kSettingsAppName);
        for (int i = 1; i <= 600; ++i) {
            sections.append(kPresetsSection + QStringLiteral("\\пациент %1").arg(i));
            for (int c = 7; c < 43; ++c)
                store.SaveSetting(kSettingsAppName, sections.last(), u'C' + QString::number(c),
                                  QString::number(c));
        }
        QVERIFY(batch.Commit());
    }
    QByteArray bytes = ReadAll(file);
    for (qsizetype i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; ++i) bytes[i] = 0;
    WriteFile(file, bytes);

    SqliteStore store(dir.path());
    QVERIFY(store.Notices(kSettingsAppName).isEmpty());  // not seen at start
    StoreFailure failure;
    for (const QString& section : std::as_const(sections)) {
        store.ChildKeys(kSettingsAppName, section);
        if ((failure = store.LastFailure(kSettingsAppName))) break;
    }
    QVERIFY(failure.kind == StoreFailure::Kind::Damaged);
    QVERIFY2(failure.setAside.startsWith(file + QStringLiteral(".damaged-")),
             qPrintable(failure.setAside));
    QCOMPARE(ReadAll(failure.setAside), bytes);
    QCOMPARE(store.Notices(kSettingsAppName).size(), 1);
    QVERIFY(store.Notices(kSettingsAppName).first().contains(failure.setAside));
    QVERIFY(FailureReason(failure).contains(failure.setAside));
    // Nothing of the damaged file is read as if it were still the store.
    QCOMPARE(store.ChildKeys(kSettingsAppName, sections.first()), QStringList());
    QVERIFY(store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("LastIndex"),
                              QStringLiteral("1")));
    QCOMPARE(ValuesInFile(file), 1);
    QCOMPARE(ReadAll(failure.setAside), bytes);
}

void TestBadStores::historyReadsReportDamage() {
    // Part of a history must not pass for all of it: a read that meets damage gives nothing,
    // says why, and sets the file aside as a damaged preset read does.
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    {
        UserStores stores = OpenUserStores(dir.path());
        for (int i = 0; i < 2000; ++i) {
            HistoryEntry e;
            e.takenAt = QDateTime::fromMSecsSinceEpoch(qint64(i) * 86400000, QTimeZone::utc());
            e.name = i % 2 ? QStringLiteral("Анна") : QStringLiteral("Пётр");
            e.inputs.Age = 20 + i % 50;
            QVERIFY(stores.history->Add(e).has_value());
        }
    }
    QByteArray bytes = ReadAll(file);
    for (qsizetype i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; ++i) bytes[i] = 0;
    WriteFile(file, bytes);

    UserStores stores = OpenUserStores(dir.path());
    QVERIFY(stores.notices.isEmpty());
    QVERIFY(stores.history->ForName(QStringLiteral("Анна")).isEmpty());
    const StoreFailure failure = stores.history->LastFailure();
    QVERIFY(failure.kind == StoreFailure::Kind::Damaged);
    QCOMPARE(ReadAll(failure.setAside), bytes);
    QVERIFY(stores.database->Notices().first().contains(failure.setAside));
    // The history goes on in a new file.
    HistoryEntry e;
    e.takenAt = QDateTime::currentDateTimeUtc();
    e.name = QStringLiteral("Анна");
    QVERIFY(stores.history->Add(e).has_value());
    QVERIFY(!stores.history->LastFailure());
    QCOMPARE(stores.history->ForName(QStringLiteral("Анна")).size(), 1);
}

void TestBadStores::newerDatabaseIsOnlyRead() {
    QTemporaryDir dir;
    MakeTwoPresets(dir.path());
    const QString file = DatabaseFile(dir.path());
    Sql(file, "PRAGMA user_version = 99; CREATE TABLE future(x);");
    const QByteArray before = ReadAll(file);
    {
        Run run(dir.path());
        QCOMPARE(run.Entries(), (QStringList{QStringLiteral("Анна"), QStringLiteral("b")}));
        QCOMPARE(run.store.Notices(kSettingsAppName).size(), 1);
        QVERIFY(run.store.Notices(kSettingsAppName).first().contains(file));
        run.form.box.setListIndex(0);
        QCOMPARE(run.form.Get().slider[2], 44);
        run.Type(QStringLiteral("Новый"));
        run.form.Command2_Click();
        QCOMPARE(run.form.errors, QStringList{SaveFailed(QStringLiteral("Новый"))});
        QVERIFY(run.form.information.isEmpty());
    }
    QCOMPARE(ReadAll(file), before);
}

void TestBadStores::failedSaveLosesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");  // as the system gave it; none where the program refused
    const QString tooLarge = QStringLiteral("файл слишком велик");
    QTest::newRow("file size limit, new name") << "limit 0"
                                               << "Новый" << tooLarge;
    QTest::newRow("file size limit, saved again") << "limit 0"
                                                  << "b" << tooLarge;
    QTest::newRow("file size limit half-way through the file") << "limit half"
                                                               << "Новый" << tooLarge;
    QTest::newRow("read-only file") << "read-only file"
                                    << "Новый" << QString();
    QTest::newRow("read-only file, saved again") << "read-only file"
                                                 << "b" << QString();
    QTest::newRow("read-only directory") << "read-only directory"
                                         << "Новый" << QStringLiteral("нет прав доступа");
    QTest::newRow("directory is a file") << "not a directory"
                                         << "Новый" << QString();
}

void TestBadStores::failedSaveLosesNothing() {
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString failed = reason.isEmpty() ? SaveFailed(name) : SaveFailed(name, reason);
    QTemporaryDir dir;
    MakeTwoPresets(dir.path());
    const QString file = DatabaseFile(dir.path());
    const QByteArray before = ReadAll(file);
    QString configDir = dir.path();
    std::optional<ActingAsNobody> nobody;

    if (how.startsWith(u"limit")) {
        // Writes stop at the size limit; as root this is what fails where permissions do not.
        const qint64 limit = how == u"limit 0" ? 0 : before.size() / 2;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kLimitedFlag), configDir, QString::number(limit), name});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("error: ") + failed + u'\n');
    } else {
        if (how == u"read-only directory") {
            // Permission bits do not stop root: as root the row acts as the user nobody.
            if (!nobody.emplace(dir.path()).ok())
                QSKIP("the temporary folder cannot be handed to another user");
            ::chmod(QFile::encodeName(AppDir(configDir)).constData(), 0500);
        } else if (how == u"read-only file") {
            ::chmod(QFile::encodeName(file).constData(), 0400);
        } else {
            configDir = dir.filePath(QStringLiteral("plain-file"));
            WriteFile(configDir, "x");
        }
        {
            Run run(configDir);
            run.Type(name);
            run.form.Command2_Click();
            QCOMPARE(run.form.errors, QStringList{failed});
            QVERIFY(run.form.information.isEmpty());
        }
        if (how == u"read-only file") QCOMPARE(ModeOf(file), 0400u);  // still as the user made it
        ::chmod(QFile::encodeName(AppDir(dir.path())).constData(), 0700);
        ::chmod(QFile::encodeName(file).constData(), 0600);
        if (how == u"not a directory") {
            QCOMPARE(ReadAll(configDir), QByteArray("x"));
            return;
        }
    }
    ExpectTwoPresets(dir.path());
    QVERIFY(IntactFile(file));
    QCOMPARE(QDir(AppDir(dir.path())).entryList(QDir::Files), StoreFiles());
}

void TestBadStores::fullDiskLosesNothing() {
    QTemporaryDir dir;
    const QString mount = dir.filePath(QStringLiteral("disk"));
    SmallDisk disk(mount);
    if (!disk.mounted()) QSKIP("mounting a small tmpfs needs root");
    MakeTwoPresets(mount);
    // Fill the disk to the last byte.
    {
        QFile filler(mount + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    int refused = 0;
    {
        Run run(mount);
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("Новый %1 ").arg(i) + QString(200, u'ж');
            run.Type(name);
            run.form.Command2_Click();
            if (!run.form.errors.isEmpty()) {
                QCOMPARE(run.form.errors.last(),
                         SaveFailed(name, QStringLiteral("на диске нет места")));
                ++refused;
                run.form.errors.clear();
            }
        }
        QVERIFY(refused > 0);
        QCOMPARE(run.form.information.size() + refused, 20);
    }
    QFile::remove(mount + QStringLiteral("/filler"));
    Run run(mount);
    // Every save reported is there, and the two presets from before.
    QCOMPARE(run.Entries().size(), 2 + 20 - refused);
    QVERIFY(IntactFile(DatabaseFile(mount)));
}

void TestBadStores::lockedDatabaseFailsInTime() {
    QTemporaryDir dir;
    MakeTwoPresets(dir.path());
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(DatabaseFile(dir.path())).constData(), &other),
             SQLITE_OK);
    {
        // Another program takes the database while the catalogue is open.
        SqliteStore store(dir.path(), StoreOptions{300});
        FakeHost form(store);
        form.LoadPresets();
        QCOMPARE(form.box.ListCount(), 2);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        form.box.setText(QStringLiteral("Новый"));
        QElapsedTimer timer;
        timer.start();
        form.Command2_Click();
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(form.information, QStringList());
        QCOMPARE(form.errors, QStringList{SaveFailed(QStringLiteral("Новый"), kBusy)});
    }
    {
        // Held at start: the user is told, and the file is not taken for a damaged one.
        QElapsedTimer timer;
        timer.start();
        SqliteStore store(dir.path(), StoreOptions{300});
        QCOMPARE(store.Notices(kSettingsAppName).size(), 1);
        QVERIFY(store.Notices(kSettingsAppName).first().contains(u"недоступен"));
        QVERIFY(store.SetAsidePath(kSettingsAppName).isEmpty());
        QVERIFY(!store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("x"), {}));
        QVERIFY(timer.elapsed() < 3000);
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ExpectTwoPresets(dir.path());
    QCOMPARE(QDir(AppDir(dir.path())).entryList(QDir::Files), StoreFiles());
}

// Held by another program when the store is first opened (at start, or by a save that comes
// before the list is read): a save then says that the file is held, not that the disk may be
// full, and once the other program lets go the same session saves, and nothing is lost.
void TestBadStores::heldAtStartIsTakenUpOnceFree() {
    QTemporaryDir dir;
    MakeTwoPresets(dir.path());
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(DatabaseFile(dir.path())).constData(), &other),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto release = qScopeGuard([other] {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    SqliteStore store(dir.path(), StoreOptions{300});
    FakeHost form(store);
    form.LoadPresets();
    QCOMPARE(form.box.ListCount(), 0);
    QCOMPARE(store.Notices(kSettingsAppName).size(), 1);
    QVERIFY(store.SetAsidePath(kSettingsAppName).isEmpty());

    form.box.setText(QStringLiteral("Новый"));
    QElapsedTimer timer;
    timer.start();
    form.Command2_Click();
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(form.errors, QStringList{SaveFailed(QStringLiteral("Новый"), kBusy)});

    release.dismiss();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    form.errors.clear();
    form.Command2_Click();
    QCOMPARE(form.errors, QStringList());
    QCOMPARE(form.information.size(), 1);

    Run after(dir.path());
    QCOMPARE(after.Entries(),
             (QStringList{QStringLiteral("Анна"), QStringLiteral("b"), QStringLiteral("Новый")}));
}

void TestBadStores::heldLockFailsInTime_data() {
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("budget");  // the store's wait for a lock, in ms
    for (const char* lock : {"EXCLUSIVE", "IMMEDIATE"}) {
        for (const char* what :
             {"save new", "save over", "delete", "keep a result", "remove a result", "load",
              "read the history", "read a page of the history"})
            QTest::addRow("%s: %s", what, lock)
                << QString::fromLatin1(lock) << QString::fromLatin1(what) << 300;
    }
    // The program's own budget: every operation is bounded, a delete included.
    QTest::newRow("delete: EXCLUSIVE, as the program waits") << "EXCLUSIVE"
                                                             << "delete" << 3000;
}

// Another program holds the database: every operation waits a bounded time in all, then says
// that the file is held, and nothing is reported done that was not. A reader is held off only
// by an exclusive lock. Once the lock is gone the same session writes again.
void TestBadStores::heldLockFailsInTime() {
    QFETCH(QString, lock);
    QFETCH(QString, what);
    QFETCH(int, budget);
    QTemporaryDir dir;
    MakeTwoPresets(dir.path());
    qint64 kept = 0;
    {
        UserStores stores = OpenUserStores(dir.path());
        HistoryEntry e;
        e.takenAt = QDateTime::currentDateTimeUtc();
        e.name = QStringLiteral("Анна");
        kept = stores.history->Add(e).value_or(0);
        QVERIFY(kept > 0);
    }
    const QString file = DatabaseFile(dir.path());
    const QByteArray before = ReadAll(file);

    UserStores stores = OpenUserStores(dir.path(), StoreOptions{budget});
    FakeHost form(*stores.settings);
    form.LoadPresets();
    // What the user did before pressing the button.
    if (what == u"save new") {
        form.box.Type(QStringLiteral("Новый"));
    } else if (what == u"save over") {
        form.box.Type(QStringLiteral("b"));
        form.box.setListIndex(-1);
    } else if (what == u"delete") {
        form.box.Type(QStringLiteral("Анна"));
        QCOMPARE(form.box.ListIndex(), 0);
    }
    form.in.slider[2] = 5;

    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
    QCOMPARE(
        sqlite3_exec(other, qPrintable(QStringLiteral("BEGIN ") + lock), nullptr, nullptr, nullptr),
        SQLITE_OK);
    const bool reading = what == u"load" || what.startsWith(u"read");
    const bool heldOff = !reading || lock == u"EXCLUSIVE";
    QElapsedTimer timer;
    timer.start();
    std::optional<qint64> added;
    bool removed = false;
    QList<HistoryEntry> history;
    if (what.startsWith(u"save")) {
        form.Command2_Click();
    } else if (what == u"delete") {
        form.Command3_Click();
    } else if (what == u"keep a result") {
        HistoryEntry e;
        e.takenAt = QDateTime::currentDateTimeUtc();
        e.name = QStringLiteral("b");
        added = stores.history->Add(e);
    } else if (what == u"remove a result") {
        removed = stores.history->Remove(kept);
    } else if (what == u"load") {
        form.box.setListIndex(0);
    } else if (what == u"read a page of the history") {
        // What the history window reads: a count, then only the page on the screen.
        if (stores.history->CountForName(QStringLiteral("Анна")) == 1)
            history = stores.history->PageForName(QStringLiteral("Анна"), 0, 100);
    } else {
        history = stores.history->ForName(QStringLiteral("Анна"));
    }
    const qint64 elapsed = timer.elapsed();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    const QString timing = QStringLiteral("%1 ms with a budget of %2 ms").arg(elapsed).arg(budget);
    if (heldOff) {
        // It waited for the lock, and not much longer than it may.
        QVERIFY2(elapsed >= budget * 9 / 10 && elapsed < budget + 1000, qPrintable(timing));
        QVERIFY(form.information.isEmpty());
        QVERIFY(!added && !removed && history.isEmpty());
        if (what.startsWith(u"save") || what == u"delete" || what == u"load") {
            const QString name = what == u"save new"    ? QStringLiteral("Новый")
                                 : what == u"save over" ? QStringLiteral("b")
                                                        : QStringLiteral("Анна");
            const QString start = what.startsWith(u"save") ? QStringLiteral("save failed '")
                                  : what == u"delete"      ? QStringLiteral("delete failed '")
                                                           : QStringLiteral("load failed '");
            QCOMPARE(form.errors, QStringList{start + name + QStringLiteral("': ") + kBusy});
        } else {
            QVERIFY(stores.history->LastFailure().kind == StoreFailure::Kind::Busy);
            QCOMPARE(FailureReason(stores.history->LastFailure()), kBusy);
        }
        QCOMPARE(ReadAll(file), before);
        if (what == u"delete") QCOMPARE(form.box.entries.size(), 2);  // still listed
    } else {
        QVERIFY2(elapsed < budget, qPrintable(timing));
        QCOMPARE(form.errors, QStringList());
        if (what == u"load") QCOMPARE(form.in.slider[2], 44);
        if (what.startsWith(u"read")) QCOMPARE(history.size(), 1);
    }
    // The lock gone, the same session saves again.
    form.box.Type(QStringLiteral("После"));
    form.Command2_Click();
    QCOMPARE(form.information.size(), 1);
    QVERIFY(stores.history->Remove(kept));
}

void TestBadStores::badStorePathsAreRefused_data() {
    QTest::addColumn<QString>("what");
    for (const char* what :
         {"fifo", "directory", "socket", "link to /dev/zero", "link to /dev/null", "link to a fifo",
          "dangling link", "journal is a fifo", "file of another user",
          "link to a file of another user"})
        QTest::newRow(what) << QString::fromLatin1(what);
}

void TestBadStores::badStorePathsAreRefused() {
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    const QByteArray native = QFile::encodeName(file);
    QDir().mkpath(AppDir(dir.path()));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QByteArray nativeElsewhere = QFile::encodeName(elsewhere);
    if (what.contains(u"another user") && ::geteuid() != 0)
        QSKIP("making a file of another user needs root");
    if (what == u"fifo") {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (what == u"directory") {
        QVERIFY(QDir().mkpath(file));
    } else if (what == u"socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (native.size() >= qsizetype(sizeof address.sun_path))
            QSKIP("path too long for a socket");
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    } else if (what.startsWith(u"link to /dev/")) {
        QCOMPARE(::symlink(QFile::encodeName(what.mid(8)).constData(), native.constData()), 0);
    } else if (what == u"link to a fifo") {
        QCOMPARE(::mkfifo(nativeElsewhere.constData(), 0600), 0);
        QCOMPARE(::symlink(nativeElsewhere.constData(), native.constData()), 0);
    } else if (what == u"dangling link") {
        QCOMPARE(::symlink(nativeElsewhere.constData(), native.constData()), 0);
    } else if (what == u"journal is a fifo") {
        MakeTwoPresets(dir.path());
        QCOMPARE(::mkfifo((native + "-journal").constData(), 0600), 0);
    } else if (what == u"file of another user") {
        MakeTwoPresets(dir.path());
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    } else {
        WriteFile(elsewhere, QByteArray());
        QCOMPARE(::chown(nativeElsewhere.constData(), 65534, 65534), 0);
        QCOMPARE(::symlink(nativeElsewhere.constData(), native.constData()), 0);
    }
    const QStringList before = QDir(AppDir(dir.path())).entryList(QDir::AllEntries | QDir::System);

    QElapsedTimer timer;
    timer.start();
    {
        Run run(dir.path());
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(run.Entries(), QStringList());
        const QStringList notices = run.store.Notices(kSettingsAppName);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().contains(u"Файл сохранений «"), qPrintable(notices.first()));
        run.Type(QStringLiteral("Новый"));
        run.form.Command2_Click();
        QCOMPARE(run.form.errors, QStringList{SaveFailed(QStringLiteral("Новый"))});
        QVERIFY(timer.elapsed() < 4000);
    }
    // Nothing was created, moved or replaced; a dangling link still leads nowhere.
    QCOMPARE(QDir(AppDir(dir.path())).entryList(QDir::AllEntries | QDir::System), before);
    if (what == u"dangling link") QVERIFY(!QFileInfo::exists(elsewhere));
}

void TestBadStores::filesOfOthersAreNeverTouched() {
    // The user's own copies beside the store, and a link to the user's own file as the store.
    QTemporaryDir dir;
    const QString app = AppDir(dir.path());
    const QStringList mine = {app + QStringLiteral("/Quelvo_Programming.ini.backup"),
                              app + QStringLiteral("/Quelvo_Programming.ini.orig01"),
                              app + QStringLiteral("/Quelvo_Programming.sqlite.bak123"),
                              app + QStringLiteral("/Quelvo_Programming.sqlite-wal"),
                              app + QStringLiteral("/notes.txt")};
    // Writing these also creates the store's folder, which the link below needs.
    for (const QString& path : mine) WriteFile(path, "mine");
    const QString real = dir.filePath(QStringLiteral("dotfiles/presets.sqlite"));
    // An empty file as the link's target: the store is expected to fill it through the link.
    WriteFile(real, QByteArray());
    ::chmod(QFile::encodeName(real).constData(), 0640);
    QCOMPARE(::symlink(QFile::encodeName(real).constData(),
                       QFile::encodeName(DatabaseFile(dir.path())).constData()),
             0);
    MakeTwoPresets(dir.path());
    ExpectTwoPresets(dir.path());
    for (const QString& path : mine) QCOMPARE(ReadAll(path), QByteArray("mine"));
    // The store went into the linked file, which keeps the mode the user gave it.
    QVERIFY(QFileInfo(DatabaseFile(dir.path())).isSymLink());
    // Looks at the target directly. ValuesInFile gives -1 for a file that is no store, so a
    // positive count proves that the values went there and did not replace the link.
    QVERIFY(ValuesInFile(real) > 0);
    QCOMPARE(ModeOf(real), 0640u);
}

void TestBadStores::linkedFoldersReachTheStore_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("existing");   // a store made before through the real path
    QTest::addColumn<QString>("atFile");  // what stands at the store's name
    for (const char* link : {"home", "configuration folder", "store folder"}) {
        QTest::addRow("linked %s, new store", link) << QString::fromLatin1(link) << false << "";
        QTest::addRow("linked %s, existing store", link) << QString::fromLatin1(link) << true << "";
    }
    // Behind a linked folder a link at the file itself is still judged as everywhere.
    QTest::newRow("linked home, the store a link to the user's own file")
        << "home" << true << "own";
    QTest::newRow("linked home, the store a link to a FIFO") << "home" << false << "fifo";
}

// A home, a ~/.config or the store's own folder reached through a symbolic link (as dotfile
// managers and moved homes do) is the same store as its target: listed, saved, kept.
void TestBadStores::linkedFoldersReachTheStore() {
    QFETCH(QString, link);
    QFETCH(bool, existing);
    QFETCH(QString, atFile);
    QTemporaryDir dir;
    const auto symlink = [](const QString& target, const QString& at) {
        QDir().mkpath(QFileInfo(at).absolutePath());
        QDir().mkpath(target);
        QCOMPARE(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
    };
    // configDir as the program is given it, through the link; realFile where the store is.
    const QString configDir = dir.filePath(QStringLiteral("home/.config"));
    QString realFile;
    if (link == u"home") {
        symlink(dir.filePath(QStringLiteral("disk/home")), dir.filePath(QStringLiteral("home")));
        realFile = DatabaseFile(dir.filePath(QStringLiteral("disk/home/.config")));
    } else if (link == u"configuration folder") {
        symlink(dir.filePath(QStringLiteral("dotfiles/config")), configDir);
        realFile = DatabaseFile(dir.filePath(QStringLiteral("dotfiles/config")));
    } else {
        symlink(dir.filePath(QStringLiteral("dotfiles/presets")), AppDir(configDir));
        realFile = dir.filePath(QStringLiteral("dotfiles/presets/")) + kSettingsAppName +
                   QStringLiteral(".sqlite");
    }
    // The store's name, as reached through the real folders.
    const QString storeName = realFile;
    QDir().mkpath(QFileInfo(realFile).absolutePath());
    if (!atFile.isEmpty()) {
        QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
        realFile = dir.filePath(atFile == u"own" ? QStringLiteral("elsewhere/mine.sqlite")
                                                 : QStringLiteral("elsewhere/fifo"));
        if (atFile == u"fifo") QCOMPARE(::mkfifo(QFile::encodeName(realFile).constData(), 0600), 0);
        QCOMPARE(::symlink(QFile::encodeName(realFile).constData(),
                           QFile::encodeName(storeName).constData()),
                 0);
    }
    if (existing) {
        const QString made = dir.filePath(QStringLiteral("made"));
        MakeTwoPresets(made);
        QVERIFY(QFile::copy(DatabaseFile(made), realFile));
        ::chmod(QFile::encodeName(realFile).constData(), atFile == u"own" ? 0640 : 0600);
    }
    if (atFile == u"fifo") {
        // Refused, as without the linked home: told, nothing saved, nothing made or moved.
        const QStringList before =
            QDir(QFileInfo(storeName).absolutePath()).entryList(QDir::AllEntries | QDir::System);
        Run run(configDir);
        QCOMPARE(run.store.Notices(kSettingsAppName).size(), 1);
        run.Type(QStringLiteral("Новый"));
        run.form.Command2_Click();
        QCOMPARE(run.form.errors, QStringList{SaveFailed(QStringLiteral("Новый"))});
        QCOMPARE(
            QDir(QFileInfo(storeName).absolutePath()).entryList(QDir::AllEntries | QDir::System),
            before);
        QVERIFY(QFileInfo(storeName).isSymLink());
        QCOMPARE(QFileInfo(realFile).isFile(), false);
        return;
    }
    {
        Run run(configDir);
        QCOMPARE(run.store.Notices(kSettingsAppName), QStringList());
        QCOMPARE(run.Entries().size(), existing ? 2 : 0);
        run.Type(QStringLiteral("Новый"));
        run.form.Command2_Click();
        QCOMPARE(run.form.errors, QStringList());
        QCOMPARE(run.form.information.size(), 1);
        SqliteHistoryStore history(run.store.Database(kSettingsAppName));
        HistoryEntry e;
        e.takenAt = QDateTime::currentDateTimeUtc();
        e.name = QStringLiteral("Новый");
        QVERIFY(history.Add(e).has_value());
    }
    // The store is the target's file, and the links are left as they were.
    const int presets = existing ? 3 : 1;
    QCOMPARE(ValuesInFile(realFile), 1 + presets * (1 + 36));  // LastIndex, names, records
    UserStores stores = OpenUserStores(configDir);
    QVERIFY(stores.notices.isEmpty());
    QCOMPARE(stores.history->ForName(QStringLiteral("Новый")).size(), 1);
    Run again(configDir);
    QVERIFY(again.Entries().contains(QStringLiteral("Новый")));
    QCOMPARE(ModeOf(realFile), atFile == u"own" ? 0640u : 0600u);
    if (atFile == u"own") QVERIFY(QFileInfo(storeName).isSymLink());
}

void TestBadStores::foldersOthersCanChangeHoldNoStore_data() {
    QTest::addColumn<QString>("through");  // what leads to the store's folder
    QTest::addColumn<int>("mode");         // of the folder above the store's
    QTest::addColumn<bool>("othersOwnIt");
    QTest::addColumn<bool>("refused");
    QTest::newRow("link into a folder anyone may write") << "link" << 0777 << false << true;
    QTest::newRow("link into a folder its group may write") << "link" << 0775 << false << true;
    QTest::newRow("link into a sticky folder anyone may write")
        << "link" << 01777 << false << false;
    QTest::newRow("link into another user's folder") << "link" << 0755 << true << true;
    QTest::newRow("home inside a folder its group may write") << "home" << 0770 << false << true;
    QTest::newRow("home inside a sticky folder") << "home" << 01777 << false << false;
}

// The store's folder is judged from "/" down, links followed: a folder another user may change
// would let them delete the store or plant a journal link, so nothing is read or made there.
void TestBadStores::foldersOthersCanChangeHoldNoStore() {
    QFETCH(QString, through);
    QFETCH(int, mode);
    QFETCH(bool, othersOwnIt);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString open = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(open));
    QString configDir;
    if (through == u"link") {
        QVERIFY(QDir().mkpath(open + QStringLiteral("/presets")));
        configDir = dir.filePath(QStringLiteral("home/.config"));
        QVERIFY(QDir().mkpath(configDir));
        QCOMPARE(::symlink(QFile::encodeName(open + QStringLiteral("/presets")).constData(),
                           QFile::encodeName(AppDir(configDir)).constData()),
                 0);
    } else {
        configDir = open + QStringLiteral("/home/.config");
        QVERIFY(QDir().mkpath(configDir));
    }
    QCOMPARE(::chmod(QFile::encodeName(open).constData(), mode_t(mode)), 0);
    if (othersOwnIt) {
        if (::geteuid() != 0) QSKIP("needs root to give a folder to another user");
        QCOMPARE(::chown(QFile::encodeName(open).constData(), 65534, 65534), 0);  // nobody
    }
    const auto listing = [&open] {
        QStringList all;
        QDirIterator it(open, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) all << it.next();
        return all;
    };
    const QStringList before = listing();
    Run run(configDir);
    run.Type(QStringLiteral("Новый"));
    run.form.Command2_Click();
    if (!refused) {
        QCOMPARE(run.form.errors, QStringList());
        QCOMPARE(run.store.Notices(kSettingsAppName), QStringList());
        return;
    }
    const QStringList notices = run.store.Notices(kSettingsAppName);
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(QStringLiteral("могут изменить другие пользователи")),
             qPrintable(notices[0]));
    QVERIFY(notices[0].contains(QFileInfo(open).canonicalFilePath()));
    QCOMPARE(run.form.errors, QStringList{SaveFailed(QStringLiteral("Новый"))});
    QCOMPARE(listing(), before);
}

// Two copies started before the store file existed: the second to write takes up the file the
// first one made, for its whole session.
void TestBadStores::copiesStartedBeforeTheFileShareIt() {
    QTemporaryDir dir;
    Run first(dir.path());
    Run second(dir.path());
    const auto save = [](Run& run, const QString& name) {
        run.Type(name);
        run.form.Command2_Click();
    };
    save(first, QStringLiteral("Анна"));
    save(second, QStringLiteral("Борис"));
    SqliteHistoryStore history(second.store.Database(kSettingsAppName));
    HistoryEntry e;
    e.takenAt = QDateTime::currentDateTimeUtc();
    e.name = QStringLiteral("Борис");
    QVERIFY(history.Add(e).has_value());
    save(first, QStringLiteral("Вера"));
    save(second, QStringLiteral("Анна"));  // not listed there yet: replaces the first one's
    QCOMPARE(first.form.errors, QStringList());
    QCOMPARE(second.form.errors, QStringList());
    Run third(dir.path());
    QCOMPARE(third.Entries(), (QStringList{QStringLiteral("Борис"), QStringLiteral("Вера"),
                                           QStringLiteral("Анна")}));
    QCOMPARE(QDir(AppDir(dir.path())).entryList(QDir::Files), StoreFiles());
}

int main(int argc, char** argv) {
    // Looked at before Qt Test sees the arguments, since it would reject the flag as an unknown
    // option. The child makes its own QCoreApplication, so this branch must come before the one
    // below is created.
    if (argc > 1 && std::strcmp(argv[1], kLimitedFlag) == 0)
        return SaveWithFileSizeLimit(argc, argv);
    QCoreApplication app(argc, argv);
    TestBadStores test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bad_stores.moc"
