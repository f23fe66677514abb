#include "single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cerrno>

#include "lumetra_config.h"

namespace ui {

namespace {

constexpr qint64 kMessageLength = sizeof(SingleInstance::kActivateMessage) - 1;
// A client that says nothing useful is dropped after this long.
constexpr int kClientTimeoutMs = 2000;

// A directory that exists, is no symbolic link, belongs to this user and is closed to others.
bool IsPrivateDirectory(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

const QString SingleInstance::kDefaultName = QStringLiteral(LUMETRA_APP_ID);

QString SingleInstance::DefaultDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateDirectory(runtime)) return QFile::decodeName(runtime);

    const QString fallback =
        QDir::tempPath() + QStringLiteral("/lumetra-%1").arg(static_cast<qulonglong>(::geteuid()));
    const QByteArray encoded = QFile::encodeName(fallback);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) return {};
    // Someone else may have made it first; then it is not ours to use.
    return IsPrivateDirectory(encoded) ? fallback : QString();
}

SingleInstance::SingleInstance(QString directory, QString name, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::LockPath() const { return directory_ + QLatin1Char('/') + name_ + ".lock"; }

QString SingleInstance::SocketPath() const {
    return directory_ + QLatin1Char('/') + name_ + ".socket";
}

SingleInstance::Role SingleInstance::Start(int connectTimeoutMs) {
    if (directory_.isEmpty()) return Role::Unguarded;

    lock_ = std::make_unique<QLockFile>(LockPath());
    // A lock is stale only when its process is gone, however old it is.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        Listen();
        return Role::Primary;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        lock_.reset();
        return Role::Unguarded;
    }
    lock_.reset();
    // The first copy may still be starting up; give its socket a moment, then end in any case.
    SendActivate(SocketPath(), connectTimeoutMs);
    return Role::Secondary;
}

void SingleInstance::Listen() {
    // Holding the lock means any socket file left behind belongs to a copy that is gone.
    QLocalServer::removeServer(SocketPath());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    // Without the socket this copy still runs; later starts then just end after their wait.
    server_->listen(SocketPath());
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) OnReadyRead(socket);
    }
}

void SingleInstance::OnReadyRead(QLocalSocket* socket) {
    QByteArray received = socket->property("received").toByteArray();
    // Never read more than the one message can need.
    received += socket->read(kMessageLength + 1 - received.size());
    const QByteArray expected(kActivateMessage, kMessageLength);
    if (received == expected) {
        socket->setProperty("received", QByteArray());
        socket->disconnectFromServer();
        emit activationRequested();
        return;
    }
    if (!expected.startsWith(received)) {
        socket->abort();
        return;
    }
    socket->setProperty("received", received);
}

bool SingleInstance::SendActivate(const QString& socketPath, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())))) {
            socket.write(kActivateMessage, kMessageLength);
            const bool written = socket.waitForBytesWritten(
                static_cast<int>(qMax<qint64>(100, deadline.remainingTime())));
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(500);
            return written;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

}  // namespace ui
