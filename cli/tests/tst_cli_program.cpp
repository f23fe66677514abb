// The real program on the command line: no display, exit codes, atomic output, bounded memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "lumetra_config.h"

extern char** environ;

namespace {

const QString kHeader =
    QStringLiteral("sex,age,mass,systolic,diastolic,breath_hold,balance,rating,statements");
const QString kRow = QStringLiteral("m,20,65,110,80,10,3,1,000000000000000000000000000");

struct Run {
    int code = -1;
    QString out;
    QString err;
};

Run Lumetra(const QStringList& args, const QByteArray& input = {},
            const QString& program = QStringLiteral(PROGRAM_PATH)) {
    QProcess p;
    // Nothing to draw on: the command line must not need it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A small tmpfs of its own, when the test may mount one (as root).
class SmallDisk {
public:
    explicit SmallDisk(QString where) : where_(std::move(where)) {
        QDir().mkpath(where_);
        mounted_ =
            ::mount("lumetra-test", Path().constData(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(Path().constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool MakeReadOnly() {
        return ::mount(nullptr, Path().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray Path() const { return QFile::encodeName(where_); }
    QString where_;
    bool mounted_ = false;
};

// Peak resident memory of one run of the program, in KiB.
constexpr int kRowsRejected = 3;

long PeakKib(const QStringList& args, int code = 0) {
    QList<QByteArray> bytes{QByteArray(PROGRAM_PATH)};
    for (const QString& a : args) bytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, PROGRAM_PATH, &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != code) {
        return -1;
    }
    return usage.ru_maxrss;
}

}  // namespace

class TestCliProgram : public QObject {
    Q_OBJECT

private slots:
    void versionAndHelp() {
        const Run v = Lumetra({QStringLiteral("--version")});
        QCOMPARE(v.code, 0);
        QCOMPARE(v.out, QStringLiteral(LUMETRA_APP_NAME " " LUMETRA_VERSION "\n"));

        const Run h = Lumetra({QStringLiteral("-h")});
        QCOMPARE(h.code, 0);
        QVERIFY(h.out.startsWith(QStringLiteral("Использование: lumetra [параметры]")));
        // The manual documents every option the help lists.
        const QString manual = QString::fromUtf8(ReadFile(QStringLiteral(MANUAL_PATH)));
        const QRegularExpression option(QStringLiteral("--([a-z]+)"));
        int seen = 0;
        for (const auto& m : option.globalMatch(h.out)) {
            ++seen;
            QVERIFY2(manual.contains(QStringLiteral("\\-\\-") + m.captured(1)),
                     qPrintable(m.captured(0)));
        }
        QVERIFY(seen >= 5);
        for (const QString& line : h.out.split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() <= 80, qPrintable(line));
        }
    }

    void commandLineMapsQtCoreAlone() {
        // A batch waiting for its input: what the process has mapped by then.
        QProcess p;
        p.start(QStringLiteral(PROGRAM_PATH), {QStringLiteral("--batch"), QStringLiteral("-")});
        QVERIFY(p.waitForStarted());
        p.write((kHeader + QLatin1Char('\n')).toUtf8());
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        QByteArray mapped;
        // Once Qt Core is there, the process has reached main and reads its input.
        QTRY_VERIFY_WITH_TIMEOUT(
            maps.open(QIODevice::ReadOnly) &&
                (mapped = maps.readAll(), maps.close(), mapped.contains("libQt6Core.so")),
            20000);
        QTest::qWait(200);
        QVERIFY(maps.open(QIODevice::ReadOnly));
        mapped = maps.readAll();
        for (const char* library : {"libQt6Gui.so", "libQt6Widgets.so", "libQt6Svg.so",
                                    "libQt6Network.so", "libsqlite3.so", "libxcb.so", "/modules/"})
            QVERIFY2(!mapped.contains(library), library);
        p.write((kRow + QLatin1Char('\n')).toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("51.4100"));
    }

    void wrongCommandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown") << QStringList{QStringLiteral("--bogus")}
                                 << QStringLiteral("неизвестный параметр «bogus»");
        QTest::newRow("stray") << QStringList{QStringLiteral("file.csv")}
                               << QStringLiteral("лишний аргумент «file.csv»");
        QTest::newRow("output alone")
            << QStringList{QStringLiteral("--output"), QStringLiteral("x")}
            << QStringLiteral("только вместе с --batch");
        QTest::newRow("format") << QStringList{QStringLiteral("--batch"), QStringLiteral("-"),
                                               QStringLiteral("--format"), QStringLiteral("xml")}
                                << QStringLiteral("неизвестный формат «xml»");
        QTest::newRow("no value") << QStringList{QStringLiteral("--batch")}
                                  << QStringLiteral("у параметра «--batch» нет значения");
        QTest::newRow("value for a flag")
            << QStringList{QStringLiteral("--version=2")}
            << QStringLiteral("у параметра «--version» не бывает значения");
        const QString in = QStringLiteral("-");
        QTest::newRow("batch twice")
            << QStringList{QStringLiteral("--batch"), in, QStringLiteral("--batch"), in}
            << QStringLiteral("параметр --batch указан несколько раз");
        QTest::newRow("output twice, two spellings")
            << QStringList{QStringLiteral("--batch"), in, QStringLiteral("-o"),
                           QStringLiteral("a.csv"), QStringLiteral("--output=b.csv")}
            << QStringLiteral("параметр --output указан несколько раз");
        QTest::newRow("format twice")
            << QStringList{QStringLiteral("--batch"), in, QStringLiteral("--format"),
                           QStringLiteral("csv"), QStringLiteral("--format=json")}
            << QStringLiteral("параметр --format указан несколько раз");
        QTest::newRow("empty output")
            << QStringList{QStringLiteral("--batch"), in, QStringLiteral("--output=")}
            << QStringLiteral("у параметра --output пустое имя файла");
        QTest::newRow("empty input") << QStringList{QStringLiteral("--batch=")}
                                     << QStringLiteral("у параметра --batch пустое имя файла");
    }
    // A wrong command line is found before anything is read or computed.
    void wrongCommandLines() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = Lumetra(args, (kHeader + QStringLiteral("\nm,1\n")).toUtf8());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("строка 2")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }

    void batchFromStandardInput() {
        const QByteArray input = (kHeader + QLatin1Char('\n') + kRow + QLatin1Char('\n')).toUtf8();
        const Run r = Lumetra({QStringLiteral("--batch"), QStringLiteral("-")}, input);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, kHeader +
                            QStringLiteral(",biological_age,due_biological_age,difference,"
                                           "band,verdict\n") +
                            kRow +
                            QStringLiteral(",51.4100,31.1800,20.2300,5,Ускоренное "
                                           "старение.\n"));
        QVERIFY(r.err.isEmpty());
    }

    // The output file is replaced only by a complete result and never left half written.
    void outputIsAtomic() {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        WriteFile(out, "old result\n");

        WriteFile(in, "no,header,here\n1,2,3\n");
        Run r = Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), out});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("нет столбцов")), qPrintable(r.err));
        QCOMPARE(ReadFile(out), QByteArray("old result\n"));

        r = Lumetra({QStringLiteral("--batch"), dir.filePath(QStringLiteral("none.csv")),
                     QStringLiteral("--output"), dir.filePath(QStringLiteral("new.csv"))});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("файл или папка не найдены")), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("new.csv"))));

        WriteFile(in, (kHeader + QLatin1Char('\n') + kRow + QStringLiteral("\nm,1\n") + kRow +
                       QLatin1Char('\n'))
                          .toUtf8());
        r = Lumetra({QStringLiteral("--batch"), in, QStringLiteral("--output"), out,
                     QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(QStringLiteral("строка 3: столбцов 2, а в заголовке 9")),
                 qPrintable(r.err));
        QCOMPARE(ReadFile(out).count('\n'), 2);
        QVERIFY(ReadFile(out).startsWith("{\"sex\":\"m\",\"age\":20,"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left over
    }

    // Only regular files are replaced by a finished copy: a pipe given as --output is written
    // into, and stays a pipe; a link stays a link, and its target gets the result.
    void outputIntoAPipeAndThroughALink() {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        WriteFile(in, (kHeader + QLatin1Char('\n') + kRow + QLatin1Char('\n')).toUtf8());
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QProcess p;
        p.start(QStringLiteral(PROGRAM_PATH), {QStringLiteral("--batch"), in, QStringLiteral("-o"),
                                               QString::fromLocal8Bit(fifo)});
        QByteArray got;
        char buffer[4096];
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000) {
            const ssize_t n = ::read(reader, buffer, sizeof buffer);
            if (n > 0) got.append(buffer, n);
            if (p.state() == QProcess::NotRunning && n <= 0) break;
            if (n <= 0) p.waitForFinished(20);
        }
        ::close(reader);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(got.endsWith(",51.4100,31.1800,20.2300,5,Ускоренное старение.\n"),
                 got.constData());
        struct stat st {};
        QCOMPARE(::lstat(fifo.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));

        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QString link = dir.filePath(QStringLiteral("link.csv"));
        WriteFile(target, "old\n");
        QVERIFY(QFile::link(target, link));
        QCOMPARE(Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), link}).code, 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(ReadFile(target).startsWith("sex,age,"));
    }

    void aFullDiskIsAFailure() {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(PROGRAM_PATH), {QStringLiteral("--batch"), QStringLiteral("-")});
        QVERIFY(p.waitForStarted());
        p.write((kHeader + QLatin1Char('\n') + kRow + QLatin1Char('\n')).toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("не удалось записать результат: на диске нет места")),
                 qPrintable(err));
    }

    // Each way a file can fail is named with its reason in Russian; the old result stays as it
    // was, and nothing of the program's is left beside it.
    void fileFailures_data() {
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder")
            << QStringLiteral("«%1/none/out.csv»: файл или папка не найдены");
        QTest::newRow("output is a folder") << QStringLiteral("«%1/old»: это папка, а не файл");
        QTest::newRow("full device")
            << QStringLiteral("не удалось записать результат: на диске нет места");
        QTest::newRow("full disk")
            << QStringLiteral("не удалось записать результат: на диске нет места");
        QTest::newRow("read-only disk")
            << QStringLiteral("не удалось создать файл «%1/old»: диск доступен только для чтения");
        QTest::newRow("folder not writable")
            << QStringLiteral("не удалось создать файл «%1/new.csv»: нет прав доступа");
        QTest::newRow("file not writable")
            << QStringLiteral("не удалось создать файл «%1/old»: нет прав доступа");
        QTest::newRow("input not readable")
            << QStringLiteral("не удалось открыть файл «%1/in.csv»: нет прав доступа");
    }
    void fileFailures() {
        QFETCH(QString, reason);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        QTemporaryDir scratch;
        QString dir = scratch.path();
        QByteArray table = (kHeader + QLatin1Char('\n')).toUtf8();
        for (int i = 0; i < 3000; ++i) table += (kRow + QLatin1Char('\n')).toUtf8();
        const QString in = scratch.filePath(QStringLiteral("in.csv"));
        WriteFile(in, table);

        QStringList prefix;  // a second user's run, when the row needs one
        std::unique_ptr<SmallDisk> disk;
        const bool root = ::geteuid() == 0;
        if (row.contains(QStringLiteral("disk"))) {
            if (!root) QSKIP("a disk of its own needs root");
            dir = scratch.filePath(QStringLiteral("disk"));
            disk = std::make_unique<SmallDisk>(dir);
            QVERIFY(disk->mounted());
        }
        if (row.contains(QStringLiteral("writable")) || row.contains(QStringLiteral("readable"))) {
            if (!root) QSKIP("a second user needs root");
            prefix = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), QStringLiteral(PROGRAM_PATH)};
            QVERIFY(QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
            if (row == QStringLiteral("input not readable")) {
                QVERIFY(QFile::setPermissions(in, QFile::ReadOwner | QFile::WriteOwner));
            }
        }
        const QString old = dir + QStringLiteral("/old");
        if (row == QStringLiteral("output is a folder")) {
            QVERIFY(QDir().mkdir(old));
        } else {
            WriteFile(old, "old result\n");
        }
        if (row == QStringLiteral("file not writable")) {
            QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadOther));
            QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::WriteOther));
        }
        if (row == QStringLiteral("read-only disk")) QVERIFY(disk->MakeReadOnly());

        QString output = old;
        if (row == QStringLiteral("missing folder")) output = dir + QStringLiteral("/none/out.csv");
        if (row == QStringLiteral("folder not writable")) output = dir + QStringLiteral("/new.csv");
        if (row == QStringLiteral("full device")) output = QStringLiteral("/dev/full");
        const QStringList args = {QStringLiteral("--batch"), in, QStringLiteral("--output"),
                                  output};
        const Run r = prefix.isEmpty() ? Lumetra(args)
                                       : Lumetra(prefix + args, {}, QStringLiteral("setpriv"));
        QCOMPARE(r.code, 2);
        if (reason.contains(QStringLiteral("%1"))) reason = reason.arg(dir);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        if (row != QStringLiteral("output is a folder")) {
            QCOMPARE(ReadFile(old), QByteArray("old result\n"));
        }
        QStringList expected = {QStringLiteral("old")};
        if (dir == scratch.path()) expected.prepend(QStringLiteral("in.csv"));
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 expected);
    }

    // The replacement keeps the old file's permissions; a new file gets those the umask allows.
    void replacedFileKeepsItsPermissions() {
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        WriteFile(in, (kHeader + QLatin1Char('\n') + kRow + QLatin1Char('\n')).toUtf8());
        const QString old = dir.filePath(QStringLiteral("old.csv"));
        WriteFile(old, "old\n");
        const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(old, owner));
        QCOMPARE(Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), old}).code, 0);
        QVERIFY(ReadFile(old).startsWith("sex,age,"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(old).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);

        const QString fresh = dir.filePath(QStringLiteral("new.csv"));
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), fresh}).code, 0);
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0666u & ~mask);
    }

    // A run killed half way leaves the old result and no file of its own.
    void aKilledRunLeavesNothing() {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        WriteFile(out, "old result\n");
        QProcess p;
        p.start(QStringLiteral(PROGRAM_PATH),
                {QStringLiteral("--batch"), QStringLiteral("-"), QStringLiteral("-o"), out});
        QVERIFY(p.waitForStarted());
        QByteArray rows = (kHeader + QLatin1Char('\n')).toUtf8();
        for (int i = 0; i < 30000; ++i) rows += (kRow + QLatin1Char('\n')).toUtf8();
        p.write(rows);  // more than one output block, then the input stays open
        QVERIFY(p.waitForBytesWritten(20000));
        QTest::qWait(300);
        QCOMPARE(p.state(), QProcess::Running);
        p.kill();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("out.csv")});
        QCOMPARE(ReadFile(out), QByteArray("old result\n"));
    }

    void directoryAsInput() {
        QTemporaryDir dir;
        const Run r = Lumetra({QStringLiteral("--batch"), dir.path()});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("это папка, а не файл")), qPrintable(r.err));
    }

    // Twenty times the rows, the same memory: rows are streamed, not collected; and a field of
    // 48 MiB is read to its end, not kept. The tables are written in blocks: a child's peak
    // counts its parent's peak at the moment it starts, so this process must stay small.
    void memoryDoesNotGrowWithTheFile() {
        QTemporaryDir dir;
        auto make = [&](const QString& name, const QByteArray& head, int blocks,
                        const QByteArray& tail) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly)) return QString();
            f.write(head);
            const QByteArray block = (kRow + QLatin1Char('\n')).toUtf8().repeated(1000);
            for (int i = 0; i < blocks; ++i) f.write(block);
            f.write(tail);
            return f.fileName();
        };
        const QByteArray header = (kHeader + QLatin1Char('\n')).toUtf8();
        const QString small = make(QStringLiteral("small.csv"), header, 20, {});
        const QString large = make(QStringLiteral("large.csv"), header, 400, {});
        const QString field =
            make(QStringLiteral("field.csv"),
                 (kHeader + QStringLiteral(",note\n") + kRow + QStringLiteral(",\"")).toUtf8(),
                 1000, (QStringLiteral("\"\n") + kRow + QStringLiteral(",after\n")).toUtf8());
        const long a = PeakKib({QStringLiteral("--batch"), small});
        const long b = PeakKib({QStringLiteral("--batch"), large});
        const long c = PeakKib({QStringLiteral("--batch"), field}, kRowsRejected);
        QVERIFY(a > 0 && b > 0 && c > 0);
        qInfo(
            "peak memory: %ld KiB for 20000 rows, %ld KiB for 400000, %ld KiB with a field of "
            "48 MiB",
            a, b, c);
        QVERIFY2(b < a + 4096, qPrintable(QStringLiteral("%1 KiB → %2 KiB").arg(a).arg(b)));
        QVERIFY2(c < a + 4096, qPrintable(QStringLiteral("%1 KiB → %2 KiB").arg(a).arg(c)));
    }
};

QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cli_program.moc"
