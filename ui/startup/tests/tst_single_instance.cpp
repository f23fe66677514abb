/*
 * Tests the guard that leaves a user with one running copy, both over a D-Bus session bus and over
 * the local guard used without one. Probe children report on standard output the role they took
 * and the activations they received, and the tests read those lines to set the order: a first copy
 * has announced itself before the next start begins, except where a race is wanted. Bus and
 * SilentSocket provide the addresses, RuntimeFolder the runtime files. Sanitizer reports collected
 * as children end are turned into failures by cleanup().
 */
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "module1.h"
#include "session_bus.h"
#include "single_instance.h"
#include "startup_notification.h"

using namespace Qt::StringLiterals;

using ui::ActivationTokens;
using ui::SingleInstance;

namespace {

// The name and the path below belong together: the path is what ObjectPathFor makes of the name,
// as objectPath() checks. Changing one without the other would send Call() to an object that is
// not there.
const QString kName = QStringLiteral("org.quelvo.Lumetra.test");
const QString kPath = QStringLiteral("/org/quelvo/Lumetra/test");
const QString kInterface = QStringLiteral("org.freedesktop.Application");
constexpr uid_t kOtherUser = 65534;  // nobody

// Sanitizer reports the children wrote; any of them fails the test that started the child.
QByteArrayList& ChildReports() {
    // Kept outside the test object because the destructors of the child wrappers add to it after
    // the test body has returned.
    static QByteArrayList reports;
    return reports;
}

// Matches the headings of the sanitizers, such as ERROR: AddressSanitizer, and the runtime error:
// lines of the undefined behaviour checks. The whole output is kept, not just the matching line,
// so the failure shows the stack as well.
void CollectReports(const QByteArray& stderrText) {
    static const QRegularExpression report(
        QStringLiteral("(ERROR|WARNING): \\w+Sanitizer|runtime error:"));
    if (report.match(QString::fromLocal8Bit(stderrText)).hasMatch())
        ChildReports().append(stderrText);
}

// A private folder for one child's runtime files (the local guard's, when there is no bus).
std::unique_ptr<QTemporaryDir> RuntimeFolder(uid_t owner = ::geteuid()) {
    auto dir = std::make_unique<QTemporaryDir>();
    const QByteArray path = QFile::encodeName(dir->path());
    // The owner's number serves as the group too. Giving the folder to another user needs root, so
    // the tests that pass kOtherUser skip themselves before they get here. A failure aborts the
    // run, since a folder with the wrong owner or mode would make the results meaningless.
    if (::chmod(path.constData(), 0700) != 0 || ::chown(path.constData(), owner, owner) != 0)
        qFatal("cannot prepare %s", path.constData());
    return dir;
}

// The real program with this environment, ended (and its sanitizer reports kept) when the
// test is done with it.
struct RunningProgram {
    // Does not wait for the program to be up; the tests call waitForStarted() themselves.
    explicit RunningProgram(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PROGRAM_PATH), QStringList());
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    // Runs on an early return from a failed check as well, so no program outlives its test. The
    // output is read after the process has ended and is therefore complete.
    ~RunningProgram() {
        process.kill();
        process.waitForFinished();
        CollectReports(process.readAllStandardError());
    }
    QProcess process;
};

// A dbus-daemon of the test's own. Its socket file is open to every user, so that only the
// bus's own rules decide who may connect: a session bus lets in its user alone; the other kind
// is opened to everyone, as a careless configuration would.
class Bus {
public:
    enum class Kind { Session, OpenToAll };

    explicit Bus(Kind kind = Kind::Session) {
        QVERIFY(folder_.isValid());
        // QTemporaryDir makes its folder for the owner alone. Opened to 0755, it lets another user
        // reach the socket inside, so that a refusal comes from the bus and not from the file
        // system.
        QCOMPARE(::chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0);
        QStringList arguments{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")};
        // With dir the daemon picks the socket's file name itself, so the address to connect to is
        // known only once the daemon has printed it.
        const QString listen = QStringLiteral("unix:dir=") + folder_.path();
        if (kind == Kind::Session) {
            arguments << QStringLiteral("--session") << QStringLiteral("--address=") + listen;
        } else {
            const QString config = folder_.path() + QStringLiteral("/open.conf");
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral(
                           "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow user=\"*\"/><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                           .arg(listen)
                           .toUtf8());
            file.close();
            arguments << QStringLiteral("--config-file=") + config;
        }
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments(arguments);
        // Runs in the child between fork and exec: the daemon creates its socket without a mask,
        // while the test's own umask stays as it was.
        daemon_.setChildProcessModifier([] { ::umask(0); });
        daemon_.start();
        // The daemon prints the address once it has set up its socket, so this first output also
        // says that connecting can begin.
        QVERIFY2(daemon_.waitForReadyRead(10000), daemon_.readAllStandardError().constData());
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        QVERIFY(!address_.isEmpty());
        static int count = 0;
        // Qt keeps connections by name and hands back the existing one for a name it knows. The
        // counter gives each Bus a name of its own, test-bus-1, test-bus-2 and so on, so a second
        // one never gets the connection of the first.
        connectionName_ = QStringLiteral("test-bus-%1").arg(++count);
        connection_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address_, connectionName_));
        QVERIFY(connection_->isConnected());
    }
    // A test may leave the daemon stopped, so it is continued first. The handle has to go before
    // disconnectFromBus(), because Qt keeps a connection open for as long as an object refers to
    // it. The daemon is ended last.
    ~Bus() {
        Continue();
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName_);
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QString address() const { return address_; }
    QDBusConnection& connection() { return *connection_; }
    // The daemon stopped (SIGSTOP) and continued: while stopped, nothing on it answers, this
    // test's own connection neither.
    void Stop() { QCOMPARE(::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP), 0); }
    void Continue() {
        // Once the daemon has ended, processId() is 0, and a kill() to process 0 would signal the
        // test's whole process group.
        if (daemon_.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT);
    }

    // Who holds a name: its owner's process id, 0 when nobody does.
    uint OwnerPid(const QString& name) {
        // Asks the daemon, so it is of use only while that is running. A name without an owner
        // gives an error reply, which becomes 0, a number no child can have; comparing with 0u
        // thus means that nobody holds the name.
        const QDBusReply<uint> pid = connection().interface()->servicePid(name);
        return pid.isValid() ? pid.value() : 0;
    }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QString connectionName_;
    std::unique_ptr<QDBusConnection> connection_;
};

// A socket that takes connections and never says a word: what a bus address can lead to.
class SilentSocket {
public:
    enum class Kind { Unix, Tcp };

