#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QLocalServer;
class QLocalSocket;
class QTimer;

namespace ui {

// What the desktop gave a start so that its window may take the front: a later start hands
// its own to the running copy, which raises its window with them.
struct ActivationTokens {
    QByteArray xdgActivationToken;  // Wayland (xdg-activation): XDG_ACTIVATION_TOKEN
    QByteArray startupId;           // X11 startup notification: DESKTOP_STARTUP_ID

    // Read before the toolkit starts: its X11 platform takes DESKTOP_STARTUP_ID away.
    static ActivationTokens FromEnvironment();
    bool operator==(const ActivationTokens&) const = default;
};

// One running copy per user: a lock file tells whether a copy runs, a local socket next to it
// lets a later start ask that copy to come to the front, and the copy answers once it has.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,    // no other copy runs: go on and show the window
        Secondary,  // another copy runs and has come to the front: end quietly
        Unguarded,  // no guard could be had, or the copy running did not answer: go on, say why
    };

    static const QString kDefaultName;
    // How long a later start waits for the running copy's answer (it may still be starting).
    static constexpr int kDefaultTimeoutMs = 5000;
    // What one connection may cost the running copy before it is dropped.
    static constexpr int kMaxRequestBytes = 1200;
    static constexpr int kMaxTokenBytes = 512;
    static constexpr int kClientTimeoutMs = 2000;
    // Connections served at once; a flood beyond that sheds the oldest.
    static constexpr int kMaxClients = 32;

    // A directory that only this user can reach, created if needed: XDG_RUNTIME_DIR, else
    // <temp>/lumetra-<uid>, else one under the user's cache folder when the first is not the
    // user's own. Empty when none can be had safely.
    static QString DefaultDirectory();

    explicit SingleInstance(QString directory = DefaultDirectory(), QString name = kDefaultName,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role once; a secondary instance has been answered when this returns.
    Role Start(int timeoutMs = kDefaultTimeoutMs, const ActivationTokens& tokens = {});
    // Why the role is Unguarded, as one line for the terminal; empty otherwise.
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

Q_DECLARE_METATYPE(ui::ActivationTokens)
