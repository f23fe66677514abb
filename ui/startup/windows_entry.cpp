// The windows' side of the program: a module that the program loads once the command line has
// nothing to do (ui/startup/main.cpp), so that a command line maps Qt Core alone.
#include <QObject>

#include "app_info.h"
#include "module1.h"
#include "translations.h"
#include "windows_module.h"

namespace ui {

class WindowsPlugin : public QObject, public WindowsModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUMETRA_WINDOWS_IID FILE "windows.json")
    Q_INTERFACES(ui::WindowsModule)

public:
    int Run(int argc, char* argv[]) override {
        SetApplicationInfo();
        // Qt's Russian texts, from the moment the application object is made.
        UseRussian();
        return Module1Main(argc, argv);
    }
};

}  // namespace ui

#include "windows_entry.moc"