    explicit SilentSocket(Kind kind) {
        QVERIFY(folder_.isValid());
        fd_ = ::socket(kind == Kind::Unix ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(fd_ >= 0);
        if (kind == Kind::Unix) {
            const QByteArray path = QFile::encodeName(folder_.path() + QStringLiteral("/bus"));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // Strictly less, so that at least one zero byte of the cleared structure is left after
            // the path to end it.
            QVERIFY(static_cast<size_t>(path.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
            QCOMPARE(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            address_ = QStringLiteral("unix:path=") + QFile::decodeName(path);
        } else {
            // The port stays 0, which lets the kernel pick a free one. getsockname() below then
            // reads back the port that goes into the address, so tests running side by side do not
            // collide.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof address;
            QCOMPARE(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
            QCOMPARE(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
            address_ = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(ntohs(address.sin_port));
        }
        // Connections wait in the queue, accepted by the kernel, and are never read.
        QCOMPARE(::listen(fd_, 64), 0);
    }
    ~SilentSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    QString address() const { return address_; }

private:
    QTemporaryDir folder_;
    int fd_ = -1;
    QString address_;
};

// What a start says when the bus did not answer.
const QByteArray kBusSilent = QStringLiteral("сеансовая шина D-Bus не ответила за 2 с").toUtf8();
// How long any start may take, whatever the bus does.
constexpr int kStartBoundMs = 6000;

// The Activate calls the bus carries, as dbus-monitor sees them: tells when a start is waiting
// for a copy's answer.
class ActivateWatch {
public:
    // Has to exist before the start it is to watch, since a call made earlier is not shown. The
    // rule limits the monitor to Activate calls, which makes a later match mean that some start is
    // asking.
    explicit ActivateWatch(const QString& address) {
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--address"), address,
                        QStringLiteral("type='method_call',member='Activate'")});
        // Monitoring once the bus has taken its name away again.
        QVERIFY2(WaitFor("member=NameLost", 5000), "dbus-monitor did not start");
    }
    ~ActivateWatch() {
        monitor_.kill();
        monitor_.waitForFinished();
    }
    // Reads line by line and drops what does not match, so a text that has passed is not found by
    // a later call. Lines already waiting are looked through before the clock is checked, and a
    // match among them counts even if the time is up.
    bool WaitFor(const QByteArray& what, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (monitor_.canReadLine())
                if (monitor_.readLine().contains(what)) return true;
            if (t.elapsed() >= timeoutMs) return false;
            monitor_.waitForReadyRead(static_cast<int>(timeoutMs - t.elapsed()));
        }
    }
    bool WaitForCall(int timeoutMs = 5000) { return WaitFor("member=Activate", timeoutMs); }

private:
    QProcess monitor_;
};

// The guard in a child process, as a later program start would see it.
class Probe {
public:
    // The time-out and the module are handed to the guard in the child and play no part when
    // onlyActivate is set. The environment has no useful default: tests fill it from
    // Environment(), or the child would not get the test's bus and folder.
    struct Options {
        int timeoutMs = 1000;
        QString module = QStringLiteral(LOCAL_GUARD_MODULE);
        bool asOtherUser = false;
        bool onlyActivate = false;  // a plain client calling Activate, not a start
        QProcessEnvironment env;
    };

    // An environment with the given bus (an empty address: none) and a runtime folder of its
    // own; no tokens of the desktop the tests were started from.
    static QProcessEnvironment Environment(const QString& busAddress, const QString& runtime) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        // The D-Bus library's autolaunch needs an X display. Without one, a start that is given no
        // address does not find or launch a bus that way.
        env.remove(QStringLiteral("DISPLAY"));
        // No address means that the variable is gone, not that it is empty. The runtime folder set
        // below also hides the user's own, where the library would look for a socket called bus.
        if (busAddress.isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        return env;
    }

    explicit Probe(const Options& options) {
        QStringList arguments;
        // For the other user the child is started through setpriv, whose options come first and
        // end with -- and the path of the probe; the probe's own arguments follow. setpriv
        // replaces itself with the probe, so the process id and the signals sent to it are the
        // probe's.
        if (options.asOtherUser) {
            arguments << QStringLiteral("--reuid=%1").arg(kOtherUser)
                      << QStringLiteral("--regid=%1").arg(kOtherUser)
                      << QStringLiteral("--clear-groups") << QStringLiteral("--")
                      << QStringLiteral(PROBE_PATH);
        }
        if (options.onlyActivate)
            arguments << QStringLiteral("--activate") << kName;
        else
            arguments << kName << QString::number(options.timeoutMs) << options.module;
        process_.setProgram(options.asOtherUser ? QStringLiteral("setpriv")
                                                : QStringLiteral(PROBE_PATH));
        process_.setArguments(arguments);
        process_.setProcessEnvironment(options.env);
        process_.start();
    }
    // A child still running is killed, so leaving a block is also how tests make a copy vanish.
    // SIGKILL gives it no chance to clean up: its lock or socket may stay in the runtime folder.
    ~Probe() {
        if (process_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
            process_.kill();
            process_.waitForFinished();
        }
        CollectReports(process_.readAllStandardError());
    }
    // The next line the child writes, or an empty string after timeoutMs.
    QByteArray NextLine(int timeoutMs = 5000) {
        // Waits for a whole line, so half a line is never returned. An empty result means that the
        // child stayed silent for the given time; the calls with 300 ms use this to show that no
        // activation arrived.
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < timeoutMs)
            process_.waitForReadyRead(static_cast<int>(timeoutMs - t.elapsed()));
        return process_.canReadLine() ? process_.readLine().trimmed() : QByteArray();
    }
    // What it said on the terminal so far.
    QByteArray Said() {
        // Reading empties the process's buffer, so the text is gathered in said_. That lets
        // QTRY_VERIFY call this again and again while it waits for a message, without losing what
        // came before.
        said_ += process_.readAllStandardError();
        return said_;
    }
    uint Pid() const { return static_cast<uint>(process_.processId()); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    QByteArray said_;
};

bool HaveDbusDaemon() { return !QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty(); }
bool HaveDbusMonitor() { return !QStandardPaths::findExecutable(u"dbus-monitor"_s).isEmpty(); }

// Calls the first copy from the test's own connection and blocks for up to 5 s. A refusal or a
// time-out comes back as an error message, so callers look at the type of the answer.
QDBusMessage Call(QDBusConnection& connection, const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kName, kPath, kInterface, method);
    call.setArguments(args);
    return connection.call(call, QDBus::Block, 5000);
}

}  // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name, and the test
// slot then runs once for each row. The tests share no bus or runtime folder: each sets up what it
// needs, so they can also be run one by one.
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void platformData_data();
    void platformData();
    void objectPath();
    void startupRemoveMessage_data();
    void startupRemoveMessage();
    void secondStartReachesFirst();
    void tokensReachTheFirstCopy();
    void interfaceMethods_data();
    void interfaceMethods();
    void manyStartsAtOnceLeaveOneCopy();
    void killedCopyDoesNotBlock();
    void closingCopyLetsTheNameGo_data();
    void closingCopyLetsTheNameGo();
    void hungFirstCopyDoesNotSilenceLaterStarts_data();
    void hungFirstCopyDoesNotSilenceLaterStarts();
    void copyEndingWhileAskedLeavesNoStartWithout_data();
    void copyEndingWhileAskedLeavesNoStartWithout();
    void nameHeldByAnotherProgramOfTheUser();
    void anotherUserCannotTakeTheName();
    void anotherUserOnAnOpenBus();
    void withoutBusTheLocalGuardTakesOver_data();
    void withoutBusTheLocalGuardTakesOver();
    void withoutBusOrModuleTheStartGoesOn();
    void programSecondStartEndsQuietly_data();
    void programSecondStartEndsQuietly();
    void askingTheAddress_data();
    void askingTheAddress();
    void busThatDoesNotAnswer_data();
    void busThatDoesNotAnswer();
    void copyOnABusOutOfReach_data();
    void copyOnABusOutOfReach();
    void nameLetGoByAnotherUser();
    void leftLockBesideTheName();
    void busRestartedUnderACopy();
    void programWithABusThatDoesNotAnswer_data();
    void programWithABusThatDoesNotAnswer();
};

void TestSingleInstance::initTestCase() {
    // A skip in initTestCase() skips the tests as a whole, rather than letting each fail for want
    // of the daemon.
    if (!HaveDbusDaemon()) QSKIP("dbus-daemon is needed");
}

