#include "local_socket_guard.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <limits>

#include "lumetra_config.h"

namespace ui {

namespace {

constexpr char kActivateCommand[] = "activate";
constexpr char kAnswer[] = "ok\n";
constexpr qint64 kAnswerLength = sizeof(kAnswer) - 1;
constexpr char kXdgKey[] = "xdg-activation-token";
constexpr char kStartupKey[] = "startup-id";
// A lock younger than this may still be being filled in by its owner.
constexpr int kStaleLockMs = 300;
// A socket that cannot be had is tried again, less and less often.
constexpr int kFirstRelistenMs = 100;
constexpr int kLastRelistenMs = 5000;
// Without change notifications, how often the socket file is looked at.
constexpr int kPollMs = 10000;

struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
};

// A directory that exists, is no symbolic link, belongs to this user, is closed to others and
// can be used by it.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           (st.st_mode & S_IRWXU) == S_IRWXU;
}

// The socket path has to fit into a socket address; a directory too deep for it is no use.
bool SocketPathFits(const QString& directory) {
    const qsizetype length =
        QFile::encodeName(directory + QLatin1Char('/') + LocalSocketGuard::kDefaultName +
                          QLatin1String(".socket"))
            .size();
    return length < static_cast<qsizetype>(sizeof(sockaddr_un::sun_path));
}

// Makes path (the last level only) closed to others, or accepts it if it already is.
QString PrivateDirectory(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else may have made it first; then it is not ours to use.
    return IsPrivateDirectory(encoded) && SocketPathFits(path) ? path : QString();
}

// The host name as a safe file name part: a home shared between machines holds one runtime
// folder per machine, since a local socket reaches only its own.
QString HostPart() {
    QString host;
    for (const QChar c : QSysInfo::machineHostName().left(64)) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('-') || c == QLatin1Char('.');
        host += safe ? c : QLatin1Char('_');
    }
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

std::optional<FileId> IdOf(const QString& path, mode_t type) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & S_IFMT) != type)
        return std::nullopt;
    return FileId{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

// Whether the process at the other end of the connection is this user's.
bool PeerIsThisUser(const QLocalSocket* socket) {
    ucred cred{};
    socklen_t length = sizeof(cred);
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
    return cred.uid == ::geteuid();
}

// Whether the process a lock names runs on this machine (of whichever user: it is a process).
bool IsRunningHere(qint64 pid, const QString& host) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(qBound(qint64{0}, deadline.remainingTime(), qint64{60000}));
}

}  // namespace

const QString LocalSocketGuard::kDefaultName = QStringLiteral(LUMETRA_APP_ID);

QString LocalSocketGuard::DefaultDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateDirectory(runtime) &&
        SocketPathFits(QFile::decodeName(runtime)))
        return QFile::decodeName(runtime);

    const QString fallback = PrivateDirectory(
        QDir::tempPath() + QStringLiteral("/lumetra-%1").arg(static_cast<qulonglong>(::geteuid())));
    if (!fallback.isEmpty()) return fallback;

    // The shared temporary folder is taken (by another user, say): one of the user's own
    // folders, which nobody else can prepare.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return {};
    const QString base = cache + QLatin1Char('/') + kDefaultName;
    if (PrivateDirectory(base).isEmpty()) return {};
    return PrivateDirectory(base + QStringLiteral("/runtime-") + HostPart());
}

LocalSocketGuard::LocalSocketGuard(QString directory, QString name, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), name_(std::move(name)) {}

LocalSocketGuard::~LocalSocketGuard() = default;

QString LocalSocketGuard::LockPath() const {
    return directory_ + QLatin1Char('/') + name_ + QLatin1String(".lock");
}

QString LocalSocketGuard::SocketPath() const {
    return directory_ + QLatin1Char('/') + name_ + QLatin1String(".socket");
}

QByteArray LocalSocketGuard::EncodeRequest(const ActivationTokens& tokens) {
    QByteArray line(kActivateCommand);
    if (IsSafeToken(tokens.xdgActivationToken))
        line += QByteArray(" ") + kXdgKey + '=' + tokens.xdgActivationToken;
    if (IsSafeToken(tokens.startupId))
        line += QByteArray(" ") + kStartupKey + '=' + tokens.startupId;
    return line + '\n';
}

