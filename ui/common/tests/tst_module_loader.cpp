// The one loader of the program's modules: what it refuses (files, folders and links others
// could change, damaged or cut files, other machines, kinds and versions, no /proc), with
// the message it gives, and that a folder swapped under it never gets foreign code run.

#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "lumetra_config.h"
#include "module_loader.h"

namespace {

// The interface id the guard module is loaded under, and the id LoadInChild asks for when none is
// given.
constexpr char kGuardIid[] = "org.quelvo.Lumetra.LocalGuardFactory/1";
// Stands in the genitive, because the messages put it after the word "модуль", as in "модуль %1
// поврежден".
const QString kTitle = QStringLiteral("защиты от второго запуска");
constexpr uid_t kNobody = 65534;

using Fault = ui::ModuleFailure::Fault;

// A file that can't be opened reads as empty, so a caller that depends on real contents has to
// check for that.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The mode is set after the file is closed, because the mode a file is created with passes through
// the umask and 0666 could end up as 0644.
bool Write(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

int Chmod(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode);
}

// Loads in a child process, so that a module's code cannot touch this one, and tells how it
// ended: the fault's number, 100 when loaded, or 1000 + a signal.
int LoadInChild(const QString& path, const char* iid = kGuardIid) {
    const pid_t child = ::fork();
    // The child leaves through _exit: returning would run the rest of the test a second time, and
    // a plain exit would run the exit handlers copied from the parent.
    if (child == 0) {
        ui::ModuleFailure why;
        QObject* root = ui::LoadModule(path, kTitle, iid, &why);
        ::_exit(root ? 100 : int(why.fault));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A planted constructor shows up as 42 and a death by signal 9 as 1009. The results stay
    // distinct only while no fault is numbered 42 or 100 and all fit the 8 bits of an exit status.
    return WIFSIGNALED(status) ? 1000 + WTERMSIG(status) : WEXITSTATUS(status);
}

}  // namespace

// Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data that
// fills its rows, so the two have to be renamed together.
class TestModuleLoader : public QObject {
    Q_OBJECT

private slots:
    void modesOwnersAndFolders_data();
    void modesOwnersAndFolders();
    void damagedModules_data();
    void damagedModules();
    void withoutProcNothingIsLoaded();
    void modulesLoadedOneAfterAnotherAreEachTheirOwn();
    void aSwappedFolderNeverRunsForeignCode();
};

// The first word of a layout picks the branch in the test, and the rest is an octal mode or a
// variant. Faults travel as int, which a test column takes without registering the enum.
void TestModuleLoader::modesOwnersAndFolders_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("where");  // relative to the test folder; "=" the module itself
    QTest::newRow("as built, 0755") << "plain" << int(Fault::None) << "";
    QTest::newRow("module 0664, its group may write")
        << "file 0664" << int(Fault::OthersCanChange) << "=";
    QTest::newRow("module 0666") << "file 0666" << int(Fault::OthersCanChange) << "=";
    QTest::newRow("module 0646") << "file 0646" << int(Fault::OthersCanChange) << "=";
    QTest::newRow("module of another user") << "file nobody" << int(Fault::OthersCanChange) << "=";
    QTest::newRow("folder 0775, its group may write")
        << "folder 0775" << int(Fault::OthersCanChange) << "above/modules";
    QTest::newRow("folder 0777") << "folder 0777" << int(Fault::OthersCanChange) << "above/modules";
    // In a sticky folder only the owner of an entry, the owner of the folder or root may rename or
    // remove it, so 1777 passes where 0777 is refused.
    QTest::newRow("folder 1777, sticky") << "folder 1777" << int(Fault::None) << "";
    QTest::newRow("folder of another user")
        << "folder nobody" << int(Fault::OthersCanChange) << "above/modules";
    QTest::newRow("a folder above 0777") << "above 0777" << int(Fault::OthersCanChange) << "";
    // Others have no rights at all here: write permission for the group is enough to be refused.
    QTest::newRow("a folder above 0770") << "above 0770" << int(Fault::OthersCanChange) << "";
    QTest::newRow("a folder above 1777, sticky") << "above 1777" << int(Fault::None) << "";
    QTest::newRow("linked from a safe place") << "link" << int(Fault::None) << "";
    QTest::newRow("linked into a folder anyone may write")
        << "link into open" << int(Fault::OthersCanChange) << "open";
    // The target is in order, but the link belongs to someone else, so the link itself is expected
    // to be named.
    QTest::newRow("a link of another user") << "link nobody" << int(Fault::OthersCanChange) << "=";
    QTest::newRow("a link that leads to itself") << "loop" << int(Fault::Unreadable) << "";
    QTest::newRow("no such file") << "missing" << int(Fault::Missing) << "";
    QTest::newRow("a folder") << "is folder" << int(Fault::NotAFile) << "";
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did so
    // would hang on this row.
    QTest::newRow("a FIFO, never waited on") << "fifo" << int(Fault::NotAFile) << "";
}

