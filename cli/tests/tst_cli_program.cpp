// The real program on the command line: no display, exit codes, atomic output, bounded memory.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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
#include <algorithm>
#include <memory>

#include "lumetra_config.h"

// POSIX leaves this declaration to the program. It has to stay outside the unnamed namespace,
// where it would name a different variable, internal to this source.
extern char** environ;

namespace {

// Text shared by the tests below; each adds its own line ends and extra columns.
const QString kHeader =
    QStringLiteral("sex,age,mass,systolic,diastolic,breath_hold,balance,rating,statements");
// A valid row of 49 characters, 50 bytes with its line end, on which the sizes below are based.
// Its result is 51.4100, 31.1800, 20.2300, band 5.
const QString kRow = QStringLiteral("m,20,65,110,80,10,3,1,000000000000000000000000000");

// The outcome of one run. The code stays -1 when the program could not be started or ended by a
// signal, which no expected exit code matches.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Runs a program to its end with the given input and collects both of its outputs. The program is
// a parameter so that a test can start it through another one, as fileFailures does with setpriv.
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
    // Ends the input. A batch reading standard input would otherwise go on waiting for more rows.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Writes a whole file; it is flushed and closed when f goes out of scope, so a program started
// afterwards sees all the bytes. A QVERIFY that fails here records the failure but returns from
// this helper only, not from the test that called it.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one, and it shows up readably
// when a comparison fails.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A small tmpfs of its own, when the test may mount one (as root).
class SmallDisk {
public:
    // Creates the mount point and mounts 64 KiB of tmpfs on it. A refused mount does not throw;
    // the caller has to ask mounted() before relying on the size.
    explicit SmallDisk(QString where) : where_(std::move(where)) {
        QDir().mkpath(where_);
        mounted_ =
            ::mount("lumetra-test", Path().constData(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    }
    ~SmallDisk() {
        // A detached mount leaves the folder at once, even if some file in it is still open. This
        // must happen before the temporary folder around it is deleted, so a SmallDisk has to be
        // declared after that folder.
        if (mounted_) ::umount2(Path().constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Remounts the same disk, so files written to it before stay and can still be read. Anything
    // the test needs there has to be written first.
    bool MakeReadOnly() {
        return ::mount(nullptr, Path().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    // The bytes live until the end of the full expression, which covers the mount call that takes
    // their pointer.
    QByteArray Path() const { return QFile::encodeName(where_); }
    QString where_;
    bool mounted_ = false;
};

// Peak resident memory of one run of the program, in KiB.
constexpr int kRowsRejected = 3;

// Runs the program with its standard output discarded and returns its peak resident memory in KiB,
// the unit Linux uses for ru_maxrss. It returns -1 if the program cannot be started, dies by a
// signal or ends with an exit code other than the given one, so callers must check for a positive
// figure before comparing.
long PeakKib(const QStringList& args, int code = 0) {
    QList<QByteArray> bytes{QByteArray(PROGRAM_PATH)};
    for (const QString& a : args) bytes << a.toLocal8Bit();
    // The pointers lead into bytes, which is complete by now and outlives the spawn. The list
    // starts with the program's own path, as argv[0], and must end with a null pointer.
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
    // wait4 reports the usage of this one child. Figures for all children together would keep the
    // highest peak of any earlier run.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != code) {
        return -1;
    }
    return usage.ru_maxrss;
}

// A run of the program with its arguments as bytes and chosen standard streams: each of 0, 1
// and 2 closed, or opened onto a file of the test's. The environment has no display.
struct Spawned {
    // Both fields stay -1 if the program could not be started at all.
    int code = -1;   // -1: killed, or still running at the deadline
    qint64 ms = -1;  // how long it ran
};

// An empty file name means /dev/null. A descriptor listed in closed is closed even if a file is
// named for it, and that file is then not created.
struct Streams {
    QList<int> closed;    // descriptors closed when the program starts
    QByteArray input;     // standard input's file, when not closed
    QByteArray output;    // standard output's file, when not closed
    QByteArray error;     // standard error's file, when not closed
    bool append = false;  // the output file is opened to append, as >> does
};

// Starts the program directly, without QProcess, which always gives its child open standard
// streams and takes arguments as text. It then waits for the end or the deadline, whichever comes
// first.
Spawned SpawnProgram(const QList<QByteArray>& args, const Streams& streams, int deadline_ms) {
    QList<QByteArray> bytes{QByteArray(PROGRAM_PATH)};
    bytes += args;
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> env_bytes;
    // Copies the environment without the three display variables. The copy goes to the child; the
    // test process keeps its own.
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("DISPLAY=") || entry.startsWith("WAYLAND_DISPLAY=") ||
            entry.startsWith("QT_QPA_PLATFORM=")) {
            continue;
        }
        env_bytes.push_back(entry);
    }
    // These pointers lead into env_bytes, so that vector must be complete before they are taken
    // and must live until the spawn.
    std::vector<char*> envp;
    for (QByteArray& e : env_bytes) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray null("/dev/null");
    // The paths are references: null and the members of streams are both const QByteArray, so the
    // choice makes no temporary that could die early. Standard output is either appended to or
    // emptied when opened. Appending matters if it is the input table, which would otherwise be
    // emptied before the program runs.
    const struct {
        int fd;
        const QByteArray& path;
        int flags;
    } opens[] = {
        {0, streams.input.isEmpty() ? null : streams.input, O_RDONLY},
        {1, streams.output.isEmpty() ? null : streams.output,
         O_WRONLY | O_CREAT | (streams.append ? O_APPEND : O_TRUNC)},
        {2, streams.error.isEmpty() ? null : streams.error, O_WRONLY | O_CREAT | O_TRUNC},
    };
    for (const auto& o : opens) {
        if (streams.closed.contains(o.fd)) {
            // The program starts without this descriptor, so the next file it opened could receive
            // the number.
            posix_spawn_file_actions_addclose(&actions, o.fd);
        } else {
            posix_spawn_file_actions_addopen(&actions, o.fd, o.path.constData(), o.flags, 0644);
        }
    }
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // The result is an error number, not -1 with errno. It is kept so that the file actions are
    // released on success and failure alike.
    const int failed = posix_spawn(&pid, PROGRAM_PATH, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return {};
    int status = 0;
    // With WNOHANG, 0 means that the child is still running. The loop asks about every 2 ms, so
    // the measured time is that much coarser.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (timer.elapsed() > deadline_ms) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The killed child has been waited for, so no zombie is left. The time returned is at
            // least the deadline.
            return {-1, timer.elapsed()};
        }
        ::usleep(2000);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, timer.elapsed()};
}

// The bytes the file system uses for a name, as needed by link, the spawn and raw arguments.
QByteArray Bytes(const QString& path) { return QFile::encodeName(path); }

// A folder's names as bytes, sorted: QDir reads them as text, which loses what is not UTF-8.
QList<QByteArray> RawNames(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name != "." && name != "..") names << name;
        }
        ::closedir(d);
    }
    // readdir gives no particular order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it fills the table of rows for the slot of the same name, which then runs once per row and takes
// its values with QFETCH.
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
        // Finds the long options in the help text. The manual is roff source, where a hyphen is
        // written \-, so --batch is looked up as \-\-batch.
        const QRegularExpression option(QStringLiteral("--([a-z]+)"));
        int seen = 0;
        for (const auto& m : option.globalMatch(h.out)) {
            ++seen;
            QVERIFY2(manual.contains(QStringLiteral("\\-\\-") + m.captured(1)),
                     qPrintable(m.captured(0)));
        }
        // Without a lower limit, a pattern that matched nothing would let the loop above pass
        // without checking a single option.
        QVERIFY(seen >= 5);
        // Help lines must fit a terminal of 80 columns.
        for (const QString& line : h.out.split(QLatin1Char('\n'))) {
            QVERIFY2(line.size() <= 80, qPrintable(line));
        }
    }

    // The header is sent but the input is left open, so the program cannot finish while its memory
    // map is examined.
    void commandLineMapsQtCoreAlone() {
        // A batch waiting for its input: what the process has mapped by then.
        QProcess p;
        p.start(QStringLiteral(PROGRAM_PATH), {QStringLiteral("--batch"), QStringLiteral("-")});
        QVERIFY(p.waitForStarted());
        p.write((kHeader + QLatin1Char('\n')).toUtf8());
        // The condition below may be tried many times. It closes the file after each reading,
        // because opening a QFile that is already open fails.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
        QByteArray mapped;
        // Once Qt Core is there, the process has reached main and reads its input.
        QTRY_VERIFY_WITH_TIMEOUT(
            maps.open(QIODevice::ReadOnly) &&
                (mapped = maps.readAll(), maps.close(), mapped.contains("libQt6Core.so")),
            20000);
        // Qt Core may be mapped before anything else the program would load. The pause gives such
        // libraries time to appear before the map is read again.
        QTest::qWait(200);
        QVERIFY(maps.open(QIODevice::ReadOnly));
        mapped = maps.readAll();
        for (const char* library : {"libQt6Gui.so", "libQt6Widgets.so", "libQt6Svg.so",
                                    "libQt6Network.so", "libsqlite3.so", "libxcb.so", "/modules/"})
            QVERIFY2(!mapped.contains(library), library);
        // The same process now gets a row and has to compute it, which shows that it was a working
        // batch that did without these libraries.
        p.write((kRow + QLatin1Char('\n')).toUtf8());
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("51.4100"));
    }

    // Each row is a command line that must be refused and a part of the message. Repeated options
    // are caught across spellings: -o and --output= count as the same one. An empty name after =
    // is a different error from a value that is absent.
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

    // The whole path with nothing to complain about: exit code 0, an empty standard error, and
    // output equal to the last character, including the Russian verdict in UTF-8.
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
        // Three runs. A table without the right header and an input that does not exist both end
        // with code 2 and leave the output alone: the old file keeps its text, and a new one is
        // not created. A table with one bad row ends with code 3, and there the result does
        // replace the old file.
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
        // Two good rows make two JSON objects, one to a line, and there is no header line. The
        // output is shorter than the table but complete.
        QCOMPARE(ReadFile(out).count('\n'), 2);
        QVERIFY(ReadFile(out).startsWith("{\"sex\":\"m\",\"age\":20,"));
        // The two files are in.csv and out.csv.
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
        // The reading end is opened first. Without O_NONBLOCK this call would wait for a writer,
        // and the program that will write has not been started yet.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QProcess p;
        p.start(QStringLiteral(PROGRAM_PATH), {QStringLiteral("--batch"), in, QStringLiteral("-o"),
                                               QString::fromLocal8Bit(fifo)});
        QByteArray got;
        char buffer[4096];
        QElapsedTimer timer;
        timer.start();
        // read gives 0 while nobody has the pipe open for writing and -1 while a writer has it
        // open but has sent nothing, so neither means the end by itself. The loop stops when the
        // program has ended and a read brings nothing more. QProcess learns of the end inside
        // waitForFinished, so data still in the pipe is fetched by the next pass.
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
        // lstat looks at the name itself. Had the program renamed a finished copy over it, a
        // regular file would be here now.
        struct stat st {};
        QCOMPARE(::lstat(fifo.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));

        const QString target = dir.filePath(QStringLiteral("target.csv"));
        const QString link = dir.filePath(QStringLiteral("link.csv"));
        WriteFile(target, "old\n");
        // The first argument is the existing file, the second the new link. Renaming a copy onto
        // the link would turn it into a regular file and leave the target with its old text; the
        // checks below exclude both.
        QVERIFY(QFile::link(target, link));
        QCOMPARE(Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), link}).code, 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(ReadFile(target).startsWith("sex,age,"));
    }

    void aFullDiskIsAFailure() {
        QProcess p;
        // Writing to /dev/full fails with "no space left", so a full disk can be tried without
        // filling one. No -o is given, so this covers the path through standard output;
        // fileFailures covers named files.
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
        // %1 stands for the folder the output belongs in, which is known only at run time. The row
        // names are more than labels: fileFailures picks its set-up by them, and the words disk,
        // writable and readable in a name decide what it prepares, so renaming a row changes the
        // test.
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
        // 3000 rows of 50 bytes are about 150,000 bytes, and the output is longer still. That is
        // more than the 65,536 bytes of the small disk, so it fills up part of the way through.
        for (int i = 0; i < 3000; ++i) table += (kRow + QLatin1Char('\n')).toUtf8();
        const QString in = scratch.filePath(QStringLiteral("in.csv"));
        WriteFile(in, table);

        QStringList prefix;  // a second user's run, when the row needs one
        // Declared after scratch and so destroyed before it: the disk is unmounted before its
        // folder is deleted.
        std::unique_ptr<SmallDisk> disk;
        const bool root = ::geteuid() == 0;
        if (row.contains(QStringLiteral("disk"))) {
            if (!root) QSKIP("a disk of its own needs root");
            dir = scratch.filePath(QStringLiteral("disk"));
            disk = std::make_unique<SmallDisk>(dir);
            QVERIFY(disk->mounted());
        }
        if (row.contains(QStringLiteral("writable")) || row.contains(QStringLiteral("readable"))) {
            // Permissions do not stop root, so these rows run the program as nobody, and changing
            // to that user takes root itself. Without root the row is skipped.
            if (!root) QSKIP("a second user needs root");
            // The program's path closes the list, because setpriv runs what follows its own
            // options. The batch's arguments are added after it.
            prefix = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), QStringLiteral(PROGRAM_PATH)};
            // A temporary folder is open to its owner alone. Others may now enter and list it but
            // not create files in it, which is all the row "folder not writable" needs.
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
        // The file is read-only, but its folder is made writable for everyone. A rename over the
        // file would therefore succeed, and the refusal has to come from the permissions of the
        // file itself.
        if (row == QStringLiteral("file not writable")) {
            QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::ReadOther));
            QVERIFY(QFile::setPermissions(dir, QFile::permissions(dir) | QFile::WriteOther));
        }
        // Done last, since the old result had to be written to the disk first.
        if (row == QStringLiteral("read-only disk")) QVERIFY(disk->MakeReadOnly());

        // The output is the old file unless the row is about another place.
        QString output = old;
        if (row == QStringLiteral("missing folder")) output = dir + QStringLiteral("/none/out.csv");
        if (row == QStringLiteral("folder not writable")) output = dir + QStringLiteral("/new.csv");
        if (row == QStringLiteral("full device")) output = QStringLiteral("/dev/full");
        const QStringList args = {QStringLiteral("--batch"), in, QStringLiteral("--output"),
                                  output};
        const Run r = prefix.isEmpty() ? Lumetra(args)
                                       : Lumetra(prefix + args, {}, QStringLiteral("setpriv"));
        QCOMPARE(r.code, 2);
        // Two reasons name no path, and arg() warns when a string has no placeholder to fill.
        if (reason.contains(QStringLiteral("%1"))) reason = reason.arg(dir);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // In that row old is a folder and has no contents to compare.
        if (row != QStringLiteral("output is a folder")) {
            QCOMPARE(ReadFile(old), QByteArray("old result\n"));
        }
        // The table lies in the scratch folder, so it is listed beside old except when the output
        // has a disk of its own. Hidden entries are included, so a temporary file whose name
        // starts with a dot would be found. The list is sorted by name, hence in.csv first.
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
        // Read and write for the owner and read for the group make 0640. The common umask 022
        // would give 0644, so a replacement made with default permissions would be noticed.
        const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(old, owner));
        QCOMPARE(Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), old}).code, 0);
        QVERIFY(ReadFile(old).startsWith("sex,age,"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(old).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0640u);

        const QString fresh = dir.filePath(QStringLiteral("new.csv"));
        // The umask can be read only by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(Lumetra({QStringLiteral("--batch"), in, QStringLiteral("-o"), fresh}).code, 0);
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        // With a umask of 022, for example, 0666 becomes 0644.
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
        // About 1.5 MB of rows.
        for (int i = 0; i < 30000; ++i) rows += (kRow + QLatin1Char('\n')).toUtf8();
        p.write(rows);  // more than one output block, then the input stays open
        QVERIFY(p.waitForBytesWritten(20000));
        // Gives the program time to compute and write, while Qt's event loop passes on the rest of
        // the rows.
        QTest::qWait(300);
        // The input has not ended, so the program must still be waiting. If it had finished, the
        // kill would prove nothing.
        QCOMPARE(p.state(), QProcess::Running);
        // SIGKILL cannot be caught, so the program gets no chance to clean up. A temporary file
        // with a name would still be in the folder, and the listing below includes hidden ones.
        p.kill();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("out.csv")});
        QCOMPARE(ReadFile(out), QByteArray("old result\n"));
    }

    // On Linux a folder can be opened for reading, and it is the read that fails. The message must
    // still say that it is a folder, and the code is 2, as for other file failures.
    void directoryAsInput() {
        QTemporaryDir dir;
        const Run r = Lumetra({QStringLiteral("--batch"), dir.path()});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("это папка, а не файл")), qPrintable(r.err));
    }

    // An output that is the input, by any name or stream, is refused before anything is read
    // or written: the table stays as it was, and nothing is left beside it.
    void outputThatIsTheInput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("standardInput");   // a file of the folder, or none
        QTest::addColumn<QString>("standardOutput");  // a file of the folder, appended to
        // File names here are relative; the test puts its temporary folder before each.
        const QString batch = QStringLiteral("--batch");
        const QString o = QStringLiteral("-o");
        const QString in = QStringLiteral("in.csv");
        QTest::newRow("the same name") << QStringList{batch, in, o, in} << QString() << QString();
        QTest::newRow("a symbolic link to it")
            << QStringList{batch, in, QStringLiteral("--output"), QStringLiteral("link.csv")}
            << QString() << QString();
        QTest::newRow("a link to a link to it")
            << QStringList{batch, in, o, QStringLiteral("link2.csv")} << QString() << QString();
        // A hard link has a path of its own and is no link to follow, so comparing names, even
        // resolved ones, would not find that the two are one file.
        QTest::newRow("a hard link to it")
            << QStringList{batch, QStringLiteral("hard.csv"), o, in} << QString() << QString();
        QTest::newRow("standard input from it")
            << QStringList{batch, QStringLiteral("-"), o, QStringLiteral("link.csv")} << in
            << QString();
        // No -o is given; the spawn opens in.csv as standard output, as a shell does for >>.
        QTest::newRow("standard output appended to it")
            << QStringList{batch, in} << QString() << in;
    }
    void outputThatIsTheInput() {
        QFETCH(QStringList, args);
        QFETCH(QString, standardInput);
        QFETCH(QString, standardOutput);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        QByteArray table =
            (kHeader + QLatin1Char('\n') + kRow + QStringLiteral("\nm,1\n")).toUtf8();
        WriteFile(in, table);
        QVERIFY(QFile::link(in, dir.filePath(QStringLiteral("link.csv"))));
        // The link's text is a bare name, which the system resolves from the folder of the link.
        // So link2.csv leads to link.csv, and that one to in.csv.
        QVERIFY(QFile::link(QStringLiteral("link.csv"), dir.filePath(QStringLiteral("link2.csv"))));
        QCOMPARE(::link(Bytes(in).constData(),
                        Bytes(dir.filePath(QStringLiteral("hard.csv"))).constData()),
                 0);
        QList<QByteArray> argv;
        for (const QString& a : args) {
            // Options, and the lone - for standard input, go through as they are; everything else
            // is a file in the folder.
            argv << (a.startsWith(QLatin1Char('-')) ? a.toUtf8() : Bytes(dir.filePath(a)));
        }
        Streams streams;
        if (!standardInput.isEmpty()) streams.input = Bytes(dir.filePath(standardInput));
        if (!standardOutput.isEmpty()) streams.output = Bytes(dir.filePath(standardOutput));
        // Without this the spawn would empty in.csv before the program started, in the row where
        // it is standard output.
        streams.append = true;
        streams.error = Bytes(dir.filePath(QStringLiteral("stderr.txt")));
        const Spawned r = SpawnProgram(argv, streams, 20000);
        QCOMPARE(r.code, 1);
        const QString err = QString::fromUtf8(ReadFile(dir.filePath(QStringLiteral("stderr.txt"))));
        QVERIFY2(err.contains(QStringLiteral("один и тот же файл")), qPrintable(err));
        QCOMPARE(ReadFile(in), table);
        // The four names of the table and the error text are all there is: no output and no
        // temporary file, hidden or not.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("hard.csv"), QStringLiteral("in.csv"),
                              QStringLiteral("link.csv"), QStringLiteral("link2.csv"),
                              QStringLiteral("stderr.txt")}));
    }

    // File names are the bytes given, UTF-8 or not, in either spelling of the options; a name
    // is shown with U+FFFD for what is not UTF-8.
    void namesThatAreNotUtf8() {
        QTemporaryDir dir;
        // The bytes FF and FE do not occur in valid UTF-8, so these names cannot survive a
        // conversion to text and back as UTF-8.
        const QByteArray folder = Bytes(dir.path()) + '/';
        const QByteArray in = folder + "bad\xff.csv";
        const QByteArray out = folder + "out\xfe.csv";
        {
            QFile f;
            // Opened by its bytes, as a QFile given a name would take it as text. O_EXCL makes
            // sure the file is new.
            const int fd = ::open(in.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            // QFile takes over the descriptor and closes it at the end of the block, which also
            // flushes the table before the program reads it.
            QVERIFY(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            f.write((kHeader + QLatin1Char('\n') + kRow + QLatin1Char('\n')).toUtf8());
        }
        Streams streams;
        streams.error = folder + "stderr.txt";
        // Both spellings run: the value as an argument of its own, and after = in the same
        // argument. The output of the first round is removed so that it cannot pass for that of
        // the second.
        for (const QList<QByteArray>& args :
             {QList<QByteArray>{"--batch", in, "-o", out},
              QList<QByteArray>{"--batch=" + in, "--output=" + out}}) {
            ::unlink(out.constData());
            QCOMPARE(SpawnProgram(args, streams, 20000).code, 0);
            // The output has to exist under exactly these bytes; a name altered on the way would
            // make this open fail.
            const int fd = ::open(out.constData(), O_RDONLY);
            QVERIFY2(fd >= 0, args.join(' ').constData());
            QFile result;
            QVERIFY(result.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
            QVERIFY(result.readAll().endsWith(",51.4100,31.1800,20.2300,5,Ускоренное старение.\n"));
        }
        // Nothing under the name the bytes would have had as text.
        QCOMPARE(RawNames(folder), (QList<QByteArray>{"bad\xff.csv", "out\xfe.csv", "stderr.txt"}));

        QCOMPARE(SpawnProgram({"--batch", folder + "none\xff.csv"}, streams, 20000).code, 2);
        // Standard error is emptied at each start, so this holds the message of the last run
        // alone.
        const QString err = QString::fromUtf8(ReadFile(QFile::decodeName(streams.error)));
        QVERIFY2(err.contains(QStringLiteral("none\uFFFD.csv»: файл или папка не найдены")),
                 qPrintable(err));
        // Removed by their bytes, since the clean-up of QTemporaryDir works with text names, which
        // may not lead to these files.
        for (const QByteArray& name : RawNames(folder)) ::unlink((folder + name).constData());
    }

    // A standard stream closed at the start is never another file under its number: the
    // toolkit's descriptors and the batch's own files land elsewhere. A batch that would read
    // or write a closed one says so.
    void closedStandardStreams_data() {
        QTest::addColumn<QList<int>>("closed");
        QTest::addColumn<bool>("toFile");  // -o out.csv, or standard output
        QTest::addColumn<bool>("fromStandardInput");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");  // on standard error, when it is open
        // The first two rows close the very stream the batch needs, which is a failure, code 2. In
        // the others the batch can do its work and ends with 3, the code for a table with a
        // rejected row. Rows with standard error closed have no message to look for.
        QTest::newRow("input closed, the table from it")
            << QList<int>{0} << true << true << 2
            << QStringLiteral("нет входных данных: стандартный ввод закрыт");
        QTest::newRow("output closed, the result to it")
            << QList<int>{1} << false << false << 2
            << QStringLiteral("результат некуда записать: стандартный вывод закрыт");
        QTest::newRow("output closed, the result to a file")
            << QList<int>{1} << true << false << 3 << QStringLiteral("строка 3: столбцов 2");
        QTest::newRow("error closed") << QList<int>{2} << false << false << 3 << QString();
        QTest::newRow("input and error closed, the result to a file")
            << QList<int>{0, 2} << true << false << 3 << QString();
        QTest::newRow("all closed, the result to a file")
            << QList<int>{0, 1, 2} << true << false << 3 << QString();
    }
    void closedStandardStreams() {
        QFETCH(QList<int>, closed);
        QFETCH(bool, toFile);
        QFETCH(bool, fromStandardInput);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        const QByteArray table = (kHeader + QLatin1Char('\n') + kRow + QStringLiteral("\nm,1\n") +
                                  kRow + QLatin1Char('\n'))
                                     .toUtf8();
        WriteFile(in, table);
        // The reference is the same batch with all three streams open. Its three lines are the
        // header and the two good rows.
        const QByteArray expected = Lumetra({QStringLiteral("--batch"), in}).out.toUtf8();
        QCOMPARE(expected.count('\n'), 3);

        const QString out = dir.filePath(QStringLiteral("out.csv"));
        QList<QByteArray> args{"--batch", fromStandardInput ? QByteArray("-") : Bytes(in)};
        if (toFile) args << "-o" << Bytes(out);
        // The empty second member leaves standard input on /dev/null, unless 0 is among the closed
        // ones.
        Streams streams{closed,
                        {},
                        Bytes(dir.filePath(QStringLiteral("stdout.txt"))),
                        Bytes(dir.filePath(QStringLiteral("stderr.txt"))),
                        false};
        const Spawned r = SpawnProgram(args, streams, 20000);
        QCOMPARE(r.code, code);
        const QByteArray stdout_bytes = ReadFile(dir.filePath(QStringLiteral("stdout.txt")));
        const QByteArray stderr_bytes = ReadFile(dir.filePath(QStringLiteral("stderr.txt")));
        if (!message.isEmpty()) {
            QVERIFY2(QString::fromUtf8(stderr_bytes).contains(message), stderr_bytes.constData());
        }
        if (code == 3) {  // the result, whole and alone, where it was to go
            QCOMPARE(ReadFile(toFile ? out : dir.filePath(QStringLiteral("stdout.txt"))), expected);
        } else {
            // A run that failed has not created the output file.
            QVERIFY(!QFile::exists(out));
        }
        // With -o, nothing may go to standard output. This is checked only where it was open,
        // since otherwise stdout.txt does not exist.
        if (toFile && !closed.contains(1)) QCOMPARE(stdout_bytes, QByteArray());
    }

    // Input that is not text is refused at once, at the line of its first NUL byte, however
    // much of it there is; the old result stays.
    void inputThatIsNotText_data() {
        QTest::addColumn<QByteArray>("table");  // empty: /dev/zero itself
        QTest::addColumn<QString>("line");
        const QByteArray nul(1, '\0');
        const QByteArray header = kHeader.toUtf8();
        const QByteArray row = kRow.toUtf8();
        QTest::newRow("/dev/zero") << QByteArray() << QStringLiteral("строка 1:");
        QTest::newRow("NUL in the header")
            << QByteArray("sex,age" + nul + ",mass\n" + row + '\n') << QStringLiteral("строка 1:");
        QTest::newRow("NUL in a row")
            << QByteArray(header + '\n' + row + '\n' + "m,2" + nul + "0\n" + row + '\n')
            << QStringLiteral("строка 3:");
        QTest::newRow("NUL in a quoted field")
            << QByteArray(header + ",note\n" + row + ",\"two\nlines" + nul + "\"\n")
            << QStringLiteral("строка 3:");
        QTest::newRow("NUL in a row too long to keep")
            << QByteArray(header + '\n' + QByteArray(2 << 20, 'x') + nul + '\n')
            << QStringLiteral("строка 2:");
    }
    void inputThatIsNotText() {
        QFETCH(QByteArray, table);
        QFETCH(QString, line);
        QTemporaryDir dir;
        QString in = QStringLiteral("/dev/zero");
        // /dev/zero has neither a line break nor an end. A reader that waited for either would run
        // into the deadline.
        if (!table.isEmpty()) {
            in = dir.filePath(QStringLiteral("in.csv"));
            WriteFile(in, table);
        }
        const QString out = dir.filePath(QStringLiteral("out.csv"));
        WriteFile(out, "old result\n");
        Streams streams;
        streams.error = Bytes(dir.filePath(QStringLiteral("stderr.txt")));
        const Spawned r = SpawnProgram({"--batch", Bytes(in), "-o", Bytes(out)}, streams, 10000);
        QCOMPARE(r.code, 2);
        // Tighter than the deadline of 10 seconds, so a slow refusal fails here with its time
        // shown.
        QVERIFY2(r.ms < 5000, qPrintable(QString::number(r.ms)));
        const QString err = QString::fromUtf8(ReadFile(dir.filePath(QStringLiteral("stderr.txt"))));
        QVERIFY2(err.contains(line + QStringLiteral(" в строке байт NUL")), qPrintable(err));
        QCOMPARE(ReadFile(out), QByteArray("old result\n"));
    }

    // Endless NUL bytes through a pipe that stays open: the refusal does not wait for an end.
    void endlessNulBytesFromAPipe() {
        QProcess p;
        p.start(QStringLiteral(PROGRAM_PATH), {QStringLiteral("--batch"), QStringLiteral("-")});
        QVERIFY(p.waitForStarted());
        p.write((kHeader + QLatin1Char('\n')).toUtf8() + QByteArray(1 << 20, '\0'));
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("строка 2: в строке байт NUL")), qPrintable(err));
    }

    // Twenty times the rows, the same memory: rows are streamed, not collected; and a field of
    // 48 MiB is read to its end, not kept. The tables are written in blocks: a child's peak
    // counts its parent's peak at the moment it starts, so this process must stay small.
    void memoryDoesNotGrowWithTheFile() {
        QTemporaryDir dir;
        // Writes a table as a head, a number of equal blocks and a tail, and returns its path. If
        // the file cannot be opened the path is empty; the program then refuses the command line,
        // PeakKib gives -1, and the check for positive figures fails.
        auto make = [&](const QString& name, const QByteArray& head, int blocks,
                        const QByteArray& tail) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::WriteOnly)) return QString();
            f.write(head);
            // 1000 rows of 50 bytes, 50,000 bytes in all. 20 blocks make 1 MB, 400 make 20 MB.
            const QByteArray block = (kRow + QLatin1Char('\n')).toUtf8().repeated(1000);
            for (int i = 0; i < blocks; ++i) f.write(block);
            f.write(tail);
            return f.fileName();
        };
        const QByteArray header = (kHeader + QLatin1Char('\n')).toUtf8();
        const QString small = make(QStringLiteral("small.csv"), header, 20, {});
        const QString large = make(QStringLiteral("large.csv"), header, 400, {});
        // The head ends with an open quote in the note column, so the 1000 blocks, 50,000,000
        // bytes or about 48 MiB, are a single field with line breaks in it. The tail closes the
        // quote and adds a good row.
        const QString field =
            make(QStringLiteral("field.csv"),
                 (kHeader + QStringLiteral(",note\n") + kRow + QStringLiteral(",\"")).toUtf8(),
                 1000, (QStringLiteral("\"\n") + kRow + QStringLiteral(",after\n")).toUtf8());
        const long a = PeakKib({QStringLiteral("--batch"), small});
        const long b = PeakKib({QStringLiteral("--batch"), large});
        // The overlong row is rejected and the rest goes on, so code 3 is expected here.
        const long c = PeakKib({QStringLiteral("--batch"), field}, kRowsRejected);
        // Has to come before the comparisons: a failed run gives -1, which would pass as very
        // little memory.
        QVERIFY(a > 0 && b > 0 && c > 0);
        qInfo(
            "peak memory: %ld KiB for 20000 rows, %ld KiB for 400000, %ld KiB with a field of "
            "48 MiB",
            a, b, c);
        // The allowance is 4096 KiB, or 4 MiB. The large table is 19 MB longer than the small one,
        // so keeping its rows would go well past it, while ordinary variation between runs fits
        // in.
        QVERIFY2(b < a + 4096, qPrintable(QStringLiteral("%1 KiB → %2 KiB").arg(a).arg(b)));
        // The same allowance for a field of 48 MiB, which could not be held in memory without
        // showing here.
        QVERIFY2(c < a + 4096, qPrintable(QStringLiteral("%1 KiB → %2 KiB").arg(a).arg(c)));
    }
};

// Gives the test a QCoreApplication instead of a graphical one, so it needs no display either. The
// moc output is included below because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_GUILESS_MAIN(TestCliProgram)
#include "tst_cli_program.moc"
