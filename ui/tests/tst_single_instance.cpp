/*
 * Runs the single-instance guard through its roles of primary, secondary and unguarded, using
 * child processes where a real second start or crash matters and in-process objects where timing
 * or signals do. Tests mostly give the guard a fresh temporary directory, in which its lock and
 * socket files are named after kName. Child tests follow one order: wait for the first child to
 * print "primary", since only then can a later start reach it, then read "activated" from that
 * same child. The last tests launch the real program and check how the default directory is
 * picked.
 */
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "single_instance.h"

using ui::SingleInstance;

namespace {

// Base name of both guard files: the tests build the ".socket" and ".lock" paths from it, so it
// must match what the probe receives as its second argument.
const QString kName = QStringLiteral("org.quelvo.Lumetra.test");

// The guard in a child process, as a second program start would see it.
class Probe {
public:
    explicit Probe(const QString& dir) {
        process_.setProgram(QStringLiteral(PROBE_PATH));
        process_.setArguments({dir, kName});
        process_.start();
    }
    // A primary keeps running until it is stopped, so a test that returns early on a failed check
    // still leaves no child behind.
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // The next line the child writes, or an empty string after timeoutMs.
    QByteArray NextLine(int timeoutMs = 5000) {
        QElapsedTimer t;
        t.start();
        // One wake-up may bring only part of a line, so the loop checks again and waits for what
        // is left of the budget: after 1200 ms of 5000, at most 3800 more.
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

// Writes the bytes as given, bypassing SendActivate, so that malformed requests can be sent.
// QVERIFY returns from the enclosing function, which is why this one must return void.
void SendRaw(const QString& socketPath, const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    QVERIFY(socket.waitForConnected(2000));
    socket.write(bytes);
    // No event loop runs here, so the write has to be pushed out by waiting before the connection
    // is closed.
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    // The disconnect can finish at once, and waiting on an already unconnected socket would only
    // produce a warning.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void secondStartReachesFirst();
    void onlyTheExactMessageActivates_data();
    void onlyTheExactMessageActivates();
    void killedCopyDoesNotBlock();
    void lockedWithoutServerWaitsThenGivesUp();
    void inProcessPair();
    void unusableDirectoryRunsUnguarded();
    void programSecondStartEndsQuietly();
    void defaultDirectory_data();
    void defaultDirectory();
};

void TestSingleInstance::secondStartReachesFirst() {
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
    QCOMPARE(::stat(QFile::encodeName(dir.path() + "/" + kName + ".socket").constData(), &st), 0);
    // The mask 077 covers all group and other bits: 0600 & 077 is 0 and passes, while 0755 & 077
    // is 055 and fails.
    QCOMPARE(st.st_mode & 077, 0u);
}

void TestSingleInstance::onlyTheExactMessageActivates_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("activates");
    QTest::newRow("exact") << QByteArray("activate\n") << true;
    QTest::newRow("no newline") << QByteArray("activate") << false;
    QTest::newRow("other case") << QByteArray("ACTIVATE\n") << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage\xff\n") << false;
    // A valid request followed by more bytes must be refused too, so matching a prefix or the
    // first line is not enough.
    QTest::newRow("trailing bytes") << QByteArray("activate\nmore") << false;
    QTest::newRow("long") << QByteArray(4096, 'a') << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSingleInstance::onlyTheExactMessageActivates() {
    QFETCH(QByteArray, message);
    QFETCH(bool, activates);
    QTemporaryDir dir;
    Probe first(dir.path());
    QCOMPARE(first.NextLine(), QByteArray("primary"));
    const QString socketPath = dir.path() + "/" + kName + ".socket";

    SendRaw(socketPath, message);
    // Silence can only be shown by waiting, so rows that must not activate spend the full 500 ms
    // and expect the empty result of NextLine, while the valid row returns as soon as its line
    // arrives.
    QCOMPARE(first.NextLine(activates ? 5000 : 500), activates ? QByteArray("activated") : "");

    // Whatever came before, the server still listens and accepts the real request.
    QVERIFY(SingleInstance::SendActivate(socketPath, 2000));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    QCOMPARE(first.process().state(), QProcess::Running);
}

void TestSingleInstance::killedCopyDoesNotBlock() {
    QTemporaryDir dir;
    {
        Probe crashed(dir.path());
        QCOMPARE(crashed.NextLine(), QByteArray("primary"));
        crashed.KillHard();
    }
    // Confirms that the kill left the lock file behind; without it the next start would take a
    // free lock and prove nothing about stale ones.
    QVERIFY(QFileInfo::exists(dir.path() + "/" + kName + ".lock"));

    Probe next(dir.path());
    QCOMPARE(next.NextLine(), QByteArray("primary"));
    // And its socket, replacing the dead one, works.
    Probe later(dir.path());
    QCOMPARE(later.NextLine(), QByteArray("secondary"));
    QCOMPARE(next.NextLine(), QByteArray("activated"));
}

void TestSingleInstance::lockedWithoutServerWaitsThenGivesUp() {
    QTemporaryDir dir;
    // A first copy that holds the lock but has not started listening yet.
    QLockFile lock(dir.path() + "/" + kName + ".lock");
    // Held until the test returns, so the guard below can neither become primary nor find a socket
    // to connect to.
    QVERIFY(lock.tryLock(0));

    SingleInstance second(dir.path(), kName);
    QElapsedTimer t;
    t.start();
    QCOMPARE(second.Start(600), SingleInstance::Role::Secondary);
    // The lower bound leaves 50 ms of slack under the 600 ms given to Start; the upper one catches
    // a wait that ignores its limit.
    QVERIFY2(t.elapsed() >= 550, "gave up before the first copy had time to listen");
    QVERIFY(t.elapsed() < 3000);
}

void TestSingleInstance::inProcessPair() {
    QTemporaryDir dir;
    SingleInstance first(dir.path(), kName);
    // Attached before Start so that no activation can go uncounted.
    QSignalSpy spy(&first, &SingleInstance::activationRequested);
    QCOMPARE(first.Start(), SingleInstance::Role::Primary);

    SingleInstance second(dir.path(), kName);
    QCOMPARE(second.Start(1000), SingleInstance::Role::Secondary);
    // Both guards share this thread, so the first handles the request once the event loop runs,
    // which happens inside this wait. The wait succeeds only if the signal comes during it.
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy.count(), 1);
}

void TestSingleInstance::unusableDirectoryRunsUnguarded() {
    QTemporaryDir dir;
    // An empty path and a path that does not exist both have to end in running without a guard,
    // not in a failed start.
    SingleInstance none(QString(), kName);
    QCOMPARE(none.Start(), SingleInstance::Role::Unguarded);
    SingleInstance missing(dir.path() + "/does-not-exist", kName);
    QCOMPARE(missing.Start(100), SingleInstance::Role::Unguarded);
}

void TestSingleInstance::programSecondStartEndsQuietly() {
    QTemporaryDir runtime, config;
    // The runtime directory must be closed to group and others, or the default directory would be
    // the fallback and the socket would not appear at the path watched below.
    QVERIFY(QFile::setPermissions(
        runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program start without a display; the private directories keep it apart from a copy
    // the user has running and from their settings.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const QString socket = runtime.path() + QStringLiteral("/org.quelvo.Lumetra.socket");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(PROGRAM_PATH), QStringList());
    QVERIFY(first.waitForStarted());
    // Declared after the process, so it runs before the process object is destroyed, also when a
    // check below returns early.
    auto stopFirst = qScopeGuard([&] {
        first.kill();
        first.waitForFinished();
    });
    // The socket file shows that the first copy has got as far as listening; starting the second
    // sooner would make the two race for the role.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(PROGRAM_PATH), QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);
}

void TestSingleInstance::defaultDirectory_data() {
    QTest::addColumn<int>("runtimeMode");   // -1: XDG_RUNTIME_DIR unset
    QTest::addColumn<int>("fallbackMode");  // -1: the fallback does not exist beforehand
    QTest::addColumn<QString>("expected");  // "runtime", "fallback" or ""
    // An expected value of "fallback" with mode -1 means the guard has to create that directory
    // itself, since lstat on the result must succeed.
    QTest::newRow("private runtime dir") << 0700 << -1 << "runtime";
    QTest::newRow("runtime dir open to others") << 0755 << -1 << "fallback";
    QTest::newRow("no runtime dir") << -1 << -1 << "fallback";
    QTest::newRow("fallback already private") << -1 << 0700 << "fallback";
    QTest::newRow("fallback open to others") << -1 << 0777 << "";
}

void TestSingleInstance::defaultDirectory() {
    QFETCH(int, runtimeMode);
    QFETCH(int, fallbackMode);
    QFETCH(QString, expected);

    QTemporaryDir scratch;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTmp);
    });

