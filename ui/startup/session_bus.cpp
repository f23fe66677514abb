#include "session_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace ui {

namespace {

std::atomic<bool> gAbandoned{false};

// An address libdbus takes at once as one it cannot use: nothing in the process waits for a bus
// that did not answer.
constexpr char kNoBusAddress[] = "disabled:";

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(qBound(qint64{0}, deadline.remainingTime(), qint64{60000}));
}

// Waits for events on fd until the deadline; false when it passed first.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, Remaining(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// A D-Bus address value with its %XX escapes undone.
QByteArray Unescape(const QByteArray& value) { return QByteArray::fromPercentEncoding(value); }

// Connects to one unix socket and says what answers there: a bus daemon answers the
// authentication's first line with a line of its own, whatever it decides.
SessionBus::Probe AskSocket(const QByteArray& name, bool abstract, const QDeadlineTimer& deadline) {
    using Probe = SessionBus::Probe;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto offset = static_cast<std::size_t>(abstract ? 1 : 0);
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) + offset >= sizeof address.sun_path)
        return Probe::Absent;
    std::memcpy(address.sun_path + offset, name.constData(), static_cast<std::size_t>(name.size()));
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                               static_cast<std::size_t>(name.size()) + (abstract ? 0 : 1));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Probe::Absent;
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) {
            // Its queue of connections is full: nobody takes them.
            if (deadline.hasExpired()) return Probe::Silent;
            QThread::msleep(10);
            continue;
        }
        if (errno != EINPROGRESS) return Probe::Absent;
        if (!WaitFor(fd, POLLOUT, deadline)) return Probe::Silent;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return Probe::Absent;
        break;
    }

    // The first line of the EXTERNAL authentication, as libdbus sends it.
    const QByteArray greeting =
        QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::geteuid()).toHex() + "\r\n";
    qsizetype sent = 0;
    while (sent < greeting.size()) {
        const ssize_t n = ::send(fd, greeting.constData() + sent,
                                 static_cast<std::size_t>(greeting.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(fd, POLLOUT, deadline)) return Probe::Silent;
        } else {
            return Probe::Absent;
        }
    }
    QByteArray answer;
    while (!answer.contains("\r\n")) {
        if (!WaitFor(fd, POLLIN, deadline)) return Probe::Silent;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, n);
            if (answer.size() > 4096) break;  // a long line is an answer all the same
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            return Probe::Absent;  // closed on us: not a bus daemon Qt could use either
        }
    }
    return Probe::Answers;
}

struct UnixAddress {
    QByteArray name;
    bool abstract = false;
};

// One entry of an address ("unix:path=/run/user/1000/bus"): the socket it names, nullopt for an
// entry of another kind.
std::optional<std::optional<UnixAddress>> ParseEntry(const QByteArray& entry) {
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0) return std::optional<UnixAddress>();  // no address at all: nothing there
    if (entry.left(colon) != "unix") return std::nullopt;
    UnixAddress result;
    bool found = false;
    for (const QByteArray& pair : entry.mid(colon + 1).split(',')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0) continue;
        const QByteArray key = pair.left(eq);
        const QByteArray value = Unescape(pair.mid(eq + 1));
        if (key == "path" || key == "abstract") {
            result = {value, key == "abstract"};
            found = true;
        } else if (key == "runtime" && value == "yes") {
            const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
            if (runtime.isEmpty()) return std::optional<UnixAddress>();
            result = {runtime + "/bus", false};
            found = true;
        }
    }
    // dir= and tmpdir= are for listening only: a client cannot connect to them.
    if (!found) return std::optional<UnixAddress>();
    return std::optional<UnixAddress>(result);
}

}  // namespace

struct SessionBus::Attempt {
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    Probe probe = Probe::Unknown;
    bool connected = false;
    std::optional<QDBusConnection> connection;
};

SessionBus::Probe SessionBus::Ask(const QByteArray& address, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QList<QByteArray> entries = address.split(';');
    if (address.isEmpty()) {
        // As libdbus does without an address: the user's bus in the runtime folder, if that is a
        // socket of theirs; otherwise it starts one for the display, which cannot be asked first.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        struct stat st {};
        const QByteArray path = runtime + "/bus";
        if (runtime.isEmpty() || ::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
            st.st_uid != ::geteuid())
            return Probe::Unknown;
        entries = {"unix:path=" + path};
    }
    // libdbus takes the first entry it can connect to.
    for (const QByteArray& entry : entries) {
        if (entry.isEmpty()) continue;
        const std::optional<std::optional<UnixAddress>> parsed = ParseEntry(entry);
        if (!parsed) return Probe::Unknown;
        if (!*parsed) continue;
        const Probe probe = AskSocket((*parsed)->name, (*parsed)->abstract, deadline);
        if (probe != Probe::Absent) return probe;
    }
    return Probe::Absent;
}

SessionBus::SessionBus() : attempt_(std::make_shared<Attempt>()) {
    std::thread([attempt = attempt_, address = qgetenv("DBUS_SESSION_BUS_ADDRESS")] {
        const Probe probe = Ask(address, kStepMs);
        {
            const std::lock_guard<std::mutex> lock(attempt->mutex);
            attempt->probe = probe;
            attempt->asked = true;
        }
        attempt->changed.notify_all();
        if (probe != Probe::Answers && probe != Probe::Unknown) return;
        // This may still wait without end (the daemon stopped just now, or an address that could
        // not be asked): the thread is then left to it, and the state it shares is its own too.
        QDBusConnection bus = QDBusConnection::sessionBus();
        {
            const std::lock_guard<std::mutex> lock(attempt->mutex);
            attempt->connection = bus;
            attempt->connected = true;
        }
        attempt->changed.notify_all();
    }).detach();
}

SessionBus::~SessionBus() = default;

bool SessionBus::Abandoned() { return gAbandoned.load(); }

QDBusConnection SessionBus::Wait(QString* reason) {
    using std::chrono::milliseconds;
    const QDBusConnection none{QString()};
    std::unique_lock<std::mutex> lock(attempt_->mutex);
    // The question has a deadline of its own; this one is only in case.
    attempt_->changed.wait_for(lock, milliseconds(kStepMs + 500),
                               [this] { return attempt_->asked; });
    const QString seconds = QString::number(kStepMs / 1000);
    const auto notAnswering = [&](bool stillWaiting) {
        *reason = QStringLiteral(
                      "сеансовая шина D-Bus не ответила за %1 с; запуск продолжается без нее, одна "
                      "копия программы на машине — по отметке в личной папке")
                      .arg(seconds);
        if (stillWaiting) {
            gAbandoned = true;
        } else {
            lock.unlock();
            qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress);
        }
        return none;
    };
    if (!attempt_->asked) return notAnswering(true);
    switch (attempt_->probe) {
        case Probe::Absent:
            return none;
        case Probe::Silent:
            return notAnswering(false);
        case Probe::Answers:
        case Probe::Unknown:
            break;
    }
    if (!attempt_->changed.wait_for(lock, milliseconds(kStepMs),
                                    [this] { return attempt_->connected; }))
        return notAnswering(true);
    return *attempt_->connection;
}

}  // namespace ui
