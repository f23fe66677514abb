#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "activation.h"

class QFileSystemWatcher;
class QLocalServer;
class QLocalSocket;
class QTimer;

namespace ui {

// One running copy per user where there is no session bus: a lock file tells whether a copy
// runs, a local socket next to it lets a later start ask that copy to come to the front, and
// the copy answers once it has. A later start whose copy does not answer ends all the same.
class LocalSocketGuard : public QObject {
    Q_OBJECT

public:
    using Role = InstanceRole;

    static const QString kDefaultName;
    // How long a later start waits for the running copy's answer (it may still be starting).
    static constexpr int kDefaultTimeoutMs = 5000;
    // What one connection may cost the running copy before it is dropped.
    static constexpr int kMaxRequestBytes = 1200;
    static constexpr int kClientTimeoutMs = 2000;
    // Connections served at once; a flood beyond that sheds the oldest.
    static constexpr int kMaxClients = 32;

    // A directory that only this user can reach, created if needed: XDG_RUNTIME_DIR, else
    // <temp>/lumetra-<uid>, else one under the user's cache folder when the first is not the
    // user's own. Empty when none can be had safely.
    static QString DefaultDirectory();

    explicit LocalSocketGuard(QString directory = DefaultDirectory(), QString name = kDefaultName,
                              QObject* parent = nullptr);
    ~LocalSocketGuard() override;

    // Decides the role once; a secondary instance has been answered when this returns.
    Role Start(int timeoutMs = kDefaultTimeoutMs, const ActivationTokens& tokens = {});
    // Why the role is Unguarded or Unanswered, as one line for the terminal; empty otherwise.
    QString Reason() const { return reason_; }

    QString LockPath() const;
    QString SocketPath() const;

    // The request line a later start sends, and its reading by the running copy (nullopt for
    // anything else). Tokens that cannot travel safely are left out.
    static QByteArray EncodeRequest(const ActivationTokens& tokens);
    static std::optional<ActivationTokens> DecodeRequest(const QByteArray& line);

    // Asks the copy listening at socketPath to come to the front; retries until the deadline.
    // Returns whether that copy answered that it did.
    static bool SendActivate(const QString& socketPath, int timeoutMs,
                             const ActivationTokens& tokens = {});

signals:
    // A later start asked this copy to come to the front.
    void activationRequested(const ui::ActivationTokens& tokens);

private:
    void Listen();
    void CheckListening();
    void ScheduleRelisten();
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    bool SocketFileIsOurs() const;

    QString directory_;
    QString name_;
    QString reason_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* relisten_ = nullptr;
    int relistenDelayMs_ = 0;
    quint64 socketDevice_ = 0;
    quint64 socketInode_ = 0;
    QList<QPointer<QLocalSocket>> clients_;
};

}  // namespace ui