    const QString runtime = scratch.path() + "/runtime";
    const QString tmp = scratch.path() + "/tmp";
    QVERIFY(QDir().mkpath(tmp));
    // Contains the effective user id, so each user gets a separate directory: id 1000 gives
    // "lumetra-1000".
    const QString fallback = tmp + QStringLiteral("/lumetra-%1").arg(::geteuid());
    if (runtimeMode >= 0) {
        QVERIFY(QDir().mkpath(runtime));
        // The mode is set explicitly because the one mkpath leaves depends on the umask.
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), runtimeMode), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    } else {
        qunsetenv("XDG_RUNTIME_DIR");
    }
    if (fallbackMode >= 0) {
        QVERIFY(QDir().mkpath(fallback));
        QCOMPARE(::chmod(QFile::encodeName(fallback).constData(), fallbackMode), 0);
    }
    qputenv("TMPDIR", QFile::encodeName(tmp));

    const QString got = SingleInstance::DefaultDirectory();
    const QString want = expected == "runtime" ? runtime : expected == "fallback" ? fallback : "";
    QCOMPARE(got, want);
    if (!got.isEmpty()) {
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link in place of the directory would be
        // judged by its own mode and not by its target's.
        QCOMPARE(::lstat(QFile::encodeName(got).constData(), &st), 0);
        QCOMPARE(st.st_mode & 077, 0u);
    }
}

// Creates a core application without a GUI, which is enough for the sockets, processes and signal
// waits used here.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
