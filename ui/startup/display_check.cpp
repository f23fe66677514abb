/*
 * Works out whether a window can open, and says in Russian why when it can't. FromEnvironment
 * gathers the facts, probing the X11 and Wayland sockets with a real connect. NoDisplayReason then
 * judges those stored facts alone, without reading the environment again. NoDisplayExit covers a
 * toolkit that fails even so, by swapping in a message handler that ends the process. That handler
 * is a plain function, so its text and the handler it replaced sit in two file-level variables,
 * which have room for one installed guard at a time.
 */
#include "display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

QString Env(const char* name) { return qEnvironmentVariable(name); }

// A local socket that a server listens on: connected, or refused only for a full backlog.
bool Listening(const QByteArray& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // With the 108-byte sun_path of Linux, a file path may have up to 107 bytes and an abstract
    // name up to 106.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // Every byte within the length is part of an abstract name, so the exact length is passed, not
    // the size of the struct. "/tmp/.X11-unix/X0" has 17 bytes: 2 + 0 + 17 = 19 as a file, 2 + 1 +
    // 17 = 20 as an abstract name.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               static_cast<std::size_t>(path.size()));
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN;
    ::close(fd);
    return answers;
}

// DISPLAY is [host]:number[.screen]; a local one is the X server's socket, in the file system
// or (Linux) in the abstract namespace. A remote one is left to the toolkit.
bool X11Answers(const QString& display) {
    if (display.isEmpty()) return false;
    // ":1.0" gives an empty host and number "1", so X1 is probed; "localhost:10.0" has a host and
    // counts as answering unprobed.
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    const QString host = display.left(colon);
    if (!host.isEmpty() && host != QLatin1String("unix")) return true;
    const QString number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    bool ok = false;
    // Only ok matters here: the number goes into the path as text.
    number.toUInt(&ok);
    if (!ok) return false;
    const QByteArray socket = "/tmp/.X11-unix/X" + number.toLatin1();
    return Listening(socket, false) || Listening(socket, true);
}

bool WaylandAnswers(const QString& display) {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true;  // handed over already open
    if (display.isEmpty()) return false;
    const QString path = QDir::isAbsolutePath(display)
                             ? display
                             : Env("XDG_RUNTIME_DIR") + QLatin1Char('/') + display;
    return Listening(QFile::encodeName(path), false);
}

bool WaylandPluginInstalled() {
    // Empty entries are skipped, as one would turn into the folder "/platforms".
    QStringList folders = Env("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& folder : folders) {
        const QDir platforms(folder + QLatin1String("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

QString NoDisplayText(bool wantsWaylandPlugin) {
    QString text = QStringLiteral(
        "не найден дисплей: окну программы негде открыться. Запустите ее в графическом сеансе "
        "(X11 или Wayland); таблицы (lumetra --batch) считаются и без дисплея.");
    if (wantsWaylandPlugin)
        text += QStringLiteral(
            " В сеансе Wayland нужен модуль Wayland библиотеки Qt: установите пакет qt6-wayland.");
    return text;
}

// Prepared by the constructor, so the handler has only to print it.
QString g_fatalText;
QtMessageHandler g_previous = nullptr;

void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The toolkit's last word when no platform plugin could start; all else goes on as before.
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fprintf(stderr, "lumetra: %s\n", g_fatalText.toLocal8Bit().constData());
        std::fflush(stderr);
        // Returning would let Qt abort after the fatal message. _Exit runs no static destructors
        // or atexit handlers and need not flush streams, hence the fflush before it.
        std::_Exit(kExitNoDisplay);
    }
    if (g_previous) g_previous(type, context, text);
}

}  // namespace

DisplaySetting DisplaySetting::FromEnvironment(int argc, const char* const* argv) {
    DisplaySetting s;
    s.platform = Env("QT_QPA_PLATFORM");
    // The last option wins over earlier ones and over the variable; one without a value after it
    // is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            s.platform = QString::fromLocal8Bit(argv[i + 1]);
    }
    s.sessionType = Env("XDG_SESSION_TYPE");
    s.x11Display = Env("DISPLAY");
    s.waylandDisplay = Env("WAYLAND_DISPLAY");
    if (s.waylandDisplay.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        s.waylandDisplay = QStringLiteral("wayland-socket");
    s.x11Answers = X11Answers(s.x11Display);
    s.waylandAnswers = WaylandAnswers(Env("WAYLAND_DISPLAY"));
    s.waylandPlugin = WaylandPluginInstalled();
    return s;
}

QString NoDisplayReason(const DisplaySetting& s) {
    // The platforms the toolkit tries, in its order: the user's, else Wayland first in a
    // Wayland session, then X11.
    QStringList tried;
    if (!s.platform.isEmpty()) {
        // "wayland-egl:x;xcb" gives "wayland-egl" and "xcb"; the prefix tests below accept such
        // variants.
        for (const QString& p : s.platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            tried << p.section(QLatin1Char(':'), 0, 0).trimmed();
    } else {
        if (s.sessionType == QLatin1String("wayland")) tried << QStringLiteral("wayland");
        tried << QStringLiteral("xcb");
    }
    bool waylandWithoutPlugin = false;
    // One usable platform is enough. In a Wayland session without the plugin but with X11
    // answering, the first pass sets the flag and the second still returns empty.
    for (const QString& p : tried) {
        if (p.startsWith(QLatin1String("xcb"))) {
            if (s.x11Answers) return QString();
        } else if (p.startsWith(QLatin1String("wayland"))) {
            if (s.waylandAnswers && s.waylandPlugin) return QString();
            if (!s.waylandPlugin && !s.waylandDisplay.isEmpty()) waylandWithoutPlugin = true;
        } else {
            return QString();
        }
    }
    // A Wayland session the toolkit was not asked to use still says what it needs.
    if (!s.waylandPlugin && !s.waylandDisplay.isEmpty()) waylandWithoutPlugin = true;
    return NoDisplayText(waylandWithoutPlugin);
}

NoDisplayExit::NoDisplayExit() {
    g_fatalText = NoDisplayText(!WaylandPluginInstalled() && !Env("WAYLAND_DISPLAY").isEmpty());
    // The text is set first, since the handler can be called as soon as it is installed.
    g_previous = qInstallMessageHandler(EndWithoutDisplay);
    installed_ = true;
}

NoDisplayExit::~NoDisplayExit() { Release(); }

void NoDisplayExit::Release() {
    // Makes a second call harmless, such as the destructor's after an explicit Release: it would
    // otherwise install a null handler, which resets Qt to its default.
    if (!installed_) return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    installed_ = false;
}

}  // namespace ui
