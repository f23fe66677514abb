#pragma once

// What a later start hands the running copy, shared by the session-bus guard and the local
// guard module (which is built apart and loaded only without a bus): plain values only.

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace ui {

// What the desktop gave a start so that its window may take the front: a later start hands
// its own to the running copy, which raises its window with them.
struct ActivationTokens {
    QByteArray xdgActivationToken;  // Wayland (xdg-activation): XDG_ACTIVATION_TOKEN
    QByteArray startupId;           // X11 startup notification: DESKTOP_STARTUP_ID

    // Read before the toolkit starts: its X11 platform takes DESKTOP_STARTUP_ID away.
    static ActivationTokens FromEnvironment() {
        return {qgetenv("XDG_ACTIVATION_TOKEN"), qgetenv("DESKTOP_STARTUP_ID")};
    }
    bool operator==(const ActivationTokens&) const = default;
};

// The longest token passed on; desktops' tokens are a few dozen bytes.
inline constexpr int kMaxTokenBytes = 512;

// Whether a token can travel and be put into the environment as it is: one word of printable
// ASCII, not too long. Anything else is dropped, and the window is raised without it.
inline bool IsSafeToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > kMaxTokenBytes) return false;
    for (const char c : token)
        if (c <= ' ' || c >= 0x7f) return false;
    return true;
}

// What a start decided. A second main window is never one of the outcomes: a start goes on
// only when no other copy of the user's can be found at all.
enum class InstanceRole {
    Primary,     // no other copy runs: go on and show the window
    Secondary,   // another copy runs and has come to the front: end quietly
    Unanswered,  // another copy of this user runs but did not answer: end at once, say why
    Unguarded,   // no guard could be had, so no other copy can be found: go on, say why
};

// A wait as the terminal says it: "5", "0,8".
inline QString SecondsText(int ms) {
    return QString::number(ms / 1000.0, 'g', 3).replace(QLatin1Char('.'), QLatin1Char(','));
}

// What a start that found a copy of this user's that does not answer says before it ends: what
// happened and what the user can do. pid 0: not known.
inline QString NotAnsweringReason(qint64 pid, int timeoutMs) {
    const QString seconds = SecondsText(timeoutMs);
    if (pid <= 0) {
        return QStringLiteral(
                   "запущенная копия программы не ответила за %1 с, поэтому новое окно не "
                   "открывается; закройте её и запустите программу снова")
            .arg(seconds);
    }
    return QStringLiteral(
               "запущенная копия программы (процесс %1) не ответила за %2 с, поэтому новое окно "
               "не открывается; закройте её или завершите процесс %1 и запустите программу снова")
        .arg(pid)
        .arg(seconds);
}

}  // namespace ui

Q_DECLARE_METATYPE(ui::ActivationTokens)
