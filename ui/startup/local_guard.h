#pragma once

// The guard used when there is no session bus: a lock file and a local socket in the user's
// private runtime folder. It lives in a module of its own (local_guard/), loaded only then, so
// that Qt Network costs a normal start nothing.

#include <QString>
#include <QtPlugin>
#include <functional>
#include <memory>

#include "activation.h"

namespace ui {

class LocalGuard {
public:
    virtual ~LocalGuard() = default;
    // Decides the role once; a secondary start has been answered when this returns.
    virtual InstanceRole Start(int timeoutMs, const ActivationTokens& tokens) = 0;
    // Why the role is Unguarded or Unanswered, as one line for the terminal; empty otherwise.
    virtual QString Reason() const = 0;
    // Called on the thread that started the guard whenever a later start asks to be shown.
    virtual void OnActivation(std::function<void(const ActivationTokens&)> handler) = 0;
};

class LocalGuardFactory {
public:
    virtual ~LocalGuardFactory() = default;
    // A guard in the user's private runtime folder, under the given name.
    virtual std::unique_ptr<LocalGuard> Create(const QString& name) = 0;
};

}  // namespace ui

#define LUMETRA_LOCAL_GUARD_IID "org.quelvo.Lumetra.LocalGuardFactory/1"
Q_DECLARE_INTERFACE(ui::LocalGuardFactory, LUMETRA_LOCAL_GUARD_IID)
