#pragma once

#include <QString>

namespace ui {

// What decides whether the toolkit can open a window: the platform the user chose, the
// session's displays and whether they answer, and whether Qt's Wayland plugin is installed.
struct DisplaySetting {
    QString platform;        // QT_QPA_PLATFORM or -platform, empty when the toolkit chooses
    QString sessionType;     // XDG_SESSION_TYPE
    QString x11Display;      // DISPLAY
    QString waylandDisplay;  // WAYLAND_DISPLAY (or WAYLAND_SOCKET)
    bool x11Answers = false;
    bool waylandAnswers = false;
    bool waylandPlugin = false;

    // The toolkit's -platform option among the arguments counts as QT_QPA_PLATFORM.
    static DisplaySetting FromEnvironment(int argc, const char* const* argv);
};

// Why no window can open, in Russian, with the package to install where one is missing; empty
// when one can, and for platforms this does not judge (offscreen, vnc, eglfs …). A display on
// another host counts as answering: the toolkit finds out.
QString NoDisplayReason(const DisplaySetting& setting);

// Until Release, a toolkit that finds no display after all (an X server that refuses the
// connection) ends the program with the same Russian message and status 1 instead of aborting.
class NoDisplayExit {
public:
    NoDisplayExit();
    ~NoDisplayExit();
    NoDisplayExit(const NoDisplayExit&) = delete;
    NoDisplayExit& operator=(const NoDisplayExit&) = delete;
    void Release();

private:
    bool installed_ = false;
};

// What a start without a display ends with.
inline constexpr int kExitNoDisplay = 1;

}  // namespace ui