// Builds above/modules/module.so in a fresh folder, changes the one thing the layout names, then
// loads in this process and compares the failure's fields and texts.
void TestModuleLoader::modesOwnersAndFolders() {
    QFETCH(QString, layout);
    QFETCH(int, fault);
    QFETCH(QString, where);
    if (layout.contains(u"nobody") && ::geteuid() != 0)
        QSKIP("needs root to give a file to another user");
    QTemporaryDir dir;
    // The expected places are built from this path as text, so a symbolic link in the temporary
    // folder's own path has to be resolved first.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    const QString above = base + QStringLiteral("/above");
    const QString modules = above + QStringLiteral("/modules");
    QString path = modules + QStringLiteral("/module.so");
    QVERIFY(QDir().mkpath(modules));
    const QByteArray bytes = ReadAll(QStringLiteral(LOCAL_GUARD_MODULE));
    QVERIFY(!bytes.isEmpty());
    if (layout.startsWith(u"file ")) {
        QVERIFY(Write(path, bytes));
        // "file 0664" loses its first five characters, and "0664" is then read in base 8.
        if (layout == u"file nobody")
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        else
            QCOMPARE(Chmod(path, mode_t(layout.mid(5).toInt(nullptr, 8))), 0);
    } else if (layout.startsWith(u"folder ")) {
        QVERIFY(Write(path, bytes));
        // Only the folder changes hands; the module in it keeps its owner, so the refusal has to
        // come from the folder.
        if (layout == u"folder nobody")
            QCOMPARE(::chown(QFile::encodeName(modules).constData(), kNobody, kNobody), 0);
        else
            QCOMPARE(Chmod(modules, mode_t(layout.mid(7).toInt(nullptr, 8))), 0);
    } else if (layout.startsWith(u"above ")) {
        // These rows leave the expected place empty; it becomes "above" when a fault is expected
        // and stays empty for the sticky folder.
        QVERIFY(Write(path, bytes));
        QCOMPARE(Chmod(above, mode_t(layout.mid(6).toInt(nullptr, 8))), 0);
        where = where.isEmpty() && fault != int(Fault::None) ? QStringLiteral("above") : where;
    } else if (layout.startsWith(u"link")) {
        // All three link layouts come here: the module lies in "real" or "open", and the path to
        // load is only a link to it.
        const QString real = base + (layout == u"link into open" ? QStringLiteral("/open")
                                                                 : QStringLiteral("/real"));
        QVERIFY(QDir().mkpath(real));
        QVERIFY(Write(real + QStringLiteral("/module.so"), bytes));
        if (layout == u"link into open") QCOMPARE(Chmod(real, 0777), 0);
        QVERIFY(QFile::link(real + QStringLiteral("/module.so"), path));
        // lchown changes the link itself; chown would follow it and give away the module instead.
        if (layout == u"link nobody")
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    } else if (layout == u"loop") {
        QVERIFY(QFile::link(path, path));
    } else if (layout == u"is folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (layout == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (layout != u"missing") {
        // Only "plain" gets here. "missing" matches the condition above and leaves the folder
        // empty.
        QVERIFY(Write(path, bytes, 0755));
    }

    ui::ModuleFailure why;
    QObject* root = ui::LoadModule(path, kTitle, kGuardIid, &why);
    QCOMPARE(int(why.fault), fault);
    QCOMPARE(root != nullptr, fault == int(Fault::None));
    // Checked on success too, and for links it is the path asked for, not the file it leads to.
    QCOMPARE(why.path, path);
    if (fault == int(Fault::OthersCanChange)) {
        // "above/modules" becomes the full path of that folder under the base, while "=" stands
        // for the module's own path.
        QCOMPARE(why.where, where == u"=" ? path : base + u'/' + where);
        const QString reason = why.Reason();
        QVERIFY2(reason.contains(QStringLiteral("могут изменить другие пользователи")),
                 qPrintable(reason));
        // A folder has to be named in the reason, since the user could not tell it from the
        // module's path alone.
        if (where != u"=") QVERIFY(reason.contains(why.where));
    }
    if (fault != int(Fault::None)) {
        QVERIFY(why.Reason().contains(kTitle));
        QVERIFY(why.Message().contains(path));
    }
}

