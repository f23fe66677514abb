#pragma once

#include <QObject>

#include "windows_module.h"

namespace ui {

// The windows' module entry. Declared in a header so that the build runs moc again when the
// metadata file (the version) changes, as it does for a header's plugin.
class WindowsPlugin : public QObject, public WindowsModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LUMETRA_WINDOWS_IID FILE "windows.json")
    Q_INTERFACES(ui::WindowsModule)

public:
    int Run(int argc, char* argv[]) override;
};

}  // namespace ui