void TestSingleInstance::cleanup() {
    // Runs after each row, when the children held as local variables are already destroyed and
    // have handed in their output. Taking the list and leaving an empty one keeps a report from
    // failing the tests that follow.
    const QByteArrayList reports = std::exchange(ChildReports(), {});
    QVERIFY2(reports.isEmpty(), reports.join("\n----\n").constData());
}

void TestSingleInstance::platformData_data() {
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<ActivationTokens>("tokens");
    const QString token = QStringLiteral("activation-token");
    const QString startup = QStringLiteral("desktop-startup-id");
    QTest::newRow("none") << QVariantMap() << ActivationTokens{};
    // The tokens are given in the order of the struct: the Wayland activation token first, the X11
    // startup id second. The row fixes which key of the map belongs to which.
    QTest::newRow("both") << QVariantMap{{token, QStringLiteral("kwin-4f2a")},
                                         {startup, QStringLiteral("host-77_TIME1234")}}
                          << ActivationTokens{"kwin-4f2a", "host-77_TIME1234"};
    QTest::newRow("others ignored") << QVariantMap{{QStringLiteral("cwd"), QStringLiteral("/home")},
                                                   {startup, QStringLiteral("s1")}}
                                    << ActivationTokens{{}, "s1"};
    // Both values have the wrong type. The byte array would be a fine id as text, yet is dropped
    // as well: a value has to arrive as a string.
    QTest::newRow("not a string") << QVariantMap{{token, 42}, {startup, QByteArray("s1")}}
                                  << ActivationTokens{};
    QTest::newRow("empty") << QVariantMap{{token, QString()}} << ActivationTokens{};
    QTest::newRow("two words") << QVariantMap{{startup, QStringLiteral("two words")}}
                               << ActivationTokens{};
    QTest::newRow("control bytes")
        << QVariantMap{{token, QStringLiteral("a\x1b[2J")}} << ActivationTokens{};
    QTest::newRow("not ASCII") << QVariantMap{{token, QStringLiteral("жетон")}}
                               << ActivationTokens{};
    // The limit is inclusive: a token of kMaxTokenBytes is kept whole, and one byte more drops it
    // altogether instead of cutting it short.
    QTest::newRow("longest") << QVariantMap{{token, QString(ui::kMaxTokenBytes, QLatin1Char('x'))}}
                             << ActivationTokens{QByteArray(ui::kMaxTokenBytes, 'x'), {}};
    QTest::newRow("too long") << QVariantMap{{token,
                                              QString(ui::kMaxTokenBytes + 1, QLatin1Char('x'))}}
                              << ActivationTokens{};
}

void TestSingleInstance::platformData() {
    QFETCH(QVariantMap, data);
    QFETCH(ActivationTokens, tokens);
    // Tokens that are refused must come out empty, not cause an error, because the activation
    // itself still has to go through.
    QCOMPARE(SingleInstance::TokensFrom(data), tokens);
    // What is kept travels back unchanged.
    QCOMPARE(SingleInstance::TokensFrom(SingleInstance::PlatformData(tokens)), tokens);
}

void TestSingleInstance::objectPath() {
    QCOMPARE(SingleInstance::ObjectPathFor(QStringLiteral("org.quelvo.Lumetra")),
             QStringLiteral("/org/quelvo/Lumetra"));
    // D-Bus allows only letters, digits and underscores between the slashes of an object path, so
    // the hyphen a bus name may contain becomes an underscore.
    QCOMPARE(SingleInstance::ObjectPathFor(QStringLiteral("org.example.my-app")),
             QStringLiteral("/org/example/my_app"));
    QCOMPARE(SingleInstance::ObjectPathFor(kName), kPath);
}

void TestSingleInstance::startupRemoveMessage_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("plain") << QByteArray("host-77_TIME1234")
                           << QByteArray("remove: ID=host-77_TIME1234");
    // What the protocol reads as the end of a value or an escape is escaped, in quotes.
    QTest::newRow("quote") << QByteArray("a\"b") << QByteArray("remove: ID=\"a\\\"b\"");
    // The id is the three bytes a, backslash, b. The backslash comes out doubled and the value
    // gets quotes around it, although the id has neither a space nor a quote.
    QTest::newRow("backslash") << QByteArray("a\\b") << QByteArray("remove: ID=\"a\\\\b\"");
}

void TestSingleInstance::startupRemoveMessage() {
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, message);
    QCOMPARE(ui::StartupRemoveMessage(id), message);
}

void TestSingleInstance::secondStartReachesFirst() {
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(bus.address(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));
    // The role is the child's own claim; this checks it with the daemon, which knows the process
    // that holds the name.
    QCOMPARE(bus.OwnerPid(kName), first.Pid());

    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("secondary bus"));
    // The exit code and the full error output can be relied on only after the process has ended.
    QVERIFY(second.process().waitForFinished(5000));
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.Said(), QByteArray());
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    // A start on the bus leaves nothing in the runtime folder.
    QCOMPARE(
        QDir(runtime->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList());
    QCOMPARE(first.Said(), QByteArray());
}

void TestSingleInstance::tokensReachTheFirstCopy() {
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(bus.address(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));

    options.env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("kwin-4f2a"));
    options.env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("host-77_TIME1234"));
    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("secondary bus"));
    // The first copy was started before the tokens were put into the environment, so what it
    // prints can have come only from the second start's call.
    QCOMPARE(first.NextLine(), QByteArray("activated xdg=kwin-4f2a startup=host-77_TIME1234"));

    // A token that could not travel as one word is left out; the window still comes up.
    options.env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("two words"));
    // The activation token is still set from the start before. It must arrive although its
    // neighbour is dropped, so each token is judged on its own.
    Probe third(options);
    QCOMPARE(third.NextLine(), QByteArray("secondary bus"));
    QCOMPARE(first.NextLine(), QByteArray("activated xdg=kwin-4f2a"));
}

void TestSingleInstance::interfaceMethods_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("error");        // the error name expected; empty: a plain answer
    QTest::addColumn<QByteArray>("reported");  // what the copy reports; empty: nothing
    const QVariantMap tokens{{QStringLiteral("activation-token"), QStringLiteral("t1")}};
    QTest::newRow("Activate") << "Activate" << QVariantList{QVariantMap()} << QString()
                              << QByteArray("activated");
    QTest::newRow("Activate with a token")
        << "Activate" << QVariantList{tokens} << QString() << QByteArray("activated xdg=t1");
    // The program opens no files: Open only brings the window up.
    QTest::newRow("Open") << "Open"
                          << QVariantList{QStringList{QStringLiteral("file:///etc/passwd")}, tokens}
                          << QString() << QByteArray("activated xdg=t1");
    // The method exists, as the application interface demands, but no action does. The error is
    // about the arguments, and the window must not come up.
    QTest::newRow("ActivateAction: there are none")
        << "ActivateAction" << QVariantList{QStringLiteral("quit"), QVariantList(), QVariantMap()}
        << "org.freedesktop.DBus.Error.InvalidArgs" << QByteArray();
    // A string stands where the map of platform data belongs. No method matches that signature, so
    // the answer is an unknown method and not bad arguments.
    QTest::newRow("wrong arguments") << "Activate" << QVariantList{QStringLiteral("now")}
                                     << "org.freedesktop.DBus.Error.UnknownMethod" << QByteArray();
    QTest::newRow("unknown method")
        << "Quit" << QVariantList() << "org.freedesktop.DBus.Error.UnknownMethod" << QByteArray();
}

