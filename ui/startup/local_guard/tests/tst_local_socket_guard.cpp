/*
 * Runs the guard's start and activation protocol against real lock files and sockets, partly in
 * this process and partly through child programs that print their role and the requests they
 * accept. A test usually waits for the first child to print "primary", since by then the lock is
 * held, and only then starts a second guard or sends bytes to the socket. The helpers build the
 * lock and socket paths the guard itself would use, so a test can remove, pre-fill or occupy those
 * files. Children leave their stderr in a shared list when they are destroyed, and the clean-up
 * after a test fails it if a sanitizer report is there. Tests that need root, more descriptors or
 * a build without sanitizers skip themselves.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "local_socket_guard.h"

using namespace Qt::StringLiterals;

using ui::ActivationTokens;
using ui::LocalSocketGuard;

namespace {

// Becomes the stem of both file names and is also passed to the child, so guards in this process
// and in children meet at the same lock and socket.
const QString kName = QStringLiteral("org.quelvo.Lumetra.test");

// Sanitizer reports the children wrote; any of them fails the test that started the child.
QByteArrayList& ChildReports() {
    // Filled by Probe's destructor and emptied by cleanup(). Probes are locals of a test function,
    // so they are gone, and their output collected, before cleanup() looks.
    static QByteArrayList reports;
    return reports;
}

// Looks only for sanitizer wording, because a child also explains an unguarded or unanswered start
// on stderr, and that is expected output.
void CollectReports(const QByteArray& stderrText) {
    static const QRegularExpression report(
        QStringLiteral("(ERROR|WARNING): \\w+Sanitizer|runtime error:"));
    if (report.match(QString::fromLocal8Bit(stderrText)).hasMatch())
        ChildReports().append(stderrText);
}

// The guard in a child process, as a second program start would see it.
class Probe {
public:
    // Settings have to be complete before construction, since the constructor starts the child at
    // once.
    struct Options {
        int timeoutMs = 1000;
        rlim_t descriptorLimit = 0;  // 0: inherited
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    };

    explicit Probe(const QString& dir) : Probe(dir, DefaultOptions()) {}
    Probe(const QString& dir, const Options& options) {
        process_.setProgram(QStringLiteral(PROBE_PATH));
        process_.setArguments({dir, kName, QString::number(options.timeoutMs)});
        process_.setProcessEnvironment(options.env);
        // Zero skips the modifier and leaves the inherited limit. The modifier runs in the child
        // between fork and exec, so it may make only async-signal-safe calls; setrlimit is a bare
        // system call, and the limit is captured by value.
        if (const rlim_t limit = options.descriptorLimit) {
            process_.setChildProcessModifier([limit] {
                // Soft and hard limit are set together, so an unprivileged child cannot raise its
                // soft limit again.
                const rlimit both{limit, limit};
                ::setrlimit(RLIMIT_NOFILE, &both);
            });
        }
        // Does not wait for the child. One that fails to start shows up later as an empty string
        // from NextLine().
        process_.start();
    }
    // A child that became primary stays in its event loop and would not end by itself. SIGKILL
    // also ends one that is stopped, and waiting for the end before reading gathers the last of
    // its stderr.
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        CollectReports(process_.readAllStandardError());
    }
    static Options DefaultOptions() {
        Options options;
        // Tokens of the desktop the tests were started from are no part of them.
        options.env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        options.env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        return options;
    }
    // The next line the child writes, or an empty string after timeoutMs.
    QByteArray NextLine(int timeoutMs = 5000) {
        // Output can arrive in pieces, so this waits until a whole line is buffered and spends
        // only what is left of the time on each further wait. Tests also use the empty result as
        // proof of silence, which costs them the full timeout.
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < timeoutMs)
            process_.waitForReadyRead(static_cast<int>(timeoutMs - t.elapsed()));
        return process_.canReadLine() ? process_.readLine().trimmed() : QByteArray();
    }
    void KillHard() {
        process_.kill();  // SIGKILL: no clean-up of the lock or socket
        process_.waitForFinished();
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

// Sends bytes without the checks of EncodeRequest() and without waiting for an answer. A failing
// QVERIFY leaves only this helper: the test is marked as failed, but its caller carries on.
void SendRaw(const QString& socketPath, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    // The server may have cut the connection already, and waiting for a disconnect is not allowed
    // on a socket that is unconnected.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

// Spelled out here instead of asking SocketPath(), so a change of the guard's file naming makes
// these tests fail. The same goes for the lock below.
QString SocketOf(const QTemporaryDir& dir) { return dir.path() + u"/"_s + kName + u".socket"_s; }
QString LockOf(const QTemporaryDir& dir) { return dir.path() + u"/"_s + kName + u".lock"_s; }

// A process id that was just in use and is free now.
qint64 DeadPid() {
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"), QStringList());
    gone.waitForFinished();
    return gone.processId() > 0 ? gone.processId() : 999999;
}

// Raw connections that stay open and send nothing, as a flood would make them.
struct Flood {
    // Held until the Flood is destroyed, so the connections stay open at this end while a test
    // tries another start.
    std::vector<int> fds;
    int refused = 0;
    ~Flood() {
        for (const int fd : fds) ::close(fd);
    }
    // Makes attempts until successes and refusals together reach count, or the budget in
    // milliseconds runs out. Fewer connections than asked for are no error here; the caller
    // reports the numbers.
    void Open(const QString& path, int count, int budgetMs) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // Copies no terminating zero; the zeroed address supplies it. The encoded path must
        // therefore be shorter than sun_path, which is not checked here.
        std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
        QElapsedTimer t;
        t.start();
        while (static_cast<int>(fds.size()) + refused < count && t.elapsed() < budgetMs) {
            // Non-blocking, so that a full backlog gives EAGAIN instead of hanging in connect().
            // Close-on-exec keeps the flood's descriptors out of the second probe, which is
            // started while they are open.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            // A full backlog answers EAGAIN: wait for the server to take some.
            int rc = -1;
            while ((rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                   sizeof(address))) != 0 &&
                   errno == EAGAIN && t.elapsed() < budgetMs)
                QThread::usleep(200);
            if (rc == 0) {
                fds.push_back(fd);
            } else {
                ++refused;
                ::close(fd);
                // A refusal can mean that the server has lost its socket for the moment. The short
                // pause keeps the remaining attempts from being used up before it listens again.
                QThread::msleep(1);
            }
        }
    }
};

// Lets this process hold `needed` descriptors, or says why it cannot.
bool RaiseOwnDescriptorLimit(rlim_t needed) {
    // Raises only the soft limit and leaves it raised for the rest of the run. With a soft limit
    // of 1,024 and a hard one of 4,096, a need of 1,300 sets the soft limit to 1,300; with a hard
    // limit of 1,200 it returns false and changes nothing.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < needed) return false;
    if (limit.rlim_cur >= needed) return true;
    limit.rlim_cur = needed;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row, and cleanup() follows each run.
class TestLocalSocketGuard : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void secondStartReachesFirst();
    void onlyTheExactMessageActivates_data();
    void onlyTheExactMessageActivates();
    void tokensReachTheFirstCopy();
    void killedCopyDoesNotBlock();
    void leftLocksAreTakenOver_data();
    void leftLocksAreTakenOver();
    void lockedWithoutServerWaitsThenEnds();
    void lockOfNoRunningProcessThatStaysDoesNotEndStarts();
    void hungFirstCopyDoesNotSilenceLaterStarts();
    void inProcessPair();
    void unusableDirectoryRunsUnguarded();
    void lockThatIsNoFileIsLeftAlone();
    void connectionFloodIsShed_data();
    void connectionFloodIsShed();
    void removedSocketFileComesBack();
    void slowAndGreedyClientsAreCut();
    void defaultDirectory_data();
    void defaultDirectory();
};

void TestLocalSocketGuard::cleanup() {
    // Taking the list and leaving an empty one behind keeps a report from failing the tests that
    // come after.
    const QByteArrayList reports = std::exchange(ChildReports(), {});
    QVERIFY2(reports.isEmpty(), reports.join("\n----\n").constData());
}

// The basic exchange. Waiting for "primary" first matters: started together, either child could
// win the lock and the expected roles could be swapped.
void TestLocalSocketGuard::secondStartReachesFirst() {
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));

    Probe second(dir.path());
    QCOMPARE(second.NextLine(), QByteArray("secondary"));
    QVERIFY(second.process().waitForFinished(5000));
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(first.NextLine(), QByteArray("activated"));

    // The socket is the user's alone.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(SocketOf(dir)).constData(), &st), 0);
    QCOMPARE(st.st_mode & 077, 0u);
}

// Each refused row breaks one rule of the request line, so a row that starts to be accepted points
// at the check that was lost.
void TestLocalSocketGuard::onlyTheExactMessageActivates_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("reported");  // what the first copy reports; empty: nothing
    const QByteArray none;
    QTest::newRow("exact") << QByteArray("activate\n") << QByteArray("activated");
    // Without a newline the server keeps the bytes as an unfinished request, and they vanish with
    // the connection.
    QTest::newRow("no newline") << QByteArray("activate") << none;
    QTest::newRow("other case") << QByteArray("ACTIVATE\n") << none;
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage\xff\n") << none;
    // The newline is at index 8 of 13 bytes. Since 8 + 1 is not 13, something follows the request
    // and all of it is refused.
    QTest::newRow("trailing bytes") << QByteArray("activate\nmore") << none;
    // No newline in 4,096 bytes: the server reads at most 1,201 of them, one more than a request
    // may have, and aborts.
    QTest::newRow("long") << QByteArray(4096, 'a') << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("both tokens")
        << QByteArray("activate xdg-activation-token=abc_1 startup-id=host-12_TIME345\n")
        << QByteArray("activated xdg=abc_1 startup=host-12_TIME345");
    QTest::newRow("startup id only")
        << QByteArray("activate startup-id=s1\n") << QByteArray("activated startup=s1");
    QTest::newRow("unknown key") << QByteArray("activate colour=red\n") << none;
    // Both pairs are valid alone; the second is refused because the key was already seen.
    QTest::newRow("key twice") << QByteArray("activate startup-id=a startup-id=b\n") << none;
    QTest::newRow("empty token") << QByteArray("activate startup-id=\n") << none;
    QTest::newRow("control byte in token") << QByteArray("activate startup-id=a\x1b[2J\n") << none;
    // One byte over the limit, the shortest token that is too long.
    QTest::newRow("token too long")
        << QByteArray("activate startup-id=" + QByteArray(ui::kMaxTokenBytes + 1, 'x') + "\n")
        << none;
    // Splitting at single spaces yields an empty word between the two, and a word without "=" is
    // refused. The trailing space in the next row ends the same way.
    QTest::newRow("two spaces") << QByteArray("activate  startup-id=a\n") << none;
    QTest::newRow("trailing space") << QByteArray("activate \n") << none;
}

void TestLocalSocketGuard::onlyTheExactMessageActivates() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, reported);
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));

    SendRaw(SocketOf(dir), message);
    // Rows that expect silence wait the whole 500 ms, so this value adds directly to the run time.
    // The others get 5 seconds but return as soon as the line arrives.
    QCOMPARE(first.NextLine(reported.isEmpty() ? 500 : 5000), reported);

    // Whatever came before, the server still listens and answers the real request.
    QVERIFY(LocalSocketGuard::SendActivate(SocketOf(dir), 2000));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    QCOMPARE(first.process().state(), QProcess::Running);
}

void TestLocalSocketGuard::tokensReachTheFirstCopy() {
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));

    Probe::Options options = Probe::DefaultOptions();
    // Put back after DefaultOptions() removed them, so the tokens are known values and not those
    // of the desktop running the tests.
    options.env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("kwin-4f2a"));
    options.env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("host-77_TIME1234"));
    Probe second(dir.path(), options);
    QCOMPARE(second.NextLine(), QByteArray("secondary"));
    QCOMPARE(first.NextLine(), QByteArray("activated xdg=kwin-4f2a startup=host-77_TIME1234"));

    // A token that could not travel as one word is left out; the window still comes up.
    options.env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("two words"));
    Probe third(dir.path(), options);
    QCOMPARE(third.NextLine(), QByteArray("secondary"));
    QCOMPARE(first.NextLine(), QByteArray("activated xdg=kwin-4f2a"));
}

void TestLocalSocketGuard::killedCopyDoesNotBlock() {
    QTemporaryDir dir;
    {
        Probe crashed(dir.path());
        QCOMPARE(crashed.NextLine(), QByteArray("primary"));
        // The lock and the socket file both stay behind, as after a crash.
        crashed.KillHard();
    }
    // Makes sure there is a lock to take over; without one the next start would become primary
    // trivially.
    QVERIFY(QFileInfo::exists(LockOf(dir)));

    Probe next(dir.path());
    QCOMPARE(next.NextLine(), QByteArray("primary"));
    // And its socket, replacing the dead one, works.
    Probe later(dir.path());
    QCOMPARE(later.NextLine(), QByteArray("secondary"));
    QCOMPARE(next.NextLine(), QByteArray("activated"));
}

// Lock files that no process holds, differing in content and age. All of them must end in a
// takeover, whatever process id they name.
void TestLocalSocketGuard::leftLocksAreTakenOver_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("ageSeconds");
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // An empty lock is what a crash or power loss between creating and filling it leaves.
    QTest::newRow("empty, just made") << QByteArray() << 0;
    QTest::newRow("empty, an hour old") << QByteArray() << 3600;
    // The length is given because the literal contains a zero byte, at which a plain conversion
    // would stop.
    QTest::newRow("garbage") << QByteArray("\xff\xfe\x00garbage\n\n\n", 11) << 0;
    QTest::newRow("dead process") << QByteArray::number(DeadPid()) +
                                         "\nui_single_instance_probe\n" + host + "\n"
                                  << 0;
    // A running process of that name that holds no lock: a reused process id.
    QTest::newRow("running process, no holder")
        << QByteArray::number(QCoreApplication::applicationPid()) + "\n" +
               QCoreApplication::applicationName().toUtf8() + "\n" + host + "\n"
        << 60;
}

// A fresh empty lock takes the longest way: the first tryLock(0) fails, no owner can be read from
// it, and the guard then tries for up to 300 + 200 = 500 ms while the file grows old enough. The
// 3-second bound leaves room for starting the child.
void TestLocalSocketGuard::leftLocksAreTakenOver() {
    QFETCH(QByteArray, contents);
    QFETCH(int, ageSeconds);
    QTemporaryDir dir;
    {
        QFile lock(LockOf(dir));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QCOMPARE(lock.write(contents), contents.size());
    }
    if (ageSeconds > 0) {
        const QDateTime then = QDateTime::currentDateTime().addSecs(-ageSeconds);
        QFile lock(LockOf(dir));
        // Opened for reading and writing because write-only would truncate the contents. The time
        // is set after the first handle has written and closed, as a later write would renew it.
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(then, QFileDevice::FileModificationTime));
    }

    QElapsedTimer t;
    t.start();
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));

    Probe second(dir.path());
    QCOMPARE(second.NextLine(), QByteArray("secondary"));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
}

// With no socket at all, the second start spends its whole timeout on failed connections. The lock
// names this test process, which is running, so the result is Unanswered and not Unguarded.
void TestLocalSocketGuard::lockedWithoutServerWaitsThenEnds() {
    QTemporaryDir dir;
    // A first copy that holds the lock but never answers.
    QLockFile lock(LockOf(dir));
    QVERIFY(lock.tryLock(0));

    LocalSocketGuard second(dir.path(), kName);
    QElapsedTimer t;
    t.start();
    QCOMPARE(second.Start(600), LocalSocketGuard::Role::Unanswered);
    // The 50 ms below the timeout allow for timer rounding; what counts is that the guard did not
    // give up at the first failed connection.
    QVERIFY2(t.elapsed() >= 550, "gave up before the first copy had time to answer");
    QVERIFY(t.elapsed() < 3000);
    // It says why and what to do, naming the copy that holds the lock.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // 600 ms appears as seconds with a decimal comma, so the expected text depends on the timeout
    // passed above.
    QVERIFY2(second.Reason().contains(QStringLiteral("(процесс %1) не ответила за 0,6 с").arg(pid)),
             qPrintable(second.Reason()));
    QVERIFY2(second.Reason().contains(QStringLiteral("завершите процесс %1").arg(pid)),
             qPrintable(second.Reason()));
    QVERIFY(QFileInfo::exists(LockOf(dir)));
    // A start that did not get the lock must not create a socket, or later starts would reach a
    // copy that is not the primary.
    QVERIFY(!QFileInfo::exists(SocketOf(dir)));
}

void TestLocalSocketGuard::lockOfNoRunningProcessThatStaysDoesNotEndStarts() {
    // A lock naming a process that is gone, which still cannot be taken over (as where the file
    // system has no file locks): no copy can be found, so the start goes on and says why.
    QTemporaryDir dir;
    const QByteArray contents =
        QByteArray::number(DeadPid()) + "\nlumetra\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    QFile file(LockOf(dir));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
    // Pushes the buffered text into the file, so that the guard reads the dead process's id and
    // not an empty lock.
    QVERIFY(file.flush());
    // The lock belongs to this open file and conflicts with another opening of it even within one
    // process. The file has to stay open until the end of the test, as closing it would let the
    // guard take over.
    QCOMPARE(::flock(file.handle(), LOCK_EX | LOCK_NB), 0);

    LocalSocketGuard start(dir.path(), kName);
    QCOMPARE(start.Start(300), LocalSocketGuard::Role::Unguarded);
    QVERIFY2(start.Reason().contains(LockOf(dir)), qPrintable(start.Reason()));
    QVERIFY2(start.Reason().contains(QStringLiteral("не найден")), qPrintable(start.Reason()));
    QVERIFY(QFileInfo::exists(LockOf(dir)));
}

// Differs from a missing socket: the kernel still accepts connections for a stopped process, so
// the later start connects and sends its request but gets no answer.
void TestLocalSocketGuard::hungFirstCopyDoesNotSilenceLaterStarts() {
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));
    const auto pid = static_cast<pid_t>(first.process().processId());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // Continues the child if a check fails and the test returns early. Declared after first, it
    // runs while that process still exists.
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    // The later start ends, saying why: no second window.
    Probe::Options options = Probe::DefaultOptions();
    options.timeoutMs = 800;
    Probe second(dir.path(), options);
    QCOMPARE(second.NextLine(), QByteArray("unanswered"));
    QVERIFY(second.process().waitForFinished(3000));
    const QString reason = QString::fromLocal8Bit(second.process().readAllStandardError());
    QVERIFY2(reason.contains(QStringLiteral("(процесс %1) не ответила").arg(pid)),
             qPrintable(reason));

    // Continued, the copy answers later starts.
    resume.dismiss();
    // Sent explicitly so that its result is checked, which the scope guard cannot do.
    QCOMPARE(::kill(pid, SIGCONT), 0);
    Probe third(dir.path());
    QCOMPARE(third.NextLine(), QByteArray("secondary"));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
}

void TestLocalSocketGuard::inProcessPair() {
    QTemporaryDir dir;
    LocalSocketGuard first(dir.path(), kName);
    // Connected before Start(), so no request can slip past it.
    QSignalSpy spy(&first, &LocalSocketGuard::activationRequested);
    QCOMPARE(first.Start(), LocalSocketGuard::Role::Primary);

    // The second start waits for the first's answer, which needs this thread's event loop.
    LocalSocketGuard::Role role = LocalSocketGuard::Role::Primary;
    // The waits in SendActivate() block and need no event loop, so a plain thread is enough. It
    // writes role, which is read only after the join.
    std::thread later([&] {
        LocalSocketGuard second(dir.path(), kName);
        role = second.Start(3000, {QByteArray("tok"), QByteArray()});
    });
    QVERIFY(spy.wait(3000));
    // Joining stops this thread's event loop, but the answer is out by then: the handler that
    // emits the signal also writes and flushes the answer before it returns to the loop.
    later.join();
    QCOMPARE(role, LocalSocketGuard::Role::Secondary);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ActivationTokens>().xdgActivationToken, QByteArray("tok"));
}

void TestLocalSocketGuard::unusableDirectoryRunsUnguarded() {
    QTemporaryDir dir;
    LocalSocketGuard none(QString(), kName);
    // An empty directory is refused before any file is touched, so the default timeout of 5
    // seconds is not spent.
    QCOMPARE(none.Start(), LocalSocketGuard::Role::Unguarded);
    QVERIFY(!none.Reason().isEmpty());
    // Here the lock file cannot be created, which is a different error from a lock held by someone
    // else, so no running copy is asked.
    LocalSocketGuard missing(dir.path() + u"/does-not-exist"_s, kName);
    QCOMPARE(missing.Start(100), LocalSocketGuard::Role::Unguarded);
    QVERIFY(!missing.Reason().isEmpty());
}

void TestLocalSocketGuard::lockThatIsNoFileIsLeftAlone() {
    // A pipe would block whoever reads it; a folder cannot be a lock.
    for (const bool fifo : {true, false}) {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(LockOf(dir));
        QCOMPARE(fifo ? ::mkfifo(path.constData(), 0600) : ::mkdir(path.constData(), 0700), 0);
        LocalSocketGuard instance(dir.path(), kName);
        QElapsedTimer t;
        t.start();
        QCOMPARE(instance.Start(300), LocalSocketGuard::Role::Unguarded);
        // Catches a guard that opened the pipe and waited for a writer.
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(instance.Reason().contains(LockOf(dir)));
        struct stat st {};
        // The entry must still be there and still be of its own type, neither removed nor replaced
        // by a lock file.
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QCOMPARE(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
    }
}

void TestLocalSocketGuard::connectionFloodIsShed_data() {
    QTest::addColumn<int>("descriptorLimit");
    QTest::addColumn<int>("connections");
    // The usual limit, and one so small that accepting fails and the socket has to come back.
    QTest::newRow("1,100 connections, 1,024 descriptors") << 1024 << 1100;
    QTest::newRow("1,100 connections, 40 descriptors") << 40 << 1100;
}

void TestLocalSocketGuard::connectionFloodIsShed() {
    QFETCH(int, descriptorLimit);
    QFETCH(int, connections);
#if defined(__SANITIZE_ADDRESS__)
    // Out of descriptors, UndefinedBehaviorSanitizer's own check whether memory is readable (it
    // writes it into a pipe) fails, and it reports the next dynamic type it has not seen yet
    // as an invalid vptr. The normal build runs this row.
    if (descriptorLimit < 100) QSKIP("the sanitizers cannot work without descriptors");
#endif
    // The flood keeps one descriptor per connection in this process, even for those the server has
    // shed. 1,100 connections need 1,300 with the 200 spare ones for pipes, files and sockets.
    if (!RaiseOwnDescriptorLimit(static_cast<rlim_t>(connections + 200)))
        QSKIP("this process may not hold enough descriptors for the flood");
    QTemporaryDir dir;
    Probe::Options options = Probe::DefaultOptions();
    // Applies to the first copy alone. At 40 descriptors, the 32 clients it may keep leave only 8
    // for everything else it has open.
    options.descriptorLimit = static_cast<rlim_t>(descriptorLimit);
    Probe first(dir.path(), options);
    QCOMPARE(first.NextLine(), QByteArray("primary"));

    QElapsedTimer t;
    t.start();
    Flood flood;
    flood.Open(SocketOf(dir), connections, 10000);
    const qint64 floodMs = t.elapsed();

    // With the flood still open, a second start is answered.
    t.restart();
    Probe::Options later = Probe::DefaultOptions();
    // Longer than usual, since the request may have to queue behind the flood or wait for the
    // socket to come back.
    later.timeoutMs = 8000;
    Probe second(dir.path(), later);
    // Waits longer than the child's own 8 seconds, so a failure shows the child's "unanswered" and
    // not just an empty line.
    QCOMPARE(second.NextLine(10000), QByteArray("secondary"));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    const qint64 answerMs = t.elapsed();
    QCOMPARE(first.process().state(), QProcess::Running);
    qInfo(
        "%d connection attempts in %lld ms (%zu open at the end, %d refused); "
        "a second start was answered %lld ms later",
        connections, floodMs, flood.fds.size(), flood.refused, answerMs);
    QVERIFY(answerMs < 8000);
}

void TestLocalSocketGuard::removedSocketFileComesBack() {
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));
    // Repeated because the server must note the identity of each new socket file; with a stale
    // one, later removals would be judged wrongly.
    for (int round = 0; round < 3; ++round) {
        QVERIFY(QFile::remove(SocketOf(dir)));
        QElapsedTimer t;
        t.start();
        // Shorter than the 10-second polling interval, so this passes through the directory
        // notification and not through polling.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(SocketOf(dir)).exists(), 3000);
        qInfo("socket back after %lld ms", t.elapsed());
        // An existing file alone proves little; a start that gets an answer shows that the server
        // is listening on it.
        Probe second(dir.path());
        QCOMPARE(second.NextLine(), QByteArray("secondary"));
        QCOMPARE(first.NextLine(), QByteArray("activated"));
    }
}

// Separates the two limits on a connection: the slow client stays far below the size limit and can
// only run into the time limit, while the greedy one exceeds the size long before its time is up.
void TestLocalSocketGuard::slowAndGreedyClientsAreCut() {
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));

    // One that trickles a byte at a time, one that pours out a megabyte.
    QLocalSocket slow, greedy;
    slow.connectToServer(SocketOf(dir));
    greedy.connectToServer(SocketOf(dir));
    QVERIFY(slow.waitForConnected(2000));
    QVERIFY(greedy.waitForConnected(2000));
    greedy.write(QByteArray(1 << 20, 'a'));
    QElapsedTimer t;
    t.start();
    // Has no newline, so repeating its letters never completes a request. At 100 ms or so per
    // round, about 20 bytes are sent in the 2 seconds a client gets, against 1,200 allowed.
    const QByteArray trickle("activate");
    // -1 stands for not cut yet; the loop ends when both have a time, or after 5 seconds.
    qint64 slowCut = -1, greedyCut = -1;
    for (int i = 0; t.elapsed() < 5000 && (slowCut < 0 || greedyCut < 0); ++i) {
        if (slowCut < 0) {
            slow.write(trickle.mid(i % trickle.size(), 1));
            slow.waitForBytesWritten(50);
            slow.waitForReadyRead(100);  // returns at once when cut
            if (slow.state() != QLocalSocket::ConnectedState) slowCut = t.elapsed();
        }
        if (greedyCut < 0) {
            greedy.waitForBytesWritten(50);
            if (greedy.state() != QLocalSocket::ConnectedState) greedyCut = t.elapsed();
        }
        // Meanwhile real requests are served.
        if (i == 3) QVERIFY(LocalSocketGuard::SendActivate(SocketOf(dir), 2000));
    }
    qInfo("trickling client cut after %lld ms, pouring one after %lld ms", slowCut, greedyCut);
    QVERIFY(slowCut >= 0 && slowCut < LocalSocketGuard::kClientTimeoutMs + 1000);
    // Below the 2-second client timeout, so it must have been the size limit that cut this one.
    QVERIFY(greedyCut >= 0 && greedyCut < 1000);
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    // Exactly one activation is expected, the one from SendActivate(); neither bad client may have
    // caused another.
    QCOMPARE(first.NextLine(300), QByteArray());
}

void TestLocalSocketGuard::defaultDirectory_data() {
    QTest::addColumn<int>("runtimeMode");    // -1: XDG_RUNTIME_DIR unset
    QTest::addColumn<int>("fallbackMode");   // -1: the fallback does not exist beforehand
    QTest::addColumn<int>("fallbackOwner");  // -1: this user
    QTest::addColumn<bool>("fallbackIsLink");
    QTest::addColumn<QString>("expected");  // "runtime", "fallback", "cache" or ""
    QTest::newRow("private runtime dir") << 0700 << -1 << -1 << false << "runtime";
    // 0755 & 077 is 055, not zero, so the folder is passed over although it belongs to this user.
    QTest::newRow("runtime dir open to others") << 0755 << -1 << -1 << false << "fallback";
    QTest::newRow("no runtime dir") << -1 << -1 << -1 << false << "fallback";
    QTest::newRow("fallback already private") << -1 << 0700 << -1 << false << "fallback";
    QTest::newRow("fallback open to others") << -1 << 0777 << -1 << false << "cache";
    // The target would pass every check by itself. Only the link in its place makes the guard
    // refuse it.
    QTest::newRow("fallback a link to a private dir") << -1 << 0700 << -1 << true << "cache";
    // Another user made the folder first (these rows need root to hand it over).
    QTest::newRow("fallback of another user, open") << -1 << 0777 << 65534 << false << "cache";
    // The mode is right and only the owner is wrong, which leaves the owner check as the one
    // reason to refuse it.
    QTest::newRow("fallback of another user, closed") << -1 << 0700 << 65534 << false << "cache";
}

void TestLocalSocketGuard::defaultDirectory() {
    QFETCH(int, runtimeMode);
    QFETCH(int, fallbackMode);
    QFETCH(int, fallbackOwner);
    QFETCH(bool, fallbackIsLink);
    QFETCH(QString, expected);
    if (fallbackOwner >= 0 && ::geteuid() != 0)
        QSKIP("handing a folder to another user needs root");

    QTemporaryDir scratch;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    // The variables are shared by the whole process, so they are put back however the test ends,
    // including a failed check.
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTmp);
        qputenv("XDG_CACHE_HOME", oldCache);
    });

    const QString runtime = scratch.path() + u"/runtime"_s;
    const QString tmp = scratch.path() + u"/tmp"_s;
    const QString cache = scratch.path() + u"/cache"_s;
    QVERIFY(QDir().mkpath(tmp));
    const QString fallback = tmp + QStringLiteral("/lumetra-%1").arg(::geteuid());
    if (runtimeMode >= 0) {
        QVERIFY(QDir().mkpath(runtime));
        // Set explicitly because the mode of a folder made by mkpath() depends on the umask.
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), static_cast<mode_t>(runtimeMode)),
                 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    if (fallbackMode >= 0) {
        const QString real = fallbackIsLink ? scratch.path() + u"/elsewhere"_s : fallback;
        QVERIFY(QDir().mkpath(real));
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), static_cast<mode_t>(fallbackMode)),
                 0);
        if (fallbackOwner >= 0)
            QCOMPARE(::chown(QFile::encodeName(real).constData(), static_cast<uid_t>(fallbackOwner),
                             static_cast<gid_t>(fallbackOwner)),
                     0);
        if (fallbackIsLink) QVERIFY(QFile::link(real, fallback));
    }
    // Moves the temporary and the cache location into the scratch folder, so the user's real
    // folders are not touched. The cache folder is not made here; creating it is part of what is
    // tested.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));

    const QString got = LocalSocketGuard::DefaultDirectory();
    QString want;
    if (expected == u"runtime"_s) want = runtime;
    if (expected == u"fallback"_s) want = fallback;
    if (expected == u"cache"_s) {
        // The last part contains the host name and differs between machines, so only the beginning
        // is checked and the comparison below then holds by itself.
        QVERIFY2(got.startsWith(cache + u"/org.quelvo.Lumetra/runtime-"_s), qPrintable(got));
        want = got;
    }
    QCOMPARE(got, want);
    if (!got.isEmpty()) {
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(got).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(st.st_mode & 077, 0u);
        // And the guard works there.
        LocalSocketGuard first(got, kName);
        QCOMPARE(first.Start(), LocalSocketGuard::Role::Primary);
    }
    // What another user made is left as it was.
    if (fallbackMode >= 0 && !fallbackIsLink) {
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
        QCOMPARE(static_cast<int>(st.st_mode & 0777), fallbackMode);
    }
}

// Provides a QCoreApplication, whose event loop the in-process tests need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestLocalSocketGuard)
#include "tst_local_socket_guard.moc"
