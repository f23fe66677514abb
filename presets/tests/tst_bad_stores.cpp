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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

const char kLimitedFlag[] = "--save-with-file-size-limit";

const QString kSaveFailed =
    QStringLiteral("'. Проверьте, что на диске есть место и папка настроек доступна для записи.");

QString SaveFailed(const QString& name) {
    return QStringLiteral("Не удалось сохранить установки '") + name + kSaveFailed;
}

// Two presets saved through the catalogue: "Анна" aged 44, female; "b" aged 30.
void MakeTwoPresets(const QString& configDir) {
    Run run(configDir);
    Inputs anna;
    anna.slider[2] = 44;
    anna.female = true;
    run.form.Set(anna);
    run.Type(QStringLiteral("Анна"));
    run.catalogue.Command2_Click();
    Inputs b;
    b.slider[2] = 30;
    run.form.Set(b);
    run.Type(QStringLiteral("b"));
    run.catalogue.Command2_Click();
    QCOMPARE(run.form.errors, QStringList());
}

// The two presets are there with their values.
void ExpectTwoPresets(const QString& configDir) {
    Run run(configDir);
    QCOMPARE(run.Entries(), (QStringList{QStringLiteral("Анна"), QStringLiteral("b")}));
    run.form.box.setListIndex(0);
    QCOMPARE(run.form.Get().slider[2], 44);
    QVERIFY(run.form.Get().female);
    run.form.box.setListIndex(1);
    QCOMPARE(run.form.Get().slider[2], 30);
}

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
    run.catalogue.Command2_Click();
    for (const QString& e : std::as_const(run.form.errors))
        std::printf("error: %s\n", qPrintable(e));
    for (const QString& i : std::as_const(run.form.information))
        std::printf("info: %s\n", qPrintable(i));
    return 0;
}

// A small tmpfs of its own, when the test may mount one.
class SmallDisk {
public:
    explicit SmallDisk(const QString& where) : where_(where) {
        QDir().mkpath(where_);
        mounted_ =
            ::geteuid() == 0 && ::mount("lumetra-test", QFile::encodeName(where_).constData(),
                                        "tmpfs", 0, "size=256k,mode=0700") == 0;
    }
    ~SmallDisk() {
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
    void fullCheckSkippedOnlyForFileAsLeft_data();
    void fullCheckSkippedOnlyForFileAsLeft();
    void damageFoundLaterStopsWrites();
    void newerDatabaseIsOnlyRead();
    void failedSaveLosesNothing_data();
    void failedSaveLosesNothing();
    void fullDiskLosesNothing();
    void lockedDatabaseFailsInTime();
    void badStorePathsAreRefused_data();
    void badStorePathsAreRefused();
    void filesOfOthersAreNeverTouched();
};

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
        run.catalogue.Command2_Click();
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

void TestBadStores::fullCheckSkippedOnlyForFileAsLeft_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("checked");
    QTest::newRow("as a clean end left it") << "clean" << false;
    QTest::newRow("written by another program since") << "written" << true;
    QTest::newRow("replaced by a copy of itself") << "copied" << true;
    QTest::newRow("a journal beside it") << "journal" << true;
    QTest::newRow("the record of the end damaged") << "record" << true;
    QTest::newRow("the last run ended without closing") << "crash" << true;
}

