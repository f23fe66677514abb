#pragma once

// What a later start hands the running copy, shared by the session-bus guard and the local
// guard module (which is built apart and loaded only without a bus): plain values only.

#include <QByteArray>
#include <QMetaType>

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

// What a start decided.
enum class InstanceRole {
    Primary,    // no other copy runs: go on and show the window
    Secondary,  // another copy runs and has come to the front: end quietly
    Unguarded,  // no guard could be had, or the copy running did not answer: go on, say why
};

}  // namespace ui

Q_DECLARE_METATYPE(ui::ActivationTokens)
