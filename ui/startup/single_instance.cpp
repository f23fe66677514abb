#include "single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <optional>

#include "bus_copy_mark.h"
#include "local_guard.h"
#include "lumetra_config.h"
#include "module_loader.h"
#include "session_bus.h"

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
                        const QVariantList& arguments, int timeoutMs = kBusQuestionMs) {
    if (timeoutMs <= 0) return std::nullopt;
    QDBusMessage question =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, method);
    question.setArguments(arguments);
    const QDBusMessage answer = bus.call(question, QDBus::Block, timeoutMs);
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
    : SingleInstance(kDefaultName, DefaultLocalGuardModule(), parent) {}

SingleInstance::SingleInstance(QString name, QString localGuardModule, QObject* parent)
    : SingleInstance(QDBusConnection(QString()), std::move(name), std::move(localGuardModule),
                     parent) {
    connecting_ = std::make_unique<SessionBus>();
}

SingleInstance::SingleInstance(QDBusConnection bus, QString name, QString localGuardModule,
                               QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      name_(std::move(name)),
      path_(ObjectPathFor(name_)),
      localGuardModule_(std::move(localGuardModule)) {
    since_.start();
}

SingleInstance::~SingleInstance() { Release(); }

void SingleInstance::Release() {
    // The local guard first: a start that comes in between still finds the name held, and its
    // call ends as the name goes.
    released_ = true;
    localGuard_.reset();
    mark_.Drop();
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
    decisionMs_ = qMax(qint64{kDecisionMs}, qint64{timeoutMs} + 500);
    if (connecting_) {
        bus_ = connecting_->Wait(&reason_);
        connecting_.reset();
    }
    if (bus_.isConnected()) {
        onBus_ = true;
        return StartOnBus(timeoutMs, tokens);
    }
    // A bare X session, a container: no bus, and nothing to say about it (a bus that did not
    // answer has been named).
    return StartBesideTheBus(LocalWaitMs(timeoutMs), tokens);
}

int SingleInstance::LocalWaitMs(int timeoutMs) const {
    // A copy that answers does so in milliseconds; a second is left for one that is slow to.
    constexpr int kLeastMs = 1000;
    const auto left = static_cast<int>(qBound(qint64{0}, Left(), qint64{60000}));
    return qMin(timeoutMs, qMax(kLeastMs, left));
}

QString SingleInstance::GuardFolder(const QString& name) {
    // The folder LocalSocketGuard::DefaultDirectory would choose: the first of its folders that
    // is this user's and closed to others (the others a start here would not look into).
    const auto isPrivate = [](const QString& path) {
        struct stat st {};
        return path.startsWith(QLatin1Char('/')) &&
               ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
               st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
    };
    QStringList folders{
        qEnvironmentVariable("XDG_RUNTIME_DIR"),
        QDir::tempPath() + QStringLiteral("/lumetra-%1").arg(static_cast<qulonglong>(::geteuid()))};
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QDir base(cache + QLatin1Char('/') + name);
        const QStringList hosts =
            base.entryList({QStringLiteral("runtime-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& host : hosts) folders << base.filePath(host);
    }
    for (const QString& folder : std::as_const(folders))
        if (isPrivate(folder)) return folder;
    return {};
}

bool SingleInstance::LocalLockExists(const QString& name) {
    const QString folder = GuardFolder(name);
    if (folder.isEmpty()) return false;
    struct stat st {};
    const QString lock = folder + QLatin1Char('/') + name + QStringLiteral(".lock");
    return ::lstat(QFile::encodeName(lock).constData(), &st) == 0;
}

SingleInstance::Role SingleInstance::StartBesideTheBus(int timeoutMs,
                                                       const ActivationTokens& tokens) {
    const Role role = StartLocally(timeoutMs, tokens);
    if (role != Role::Primary && role != Role::Unguarded) return role;
    if (mark_.Held() || !BusCopyMark::HeldByAnother(name_, GuardFolder(name_))) return role;
    // A copy holds the name on a bus this start cannot reach: it cannot be brought up from
    // here, and a second window is no way out.
    localGuard_.reset();
    reason_ = (reason_.isEmpty() ? QString() : reason_ + QStringLiteral("; ")) +
              QStringLiteral(
                  "копия программы уже работает на сеансовой шине D-Bus, до которой "
                  "этот запуск не доходит, поэтому новое окно не открывается; "
                  "перейдите в её окно или закройте её и запустите программу снова");
    return Role::Unanswered;
}

void SingleInstance::OnBusGone() {
    // The bus daemon went (and may be back, without this copy on it): the local guard keeps
    // the copy findable from now on. A copy it finds there came meanwhile; it is left be.
    constexpr int kWaitMs = 1000;
    named_ = false;
    if (localGuard_ || released_) return;
    const QString before = reason_;
    if (StartLocally(kWaitMs, {}) != Role::Primary) localGuard_.reset();
    reason_ = before;
}

SingleInstance::Role SingleInstance::HoldLocally(int timeoutMs, const ActivationTokens& tokens) {
    const QString said = reason_;
    const Role local = StartLocally(LocalWaitMs(timeoutMs), tokens);
    switch (local) {
        case Role::Primary:
            return Role::Primary;
        case Role::Unguarded:
            // Without the module (or a private folder) the name alone guards, as it always
            // did; only a start the bus fails would miss this copy.
            reason_ = said;
            localGuard_.reset();
            return Role::Primary;
        case Role::Secondary:
        case Role::Unanswered:
            // A copy that could not have the name (it was another user's, or on another bus)
            // runs: this start is not the first, and the name is of no use to it.
            break;
    }
    Release();
    onBus_ = false;
    return local;
}

SingleInstance::Role SingleInstance::StartOnBus(int timeoutMs, const ActivationTokens& tokens) {
    // The object first: a call may come the moment the name is ours.
    service_ = new ApplicationService(this);
    registered_ = bus_.registerObject(path_, service_, QDBusConnection::ExportScriptableSlots);
    if (!registered_) {
        onBus_ = false;
        reason_ = QStringLiteral("объект %1 на сеансовой шине D-Bus занят").arg(path_);
        return StartBesideTheBus(LocalWaitMs(timeoutMs), tokens);
    }
    // The local guard keeps one window per user where the bus cannot.
    const auto leaveBus = [this, timeoutMs, &tokens](const QString& why) {
        bus_.unregisterObject(path_);
        registered_ = false;
        onBus_ = false;
        reason_ = reason_.isEmpty() ? why : reason_ + QStringLiteral("; ") + why;
        return StartBesideTheBus(LocalWaitMs(timeoutMs), tokens);
    };
    // Each question its 2 s, within what is left of the decision; the last ones still get a
    // moment, so that a copy that did not answer is told from a bus that does not.
    const auto question = [this] {
        return static_cast<int>(qBound(qint64{250}, Left(), qint64{kBusQuestionMs}));
    };
    const auto requestName = [this, &question](uint flags) {
        return AskBus<uint>(bus_, QStringLiteral("RequestName"), {name_, flags}, question());
    };
    const auto ask = [this, &question](const char* method, const QString& name) {
        return AskBus<uint>(bus_, QString::fromLatin1(method), {name}, question());
    };
    const auto owner = [this, &question] {
        return AskBus<QString>(bus_, QStringLiteral("GetNameOwner"), {name_}, question());
    };
    const QString notAnswering = QStringLiteral(
        "сеансовая шина D-Bus не отвечает; одна копия программы на машине — по "
        "отметке в личной папке");

    const QDeadlineTimer deadline(timeoutMs);
    const QVariantMap platformData = PlatformData(tokens);
    // The name can change hands while this start waits (a copy closing, another start taking
    // over): it is then tried again, once more after the deadline, so that a copy that has
    // just come up is still asked.
    for (;;) {
        const bool lastTry = deadline.hasExpired();
        if (Left() <= 0) return leaveBus(notAnswering);
        const std::optional<uint> taken = requestName(kDoNotQueue);
        if (!taken) {
            return leaveBus(
                QStringLiteral("сеансовая шина D-Bus не дает имя %1 или не отвечает").arg(name_));
        }
        if (*taken == kPrimaryOwner || *taken == kAlreadyOwner) {
            named_ = true;
            // A copy that could not have the name (another user held it, the bus did not
            // answer, or it was on a bus since restarted) holds the local guard: it is asked
            // before this start goes on. Without a lock there, nothing is loaded.
            const Role role =
                LocalLockExists(name_) ? HoldLocally(timeoutMs, tokens) : Role::Primary;
            if (role == Role::Primary) {
                // Found by a start that cannot reach this bus, too.
                mark_.Hold(name_, GuardFolder(name_));
                bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                             QStringLiteral("org.freedesktop.DBus.Local"),
                             QStringLiteral("Disconnected"), this, SLOT(OnBusGone()));
            }
            return role;
        }

        // Held: by a running copy, unless it ends in between (then the name is tried again).
        const std::optional<QString> holder = owner();
        const std::optional<uint> uid =
            holder ? ask("GetConnectionUnixUser", *holder) : std::nullopt;
        if (!uid) {
            if (Left() <= 0) return leaveBus(notAnswering);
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
        const uint pid = ask("GetConnectionUnixProcessID", *holder).value_or(0);

        QDBusMessage call =
            QDBusMessage::createMethodCall(*holder, path_, kInterface, QStringLiteral("Activate"));
        call << platformData;
        const int wait = lastTry ? kBusQuestionMs : Remaining(deadline);
        const QDBusMessage answer = bus_.call(
            call, QDBus::Block, static_cast<int>(qBound(qint64{1}, Left(), qint64{wait})));
        if (answer.type() == QDBusMessage::ReplyMessage) return Role::Secondary;
        // It ended, or let the name go as it closed, while asked: try for the name again. A bus
        // that no longer answers at all is left for the local guard, which finds the copy too.
        const std::optional<QString> now = owner();
        if (!now && Left() <= 0) return leaveBus(notAnswering);
        if (now != holder) {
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
