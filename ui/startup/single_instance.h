#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "activation.h"

namespace ui {

class ApplicationService;
class LocalGuard;
class LocalGuardFactory;

// One running copy per user, as desktop programs here do it: the running copy owns the
// application id on the session bus and answers org.freedesktop.Application on its object path;
// a later start calls Activate there with what the desktop gave it, and ends once answered, or
// ends saying why when that copy does not answer: a later start never opens a window of its own.
// The session bus is the user's own, so no one else can hold the name. Without a session bus the
// local guard module (a lock file and a local socket) is loaded and does the same.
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

    // The user's session bus, the application id and the installed module.
    explicit SingleInstance(QObject* parent = nullptr);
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
    // Lets the name go as the program closes, so that a start meanwhile is the first at once
    // instead of waiting for this process to end. (The local guard's lock goes with the process.)
    void Release();

    // The tokens as org.freedesktop.Application's platform data ("activation-token",
    // "desktop-startup-id"), and back; what cannot travel safely is left out.
    static QVariantMap PlatformData(const ActivationTokens& tokens);
    static ActivationTokens TokensFrom(const QVariantMap& platformData);

signals:
    // A later start asked this copy to come to the front.
    void activationRequested(const ui::ActivationTokens& tokens);

private:
    friend class ApplicationService;

    Role StartOnBus(int timeoutMs, const ActivationTokens& tokens);
    Role StartLocally(int timeoutMs, const ActivationTokens& tokens);
    // Loads the local guard module into factory_; why it could not be, otherwise.
    QString LoadLocalGuard();
    bool IsThisUser(const QString& busName) const;

    QDBusConnection bus_;
    QString name_;
    QString path_;
    QString localGuardModule_;
    QString reason_;
    bool onBus_ = false;
    bool registered_ = false;
    bool named_ = false;  // holds the name
    ApplicationService* service_ = nullptr;
    LocalGuardFactory* factory_ = nullptr;  // its module stays loaded: the guard's code is in it
    std::unique_ptr<LocalGuard> localGuard_;
};

}  // namespace ui
