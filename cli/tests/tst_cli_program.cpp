// The real program on the command line: no display, exit codes, atomic output, bounded memory.
#include <fcntl.h>
#include <spawn.h>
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

Run Lumetra(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    // Nothing to draw on: the command line must not need it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PROGRAM_PATH), args);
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

// Peak resident memory of one run of the program, in KiB.
long PeakKib(const QStringList& args) {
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
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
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
                                  << QStringLiteral("неверная командная строка");
    }
    void wrongCommandLines() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = Lumetra(args);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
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
        QVERIFY2(r.err.contains(QStringLiteral("нет такого файла")), qPrintable(r.err));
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
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("нет места")));
    }

    void directoryAsInput() {
        QTemporaryDir dir;
        const Run r = Lumetra({QStringLiteral("--batch"), dir.path()});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("это каталог")), qPrintable(r.err));
    }

    // Twenty times the rows, the same memory: rows are streamed, not collected.
    void memoryDoesNotGrowWithTheFile() {
        QTemporaryDir dir;
        auto make = [&](const QString& name, int rows) {
            QByteArray text = (kHeader + QLatin1Char('\n')).toUtf8();
            const QByteArray row = (kRow + QLatin1Char('\n')).toUtf8();
            text.reserve(text.size() + row.size() * rows);
            for (int i = 0; i < rows; ++i) text += row;
            WriteFile(dir.filePath(name), text);
            return dir.filePath(name);
        };
        const QString small = make(QStringLiteral("small.csv"), 20000);
        const QString large = make(QStringLiteral("large.csv"), 400000);
        const long a = PeakKib({QStringLiteral("--batch"), small});
        const long b = PeakKib({QStringLiteral("--batch"), large});
        QVERIFY(a > 0 && b > 0);
        qInfo("peak memory: %ld KiB for 20000 rows, %ld KiB for 400000", a, b);
        QVERIFY2(b < a + 4096, qPrintable(QStringLiteral("%1 KiB → %2 KiB").arg(a).arg(b)));
    }
};

QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cli_program.moc"