void TestSingleInstance::interfaceMethods() {
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, error);
    QFETCH(QByteArray, reported);
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(bus.address(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));

    // The call comes from the test's process, which is neither a start of the program nor a probe:
    // the copy has to answer any client of the same user.
    const QDBusMessage answer = Call(bus.connection(), method, arguments);
    if (error.isEmpty()) {
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
    } else {
        QCOMPARE(answer.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(answer.errorName(), error);
    }
    // One comparison serves both cases. If nothing is to be reported, the line must still be empty
    // after 300 ms; otherwise there are 5 s for it to arrive.
    QCOMPARE(first.NextLine(reported.isEmpty() ? 300 : 5000), reported);
    // Whatever came before, the copy still answers.
    QCOMPARE(Call(bus.connection(), QStringLiteral("Activate"), {QVariantMap()}).type(),
             QDBusMessage::ReplyMessage);
    QCOMPARE(first.NextLine(), QByteArray("activated"));

    // And it describes what it offers.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kName, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect"));
    // If the call fails there is no first argument, and value(0) gives an empty text instead of
    // reading past the end. The loop below then fails and names the first part it misses.
    const QString xml =
        bus.connection().call(introspect, QDBus::Block, 5000).arguments().value(0).toString();
    for (const char* part :
         {"<interface name=\"org.freedesktop.Application\">", "<method name=\"Activate\">",
          "<method name=\"Open\">", "<method name=\"ActivateAction\">",
          "<arg name=\"platformData\" type=\"a{sv}\" direction=\"in\"/>"})
        QVERIFY2(xml.contains(QLatin1String(part)), part);
}

void TestSingleInstance::manyStartsAtOnceLeaveOneCopy() {
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    // Twelve processes compete for the machine here, and the one that wins has eleven calls to
    // answer, so the starts get more time than the default second.
    options.timeoutMs = 8000;
    options.env = Probe::Environment(bus.address(), runtime->path());
    std::vector<std::unique_ptr<Probe>> probes;
    // Nothing is read until all twelve are started, so they really race for the name. Their lines
    // wait in the pipes, and it does not matter in which order the loop below collects them.
    for (int i = 0; i < 12; ++i) probes.push_back(std::make_unique<Probe>(options));
    int primaries = 0, secondaries = 0;
    Probe* primary = nullptr;
    for (auto& probe : probes) {
        const QByteArray role = probe->NextLine(10000);
        if (role == "primary bus") {
            ++primaries;
            primary = probe.get();
        } else if (role == "secondary bus") {
            ++secondaries;
        } else {
            // An empty role, from a start that did not decide in time, ends up here too, as does
            // one that fell back on the local guard.
            QFAIL(role.constData());
        }
    }
    QCOMPARE(primaries, 1);
    QCOMPARE(secondaries, 11);
    QCOMPARE(bus.OwnerPid(kName), primary->Pid());
    // Each of the eleven others must have been heard: a start that ended as secondary without
    // bringing the window up would leave a line missing here.
    for (int i = 0; i < 11; ++i) QCOMPARE(primary->NextLine(), QByteArray("activated"));
}

void TestSingleInstance::killedCopyDoesNotBlock() {
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(bus.address(), runtime->path());
    {
        Probe crashed(options);
        QCOMPARE(crashed.NextLine(), QByteArray("primary bus"));
        // The daemon lets go of the names of a connection that closes, so the next start should
        // find this one free although the copy could not release it.
        crashed.process().kill();  // SIGKILL: no clean-up
        crashed.process().waitForFinished();
    }
    QElapsedTimer t;
    t.start();
    Probe next(options);
    QCOMPARE(next.NextLine(), QByteArray("primary bus"));
    // The limit covers starting the process and getting the name, and shows that the dead copy did
    // not hold the start up for long.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    Probe later(options);
    // The successor must be a full first copy, one that later starts can reach, and not merely the
    // holder of the name.
    QCOMPARE(later.NextLine(), QByteArray("secondary bus"));
    QCOMPARE(next.NextLine(), QByteArray("activated"));
}

void TestSingleInstance::closingCopyLetsTheNameGo_data() {
    QTest::addColumn<bool>("withBus");
    QTest::newRow("session bus") << true;
    // The local guard's lock and socket go as the window closes too, not with the process.
    QTest::newRow("no session bus") << false;
}

void TestSingleInstance::closingCopyLetsTheNameGo() {
    QFETCH(bool, withBus);
    std::unique_ptr<Bus> bus;
    // Without a bus the pointer stays empty, and the QString() passed further down makes
    // Environment() remove the address.
    if (withBus) bus = std::make_unique<Bus>();
    const QByteArray where = withBus ? " bus" : " local";
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(withBus ? bus->address() : QString(), runtime->path());
    Probe closing(options);
    QCOMPARE(closing.NextLine(), "primary" + where);
    closing.process().write("release\n");
    // Waiting for this line matters: the command travels through a pipe, and a start made earlier
    // could still meet the old holder.
    QCOMPARE(closing.NextLine(), QByteArray("released"));
    if (withBus) QCOMPARE(bus->OwnerPid(kName), 0u);
    // QDir::System is what makes the listing include sockets. Without it a socket left behind by
    // the local guard would go unnoticed.
    QCOMPARE(
        QDir(runtime->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList());

    // Still running (closing its store, say): the next start is the first at once, unwarned.
    QElapsedTimer t;
    t.start();
    Probe next(options);
    QCOMPARE(next.NextLine(), "primary" + where);
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    QCOMPARE(next.Said(), QByteArray());
    Probe later(options);
    QCOMPARE(later.NextLine(), "secondary" + where);
    QCOMPARE(next.NextLine(), QByteArray("activated"));
    // The old copy gets none of the activations, and it is still running: the name passed on
    // because it was released, not because the process ended.
    QCOMPARE(closing.NextLine(300), QByteArray());
    QCOMPARE(closing.process().state(), QProcess::Running);
}

void TestSingleInstance::hungFirstCopyDoesNotSilenceLaterStarts_data() {
    QTest::addColumn<bool>("withBus");
    QTest::newRow("session bus") << true;
    QTest::newRow("no session bus") << false;
}

void TestSingleInstance::hungFirstCopyDoesNotSilenceLaterStarts() {
    QFETCH(bool, withBus);
    std::unique_ptr<Bus> bus;
    if (withBus) bus = std::make_unique<Bus>();
    const QByteArray where = withBus ? " bus" : " local";
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(withBus ? bus->address() : QString(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), "primary" + where);
    const auto pid = static_cast<pid_t>(first.Pid());
    // A stopped process keeps its connection, its name and its socket but answers nothing, which
    // is how a hung copy looks to a later start.
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    // A failed check returns from the test at once; the guard makes sure the copy is continued
    // even then. It is dismissed below, where the test continues the copy itself.
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    // Each later start waits its time, says why in Russian and what to do, and ends: no second
    // window, and no place in line for the name either.
    options.timeoutMs = 800;
    // The second round shows that the start before it left nothing behind that changes the outcome
    // for the next one.
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer t;
        t.start();
        Probe later(options);
        QCOMPARE(later.NextLine(), "unanswered" + where);
        // Allows 50 ms less than the 800 ms asked for, so that small differences between the two
        // clocks do not fail the test.
        QVERIFY2(t.elapsed() >= 750, "gave up before the first copy had time to answer");
        QVERIFY(later.process().waitForFinished(3000));
        QCOMPARE(later.process().exitCode(), ui::kExitCopyNotAnswering);
        const QString said = QString::fromLocal8Bit(later.Said());
        // The wait is told in seconds with a decimal comma, so the 800 ms set above have to appear
        // as 0,8. The process id lets the user find the copy that hangs.
        QVERIFY2(said.contains(QStringLiteral("(процесс %1) не ответила за 0,8 с").arg(pid)),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("новое окно не открывается")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("завершите процесс %1").arg(pid)), qPrintable(said));
        if (withBus) QCOMPARE(bus->OwnerPid(kName), first.Pid());
    }

    // Continued, the copy answers the next start.
    resume.dismiss();
    QCOMPARE(::kill(pid, SIGCONT), 0);
    Probe next(options);
    QCOMPARE(next.NextLine(), "secondary" + where);
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    QVERIFY(next.process().waitForFinished(3000));
    QCOMPARE(next.process().exitCode(), 0);
    QCOMPARE(next.Said(), QByteArray());
}