std::optional<ActivationTokens> LocalSocketGuard::DecodeRequest(const QByteArray& line) {
    if (line.size() > kMaxRequestBytes || !line.endsWith('\n')) return std::nullopt;
    const QList<QByteArray> words = line.chopped(1).split(' ');
    if (words.front() != kActivateCommand) return std::nullopt;
    ActivationTokens tokens;
    bool seenXdg = false;
    bool seenStartup = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QByteArray& word = words[i];
        const qsizetype eq = word.indexOf('=');
        if (eq <= 0) return std::nullopt;
        const QByteArray key = word.left(eq);
        const QByteArray value = word.mid(eq + 1);
        if (!IsSafeToken(value)) return std::nullopt;
        if (key == kXdgKey && !seenXdg) {
            tokens.xdgActivationToken = value;
            seenXdg = true;
        } else if (key == kStartupKey && !seenStartup) {
            tokens.startupId = value;
            seenStartup = true;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

LocalSocketGuard::Role LocalSocketGuard::Start(int timeoutMs, const ActivationTokens& tokens) {
    if (directory_.isEmpty()) {
        reason_ = QStringLiteral(
            "нет личной папки для отметки о запущенной копии; второй запуск откроет второе окно");
        return Role::Unguarded;
    }
    // Only a plain file can be the lock; anything else there (a pipe would block the read) is
    // left alone.
    struct stat st {};
    if (::lstat(QFile::encodeName(LockPath()).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        reason_ = QStringLiteral("%1 не обычный файл; копия запущена без защиты от второго окна")
                      .arg(LockPath());
        return Role::Unguarded;
    }

    lock_ = std::make_unique<QLockFile>(LockPath());
    // Taking over a lock needs its file lock, which its owner holds for as long as it runs: a
    // lock of a process that is gone, an empty or unreadable one is taken over once it is old
    // enough to have been filled in.
    lock_->setStaleLockTime(kStaleLockMs);
    bool locked = lock_->tryLock(0);
    if (!locked && lock_->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, app;
        // Its owner writes its process id at once; without one, wait until it would be stale.
        if (!lock_->getLockInfo(&pid, &host, &app)) locked = lock_->tryLock(kStaleLockMs + 200);
    }
    if (locked) {
        Listen();
        return Role::Primary;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        lock_.reset();
        reason_ = QStringLiteral("не удалось создать %1; копия запущена без защиты от второго окна")
                      .arg(LockPath());
        return Role::Unguarded;
    }
    qint64 pid = 0;
    QString host, app;
    if (!lock_->getLockInfo(&pid, &host, &app)) pid = 0;
    lock_.reset();
    // The first copy may still be starting up; give it its time to answer.
    if (SendActivate(SocketPath(), timeoutMs, tokens)) return Role::Secondary;
    // A live copy that does not answer: a second window is no way out. A lock that could not be
    // taken over although no process of it runs here (its file lock cannot be had on this file
    // system, say) must not keep every start from opening: then no copy can be found.
    if (IsRunningHere(pid, host)) {
        reason_ = NotAnsweringReason(pid, timeoutMs);
        return Role::Unanswered;
    }
    reason_ = QStringLiteral(
                  "отметку о запущенной копии %1 не удалось снять, хотя её процесс на этой машине "
                  "не найден; копия запущена без защиты от второго окна")
                  .arg(LockPath());
    return Role::Unguarded;
}

void LocalSocketGuard::Listen() {
    if (server_ == nullptr) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &LocalSocketGuard::OnNewConnection);
        relisten_ = new QTimer(this);
        relisten_->setSingleShot(true);
        connect(relisten_, &QTimer::timeout, this, &LocalSocketGuard::Listen);
        // The socket file going away, removed by anyone or by the server itself when it cannot
        // accept, shows here; without notifications the file is looked at now and then.
        watcher_ = new QFileSystemWatcher(this);
        if (watcher_->addPath(directory_)) {
            connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
                    &LocalSocketGuard::CheckListening);
        } else {
            auto* poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, &LocalSocketGuard::CheckListening);
            poll->start(kPollMs);
        }
    }
    relisten_->stop();
    if (server_->isListening()) server_->close();
    // Holding the lock means a socket left there belongs to a copy that is gone; anything that
    // is not a socket is not ours to remove.
    const QString path = SocketPath();
    if (IdOf(path, S_IFSOCK)) QLocalServer::removeServer(path);
    if (server_->listen(path)) {
        const std::optional<FileId> id = IdOf(path, S_IFSOCK);
        socketDevice_ = id ? id->device : 0;
        socketInode_ = id ? id->inode : 0;
        relistenDelayMs_ = 0;
        return;
    }
    ScheduleRelisten();
}

