#pragma once

// What the program asks of its windows' module (ui/startup/windows_entry.cpp), a Qt plugin
// loaded like the others once the command line has nothing to do.

#include <QtPlugin>

namespace ui {

class WindowsModule {
public:
    virtual ~WindowsModule() = default;
    // The windows' whole life: the application object, the windows, the event loop; the
    // program's exit status.
    virtual int Run(int argc, char* argv[]) = 0;
};

}  // namespace ui

#define LUMETRA_WINDOWS_IID "org.quelvo.Lumetra.WindowsModule/1"
Q_DECLARE_INTERFACE(ui::WindowsModule, LUMETRA_WINDOWS_IID)