void TestSingleInstance::copyEndingWhileAskedLeavesNoStartWithout_data() {
    QTest::addColumn<bool>("killed");  // otherwise: continued and closing (the name let go)
    QTest::newRow("killed") << true;
    QTest::newRow("closing") << false;
}

void TestSingleInstance::copyEndingWhileAskedLeavesNoStartWithout() {
    QFETCH(bool, killed);
    if (!HaveDbusMonitor()) QSKIP("dbus-monitor is needed");
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(bus.address(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));
    const auto pid = static_cast<pid_t>(first.Pid());
    QCOMPARE(::kill(pid, SIGSTOP), 0);

    options.timeoutMs = 4000;
    // Set up before the later start, so that its call cannot slip by unseen.
    ActivateWatch watch(bus.address());
    QElapsedTimer t;
    t.start();
    Probe later(options);
    // The later start is waiting for the stopped copy's answer when that copy goes.
    QVERIFY(watch.WaitForCall());
    if (killed) {
        first.process().kill();
    } else {
        first.process().write("release\n");
        QCOMPARE(::kill(pid, SIGCONT), 0);
    }
    // It is either answered by the closing copy or the first itself, never sent away.
    const QByteArray role = later.NextLine();
    // Below the 4000 ms the start may wait for an answer: it must notice that the copy is gone
    // instead of sitting out its time.
    QVERIFY2(t.elapsed() < 3500, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    qInfo("the later start: %s", role.constData());
    // A copy killed while it was stopped cannot have answered, so the later start has to become
    // the first. A copy that was continued may answer before it lets go, so both roles are right
    // there.
    if (killed)
        QCOMPARE(role, QByteArray("primary bus"));
    else
        QVERIFY2(role == "primary bus" || role == "secondary bus", role.constData());
    QCOMPARE(later.Said(), QByteArray());
    if (role == "primary bus") {
        // When the later start took over, it must really hold the name and be reachable for the
        // next one.
        QCOMPARE(bus.OwnerPid(kName), later.Pid());
        Probe next(options);
        QCOMPARE(next.NextLine(), QByteArray("secondary bus"));
        QCOMPARE(later.NextLine(), QByteArray("activated"));
    }
}

void TestSingleInstance::nameHeldByAnotherProgramOfTheUser() {
    Bus bus;
    auto runtime = RuntimeFolder();
    // The test's own connection holds the name but answers nothing on the path.
    QCOMPARE(bus.connection().interface()->registerService(kName).value(),
             QDBusConnectionInterface::ServiceRegistered);
    Probe::Options options;
    // Longer than the 3000 ms checked below, so that the two cases can be told apart: a start that
    // waited for its time-out would take 5 s and fail the check.
    options.timeoutMs = 5000;
    options.env = Probe::Environment(bus.address(), runtime->path());
    QElapsedTimer t;
    t.start();
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("unanswered bus"));
    // It is refused at once, not waited for, and the start ends naming the holder.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    QVERIFY(first.process().waitForFinished(3000));
    QCOMPARE(first.process().exitCode(), ui::kExitCopyNotAnswering);
    const QString said = QString::fromLocal8Bit(first.Said());
    // The test process is the holder here, so its own id is the one the message has to name.
    QVERIFY2(said.contains(QStringLiteral("процессом %1, который не отвечает как эта программа")
                               .arg(QCoreApplication::applicationPid())),
             qPrintable(said));
    QVERIFY2(said.contains(
                 QStringLiteral("завершите процесс %1").arg(QCoreApplication::applicationPid())),
             qPrintable(said));

    // Once that program lets the name go, a start is the first again, and answers the next.
    QVERIFY(bus.connection().interface()->unregisterService(kName).value());
    // The same options are used again. What changed is only that the name is free, and that is
    // enough for the guard to work as usual.
    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("primary bus"));
    Probe third(options);
    QCOMPARE(third.NextLine(), QByteArray("secondary bus"));
    QCOMPARE(second.NextLine(), QByteArray("activated"));
}

void TestSingleInstance::anotherUserCannotTakeTheName() {
    // Both giving a folder to another user and starting a process as that user need root.
    if (::geteuid() != 0) QSKIP("a second local user needs root");
    Bus bus;
    auto ours = RuntimeFolder();
    auto theirs = RuntimeFolder(kOtherUser);
    Probe::Options other;
    other.asOtherUser = true;
    other.env = Probe::Environment(bus.address(), theirs->path());
    // The other user cannot even connect to this user's bus: their copy guards alone.
    {
        Probe squatter(other);
        QCOMPARE(squatter.NextLine(), QByteArray("primary local"));
        // The other user's copy calls itself primary, but on its local guard alone; on this user's
        // bus the name must still be free.
        QCOMPARE(bus.OwnerPid(kName), 0u);
    }
    Probe::Options options;
    options.env = Probe::Environment(bus.address(), ours->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));
    // Nor reach this user's copy.
    Probe squatter(other);
    QCOMPARE(squatter.NextLine(), QByteArray("primary local"));
    // The other user's second copy has found nobody, and this user's copy has heard nothing of it:
    // the two do not meet on the bus or through their runtime folders.
    QCOMPARE(first.NextLine(300), QByteArray());
    QCOMPARE(bus.OwnerPid(kName), first.Pid());
}

// A bus open to every user, with a runtime folder for this user's starts and one for the other
// user's, and the options that start each.
struct OpenBusOfTwoUsers {
    // Members are initialised in the order they are declared. The two lambdas below read the bus's
    // address and the paths of the folders, so these three must stay above them.
    Bus bus{Bus::Kind::OpenToAll};
    std::unique_ptr<QTemporaryDir> ours = RuntimeFolder();
    std::unique_ptr<QTemporaryDir> theirs = RuntimeFolder(kOtherUser);
    Probe::Options other = [this] {
        Probe::Options o;
        o.asOtherUser = true;
        o.env = Probe::Environment(bus.address(), theirs->path());
        return o;
    }();
    Probe::Options options = [this] {
        Probe::Options o;
        o.env = Probe::Environment(bus.address(), ours->path());
        return o;
    }();
};