void LocalSocketGuard::ScheduleRelisten() {
    relistenDelayMs_ = qBound(kFirstRelistenMs, relistenDelayMs_ * 2, kLastRelistenMs);
    relisten_->start(relistenDelayMs_);
}

bool LocalSocketGuard::SocketFileIsOurs() const {
    const std::optional<FileId> id = IdOf(SocketPath(), S_IFSOCK);
    return id && id->device == socketDevice_ && id->inode == socketInode_;
}

void LocalSocketGuard::CheckListening() {
    if (relisten_->isActive()) return;  // a retry is due anyway
    if (server_->isListening() && SocketFileIsOurs()) return;
    Listen();
}

void LocalSocketGuard::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A flood of connections sheds the oldest: a real request is read as soon as it
        // arrives, so only idle or slow connections get that old.
        clients_.removeIf([](const QPointer<QLocalSocket>& s) { return s.isNull(); });
        while (clients_.size() >= kMaxClients) {
            if (QLocalSocket* oldest = clients_.takeFirst()) oldest->abort();
        }
        clients_.append(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void LocalSocketGuard::OnReadyRead(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) {
        socket->abort();
        return;
    }
    QByteArray received = socket->property("received").toByteArray();
    // Never read more than the longest request can need.
    received += socket->read(kMaxRequestBytes + 1 - received.size());
    const qsizetype end = received.indexOf('\n');
    if (end < 0) {
        if (received.size() > kMaxRequestBytes)
            socket->abort();
        else
            socket->setProperty("received", received);
        return;
    }
    // One request, then nothing: anything after it is not a start asking.
    const std::optional<ActivationTokens> tokens =
        end + 1 == received.size() && socket->bytesAvailable() == 0 ? DecodeRequest(received)
                                                                    : std::nullopt;
    if (!tokens) {
        socket->abort();
        return;
    }
    socket->setProperty("answered", true);
    socket->setProperty("received", QByteArray());
    emit activationRequested(*tokens);
    socket->write(kAnswer, kAnswerLength);
    // Out at once: the event loop may be busy (or gone) before the socket's turn comes.
    socket->flush();
    socket->disconnectFromServer();
}

bool LocalSocketGuard::SendActivate(const QString& socketPath, int timeoutMs,
                                    const ActivationTokens& tokens) {
    const QByteArray request = EncodeRequest(tokens);
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(Remaining(deadline))) {
            socket.write(request);
            QByteArray answer;
            if (socket.waitForBytesWritten(qMax(100, Remaining(deadline)))) {
                while (answer.size() < kAnswerLength &&
                       socket.state() != QLocalSocket::UnconnectedState) {
                    if (socket.bytesAvailable() == 0 &&
                        !socket.waitForReadyRead(Remaining(deadline)))
                        break;
                    answer += socket.read(kAnswerLength - answer.size());
                }
            }
            answer += socket.read(kAnswerLength - answer.size());
            socket.abort();
            if (answer == QByteArray(kAnswer, kAnswerLength)) return true;
        }
        // Not listening yet, shed in a flood, or not answering: try again while there is time.
        if (deadline.hasExpired()) return false;
        QThread::msleep(static_cast<unsigned long>(qMin(50, Remaining(deadline))));
    }
}

}  // namespace ui
