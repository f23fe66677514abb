// The local guard as a module the program loads only when there is no session bus.
#include <QObject>
#include <utility>

#include "local_guard.h"
#include "local_socket_guard.h"

namespace ui {
namespace {

class SocketGuard final : public LocalGuard {
public:
    explicit SocketGuard(const QString& name)
        : guard_(LocalSocketGuard::DefaultDirectory(), name) {}

    InstanceRole Start(int timeoutMs, const ActivationTokens& tokens) override {
        return guard_.Start(timeoutMs, tokens);
    }
    QString Reason() const override { return guard_.Reason(); }
    void OnActivation(std::function<void(const ActivationTokens&)> handler) override {
        QObject::connect(&guard_, &LocalSocketGuard::activationRequested, &guard_,
                         std::move(handler));
    }

private:
    LocalSocketGuard guard_;
};

}  // namespace

class LocalGuardPlugin : public QObject, public LocalGuardFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUMETRA_LOCAL_GUARD_IID FILE "local_guard.json")
    Q_INTERFACES(ui::LocalGuardFactory)

public:
    std::unique_ptr<LocalGuard> Create(const QString& name) override {
        return std::make_unique<SocketGuard>(name);
    }
};

}  // namespace ui

#include "local_guard_plugin.moc"