void TestSingleInstance::anotherUserOnAnOpenBus() {
    if (::geteuid() != 0) QSKIP("a second local user needs root");
    OpenBusOfTwoUsers two;
    Bus& bus = two.bus;
    Probe::Options& other = two.other;
    Probe::Options& options = two.options;
    {
        // The other user holds the name first: nothing of this user's is handed to them, and
        // this user's copies still keep to one (through the local guard), saying why.
        Probe squatter(other);
        QCOMPARE(squatter.NextLine(), QByteArray("primary bus"));
        // The token marks what belongs to this user. It should turn up in this user's first copy
        // and nowhere in the output of the other user's, which holds the name on the bus.
        options.env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("secret-1"));
        Probe first(options);
        QCOMPARE(first.NextLine(), QByteArray("primary local"));
        QTRY_VERIFY(first.Said().contains("другого пользователя (uid 65534)"));
        Probe second(options);
        QCOMPARE(second.NextLine(), QByteArray("secondary local"));
        QCOMPARE(first.NextLine(), QByteArray("activated xdg=secret-1"));
        QCOMPARE(squatter.NextLine(300), QByteArray());
    }
    options.env.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
    // This user's copy holds it: the other user's calls are refused.
    auto fresh = RuntimeFolder();
    // A new folder, because the copies above were killed as their block ended and may have left
    // their lock and socket in the old one.
    options.env.insert(QStringLiteral("XDG_RUNTIME_DIR"), fresh->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));
    Probe squatter(other);
    QCOMPARE(squatter.NextLine(), QByteArray("primary local"));
    // The test runs as root here, so the holder the other user's copy is told about has the uid 0.
    QTRY_VERIFY(squatter.Said().contains("другого пользователя (uid 0)"));
    // The options are read when a probe is started, so this changes the next one and not the
    // squatter already running.
    other.onlyActivate = true;
    Probe caller(other);
    // This client skips the guard's own checks before a call and asks directly, so the refusal
    // must come from the receiving side.
    QCOMPARE(caller.NextLine(), QByteArray("answer: org.freedesktop.DBus.Error.AccessDenied"));
    QCOMPARE(first.NextLine(300), QByteArray());
    QCOMPARE(bus.OwnerPid(kName), first.Pid());
    // While this user's own calls are answered.
    options.onlyActivate = true;
    // The same plain call from the same user is accepted, which shows that the refusal above
    // depends on who calls and not on how.
    Probe own(options);
    QCOMPARE(own.NextLine(), QByteArray("answer: ok"));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
}

void TestSingleInstance::withoutBusTheLocalGuardTakesOver_data() {
    QTest::addColumn<QString>("address");  // empty: none set
    QTest::newRow("no address") << QString();
    QTest::newRow("no such socket") << QStringLiteral("unix:path=/nonexistent/bus");
    QTest::newRow("garbage") << QStringLiteral("no bus at all");
}

void TestSingleInstance::withoutBusTheLocalGuardTakesOver() {
    QFETCH(QString, address);
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.env = Probe::Environment(address, runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary local"));
    // Added after the first copy was started, so the token it reports must have come through the
    // local guard's socket.
    options.env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("t-7"));
    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("secondary local"));
    QCOMPARE(first.NextLine(), QByteArray("activated xdg=t-7"));
    // Nothing alarming on the terminal: no bus is a normal way to run.
    QVERIFY(second.process().waitForFinished(5000));
    QCOMPARE(second.Said(), QByteArray());
    QCOMPARE(first.Said(), QByteArray());
    // The socket carries the bus name, which is how starts with the same name and runtime folder
    // find each other.
    QVERIFY(QFileInfo(runtime->path() + u"/"_s + kName + u".socket"_s).exists());
}

void TestSingleInstance::withoutBusOrModuleTheStartGoesOn() {
    auto runtime = RuntimeFolder();
    Probe::Options options;
    // Inside the test's own folder, so that the steps below can put different files in this place
    // while the path handed to the probes stays the same.
    options.module = runtime->path() + QStringLiteral("/missing.so");
    options.env = Probe::Environment(QString(), runtime->path());
    QElapsedTimer t;
    t.start();
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("unguarded local"));
    QVERIFY(t.elapsed() < 3000);
    // The message has to name the path of the module, so that the user can see which file is
    // absent.
    QTRY_VERIFY(first.Said().contains(QFile::encodeName(options.module)));

    // A file that is no module is not loaded either.
    QFile bogus(options.module);
    QVERIFY(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a module");
    bogus.close();
    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("unguarded local"));
    QTRY_VERIFY(second.Said().contains("поврежден"));

    // The real module, but in a file anyone may change: its code would run as this user.
    QVERIFY(bogus.remove());
    QVERIFY(QFile::copy(QStringLiteral(LOCAL_GUARD_MODULE), options.module));
    QVERIFY(QFile::setPermissions(
        options.module, QFile::permissions(options.module) | QFile::WriteOther | QFile::ReadOther));
    Probe third(options);
    QCOMPARE(third.NextLine(), QByteArray("unguarded local"));
    QTRY_VERIFY(third.Said().contains("могут изменить другие пользователи"));
    // No socket means that the module was turned down before it could do any of its work, not
    // loaded and then complained about.
    QVERIFY(!QFileInfo::exists(runtime->path() + u"/"_s + kName + u".socket"_s));

    // The same file closed to others is the guard again.
    QVERIFY(QFile::setPermissions(options.module,
                                  QFile::permissions(options.module) & ~QFile::WriteOther));
    // The three probes before are still running, yet this one is the first: an unguarded start
    // holds neither lock nor socket and does not stand in its way.
    Probe fourth(options);
    QCOMPARE(fourth.NextLine(), QByteArray("primary local"));
}

void TestSingleInstance::programSecondStartEndsQuietly_data() {
    QTest::addColumn<bool>("withBus");
    QTest::newRow("session bus") << true;
    QTest::newRow("no session bus") << false;
}

void TestSingleInstance::programSecondStartEndsQuietly() {
    QFETCH(bool, withBus);
    std::unique_ptr<Bus> bus;
    if (withBus) bus = std::make_unique<Bus>();
    auto runtime = RuntimeFolder();
    QTemporaryDir config;
    QProcessEnvironment env =
        Probe::Environment(withBus ? bus->address() : QString(), runtime->path());
    // The real program would otherwise need a display. The folder for its configuration is the
    // test's own, so a run leaves the user's settings alone.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The real program uses its own name and not the test's kName, both for this socket and on the
    // bus.
    const QString socket = runtime->path() + QStringLiteral("/org.quelvo.Lumetra.socket");

    RunningProgram program(env);
    QProcess& first = program.process;
    QVERIFY(first.waitForStarted());
    if (withBus) {
        // The program does not print its role as the probe does, so the test watches from outside
        // for the moment it holds the name. Before that a second start could win.
        QTRY_COMPARE_WITH_TIMEOUT(bus->OwnerPid(QStringLiteral("org.quelvo.Lumetra")),
                                  static_cast<uint>(first.processId()), 10000);
    } else {
        // The program found its local guard module, in the build tree as once installed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 10000);
    }

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(PROGRAM_PATH), QStringList());
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    // A sanitizer report in this process would make the output non-empty and fail here, so it
    // needs no separate collecting.
    QCOMPARE(second.readAllStandardError(), QByteArray());
    QCOMPARE(first.state(), QProcess::Running);
    // The socket exists exactly when there is no bus: a copy guarded by the bus does not open one
    // beside it.
    QCOMPARE(QFileInfo::exists(socket), !withBus);
}

