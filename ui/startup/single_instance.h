#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "activation.h"
#include "bus_copy_mark.h"

namespace ui {

class ApplicationService;
class SessionBus;
class LocalGuard;
class LocalGuardFactory;

// One running copy per user, as desktop programs here do it: the running copy owns the
// application id on the session bus and answers org.freedesktop.Application on its object path;
// a later start calls Activate there with what the desktop gave it, and ends once answered, or
// ends saying why when that copy does not answer: a later start never opens a window of its own.
// Without a session bus, or with one that does not answer or whose name another user holds, the
// local guard module (a lock file and a local socket) is loaded and does the same. Such a copy
// is found by later starts on the bus too: a start that gets the name goes on only when no lock
// of the local guard is there, or when the local guard finds no copy behind it. A copy on the
// bus whose bus goes away (the daemon restarted) takes the local guard at once.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    using Role = InstanceRole;

    static const QString kDefaultName;  // the application id
    // How long a later start waits for the running copy's answer (it may still be starting).
    static constexpr int kDefaultTimeoutMs = 5000;

    // The object path a name's copy answers on: /org/quelvo/Lumetra for org.quelvo.Lumetra.
    static QString ObjectPathFor(const QString& name);
    // The local guard module as installed beside the program (and so in the build tree).
    static QString DefaultLocalGuardModule();

    // How long a whole start may take to decide, whatever the bus does: connecting, the bus's
    // answers (2 s each at most), the running copy's, and the local guard's (longer only for a
    // longer wait given to Start).
    static constexpr int kDecisionMs = 5500;

    // The user's session bus, the application id and the installed module. Connecting to the
    // bus begins here, on a thread of its own, and is waited for by Start.
    explicit SingleInstance(QObject* parent = nullptr);
    SingleInstance(QString name, QString localGuardModule, QObject* parent = nullptr);
    // A bus already connected (tests).
    SingleInstance(QDBusConnection bus, QString name, QString localGuardModule,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides the role once; a secondary start has been answered when this returns.
    Role Start(int timeoutMs = kDefaultTimeoutMs, const ActivationTokens& tokens = {});
    // What to say on the terminal about this start (why it is unguarded, why it ends without a
    // window, or what is wrong with the bus); empty for a normal start of either kind.
    QString Reason() const { return reason_; }
    // Whether the decision came from the session bus (otherwise from the local guard, or none).
    bool OnBus() const { return onBus_; }
    // Lets the local guard and the name go as the program closes, so that a start meanwhile is
    // the first at once instead of waiting for this process to end.
    void Release();

    // The tokens as org.freedesktop.Application's platform data ("activation-token",
    // "desktop-startup-id"), and back; what cannot travel safely is left out.
    static QVariantMap PlatformData(const ActivationTokens& tokens);
    static ActivationTokens TokensFrom(const QVariantMap& platformData);

    // Whether the local guard may hold a copy: a lock of it in one of the folders it uses.
    static bool LocalLockExists(const QString& name);
    // The folder the local guard keeps its lock and socket in; empty when there is none.
    static QString GuardFolder(const QString& name);

signals:
    // A later start asked this copy to come to the front.
    void activationRequested(const ui::ActivationTokens& tokens);

private slots:
    void OnBusGone();

private:
    friend class ApplicationService;

    Role StartOnBus(int timeoutMs, const ActivationTokens& tokens);
    Role StartLocally(int timeoutMs, const ActivationTokens& tokens);
    // The local guard, for a start without the bus; ends as Unanswered when a copy holds the
    // name on a bus this start cannot reach.
    Role StartBesideTheBus(int timeoutMs, const ActivationTokens& tokens);
    // With the name had: the local guard too, unless it finds a copy of the user's there.
    Role HoldLocally(int timeoutMs, const ActivationTokens& tokens);
    // How long the local guard may wait for a copy, within what is left of the decision.
    int LocalWaitMs(int timeoutMs) const;
    // Loads the local guard module into factory_; why it could not be, otherwise.
    QString LoadLocalGuard();
    bool IsThisUser(const QString& busName) const;

    std::unique_ptr<SessionBus> connecting_;  // until Start has the connection
    // From construction, which begins the connecting: what is left of the decision.
    qint64 Left() const { return decisionMs_ - since_.elapsed(); }
    QElapsedTimer since_;
    qint64 decisionMs_ = kDecisionMs;
    QDBusConnection bus_;
    QString name_;
    QString path_;
    QString localGuardModule_;
    QString reason_;
    bool onBus_ = false;
    bool registered_ = false;
    bool named_ = false;  // holds the name
    bool released_ = false;
    ApplicationService* service_ = nullptr;
    LocalGuardFactory* factory_ = nullptr;  // its module stays loaded: the guard's code is in it
    std::unique_ptr<LocalGuard> localGuard_;
    BusCopyMark mark_;  // while this copy holds the name
};

}  // namespace ui
