// The local guard as a module the program loads only when there is no session bus.
#include "local_guard_plugin.h"

#include <utility>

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

std::unique_ptr<LocalGuard> LocalGuardPlugin::Create(const QString& name) {
    return std::make_unique<SocketGuard>(name);
}

}  // namespace ui