// The reason is compared whole, not searched for a part. It is empty for the row that loads, where
// the test stops before comparing it.
void TestModuleLoader::damagedModules_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    const QString cut =
        QStringLiteral("модуль %1 поврежден: файл записан не полностью").arg(kTitle);
    // An empty file has no header to tell how long it should be, so it counts as damaged and not
    // as incomplete.
    QTest::newRow("cut to 0 B") << "cut 0" << int(Fault::Damaged)
                                << QStringLiteral("модуль %1 поврежден").arg(kTitle);
    // 64 bytes are exactly the ELF64 header: the header is whole, but nothing it points to is
    // there.
    QTest::newRow("cut to 64 B") << "cut 64" << int(Fault::Incomplete) << cut;
    QTest::newRow("cut to 1000 B") << "cut 1000" << int(Fault::Incomplete) << cut;
    QTest::newRow("cut to 4 KiB") << "cut 4096" << int(Fault::Incomplete) << cut;
    QTest::newRow("cut to 1 MiB") << "cut 1048576" << int(Fault::Incomplete) << cut;
    // Expected to load: the loader must not insist on the file's exact length.
    QTest::newRow("cut by one byte") << "cut -1" << int(Fault::None) << QString();
    QTest::newRow("text") << "text" << int(Fault::Damaged)
                          << QStringLiteral("модуль %1 поврежден").arg(kTitle);
    QTest::newRow("another processor")
        << "machine" << int(Fault::OtherMachine)
        << QStringLiteral("модуль %1 собран для другого типа компьютера").arg(kTitle);
    QTest::newRow("a program, not a library")
        << "executable" << int(Fault::Damaged) << QStringLiteral("модуль %1 поврежден").arg(kTitle);
    // Another version, another kind and no metadata all give the user this one message.
    const QString other = QStringLiteral("модуль %1 от другой версии программы").arg(kTitle);
    QTest::newRow("another version") << "version" << int(Fault::OtherVersion) << other;
    QTest::newRow("a module of another kind") << "kind" << int(Fault::OtherVersion) << other;
    QTest::newRow("a library with no metadata") << "foreign" << int(Fault::OtherVersion) << other;
}

