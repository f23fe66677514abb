// The windows' side of the program: a module that the program loads once the command line has
// nothing to do (ui/startup/main.cpp), so that a command line maps Qt Core alone.
#include <QtGlobal>

#include "app_info.h"
#include "lumetra_config.h"
#include "module1.h"
#include "translations.h"

extern "C" {

// The version this module was built for: the program runs only its own.
Q_DECL_EXPORT const char* lumetra_windows_version() { return LUMETRA_VERSION; }

Q_DECL_EXPORT int lumetra_windows_main(int argc, char* argv[]) {
    ui::SetApplicationInfo();
    // Qt's Russian texts, from the moment the application object is made.
    ui::UseRussian();
    return ui::Module1Main(argc, argv);
}

}  // extern "C"
