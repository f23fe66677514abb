/*
 * Checks what a start says, and with which status it ends, when it has no display to open its
 * window on. The reason table feeds made-up settings straight to ui::NoDisplayReason, while the
 * other tests run the real program as a child under a controlled environment and judge its exit
 * status and standard error. Hangup takes the place of an X server for the case where something
 * listens but the toolkit still cannot start.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <thread>

#include "display_check.h"

using ui::DisplaySetting;

namespace {

// Fragments of the Russian messages. This one (no display found) must appear in each refusal the
// tests expect, the next one (install the package) just where the Wayland plugin is what is
// lacking.
const QString kNoDisplay = QStringLiteral("не найден дисплей");
const QString kInstallWayland = QStringLiteral("установите пакет qt6-wayland");

// A socket at path that takes each connection and closes it at once, as no X server would.
class Hangup {
public:
    explicit Hangup(const QByteArray& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        // The steps are chained, so a failure of one skips the rest and leaves ok_ false. No
        // thread is started then, and the test asks ok() before it relies on the socket.
        ok_ = fd_ >= 0 &&
              ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd_, 8) == 0;
        if (ok_) {
            // The thread holds its own copy of the descriptor number and nothing of the object.
            // Its loop ends at the first accept that fails, which the destructor brings about.
            thread_ = std::thread([fd = fd_] {
                for (int c; (c = ::accept(fd, nullptr, nullptr)) >= 0;) ::close(c);
            });
        }
    }
    // The order matters. On Linux the shutdown wakes the blocked accept with an error, so the
    // thread can be joined; closing before the join could let the number be reused while the
    // thread still accepts on it. A thread left unjoined would terminate the test. The path is
    // removed only if this object listened there, so a socket that belonged to someone else stays.
    ~Hangup() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        if (ok_) ::unlink(path_.constData());
    }
    Hangup(const Hangup&) = delete;
    Hangup& operator=(const Hangup&) = delete;
    bool ok() const { return ok_; }

private:
    QByteArray path_;
    int fd_ = -1;
    bool ok_ = false;
    std::thread thread_;
};

}  // namespace

class TestDisplayCheck : public QObject {
    Q_OBJECT

private:
    // The status is the exit code after a normal end and keeps its -1 if the program had to be
    // killed at the time limit.
    struct Run {
        int status = -1;
        QString err;
    };
    // The program with this environment and nothing of the test's display.
    static Run Start(const QStringList& set, const QStringList& args = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        // Cuts at the first equals sign alone: section from 1 onwards keeps later ones, so a value
        // may hold them. The pairs go in after the removals above and so are the display settings
        // the child sees.
        for (const QString& pair : set) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PROGRAM_PATH), args);
        Run run;
        // A program that hangs is killed and reaped here, and the text put into err shows up in
        // the message of the check that then fails.
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished();
            run.err = QStringLiteral("не закончилась за 20 с");
            return run;
        }
        // After a crash on Unix Qt's exitCode() holds the signal number. Negated, SIGABRT gives
        // -6, which cannot be taken for an ordinary exit status.
        run.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -p.exitCode();
        run.err = QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }

private slots:
    void reason_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("x11Answers");
        QTest::addColumn<bool>("waylandAnswers");
        QTest::addColumn<bool>("plugin");
        // An empty value expects no reason at all, none a refusal, and none+install a refusal that
        // also names the package to install.
        QTest::addColumn<QString>("expected");  // "", "none", "none+install"

        const QString none = QStringLiteral("none");
        const QString install = QStringLiteral("none+install");
        const QString wl = QStringLiteral("wayland-0");
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "" << false << false << true << none;
        QTest::newRow("an X server") << ""
                                     << ""
                                     << "" << true << false << true << "";
        QTest::newRow("X named but silent") << ""
                                            << "x11"
                                            << "" << false << false << true << none;
        QTest::newRow("Wayland session") << ""
                                         << "wayland" << wl << false << true << true << "";
        QTest::newRow("Wayland without plugin")
            << ""
            << "wayland" << wl << false << true << false << install;
        // An X server that answers is enough: with no platform chosen, the missing plugin does not
        // matter.
        QTest::newRow("Wayland without plugin, XWayland")
            << ""
            << "wayland" << wl << true << true << false << "";
        QTest::newRow("Wayland display of nothing") << ""
                                                    << "" << wl << false << false << true << none;
        // The hint is expected although nothing answers there: a Wayland display is named and the
        // plugin for it is lacking.
        QTest::newRow("Wayland display of nothing, no plugin")
            << ""
            << "" << wl << false << false << false << install;
        // A chosen platform narrows the check. Wayland would work here, but xcb was asked for and
        // has no server.
        QTest::newRow("xcb chosen, only Wayland")
            << "xcb"
            << "wayland" << wl << false << true << true << none;
        // The reverse case: the X server answers but is not what was asked for, so the start is
        // refused for want of the plugin.
        QTest::newRow("wayland chosen, no plugin") << "wayland"
                                                   << "" << wl << true << true << false << install;
        // The platforms are separated by semicolons, and one usable entry is enough, here the
        // second.
        QTest::newRow("list, second answers") << "wayland;xcb"
                                              << ""
                                              << "" << true << false << true << "";
        // What follows the colon is options for the plugin and must not keep the name before it
        // from being recognised.
        QTest::newRow("with options") << "xcb:foo=1"
                                      << ""
                                      << "" << true << false << true << "";
        QTest::newRow("offscreen is not judged") << "offscreen"
                                                 << ""
                                                 << "" << false << false << false << "";
        QTest::newRow("vnc is not judged") << "vnc"
                                           << ""
                                           << "" << false << false << false << "";
    }
    void reason() {
        QFETCH(QString, platform);
        QFETCH(QString, session);
        QFETCH(QString, wayland);
        QFETCH(bool, x11Answers);
        QFETCH(bool, waylandAnswers);
        QFETCH(bool, plugin);
        QFETCH(QString, expected);
        DisplaySetting s;
        s.platform = platform;
        s.sessionType = session;
        s.waylandDisplay = wayland;
        s.x11Answers = x11Answers;
        s.waylandAnswers = waylandAnswers;
        s.waylandPlugin = plugin;
        const QString why = ui::NoDisplayReason(s);
        // The message has to be empty exactly when the row expects none. The last check runs for
        // the empty rows too, so the package hint must not turn up there or in a plain refusal.
        QCOMPARE(why.isEmpty(), expected.isEmpty());
        if (!expected.isEmpty()) QVERIFY2(why.contains(kNoDisplay), qPrintable(why));
        QCOMPARE(why.contains(kInstallWayland), expected.endsWith(QLatin1String("install")));
    }

    // The real program, which the toolkit would abort (status 134) with its English words.
    void program_data() {
        QTest::addColumn<QStringList>("env");
        QTest::newRow("no DISPLAY, no WAYLAND_DISPLAY") << QStringList();
        QTest::newRow("WAYLAND_DISPLAY of nothing")
            << QStringList{QStringLiteral("WAYLAND_DISPLAY=lumetra-test-no-compositor"),
                           QStringLiteral("XDG_SESSION_TYPE=wayland")};
        QTest::newRow("DISPLAY of no server") << QStringList{QStringLiteral("DISPLAY=:64999")};
        QTest::newRow("xcb asked, no server")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=:64999")};
    }
    void program() {
        QFETCH(QStringList, env);
        const Run run = Start(env);
        QCOMPARE(run.status, ui::kExitNoDisplay);
        // The message must come first on standard error, and the toolkit's own failure text must
        // not appear after it.
        QVERIFY2(run.err.startsWith(QStringLiteral("lumetra: ") + kNoDisplay), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QLatin1String("This application failed")), qPrintable(run.err));
    }

    // The toolkit's -platform option chooses as QT_QPA_PLATFORM does: offscreen needs no
    // display, so the program starts and runs (here without a bus, in a runtime folder of its
    // own) instead of ending with the message.
    void platformArgumentIsHonoured() {
        QTemporaryDir runtime;
        QVERIFY(QFile::setPermissions(runtime.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The socket does not exist, so connecting fails at once and the test stays off the bus of
        // the user running it.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + runtime.filePath(QStringLiteral("no-bus")));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PROGRAM_PATH),
                {QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QVERIFY(p.waitForStarted());
        // Here the time-out is the good outcome: a program still running after 1.5 s has got past
        // the display check. Its output is read before it is killed and is shown if it ended
        // early.
        const bool ended = p.waitForFinished(1500);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        p.kill();
        p.waitForFinished();
        QVERIFY2(!ended, qPrintable(err));
        QVERIFY2(!err.contains(kNoDisplay), qPrintable(err));
    }

    // A socket where an X server's would be that hangs up at once: the check lets it pass, the
    // toolkit cannot start on it, and the program still ends with the message and status 1.
    void serverThatHangsUp() {
        QByteArray path;
        int number = 0;
        // Tries up to 50 random display numbers from 20000 to 59999. The path stays empty if each
        // one was taken, and the test is then skipped.
        for (int i = 0; i < 50 && path.isEmpty(); ++i) {
            number = QRandomGenerator::global()->bounded(20000, 60000);
            const QByteArray candidate = "/tmp/.X11-unix/X" + QByteArray::number(number);
            if (!QFile::exists(QFile::decodeName(candidate))) path = candidate;
        }
        if (path.isEmpty() || !QFile::exists(QStringLiteral("/tmp/.X11-unix")))
            QSKIP("no free place for a stand-in X socket");
        // Lives to the end of the test, so the child finds the socket listening for as long as it
        // runs.
        const Hangup server(path);
        if (!server.ok()) QSKIP("cannot listen where an X server would");
        const Run run = Start({QStringLiteral("DISPLAY=:") + QString::number(number)});
        QCOMPARE(run.status, ui::kExitNoDisplay);
        // Looks for the message anywhere, not at the start as program() does: the toolkit has been
        // tried by then and may have written lines of its own before it.
        QVERIFY2(run.err.contains(QStringLiteral("lumetra: ") + kNoDisplay), qPrintable(run.err));
    }
};

// The test itself runs without a GUI application, so it works on a machine with no display; the
// children are what gets judged.
QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "tst_display_check.moc"