void TestSingleInstance::askingTheAddress_data() {
    QTest::addColumn<QString>("address");  // %bus: a live daemon's socket, %silent: a silent one
    QTest::addColumn<int>("probe");
    using Probe = ui::SessionBus::Probe;
    QTest::newRow("daemon") << QStringLiteral("unix:path=%bus") << int(Probe::Answers);
    // Address values may be percent-encoded and followed by further keys. Both have to be undone
    // before the path is used, or the live daemon would count as missing.
    QTest::newRow("daemon, escaped, with a guid")
        << QStringLiteral("unix:path=%escaped,guid=0123") << int(Probe::Answers);
    // An address can list several entries separated by semicolons. The first one leads nowhere, so
    // the second has to be tried.
    QTest::newRow("first entry missing")
        << QStringLiteral("unix:path=/nonexistent/bus;unix:path=%bus") << int(Probe::Answers);
    QTest::newRow("silent socket") << QStringLiteral("unix:path=%silent") << int(Probe::Silent);
    QTest::newRow("silent abstract socket")
        << QStringLiteral("unix:abstract=%abstract") << int(Probe::Silent);
    QTest::newRow("missing socket")
        << QStringLiteral("unix:path=/nonexistent/bus") << int(Probe::Absent);
    // A tmpdir entry tells a daemon where to listen and names no socket to connect to, so nothing
    // can be there to ask.
    QTest::newRow("listening addresses only")
        << QStringLiteral("unix:tmpdir=/tmp") << int(Probe::Absent);
    QTest::newRow("no address at all") << QStringLiteral("no bus at all") << int(Probe::Absent);
    QTest::newRow("tcp") << QStringLiteral("tcp:host=127.0.0.1,port=1") << int(Probe::Unknown);
    // The missing socket alone would be Absent, but the tcp entry after it cannot be judged, so
    // the whole address has to count as Unknown.
    QTest::newRow("missing, then tcp")
        << QStringLiteral("unix:path=/nonexistent/bus;tcp:host=127.0.0.1,port=1")
        << int(Probe::Unknown);
}

void TestSingleInstance::askingTheAddress() {
    QFETCH(QString, address);
    QFETCH(int, probe);
    Bus bus;
    SilentSocket silent(SilentSocket::Kind::Unix);
    // Takes the path out of the daemon's address. From unix:path=/tmp/x/dbus-1,guid=ab the first
    // cut leaves /tmp/x/dbus-1,guid=ab and the second, at the comma, /tmp/x/dbus-1.
    const QString busPath =
        bus.address().section(QLatin1Char('='), 1).section(QLatin1Char(','), 0, 0);
    const QString silentPath = silent.address().section(QLatin1Char('='), 1);
    // An abstract socket of the test's own, listening and silent.
    const QByteArray abstractName = "lumetra-test-" + QByteArray::number(::getpid());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    // An abstract name starts after a zero byte, which is why the copy begins at the second byte
    // of sun_path.
    std::memcpy(name.sun_path + 1, abstractName.constData(),
                static_cast<size_t>(abstractName.size()));
    // The length has to end with the name, because trailing zero bytes would count as part of an
    // abstract name. With a five-digit process id the name has 18 bytes, so the length is the
    // offset of sun_path plus 1 plus 18.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&name),
                    static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 +
                                           static_cast<size_t>(abstractName.size()))),
             0);
    QCOMPARE(::listen(fd, 8), 0);

    // Puts the sockets that exist now into the row's address. The slash and the hyphen are encoded
    // on purpose, though they need not be: /tmp/a-b becomes %2Ftmp%2Fa%2Db, which only a reader
    // that decodes can open.
    address.replace(QStringLiteral("%bus"), busPath)
        .replace(QStringLiteral("%escaped"),
                 QString::fromLatin1(busPath.toUtf8().toPercentEncoding({}, "/-")))
        .replace(QStringLiteral("%silent"), silentPath)
        .replace(QStringLiteral("%abstract"), QString::fromLatin1(abstractName));
    QElapsedTimer t;
    t.start();
    // The limit of 500 ms matters for the silent sockets: they accept the connection, so nothing
    // but the deadline ends the wait for an answer.
    QCOMPARE(int(ui::SessionBus::Ask(address.toUtf8(), 500)), probe);
    // Whatever is there, the question ends by its deadline.
    QVERIFY2(t.elapsed() < 1500, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
}

void TestSingleInstance::busThatDoesNotAnswer_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("daemon stopped") << QStringLiteral("stopped");
    QTest::newRow("silent socket") << QStringLiteral("unix");
    // An address that cannot be asked beforehand: Qt's own connecting is given up on, and the
    // start still ends at once when it is done.
    QTest::newRow("silent tcp address") << QStringLiteral("tcp");
}

