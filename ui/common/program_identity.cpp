#include "program_identity.h"

#include <QCoreApplication>

#include "lumetra_config.h"

namespace ui {

void SetProgramIdentity() {
    // The name is the executable's, as Qt chose it before: the accessibility tree and the
    // window class (the desktop entry's StartupWMClass) know the program by it. No display
    // name: Qt would append it to every window title.
    QCoreApplication::setOrganizationName(QStringLiteral(LUMETRA_ORGANIZATION));
    QCoreApplication::setApplicationName(QStringLiteral(LUMETRA_EXECUTABLE));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMETRA_VERSION));
}

}  // namespace ui
