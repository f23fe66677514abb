// The windows' side of the program: a module that the program loads once the command line has
// nothing to do (ui/startup/main.cpp), so that a command line maps Qt Core alone.
#include "app_info.h"
#include "module1.h"
#include "translations.h"
#include "windows_plugin.h"

namespace ui {

int WindowsPlugin::Run(int argc, char* argv[]) {
    SetApplicationInfo();
    // Qt's Russian texts, from the moment the application object is made.
    UseRussian();
    return Module1Main(argc, argv);
}

}  // namespace ui