void TestSingleInstance::busThatDoesNotAnswer() {
    QFETCH(QString, kind);
    std::unique_ptr<Bus> bus;
    std::unique_ptr<SilentSocket> silent;
    QString address;
    if (kind == QLatin1String("stopped")) {
        bus = std::make_unique<Bus>();
        // Stopped after its address has been read. The kernel still queues connections for the
        // listening socket, so a start gets connected and then hears nothing.
        bus->Stop();
        address = bus->address();
    } else {
        silent = std::make_unique<SilentSocket>(
            kind == QLatin1String("tcp") ? SilentSocket::Kind::Tcp : SilentSocket::Kind::Unix);
        address = silent->address();
    }
    auto runtime = RuntimeFolder();
    Probe::Options options;
    options.timeoutMs = SingleInstance::kDefaultTimeoutMs;
    options.env = Probe::Environment(address, runtime->path());

    // The first start says so and goes on, guarded by the local guard.
    QElapsedTimer t;
    t.start();
    Probe first(options);
    // Any start may take up to the bound here, because it first has to give up on the bus before
    // it turns to the local guard.
    QCOMPARE(first.NextLine(kStartBoundMs), QByteArray("primary local"));
    QVERIFY2(t.elapsed() < kStartBoundMs,
             qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    QTRY_VERIFY(first.Said().contains(kBusSilent));

    // A second start finds it there, brings it up and ends, at once.
    options.env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("t-9"));
    t.restart();
    Probe second(options);
    QCOMPARE(second.NextLine(kStartBoundMs), QByteArray("secondary local"));
    QCOMPARE(first.NextLine(), QByteArray("activated xdg=t-9"));
    // The wait gets what is left of the bound: if the two lines took 2500 ms, the process has 3500
    // ms to end.
    QVERIFY(second.process().waitForFinished(kStartBoundMs - static_cast<int>(t.elapsed())));
    QVERIFY2(t.elapsed() < kStartBoundMs,
             qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    // Reaching the role is not enough. A connection that was given up on must not keep the process
    // from ending, nor make it crash on the way out.
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY2(second.Said().contains(kBusSilent), second.Said().constData());
    // The part below hangs the first copy as well; one kind of silent bus is enough to try that.
    if (kind != QLatin1String("stopped")) return;

    // The copy stopped as well: the start says so and ends, within the bound all the same.
    const auto pid = static_cast<pid_t>(first.Pid());
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    t.restart();
    Probe third(options);
    // Waits a second longer than allowed, so that a start which is merely late is reported by the
    // time check below and not as an empty line.
    QCOMPARE(third.NextLine(kStartBoundMs + 1000), QByteArray("unanswered local"));
    QVERIFY2(third.process().waitForFinished(2000), "did not end");
    // This start meets two silences in a row, that of the bus and that of the copy, and both waits
    // together have to fit into the bound.
    QVERIFY2(t.elapsed() < kStartBoundMs,
             qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    QCOMPARE(third.process().exitCode(), ui::kExitCopyNotAnswering);
    const QString said = QString::fromLocal8Bit(third.Said());
    QVERIFY2(said.contains(QStringLiteral("(процесс %1) не ответила за").arg(pid)),
             qPrintable(said));
}

void TestSingleInstance::copyOnABusOutOfReach_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("the bus stops answering") << QStringLiteral("stopped");
    QTest::newRow("a start without a bus") << QStringLiteral("none");
}

// A copy holds the name on a bus that a later start cannot reach: the start cannot bring it
// up, and ends as for a copy that does not answer, never with a second window.
void TestSingleInstance::copyOnABusOutOfReach() {
    QFETCH(QString, then);
    Bus bus;
    auto runtime = RuntimeFolder();
    Probe::Options options;
    // Uses the program's own time-out and not the probe's short default, so that the bound is
    // tested with the waits a real start has.
    options.timeoutMs = SingleInstance::kDefaultTimeoutMs;
    options.env = Probe::Environment(bus.address(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));

    // Either the bus falls silent for both copies, or the later start alone has no address. The
    // first copy's environment was fixed when it started and does not change.
    if (then == QLatin1String("stopped"))
        bus.Stop();
    else
        options.env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QElapsedTimer t;
    t.start();
    Probe second(options);
    // The role says local because the bus decided nothing, and unanswered because the copy is
    // known to exist but could not be brought up.
    QCOMPARE(second.NextLine(kStartBoundMs + 1000), QByteArray("unanswered local"));
    QVERIFY2(second.process().waitForFinished(2000), "did not end");
    QVERIFY2(t.elapsed() < kStartBoundMs,
             qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    QCOMPARE(second.process().exitCode(), ui::kExitCopyNotAnswering);
    QVERIFY2(second.Said().contains(
                 QStringLiteral("копия программы уже работает на сеансовой шине D-Bus, до которой "
                                "этот запуск не доходит")
                     .toUtf8()),
             second.Said().constData());
    if (then == QLatin1String("stopped")) bus.Continue();
}

void TestSingleInstance::nameLetGoByAnotherUser() {
    if (::geteuid() != 0) QSKIP("a second local user needs root");
    OpenBusOfTwoUsers two;
    Bus& bus = two.bus;
    Probe::Options& other = two.other;
    Probe::Options& options = two.options;

    // Held by pointer so that it can be ended in the middle of the test, while the bus and this
    // user's copy go on.
    auto squatter = std::make_unique<Probe>(other);
    QCOMPARE(squatter->NextLine(), QByteArray("primary bus"));
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary local"));
    // The other user lets the name go.
    squatter.reset();
    // The daemon notices the closed connection a moment after the process is gone, so the name may
    // still have its owner at first.
    QTRY_COMPARE(bus.OwnerPid(kName), 0u);

    // Each later start gets the name, finds the first copy through the local guard, brings it
    // up and lets the name go again: one main window.
    for (int round = 0; round < 2; ++round) {
        options.env.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"),
                           QStringLiteral("r-%1").arg(round));
        Probe later(options);
        QCOMPARE(later.NextLine(), QByteArray("secondary local"));
        QCOMPARE(first.NextLine(), QStringLiteral("activated xdg=r-%1").arg(round).toUtf8());
        QVERIFY(later.process().waitForFinished(5000));
        QCOMPARE(later.process().exitCode(), 0);
        QCOMPARE(later.Said(), QByteArray());
        // A later start that kept the name would leave it with a process about to end, while the
        // real first copy is reachable only locally.
        QCOMPARE(bus.OwnerPid(kName), 0u);
    }
}

void TestSingleInstance::leftLockBesideTheName() {
    Bus bus;
    auto runtime = RuntimeFolder();
    // What a copy on the local guard killed with SIGKILL leaves: its lock, of a process gone.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    QVERIFY(gone.waitForFinished());
    QFile lock(runtime->path() + QLatin1Char('/') + kName + QStringLiteral(".lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // Follows the layout of QLockFile: process id, application, host name. The host has to be this
    // machine's, since a lock from another host could not be checked for a living process.
    lock.write(QByteArray::number(gone.processId()) + "\nsingle_instance_probe\n" +
               QSysInfo::machineHostName().toUtf8() + '\n');
    // Dated a minute back, so that the lock does not look like one just being taken.
    QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                             QFileDevice::FileModificationTime));
    lock.close();

    Probe::Options options;
    options.env = Probe::Environment(bus.address(), runtime->path());
    QElapsedTimer t;
    t.start();
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));
    QVERIFY2(t.elapsed() < 3000, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    // Taking over the left lock is routine and must not be mentioned to the user.
    QCOMPARE(first.Said(), QByteArray());
    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("secondary bus"));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    // It took the lock over, and lets it go with the name.
    first.process().write("release\n");
    QCOMPARE(first.NextLine(), QByteArray("released"));
    QCOMPARE(
        QDir(runtime->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList());
}

void TestSingleInstance::busRestartedUnderACopy() {
    auto runtime = RuntimeFolder();
    Probe::Options options;
    // Held by pointer so that the daemon can be ended while the copy connected to it lives on.
    auto before = std::make_unique<Bus>();
    options.env = Probe::Environment(before->address(), runtime->path());
    Probe first(options);
    QCOMPARE(first.NextLine(), QByteArray("primary bus"));
    // The daemon goes, and a new one comes up in its place: the copy is not on it.
    before.reset();
    Bus after;
    // The new daemon has a folder and an address of its own. The runtime folder is the one thing
    // the two starts still share, and the later one has to find the copy through it.
    options.env = Probe::Environment(after.address(), runtime->path());
    Probe second(options);
    QCOMPARE(second.NextLine(), QByteArray("secondary local"));
    QCOMPARE(first.NextLine(), QByteArray("activated"));
    QVERIFY(second.process().waitForFinished(5000));
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(second.Said(), QByteArray());
    // The name was free on the new bus, but the later start must not leave holding it: the copy
    // that runs is not on that bus.
    QCOMPARE(after.OwnerPid(kName), 0u);
}

void TestSingleInstance::programWithABusThatDoesNotAnswer_data() {
    QTest::addColumn<bool>("stopped");  // otherwise a silent socket
    QTest::newRow("daemon stopped") << true;
    QTest::newRow("silent socket") << false;
}

void TestSingleInstance::programWithABusThatDoesNotAnswer() {
    QFETCH(bool, stopped);
    std::unique_ptr<Bus> bus;
    std::unique_ptr<SilentSocket> silent;
    if (stopped) {
        bus = std::make_unique<Bus>();
        bus->Stop();
    } else {
        silent = std::make_unique<SilentSocket>(SilentSocket::Kind::Unix);
    }
    auto runtime = RuntimeFolder();
    QTemporaryDir config;
    QProcessEnvironment env =
        Probe::Environment(stopped ? bus->address() : silent->address(), runtime->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    const QString socket = runtime->path() + QStringLiteral("/org.quelvo.Lumetra.socket");

    QElapsedTimer t;
    // Started before the program, so the time measured includes loading it and not just the
    // guard's waits.
    t.start();
    RunningProgram program(env);
    QProcess& first = program.process;
    QVERIFY(first.waitForStarted());
    // Its guard is up within the bound, and it says why it does without the bus.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), kStartBoundMs);
    QVERIFY2(t.elapsed() < kStartBoundMs,
             qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));

    t.restart();
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(PROGRAM_PATH), QStringList());
    // Waits 4 s longer than the bound, so that a slow program still ends here and the check below
    // can tell how long it took.
    QVERIFY(second.waitForFinished(kStartBoundMs + 4000));
    QVERIFY2(t.elapsed() < kStartBoundMs,
             qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QByteArray said = second.readAllStandardError();
    // This process is not wrapped in RunningProgram, so its output has to be handed over by hand.
    // Unlike in the quiet case some output is expected here, and a report could otherwise hide
    // behind it.
    CollectReports(said);
    // The explanation must come first on standard error, with the program's name before it.
    QVERIFY2(said.startsWith("lumetra: " + kBusSilent), said.constData());
    QCOMPARE(first.state(), QProcess::Running);
}

// The guard needs an event loop and D-Bus but no windows, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
