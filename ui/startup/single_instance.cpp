#include "single_instance.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <optional>

#include "local_guard.h"
#include "lumetra_config.h"
#include "module_loader.h"

namespace ui {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Application");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kTokenKey = QStringLiteral("activation-token");
const QString kStartupIdKey = QStringLiteral("desktop-startup-id");
const QString kNoReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
// What the bus daemon may take to answer one of its own questions; one that takes longer is
// treated as no bus at all.
constexpr int kBusQuestionMs = 2000;
// RequestName's flags and answers, as the bus defines them.
constexpr uint kDoNotQueue = 0x4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(qBound(qint64{1}, deadline.remainingTime(), qint64{60000}));
}

// One question to the bus daemon (a name's owner, a connection's user or process, a name of our
// own), with a deadline of its own: a stopped bus daemon must not stop the start.
template <typename T>
std::optional<T> AskBus(const QDBusConnection& bus, const QString& method,
                        const QVariantList& arguments) {
    QDBusMessage question =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, method);
    question.setArguments(arguments);
    const QDBusMessage answer = bus.call(question, QDBus::Block, kBusQuestionMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = answer.arguments().constFirst();
    if (!value.canConvert<T>()) return std::nullopt;
    return value.value<T>();
}

}  // namespace

// org.freedesktop.Application on the copy's object path. Calls come from the bus's dispatch in
// this thread; each is answered once the window has been brought up.
class ApplicationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationService(SingleInstance* owner) : QObject(owner), owner_(owner) {}

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData) {
        if (Allowed()) emit owner_->activationRequested(SingleInstance::TokensFrom(platformData));
    }

    // The program opens no files: being asked to is being asked to come to the front.
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData) {
        Q_UNUSED(uris);
        Activate(platformData);
    }

    // The program offers no actions (its desktop entry lists none).
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData) {
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        if (Allowed())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("нет действия «%1»").arg(actionName.left(100)));
    }

private:
    // The session bus lets in only its user; a bus opened wider still does not reach the window.
    bool Allowed() {
        if (!calledFromDBus() || owner_->IsThisUser(message().service())) return true;
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("копия программы другого пользователя"));
        return false;
    }

    SingleInstance* owner_;
};

const QString SingleInstance::kDefaultName = QStringLiteral(LUMETRA_APP_ID);

QString SingleInstance::ObjectPathFor(const QString& name) {
    QString path = QLatin1Char('/') + name;
    for (QChar& c : path) {
        if (c == QLatin1Char('.')) c = QLatin1Char('/');
        if (c == QLatin1Char('-')) c = QLatin1Char('_');
    }
    return path;
}

QString SingleInstance::DefaultLocalGuardModule() {
    return ModulePath(QStringLiteral(LUMETRA_LOCAL_GUARD_FILE));
}

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(QDBusConnection::sessionBus(), kDefaultName, DefaultLocalGuardModule(),
                     parent) {}