// A module cut short, as an interrupted upgrade leaves it, is found from its headers before
// anything maps it: the message, never SIGBUS. The windows' module is the one big enough.
void TestModuleLoader::damagedModules() {
    QFETCH(QString, damage);
    QFETCH(int, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/m.so");
    QByteArray bytes = ReadAll(QStringLiteral(LOCAL_GUARD_MODULE));
    const char* iid = kGuardIid;
    if (damage.startsWith(u"cut ")) {
        bytes = ReadAll(QStringLiteral(WINDOWS_MODULE));
        iid = "org.quelvo.Lumetra.WindowsModule/1";
        // "cut 4096" keeps 4096 bytes; "cut -1" is negative and keeps all but the last byte.
        const qsizetype length = damage.mid(4).toLongLong();
        // Without this the cut to 1 MiB could leave the file whole and the row would prove
        // nothing.
        QVERIFY(bytes.size() > 1048576);
        bytes.truncate(length < 0 ? bytes.size() + length : length);
    } else if (damage == u"text") {
        bytes = "not a library\n";
    } else if (damage == u"machine") {
        auto* header = reinterpret_cast<Elf64_Ehdr*>(bytes.data());
        // Picks whichever of the two the build is not, so the file is foreign on both.
        header->e_machine = header->e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    } else if (damage == u"executable") {
        reinterpret_cast<Elf64_Ehdr*>(bytes.data())->e_type = ET_EXEC;
    } else if (damage == u"version") {
        // The version as CBOR writes a short text: its length in the first byte.
        static_assert(sizeof(LUMETRA_VERSION) - 1 < 24);
        // A version of five characters is looked for as the byte 0x65 followed by them. From 24
        // characters on, CBOR puts the length in a separate byte and this pattern would not match.
        const QByteArray ours =
            char(0x60 + sizeof(LUMETRA_VERSION) - 1) + QByteArray(LUMETRA_VERSION);
        QVERIFY(bytes.contains(ours));
        QByteArray changed = ours;
        // Changes the last character and keeps the length, so no offset in the file moves: '3'
        // becomes '4', and '9' becomes '8' because the character after it is not a digit.
        changed.back() = changed.back() == '9' ? '8' : char(changed.back() + 1);
        bytes.replace(ours, changed);
    } else if (damage == u"kind") {
        // The file stays as built; only the interface asked for differs.
        iid = "org.quelvo.Lumetra.WindowsModule/1";
    } else if (damage == u"foreign") {
        // This module's constructor exits with 42, so the child reports 42 instead of the fault if
        // the module is mapped before its metadata is checked.
        bytes = ReadAll(QStringLiteral(FOREIGN_MODULE));
    }
    QVERIFY(Write(path, bytes, 0755));
    // In a child: a cut file that reached the system's loader would end it with SIGBUS.
    QCOMPARE(LoadInChild(path, iid), fault == int(Fault::None) ? 100 : fault);
    // The child hands back only a number, so a refused file is loaded again here for its text. A
    // file that loads stops at this point and never enters this process.
    if (fault == int(Fault::None)) return;
    ui::ModuleFailure why;
    QCOMPARE(ui::LoadModule(path, kTitle, iid, &why), nullptr);
    QCOMPARE(why.Reason(), reason);
}

// Without /proc the descriptor that was checked cannot be handed to the system's loader: the
// module is refused, and the message names it from "/".
void TestModuleLoader::withoutProcNothingIsLoaded() {
    QTemporaryDir dir;
    ui::ModuleLoadOptions options;
    // Nothing creates this folder, so looking up a descriptor in it fails as it would without
    // /proc.
    options.descriptorFolder = dir.filePath(QStringLiteral("no-proc/self/fd"));
    ui::ModuleFailure why;
    // A relative path is passed on purpose, to show that the message makes it absolute.
    const QString relative = QDir::current().relativeFilePath(QStringLiteral(LOCAL_GUARD_MODULE));
    QVERIFY(!QFileInfo(relative).isAbsolute());
    QCOMPARE(ui::LoadModule(relative, kTitle, kGuardIid, &why, options), nullptr);
    QCOMPARE(why.fault, Fault::NoProc);
    QVERIFY(why.Reason().contains(QStringLiteral("/proc")));
    const QString absolute =
        QDir::cleanPath(QFileInfo(QStringLiteral(LOCAL_GUARD_MODULE)).absoluteFilePath());
    QVERIFY2(why.Message().contains(QStringLiteral("«") + absolute + QStringLiteral("»")),
             qPrintable(why.Message()));
}

// Each module is loaded through its own descriptor's name; a later module whose descriptor
// got the same number must still be itself, not the one loaded before.
void TestModuleLoader::modulesLoadedOneAfterAnotherAreEachTheirOwn() {
    const pid_t child = ::fork();
    if (child == 0) {
        // The child exits with 0 only if both roots exist, differ and answer to their own
        // interface; otherwise with 1 plus the fault's number.
        ui::ModuleFailure why;
        QObject* guard =
            ui::LoadModule(QStringLiteral(LOCAL_GUARD_MODULE), kTitle, kGuardIid, &why);
        // qt_metacast accepts an interface's id as well as a class name and gives null for one the
        // object does not implement.
        constexpr char kWindowsIid[] = "org.quelvo.Lumetra.WindowsModule/1";
        QObject* windows =
            ui::LoadModule(QStringLiteral(WINDOWS_MODULE), kTitle, kWindowsIid, &why);
        ::_exit(guard && guard->qt_metacast(kGuardIid) && windows && windows != guard &&
                        windows->qt_metacast(kWindowsIid)
                    ? 0
                    : 1 + int(why.fault));
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

// Another user who may write a folder above the module swaps the module's folder with their
// own, over and over (renameat2 RENAME_EXCHANGE), while the program loads: their code never
// runs, whichever folder each look-up meets.
void TestModuleLoader::aSwappedFolderNeverRunsForeignCode() {
    QTemporaryDir dir;
    const QString open = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/open");
    const QString ours = open + QStringLiteral("/modules");
    const QString theirs = open + QStringLiteral("/theirs");
    QVERIFY(QDir().mkpath(ours) && QDir().mkpath(theirs));
    // Both folders lie under this one, so its mode is reason enough to refuse whichever of them is
    // met.
    QCOMPARE(Chmod(open, 0777), 0);
    QVERIFY(
        Write(ours + QStringLiteral("/module.so"), ReadAll(QStringLiteral(LOCAL_GUARD_MODULE))));
    QVERIFY(Write(theirs + QStringLiteral("/module.so"), ReadAll(QStringLiteral(FOREIGN_MODULE))));
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
        const QByteArray a = QFile::encodeName(ours), b = QFile::encodeName(theirs);
        // The exchange is atomic, so the module's path exists at every moment and no round can end
        // as Missing.
        for (;;) ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    }
    // Counts how often each result of LoadInChild came up.
    QMap<int, int> ends;
    for (int i = 0; i < 60; ++i) ++ends[LoadInChild(ours + QStringLiteral("/module.so"))];
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    QCOMPARE(ends.value(42), 0);
    // Stricter than the line before: a single load, crash or other fault in the 60 rounds adds a
    // key and fails the test.
    QCOMPARE(ends.keys(), QList<int>{int(Fault::OthersCanChange)});
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestModuleLoader)
#include "tst_module_loader.moc"
