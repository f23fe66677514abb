#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <memory>

namespace ui {

// The user's session bus, reached with a deadline. Qt's connection waits for the bus daemon's
// greeting without one (a stopped daemon, or a socket that accepts and never speaks, keeps it
// waiting for good), and a connection left waiting there holds up every other use of Qt D-Bus in
// the process. So the address is first asked by a socket of our own, with a deadline, whether a
// bus daemon answers there; only then is it handed to Qt, on a thread of its own, and waited for
// with a deadline again. When no daemon answers, the address is replaced in the environment by
// one that fails at once, so that nothing else in the process (the accessibility bridge) waits
// for that bus either.
class SessionBus {
public:
    // What one step of reaching the bus may take.
    static constexpr int kStepMs = 2000;

    // What the address leads to when asked.
    enum class Probe {
        Answers,  // a bus daemon greeted us
        Absent,   // nothing listens there (or it closed at once): Qt fails at once too
        Silent,   // the socket took the connection, and nothing answered by the deadline
        Unknown,  // an address of a kind that cannot be asked beforehand (tcp, autolaunch)
    };

    // Begins at once, on a thread of its own.
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // The connection, waited for at most two steps; a disconnected one when there is no bus or
    // it did not answer in time, and then why on the terminal in `reason` (nothing for no bus).
    QDBusConnection Wait(QString* reason);

    // Whether a connection given up on is still waiting inside Qt D-Bus: the process then ends
    // with _exit, since Qt's clean-up at exit would wait for it.
    static bool Abandoned();

    // Asks one D-Bus address (as DBUS_SESSION_BUS_ADDRESS holds it; empty: the user's bus in
    // XDG_RUNTIME_DIR) whether a bus daemon answers there within timeoutMs.
    static Probe Ask(const QByteArray& address, int timeoutMs);

private:
    struct Attempt;
    std::shared_ptr<Attempt> attempt_;
};

}  // namespace ui
