// Damaged store files, full disks and unwritable directories: the catalogue still starts, lists
// what is valid and loads it, keeps a copy of a file it could not parse before writing over it,
// and a save that cannot be written says so and loses nothing already stored.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "fake_host.h"

using namespace presets;
using namespace presets_testing;

namespace {

const char kLimitedFlag[] = "--save-with-file-size-limit";

QString StoreFile(const QString& configDir) {
    return QDir(configDir).filePath(kSettingsAppName + u'/' + kSettingsAppName +
                                    QStringLiteral(".ini"));
}

void WriteStore(const QString& configDir, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(configDir + u'/' + kSettingsAppName));
    QFile file(StoreFile(configDir));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two presets as the program writes them: "Анна" aged 44, female; "b" aged 30.
const QByteArray kTwoPresets =
    "[Lumetra]\n"
    "Presets\\LastIndex=2\n"
    "Presets\\__1__=\xd0\x90\xd0\xbd\xd0\xbd\xd0\xb0\n"
    "Presets\\__2__=b\n"
    "Presets\\_0410_043D_043D_0430\\C53=44\n"
    "Presets\\_0410_043D_043D_0430\\C51=True\n"
    "Presets\\_0410_043D_043D_0430\\C52=False\n"
    "Presets\\b\\C53=30\n";

QByteArray Nested(int depth) {
    QByteArray name, section;
    for (int i = 0; i < depth; ++i) {
        name += i ? "\\\\a" : "a";
        section += i ? "\\a" : "a";
    }
    return "[Lumetra]\nPresets\\LastIndex=1\nPresets\\__1__=" + name + "\nPresets\\" + section +
           "\\C53=61\n";
}

// The child for the full-disk case: files may grow to `limit` bytes, then writes fail.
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

}  // namespace

class TestBadStores : public QObject {
    Q_OBJECT

private slots:
    void damagedFileStillStartsAndLoads_data();
    void damagedFileStillStartsAndLoads();
    void failedSaveLosesNothing_data();
    void failedSaveLosesNothing();
    void abandonedEmptyLockDoesNotStallSaving();
    void leftoversOfKilledWritesAreRemoved();
};

void TestBadStores::damagedFileStillStartsAndLoads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("load");  // a listed preset and its stored age
    QTest::addColumn<int>("age");
    // A copy must be kept before the first write: the file did not parse, or holds keys this
    // program never writes.
    QTest::addColumn<bool>("unparsable");

    const QStringList both{QStringLiteral("Анна"), QStringLiteral("b")};
    QTest::newRow("valid") << kTwoPresets << both << "Анна" << 44 << false;
    QTest::newRow("empty") << QByteArray() << QStringList() << QString() << 0 << false;
    QTest::newRow("binary garbage")
        << QByteArray("\x00\x01\xff\xfe=\n\x7f[", 8) << QStringList() << QString() << 0 << true;
    QTest::newRow("unclosed section after the presets") << kTwoPresets + "[broken\nx=1\n"
                                                        << both << "b" << 30 << true;
    QTest::newRow("garbage values")
        << kTwoPresets +
               "Presets\\b\\C7=9\nPresets\\b\\C12=2\nPresets\\b\\C51=maybe\n"
               "Presets\\b\\C54=@Variant(\\0\\0\\0\\x7f)\nPresets\\b\\C37=1e400\n"
        << both << "b" << 30 << false;
    QTest::newRow("age not a number")
        << QByteArray(kTwoPresets).replace("C53=44", "C53=forty") << both << "Анна" << 20 << false;
    for (const char* last : {"2000000000", "-5", "99999999999999999999", "", "0x10"})
        QTest::addRow("LastIndex %s", last)
            << QByteArray(kTwoPresets).replace("LastIndex=2", QByteArray("LastIndex=") + last)
            << both << "b" << 30 << false;
    QTest::newRow("catalogue numbers out of range")
        << kTwoPresets + "Presets\\__99999999999999999999__=x\nPresets\\__-3__=y\n"
        << both << "Анна" << 44 << true;
    QTest::newRow("listed without a record")
        << kTwoPresets + "Presets\\__7__=nobody\n"
        << QStringList{QStringLiteral("Анна"), QStringLiteral("b"), QStringLiteral("nobody")} << "b"
        << 30 << false;
    QTest::newRow("nested 300 deep")
        << Nested(300) << QStringList{u'a' + QStringLiteral("\\a").repeated(299)} << QString() << 61
        << false;
    QByteArray deepSection = kTwoPresets + "[";
    for (int i = 0; i < 20000; ++i) deepSection += "x\\";
    deepSection += "]\nk=1\n";
    QTest::newRow("section 20000 deep") << deepSection << both << "b" << 30 << true;
    QTest::newRow("very long name")
        << kTwoPresets + "Presets\\__3__=" + QByteArray(30000, 'n') + "\n"
        << QStringList{QStringLiteral("Анна"), QStringLiteral("b"), QString(30000, u'n')} << "b"
        << 30 << false;
}

