#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace ui {

// One running copy per user: a lock file tells whether a copy runs, a local socket next to it
// lets a later start ask that copy to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        Primary,    // no other copy runs: go on and show the window
        Secondary,  // another copy runs (and was asked to come to the front): end quietly
        Unguarded,  // the per-user directory is unusable: go on without the guard
    };

    static constexpr char kActivateMessage[] = "activate\n";
    static const QString kDefaultName;

    // The directory that only this user can reach, created if needed; empty when none can be
    // had safely.
    static QString DefaultDirectory();

    explicit SingleInstance(QString directory = DefaultDirectory(), QString name = kDefaultName,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role once; a secondary instance has sent its request when this returns.
    // connectTimeoutMs: how long a secondary start waits for the first copy's socket.
    Role Start(int connectTimeoutMs = 3000);

    QString LockPath() const;
    QString SocketPath() const;

    // Sends the activation request to the copy listening at socketPath; retries until the
    // deadline. Returns whether the request was delivered.
    static bool SendActivate(const QString& socketPath, int timeoutMs);

signals:
    // A later start asked this copy to come to the front.
    void activationRequested();

private:
    void Listen();
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    QString directory_;
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

}  // namespace ui