SingleInstance::SingleInstance(QDBusConnection bus, QString name, QString localGuardModule,
                               QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      name_(std::move(name)),
      path_(ObjectPathFor(name_)),
      localGuardModule_(std::move(localGuardModule)) {}

SingleInstance::~SingleInstance() { Release(); }

void SingleInstance::Release() {
    if (!registered_) return;
    // The name first: a call that comes in between finds no one, not an object that is gone.
    if (named_) AskBus<uint>(bus_, QStringLiteral("ReleaseName"), {name_});
    named_ = false;
    bus_.unregisterObject(path_);
    registered_ = false;
}

QVariantMap SingleInstance::PlatformData(const ActivationTokens& tokens) {
    QVariantMap data;
    if (IsSafeToken(tokens.xdgActivationToken))
        data.insert(kTokenKey, QString::fromLatin1(tokens.xdgActivationToken));
    if (IsSafeToken(tokens.startupId))
        data.insert(kStartupIdKey, QString::fromLatin1(tokens.startupId));
    return data;
}

ActivationTokens SingleInstance::TokensFrom(const QVariantMap& platformData) {
    const auto token = [&platformData](const QString& key) {
        const QVariant value = platformData.value(key);
        if (value.metaType().id() != QMetaType::QString) return QByteArray();
        const QByteArray bytes = value.toString().toUtf8();
        return IsSafeToken(bytes) ? bytes : QByteArray();
    };
    return {token(kTokenKey), token(kStartupIdKey)};
}

bool SingleInstance::IsThisUser(const QString& busName) const {
    const std::optional<uint> uid =
        AskBus<uint>(bus_, QStringLiteral("GetConnectionUnixUser"), {busName});
    return uid && *uid == ::geteuid();
}

SingleInstance::Role SingleInstance::Start(int timeoutMs, const ActivationTokens& tokens) {
    if (bus_.isConnected()) {
        onBus_ = true;
        return StartOnBus(timeoutMs, tokens);
    }
    // A bare X session, a container: no bus, and nothing to say about it.
    return StartLocally(timeoutMs, tokens);
}

SingleInstance::Role SingleInstance::StartOnBus(int timeoutMs, const ActivationTokens& tokens) {
    // The object first: a call may come the moment the name is ours.
    service_ = new ApplicationService(this);
    registered_ = bus_.registerObject(path_, service_, QDBusConnection::ExportScriptableSlots);
    if (!registered_) {
        onBus_ = false;
        reason_ = QStringLiteral("объект %1 на сеансовой шине D-Bus занят").arg(path_);
        return StartLocally(timeoutMs, tokens);
    }
    // The local guard keeps one window per user where the bus cannot.
    const auto leaveBus = [this, timeoutMs, &tokens](const QString& why) {
        bus_.unregisterObject(path_);
        registered_ = false;
        onBus_ = false;
        reason_ = why;
        return StartLocally(timeoutMs, tokens);
    };
    const auto requestName = [this](uint flags) {
        return AskBus<uint>(bus_, QStringLiteral("RequestName"), {name_, flags});
    };
    const auto ask = [this](const char* method, const QString& name) {
        return AskBus<uint>(bus_, QString::fromLatin1(method), {name});
    };

    const QDeadlineTimer deadline(timeoutMs);
    const QVariantMap platformData = PlatformData(tokens);
    // The name can change hands while this start waits (a copy closing, another start taking
    // over): it is then tried again, once more after the deadline, so that a copy that has
    // just come up is still asked.
    for (;;) {
        const bool lastTry = deadline.hasExpired();
        const std::optional<uint> taken = requestName(kDoNotQueue);
        if (!taken) {
            return leaveBus(
                QStringLiteral("сеансовая шина D-Bus не дает имя %1 или не отвечает").arg(name_));
        }
        if (*taken == kPrimaryOwner || *taken == kAlreadyOwner) {
            named_ = true;
            return Role::Primary;
        }

        // Held: by a running copy, unless it ends in between (then the name is tried again).
        const std::optional<QString> owner =
            AskBus<QString>(bus_, QStringLiteral("GetNameOwner"), {name_});
        const std::optional<uint> uid = owner ? ask("GetConnectionUnixUser", *owner) : std::nullopt;
        if (!uid) {
            if (lastTry) break;
            continue;
        }
        if (*uid != ::geteuid()) {
            // Only a bus opened to other users lets this happen; nothing is handed to them.
            return leaveBus(QStringLiteral("имя %1 на сеансовой шине D-Bus занято процессом "
                                           "другого пользователя (uid %2); шина не используется")
                                .arg(name_)
                                .arg(*uid));
        }
        const uint pid = ask("GetConnectionUnixProcessID", *owner).value_or(0);

        QDBusMessage call =
            QDBusMessage::createMethodCall(*owner, path_, kInterface, QStringLiteral("Activate"));
        call << platformData;
        const QDBusMessage answer =
            bus_.call(call, QDBus::Block, lastTry ? kBusQuestionMs : Remaining(deadline));
        if (answer.type() == QDBusMessage::ReplyMessage) return Role::Secondary;
        // It ended, or let the name go as it closed, while asked: try for the name again.
        if (AskBus<QString>(bus_, QStringLiteral("GetNameOwner"), {name_}) != owner) {
            if (lastTry) break;
            continue;
        }

        // A copy of this user's is there and did not come up: a second window is no way out.
        if (answer.errorName() == kNoReply || deadline.hasExpired()) {
            reason_ = NotAnsweringReason(pid, timeoutMs);
        } else if (pid == 0) {
            reason_ = QStringLiteral(
                          "имя %1 на сеансовой шине D-Bus занято программой, которая не отвечает "
                          "как эта, поэтому новое окно не открывается; закройте её и запустите "
                          "программу снова")
                          .arg(name_);
        } else {
            reason_ = QStringLiteral(
                          "имя %1 на сеансовой шине D-Bus занято процессом %2, который не "
                          "отвечает как эта программа, поэтому новое окно не открывается; "
                          "завершите процесс %2 и запустите программу снова")
                          .arg(name_)
                          .arg(pid);
        }
        return Role::Unanswered;
    }
    reason_ = QStringLiteral(
                  "имя %1 на сеансовой шине D-Bus не освободилось за %2 с, поэтому новое окно не "
                  "открывается; дождитесь, пока запущенная копия закроется, и запустите "
                  "программу снова")
                  .arg(name_)
                  .arg(SecondsText(timeoutMs));
    return Role::Unanswered;
}

QString SingleInstance::LoadLocalGuard() {
    ModuleFailure why;
    factory_ = LoadModule<LocalGuardFactory>(localGuardModule_,
                                             QStringLiteral("защиты от второго запуска"), &why);
    return factory_ ? QString() : why.Message();
}

SingleInstance::Role SingleInstance::StartLocally(int timeoutMs, const ActivationTokens& tokens) {
    const auto say = [this](const QString& what) {
        reason_ = reason_.isEmpty() ? what : reason_ + QStringLiteral("; ") + what;
    };
    const QString why = LoadLocalGuard();
    if (!factory_) {
        say(why + QStringLiteral("; второй запуск откроет второе окно"));
        return Role::Unguarded;
    }
    localGuard_ = factory_->Create(name_);
    localGuard_->OnActivation(
        [this](const ActivationTokens& given) { emit activationRequested(given); });
    const Role role = localGuard_->Start(timeoutMs, tokens);
    if (!localGuard_->Reason().isEmpty()) say(localGuard_->Reason());
    return role;
}

}  // namespace ui

#include "single_instance.moc"