void TestBadStores::damagedFileStillStartsAndLoads() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, listed);
    QFETCH(QString, load);
    QFETCH(int, age);
    QFETCH(bool, unparsable);
    if (load.isEmpty() && !listed.isEmpty()) load = listed.first();

    QTemporaryDir dir;
    WriteStore(dir.path(), file);
    {
        Run run(dir.path());
        QCOMPARE(run.Entries(), listed);
        // Every listed preset loads; the one named holds the stored age.
        for (int i = 0; i < run.form.box.ListCount(); ++i) {
            run.form.box.setListIndex(i);
            QCOMPARE(run.form.box.Text(), listed.at(i));
            if (listed.at(i) == load) QCOMPARE(run.form.Get().slider[2], age);
        }
        QVERIFY(run.form.errors.isEmpty());
        QCOMPARE(ReadAll(StoreFile(dir.path())), file);  // reading writes nothing

        run.Type(QStringLiteral("Новый"));
        run.catalogue.Command2_Click();
        QCOMPARE(run.form.errors, QStringList());
        QCOMPARE(run.form.information.size(), 1);
        const QString backup = run.store.BackupPath(kSettingsAppName);
        if (unparsable) {
            QVERIFY(!backup.isEmpty());
            QCOMPARE(ReadAll(backup), file);
            QCOMPARE(QFile(backup).permissions() & 0x0077, QFile::Permissions());
        } else {
            QVERIFY2(backup.isEmpty(), qPrintable(backup));
        }
    }
    // After the write the valid presets are all still there, with their values.
    Run again(dir.path());
    QCOMPARE(again.Entries(), listed + QStringList{QStringLiteral("Новый")});
    if (!load.isEmpty()) {
        again.form.box.setListIndex(int(listed.indexOf(load)));
        QCOMPARE(again.form.Get().slider[2], age);
    }
}

void TestBadStores::failedSaveLosesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");
    QTest::newRow("disk full, new name") << "full"
                                         << "Новый";
    QTest::newRow("disk full, saved again") << "full"
                                            << "b";
    QTest::newRow("disk full half-way through the file") << "half"
                                                         << "Новый";
    QTest::newRow("read-only directory") << "read-only"
                                         << "Новый";
    QTest::newRow("directory is a file") << "not a directory"
                                         << "Новый";
}

