#include "bus_copy_mark.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

namespace ui {

namespace {

// The address's length, 0 when the name does not fit.
socklen_t MarkAddress(const QString& name, const QString& folder, sockaddr_un* address) {
    if (folder.isEmpty()) return 0;
    // The folder by its digest: any length of path fits.
    const QByteArray where =
        QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const QByteArray path = QByteArrayLiteral("lumetra/") +
                            QByteArray::number(static_cast<qulonglong>(::geteuid())) + '/' + where +
                            '/' + name.toUtf8() + QByteArrayLiteral(".bus");
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace, no file.
    if (path.size() + 1 > qsizetype(sizeof(address->sun_path))) return 0;
    std::memcpy(address->sun_path + 1, path.constData(), size_t(path.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
}

}  // namespace

BusCopyMark::~BusCopyMark() { Drop(); }

bool BusCopyMark::Hold(const QString& name, const QString& folder) {
    Drop();
    sockaddr_un address{};
    const socklen_t length = MarkAddress(name, folder, &address);
    if (length == 0) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    // A start that asked has what it needs once connected; its connection is let go at once.
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [fd] {
        for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(c);
    });
    return true;
}

void BusCopyMark::Drop() {
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

bool BusCopyMark::HeldByAnother(const QString& name, const QString& folder) {
    sockaddr_un address{};
    const socklen_t length = MarkAddress(name, folder, &address);
    if (length == 0) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool held = false;
    // A local connect completes at once or fails at once: nothing here waits.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        held = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
               peer.uid == ::geteuid() && peer.pid != ::getpid();
    }
    ::close(fd);
    return held;
}

}  // namespace ui