void TestBadStores::fullCheckSkippedOnlyForFileAsLeft() {
    QFETCH(QString, how);
    QFETCH(bool, checked);
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    {
        Run first(dir.path());
        QVERIFY(first.store.Database(kSettingsAppName)->CheckedInFull() == false);  // no file yet
    }
    MakeTwoPresets(dir.path());
    const QString record = file + QStringLiteral(".clean");
    QVERIFY(QFileInfo::exists(record));
    if (how == u"written") {
        Sql(file, "INSERT INTO sections (path) VALUES ('elsewhere')");
    } else if (how == u"copied") {
        const QByteArray bytes = ReadAll(file);
        QVERIFY(QFile::remove(file));
        WriteFile(file, bytes);
    } else if (how == u"journal") {
        WriteFile(file + QStringLiteral("-journal"), QByteArray());
    } else if (how == u"record") {
        QByteArray text = ReadAll(record);
        text[text.size() - 2] = text[text.size() - 2] == '0' ? '1' : '0';
        WriteFile(record, text);
    } else if (how == u"crash") {
        const pid_t child = ::fork();
        if (child == 0) {
            auto* run = new Run(dir.path());  // never ended: the process stops here
            run->Type(QStringLiteral("Третий"));
            run->catalogue.Command2_Click();
            ::_exit(run->form.errors.isEmpty() ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(status, 0);
    }
    Run run(dir.path());
    QCOMPARE(run.store.Database(kSettingsAppName)->CheckedInFull(), checked);
    QVERIFY(run.store.Notices(kSettingsAppName).isEmpty());
    QCOMPARE(run.Entries().size(), how == u"crash" ? 3 : 2);
}

void TestBadStores::damageFoundLaterStopsWrites() {
    // A file too large to be checked in full at every start, damaged in its middle: once a
    // read meets the damage nothing more is written into it.
    QTemporaryDir dir;
    const QString file = DatabaseFile(dir.path());
    QStringList sections;
    {
        SqliteStore store(dir.path());
        SettingsBatch batch(store, kSettingsAppName);
        for (int i = 1; i <= 6000; ++i) {
            sections.append(kPresetsSection + QStringLiteral("\\пациент %1").arg(i));
            for (int c = 7; c < 43; ++c)
                store.SaveSetting(kSettingsAppName, sections.last(), u'C' + QString::number(c),
                                  QString::number(c));
        }
        QVERIFY(batch.Commit());
    }
    QByteArray bytes = ReadAll(file);
    QVERIFY(bytes.size() / 4096 > kCheckedPages);
    for (qsizetype i = bytes.size() * 2 / 5; i < bytes.size() * 3 / 5; ++i) bytes[i] = 0;
    WriteFile(file, bytes);

    SqliteStore store(dir.path());
    QVERIFY(store.Notices(kSettingsAppName).isEmpty());  // not seen at start
    for (const QString& section : std::as_const(sections))
        store.ChildKeys(kSettingsAppName, section);
    QVERIFY(!store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("LastIndex"),
                               QStringLiteral("1")));
    QCOMPARE(ReadAll(file), bytes);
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
        run.catalogue.Command2_Click();
        QCOMPARE(run.form.errors, QStringList{SaveFailed(QStringLiteral("Новый"))});
        QVERIFY(run.form.information.isEmpty());
    }
    QCOMPARE(ReadAll(file), before);
}

void TestBadStores::failedSaveLosesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::newRow("file size limit, new name") << "limit 0"
                                               << "Новый";
    QTest::newRow("file size limit, saved again") << "limit 0"
                                                  << "b";
    QTest::newRow("file size limit half-way through the file") << "limit half"
                                                               << "Новый";
    QTest::newRow("read-only file") << "read-only file"
                                    << "Новый";
    QTest::newRow("read-only file, saved again") << "read-only file"
                                                 << "b";
    QTest::newRow("read-only directory") << "read-only directory"
                                         << "Новый";
    QTest::newRow("directory is a file") << "not a directory"
                                         << "Новый";
}

void TestBadStores::failedSaveLosesNothing() {
    QFETCH(QString, how);
    QFETCH(QString, name);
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
                 QStringLiteral("error: ") + SaveFailed(name) + u'\n');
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
            run.catalogue.Command2_Click();
            QCOMPARE(run.form.errors, QStringList{SaveFailed(name)});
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
            run.catalogue.Command2_Click();
            if (!run.form.errors.isEmpty()) {
                QCOMPARE(run.form.errors.last(), SaveFailed(name));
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
        FakeHost form;
        PresetCatalogue catalogue(store, form);
        catalogue.LoadPresets();
        QCOMPARE(form.box.ListCount(), 2);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        form.box.setText(QStringLiteral("Новый"));
        QElapsedTimer timer;
        timer.start();
        catalogue.Command2_Click();
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(form.information, QStringList());
        QCOMPARE(form.errors, QStringList{SaveFailed(QStringLiteral("Новый"))});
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
        run.catalogue.Command2_Click();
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
    for (const QString& path : mine) WriteFile(path, "mine");
    const QString real = dir.filePath(QStringLiteral("dotfiles/presets.sqlite"));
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
    QVERIFY(ValuesInFile(real) > 0);
    QCOMPARE(ModeOf(real), 0640u);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kLimitedFlag) == 0)
        return SaveWithFileSizeLimit(argc, argv);
    QCoreApplication app(argc, argv);
    TestBadStores test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bad_stores.moc"