void TestBadStores::failedSaveLosesNothing() {
    QFETCH(QString, how);
    QFETCH(QString, name);
    QTemporaryDir dir;
    WriteStore(dir.path(), kTwoPresets);
    QString configDir = dir.path();
    const QString expected = QStringLiteral("Не удалось сохранить установки '") + name +
                             QStringLiteral(
                                 "'. Проверьте, что на диске есть место и папка "
                                 "настроек доступна для записи.");

    if (how == u"full" || how == u"half") {
        // Writes stop at the size limit; as root this is what fails where permissions do not.
        const qint64 limit = how == u"full" ? 0 : kTwoPresets.size() / 2;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(kLimitedFlag), configDir, QString::number(limit), name});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QCOMPARE(out, QStringLiteral("error: ") + expected + u'\n');
    } else {
        if (how == u"read-only") {
            if (::geteuid() == 0) QSKIP("permission bits do not stop root; the disk-full rows do");
            QFile::setPermissions(configDir + u'/' + kSettingsAppName,
                                  QFile::ReadOwner | QFile::ExeOwner);
        } else {
            // A configuration location that cannot become a directory.
            configDir = dir.filePath(QStringLiteral("plain-file"));
            QFile blocker(configDir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        {
            Run run(configDir);
            run.Type(name);
            run.catalogue.Command2_Click();
            QCOMPARE(run.form.errors, QStringList{expected});
            QVERIFY(run.form.information.isEmpty());
        }
        QFile::setPermissions(dir.path() + u'/' + kSettingsAppName,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (how == u"not a directory") return;  // there was nothing stored to lose
    }

    QCOMPARE(ReadAll(StoreFile(dir.path())), kTwoPresets);
    Run run(dir.path());
    QCOMPARE(run.Entries(), (QStringList{QStringLiteral("Анна"), QStringLiteral("b")}));
    run.form.box.setListIndex(0);
    QCOMPARE(run.form.Get().slider[2], 44);
    QVERIFY(run.form.Get().female);
    run.form.box.setListIndex(1);
    QCOMPARE(run.form.Get().slider[2], 30);
    const QStringList left = QDir(dir.path() + u'/' + kSettingsAppName).entryList(QDir::Files);
    QCOMPARE(left, QStringList{kSettingsAppName + QStringLiteral(".ini")});
}

void TestBadStores::abandonedEmptyLockDoesNotStallSaving() {
    // What a writer killed right after creating the lock leaves behind.
    QTemporaryDir dir;
    WriteStore(dir.path(), kTwoPresets);
    {
        QFile lock(StoreFile(dir.path()) + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
    }
    Run run(dir.path());
    run.Type(QStringLiteral("Новый"));
    QElapsedTimer timer;
    timer.start();
    run.catalogue.Command2_Click();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(run.form.errors, QStringList());
    QCOMPARE(run.Entries().size(), 3);
    QVERIFY(!QFile::exists(StoreFile(dir.path()) + QStringLiteral(".lock")));
}

void TestBadStores::leftoversOfKilledWritesAreRemoved() {
    QTemporaryDir dir;
    WriteStore(dir.path(), kTwoPresets);
    const QString file = StoreFile(dir.path());
    const auto make = [](const QString& path, int ageSeconds) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kTwoPresets);
        f.flush();
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                              QFileDevice::FileModificationTime));
    };
    const QStringList old = {file + QStringLiteral(".aB3xYz"), file + QStringLiteral(".check-1x2"),
                             file + QStringLiteral(".previous")};
    for (const QString& path : old) make(path, 3600);
    // A write that may still be going on, and what the user may want back, stay.
    const QStringList kept = {file + QStringLiteral(".QwErTy"),
                              file + QStringLiteral(".unreadable-20200101-000000"),
                              dir.filePath(kSettingsAppName + QStringLiteral("/notes.txt"))};
    make(kept.at(0), 0);
    make(kept.at(1), 3600);
    make(kept.at(2), 3600);

    Run run(dir.path());
    run.Type(QStringLiteral("Новый"));
    run.catalogue.Command2_Click();
    QCOMPARE(run.form.errors, QStringList());
    for (const QString& path : old) QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString& path : kept) QVERIFY2(QFile::exists(path), qPrintable(path));
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kLimitedFlag) == 0)
        return SaveWithFileSizeLimit(argc, argv);
    QCoreApplication app(argc, argv);
    TestBadStores test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bad_stores.moc"
