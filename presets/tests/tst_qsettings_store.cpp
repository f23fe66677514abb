/*
 * Exercises QSettingsStore against real INI files in temporary directories, looking at returned
 * values, raw bytes, permission bits and inode numbers. A typical test writes through one store,
 * then reads back both from that live store and from a Reopened copy, so an answer from memory
 * cannot stand in for what reached the disk. WriteBlocker makes writes fail for a scope, which
 * lets the failure test compare file and store before and after. SettingsBatch groups writes
 * between its construction and Commit, and leaving its scope without Commit drops them.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "presets.h"
#include "qsettings_store.h"

using presets::kPresetsSection;
using presets::kSettingsAppName;
using presets::QSettingsStore;

namespace {

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the comparisons that use this.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store that has to parse its file from disk: QSettings caches parsed files per path, so the
// file is copied to a directory no QSettings object has seen yet.
struct Reopened {
    // Declared before the store, so it is destroyed after it: the directory is removed once
    // nothing reads from it any more.
    QTemporaryDir dir;
    std::unique_ptr<QSettingsStore> store;
    // Rebuilds the layout that FilePath gives, an application directory holding an INI file of the
    // same name, below the new root. The source store must have written its file before this runs,
    // because the copy is a snapshot and later writes do not reach it.
    explicit Reopened(const QSettingsStore& from) {
        const QString target = QDir(dir.path()).filePath(kSettingsAppName);
        // QFile::copy does not create directories, so the target has to exist first.
        QDir().mkpath(target);
        QFile::copy(from.FilePath(kSettingsAppName),
                    QDir(target).filePath(kSettingsAppName + QStringLiteral(".ini")));
        // Created after the copy, so the first read through this store already finds the file.
        store = std::make_unique<QSettingsStore>(dir.path());
    }
};

// Makes the next writes into a directory fail for as long as it lives.
class WriteBlocker {
public:
    // ReadOnlyDir stops new files from being created or renamed in the directory, but root ignores
    // permission bits. FileSizeLimit works for root too, but it applies to the whole process and
    // not just to the given directory.
    enum Way { ReadOnlyDir, FileSizeLimit };
    WriteBlocker(Way way, const QString& dir) : way_(way), dir_(dir) {
        if (way_ == ReadOnlyDir) {
            ::chmod(QFile::encodeName(dir_).constData(), 0500);
        } else {
            // Writes past the limit fail with EFBIG for any user, root included.
            ::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            // Only the soft limit is lowered. The hard limit stays as it was, which is what allows
            // an unprivileged process to raise the soft one again in the destructor.
            rlimit none = saved_;
            // With a limit of zero each offset counts as past the end, so even the first byte of a
            // new file is refused.
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
    }
    // Undoes just the way that was chosen. The directory gets 0700 back rather than a remembered
    // mode, which is the mode the store itself gives to directories it creates.
    ~WriteBlocker() {
        if (way_ == ReadOnlyDir)
            ::chmod(QFile::encodeName(dir_).constData(), 0700);
        else
            ::setrlimit(RLIMIT_FSIZE, &saved_);
    }

private:
    Way way_;
    QString dir_;
    // Filled and read only in the FileSizeLimit way; with ReadOnlyDir it stays zeroed and must not
    // be passed to setrlimit.
    rlimit saved_{};
};

}  // namespace

// Lets the data table carry the enum through addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(WriteBlocker::Way)

class TestQSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void filePathUnderApplicationName();
    void namesAndValuesRoundTrip_data();
    void namesAndValuesRoundTrip();
    void missingKeysGiveTheDefault();
    void deleteKeyKeepsSectionOfTheSameName();
    void deleteSectionTakesOnlyItsSubtree();
    void fileAndCreatedDirectoriesArePrivate();
    void writesReplaceTheFileAtomically();
    void batchWritesOnceAtCommit();
    void failedWriteLeavesNoTrace_data();
    void failedWriteLeavesNoTrace();
    void unparsableFileIsCopiedBeforeOverwrite();
};

// Nothing is read or written here, so the root does not have to exist.
void TestQSettingsStore::filePathUnderApplicationName() {
    QSettingsStore store(QStringLiteral("/cfg"));
    QCOMPARE(store.FilePath(kSettingsAppName),
             QStringLiteral("/cfg/Quelvo_Programming/Quelvo_Programming.ini"));
}

// Each name is later used as a value, as a key and as part of a section path, so a row has to
// survive three different kinds of escaping.
void TestQSettingsStore::namesAndValuesRoundTrip_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("cyrillic") << QStringLiteral("Иван Петров");
    QTest::newRow("spaces at the ends") << QStringLiteral(" lead and trail ");
    // QSettings takes a slash as its group separator and collapses repeated ones, so unescaped
    // names such as a/b and a//b would turn into nested groups or merge with others.
    QTest::newRow("slash") << QStringLiteral("a/b");
    QTest::newRow("double slash") << QStringLiteral("a//b");
    QTest::newRow("slash at the ends") << QStringLiteral("/a/");
    QTest::newRow("percent") << QStringLiteral("100%");
    // QSettings itself writes escapes of this shape into INI keys. The nine characters must come
    // back as they are and not be decoded to "AA".
    QTest::newRow("percent escape") << QStringLiteral("%U0041%41");
    // QSettings reserves the General section for keys without a group, so a section of that name
    // needs care of its own.
    QTest::newRow("General") << QStringLiteral("General");
    QTest::newRow("ini syntax") << QStringLiteral("x=y;z");
    QTest::newRow("brackets") << QStringLiteral("[x]");
    QTest::newRow("hash") << QStringLiteral("#");
    QTest::newRow("quotes") << QStringLiteral("\"Ann\" 'Bo'");
    QTest::newRow("emoji") << QStringLiteral("Мама 👩‍🦳");
    QTest::newRow("underscores") << QStringLiteral("_1_ __ _005F_");
    // An unquoted comma makes QSettings read a value as a list of strings, and a leading at sign,
    // as in the next row, marks an encoded variant.
    QTest::newRow("commas") << QStringLiteral("a,b, c");
    QTest::newRow("at sign") << QStringLiteral("@Variant(x)");
    QTest::newRow("line break and tab") << QStringLiteral("a\nb\tc");
    // The backslash is the section separator of the store. As part of a section this name adds two
    // levels, while as a key or a value it must stay one piece of text.
    QTest::newRow("nested") << QStringLiteral("Семья\\Мама");
    QTest::newRow("empty segment") << QStringLiteral("a\\\\b");
    QTest::newRow("backslash at the ends") << QStringLiteral("\\a\\");
    QTest::newRow("only a backslash") << QStringLiteral("\\");
}

void TestQSettingsStore::namesAndValuesRoundTrip() {
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString section = kPresetsSection + u'\\' + name;
    {
        // This store is gone before the reading starts, so the stores below hold no state of the
        // object that wrote.
        QSettingsStore store(dir.path());
        QVERIFY(store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("_1_"), name));
        QVERIFY(store.SaveSetting(kSettingsAppName, section, QStringLiteral("C7"), name));
        QVERIFY(store.SaveSetting(kSettingsAppName, section, name, QStringLiteral("k")));
    }
    QSettingsStore live(dir.path());
    Reopened disk(live);
    // The live store may be served from the cache of QSettings, while the copy must be parsed. A
    // fault in the escaping may show up in the second one alone.
    for (const QSettingsStore* store : {&live, disk.store.get()}) {
        QCOMPARE(store->GetSetting(kSettingsAppName, kPresetsSection, QStringLiteral("_1_"), {}),
                 name);
        QCOMPARE(store->GetSetting(kSettingsAppName, section, QStringLiteral("C7"), {}), name);
        QCOMPARE(store->GetSetting(kSettingsAppName, section, name, {}), QStringLiteral("k"));
        // The order of the keys is not part of what is tested, so both lists are sorted before
        // they are compared.
        QStringList keys = store->ChildKeys(kSettingsAppName, section);
        keys.sort();
        QStringList expected{QStringLiteral("C7"), name};
        expected.sort();
        QCOMPARE(keys, expected);
        // The keys written one level or more below must not be listed here, even when the name
        // itself contains separators.
        QCOMPARE(store->ChildKeys(kSettingsAppName, kPresetsSection),
                 QStringList{QStringLiteral("_1_")});
    }
    // Plain names stay readable in the file.
    QVERIFY(ReadAll(live.FilePath(kSettingsAppName)).contains("Lumetra"));
}

void TestQSettingsStore::missingKeysGiveTheDefault() {
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    QCOMPARE(store.GetSetting(kSettingsAppName, kPresetsSection, QStringLiteral("LastIndex"),
                              QStringLiteral("0")),
             QStringLiteral("0"));
    // Stored under A\B, so the reads below can tell an existing empty value from a missing sibling
    // section (A\C) and from a section name used as a key (B in A).
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("A\\B"), QStringLiteral("k"),
                              QStringLiteral("")));
    // An empty stored text is a value, not a missing key.
    QCOMPARE(store.GetSetting(kSettingsAppName, QStringLiteral("A\\B"), QStringLiteral("k"),
                              QStringLiteral("d")),
             QString());
    QCOMPARE(store.GetSetting(kSettingsAppName, QStringLiteral("A\\C"), QStringLiteral("k"),
                              QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(store.GetSetting(kSettingsAppName, QStringLiteral("A"), QStringLiteral("B"),
                              QStringLiteral("d")),
             QStringLiteral("d"));
    QVERIFY(store.ChildKeys(kSettingsAppName, QStringLiteral("X\\Y")).isEmpty());
}

// QSettings::remove also takes what lies below a key, so removing P\Семья\C7 directly would lose
// the C8 stored in the section of that name. The test keeps a key and a section called C7 side by
// side to catch this.
void TestQSettingsStore::deleteKeyKeepsSectionOfTheSameName() {
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    const QString family = QStringLiteral("P\\Семья");
    QVERIFY(store.SaveSetting(kSettingsAppName, family, QStringLiteral("C7"), QStringLiteral("1")));
    QVERIFY(store.SaveSetting(kSettingsAppName, family + QStringLiteral("\\C7"),
                              QStringLiteral("C8"), QStringLiteral("2")));
    QVERIFY(store.DeleteSetting(kSettingsAppName, family, QStringLiteral("C7")));
    // The result tells whether something was deleted: true the first time, false once the key is
    // gone or when its section never existed.
    QVERIFY(!store.DeleteSetting(kSettingsAppName, family, QStringLiteral("C7")));
    QVERIFY(!store.DeleteSetting(kSettingsAppName, QStringLiteral("nowhere"), QStringLiteral("k")));
    Reopened disk(store);
    for (const QSettingsStore* s : {&store, disk.store.get()}) {
        QCOMPARE(s->GetSetting(kSettingsAppName, family, QStringLiteral("C7"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(s->GetSetting(kSettingsAppName, family + QStringLiteral("\\C7"),
                               QStringLiteral("C8"), {}),
                 QStringLiteral("2"));
    }
}

void TestQSettingsStore::deleteSectionTakesOnlyItsSubtree() {
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    const QString one = QStringLiteral("one");
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("P\\A"), QStringLiteral("k"), one));
    QVERIFY(
        store.SaveSetting(kSettingsAppName, QStringLiteral("P\\A\\B"), QStringLiteral("k"), one));
    // P\AB starts with the text P\A without lying below it, so matching by bare prefix would
    // delete it as well. The key A in section P, saved next, covers the same name used as a key.
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("P\\AB"), QStringLiteral("k"), one));
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("P"), QStringLiteral("A"), one));
    QVERIFY(store.DeleteSetting(kSettingsAppName, QStringLiteral("P\\A")));
    QVERIFY(!store.DeleteSetting(kSettingsAppName, QStringLiteral("P\\A")));
    Reopened disk(store);
    const QSettingsStore& s = *disk.store;
    QCOMPARE(s.GetSetting(kSettingsAppName, QStringLiteral("P\\A"), QStringLiteral("k"), {}),
             QString());
    QCOMPARE(s.GetSetting(kSettingsAppName, QStringLiteral("P\\A\\B"), QStringLiteral("k"), {}),
             QString());
    QCOMPARE(s.GetSetting(kSettingsAppName, QStringLiteral("P\\AB"), QStringLiteral("k"), {}), one);
    QCOMPARE(s.GetSetting(kSettingsAppName, QStringLiteral("P"), QStringLiteral("A"), {}), one);
}

void TestQSettingsStore::fileAndCreatedDirectoriesArePrivate() {
    QTemporaryDir dir;
    // Neither fresh nor config exists yet, so the first save has to create both of them and the
    // application directory below.
    const QString config = QDir(dir.path()).filePath(QStringLiteral("fresh/config"));
    QSettingsStore store(config);
    QVERIFY(store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("LastIndex"),
                              QStringLiteral("1")));
    const auto mode = [](const QString& path) {
        // Zeroed, so a path that cannot be examined gives mode 0 and fails the comparison instead
        // of yielding a random value.
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    QCOMPARE(mode(store.FilePath(kSettingsAppName)), 0600u);
    QCOMPARE(mode(QFileInfo(store.FilePath(kSettingsAppName)).absolutePath()), 0700u);
    QCOMPARE(mode(config), 0700u);
    QCOMPARE(mode(QDir(dir.path()).filePath(QStringLiteral("fresh"))), 0700u);
    // A later write keeps it so.
    QVERIFY(store.SaveSetting(kSettingsAppName, kPresetsSection, QStringLiteral("LastIndex"),
                              QStringLiteral("2")));
    // Since a write replaces the file, the mode has to be set on the replacement too and cannot be
    // inherited from the old file.
    QCOMPARE(mode(store.FilePath(kSettingsAppName)), 0600u);
}

void TestQSettingsStore::writesReplaceTheFileAtomically() {
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    const QString path = store.FilePath(kSettingsAppName);
    // While the replacement is being written the old file still exists, so the two cannot share an
    // inode number. An equal number would mean that the old file was reused.
    const auto inode = [&] {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_ino;
    };
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("k"),
                              QStringLiteral("1")));
    const auto before = inode();
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("k"),
                              QStringLiteral("2")));
    // A new file renamed over the old one, never the old one rewritten in place.
    QVERIFY(inode() != before);
}

void TestQSettingsStore::batchWritesOnceAtCommit() {
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("old"),
                              QStringLiteral("1")));
    const QString path = store.FilePath(kSettingsAppName);
    const QByteArray before = ReadAll(path);
    {
        presets::SettingsBatch batch(store, kSettingsAppName);
        // Adds C0 to C39 next to the key old, which is then deleted, so the commit leaves 1 + 40 -
        // 1 = 40 keys.
        for (int i = 0; i < 40; ++i)
            QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"),
                                      u'C' + QString::number(i), QString::number(i)));
        QVERIFY(store.DeleteSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("old")));
        // Visible at once, on disk only after the commit.
        QCOMPARE(store.GetSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("C39"), {}),
                 QStringLiteral("39"));
        // Compared byte by byte while the batch is still open, so a write that slipped through
        // early would show.
        QCOMPARE(ReadAll(path), before);
        QVERIFY(batch.Commit());
    }
    Reopened disk(store);
    QCOMPARE(disk.store->ChildKeys(kSettingsAppName, QStringLiteral("S")).size(), 40);
    // An aborted batch leaves nothing behind, not even for the next successful write.
    {
        presets::SettingsBatch batch(store, kSettingsAppName);
        QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("C0"),
                                  QStringLiteral("changed")));
        // Changes C0 and then drops its whole section. The scope ends without Commit, so both
        // steps have to be undone, which the unrelated write to T then puts to the test on disk.
        QVERIFY(store.DeleteSetting(kSettingsAppName, QStringLiteral("S")));
    }
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("T"), QStringLiteral("k"),
                              QStringLiteral("1")));
    Reopened after(store);
    QCOMPARE(
        after.store->GetSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("C0"), {}),
        QStringLiteral("0"));
    QCOMPARE(after.store->ChildKeys(kSettingsAppName, QStringLiteral("S")).size(), 40);
}

void TestQSettingsStore::failedWriteLeavesNoTrace_data() {
    QTest::addColumn<WriteBlocker::Way>("way");
    QTest::addColumn<bool>("batched");
    QTest::newRow("read-only directory, single") << WriteBlocker::ReadOnlyDir << false;
    QTest::newRow("read-only directory, batch") << WriteBlocker::ReadOnlyDir << true;
    QTest::newRow("file size limit, single") << WriteBlocker::FileSizeLimit << false;
    QTest::newRow("file size limit, batch") << WriteBlocker::FileSizeLimit << true;
}

void TestQSettingsStore::failedWriteLeavesNoTrace() {
    QFETCH(WriteBlocker::Way, way);
    QFETCH(bool, batched);
    // Has to come before any setup: as root the directory would still accept writes, and the
    // expected failures would not happen.
    if (way == WriteBlocker::ReadOnlyDir && ::geteuid() == 0)
        QSKIP("permission bits do not stop root; the file size limit rows cover this user");
    QTemporaryDir dir;
    QSettingsStore store(dir.path());
    const QString section = QStringLiteral("S");
    QVERIFY(
        store.SaveSetting(kSettingsAppName, section, QStringLiteral("kept"), QStringLiteral("1")));
    // The block goes on the directory that holds the file, because replacing the file means
    // creating a new entry there.
    const QString appDir = QFileInfo(store.FilePath(kSettingsAppName)).absolutePath();
    const QByteArray before = ReadAll(store.FilePath(kSettingsAppName));

    // These start as true so that the path not taken stays neutral. With single writes committed
    // remains true, so saved and deleted must both turn false; in a batch those two remain true,
    // so committed must turn false.
    bool saved = true;
    bool deleted = true;
    bool committed = true;
    {
        WriteBlocker blocker(way, appDir);
        if (batched) {
            presets::SettingsBatch batch(store, kSettingsAppName);
            store.SaveSetting(kSettingsAppName, section, QStringLiteral("phantom"),
                              QStringLiteral("x"));
            store.DeleteSetting(kSettingsAppName, section, QStringLiteral("kept"));
            // What the two calls inside the batch return is left unchecked, because a failure may
            // surface as late as the commit.
            committed = batch.Commit();
        } else {
            saved = store.SaveSetting(kSettingsAppName, section, QStringLiteral("phantom"),
                                      QStringLiteral("x"));
            deleted = store.DeleteSetting(kSettingsAppName, section, QStringLiteral("kept"));
        }
    }
    QVERIFY(!saved || !committed);
    QVERIFY(!deleted || !committed);
    // Runs after the blocker has gone, so the file and the live store are examined under normal
    // conditions.
    QCOMPARE(ReadAll(store.FilePath(kSettingsAppName)), before);
    QCOMPARE(
        store.GetSetting(kSettingsAppName, section, QStringLiteral("phantom"), QStringLiteral("-")),
        QStringLiteral("-"));
    QCOMPARE(store.GetSetting(kSettingsAppName, section, QStringLiteral("kept"), {}),
             QStringLiteral("1"));

    // The next write that succeeds carries nothing of the failed one.
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("T"), QStringLiteral("k"),
                              QStringLiteral("1")));
    // Parsed from disk, so a phantom key that had merely been held back and then written along
    // with T would appear in this list.
    Reopened disk(store);
    QCOMPARE(disk.store->ChildKeys(kSettingsAppName, section), QStringList{QStringLiteral("kept")});
}

void TestQSettingsStore::unparsableFileIsCopiedBeforeOverwrite() {
    QTemporaryDir dir;
    // A temporary store is used just to work out the path, so the broken file can be put in place
    // before the tested store exists.
    const QString path = QSettingsStore(dir.path()).FilePath(kSettingsAppName);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The section header lacks its closing bracket, which is a format error for QSettings.
    const QByteArray broken = "[Lumetra\nPresets\\_1_=Anna\n";
    {
        // The inner scope closes the file, so its bytes are flushed before a store looks at it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    QSettingsStore store(dir.path());
    QVERIFY(store.BackupPath(kSettingsAppName).isEmpty());  // reading alone copies nothing
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("k"),
                              QStringLiteral("1")));
    const QString backup = store.BackupPath(kSettingsAppName);
    QVERIFY(backup.startsWith(path + QStringLiteral(".unreadable-")));
    QCOMPARE(ReadAll(backup), broken);
    // In the Qt permission flags these bits are the read, write and execute rights of group and
    // others; the copy must grant none of them.
    QCOMPARE(QFileInfo(backup).permissions() & 0x0077, QFileDevice::Permissions());
    Reopened disk(store);
    QCOMPARE(disk.store->GetSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("k"), {}),
             QStringLiteral("1"));
    // One copy is enough: the next write goes over a file that parses.
    QVERIFY(store.SaveSetting(kSettingsAppName, QStringLiteral("S"), QStringLiteral("k"),
                              QStringLiteral("2")));
    // Counts the copies after two saves. A second one would mean that the replaced file was still
    // taken for unreadable.
    QCOMPARE(QDir(QFileInfo(path).absolutePath())
                 .entryList({QStringLiteral("*.unreadable-*")}, QDir::Files)
                 .size(),
             1);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestQSettingsStore)
#include "tst_qsettings_store.moc"
