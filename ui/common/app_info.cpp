/*
 * Supplies the program's name, version and contact strings, mostly from build-time macros, and
 * registers its identity with Qt.
 */
#include "app_info.h"

#include <QGuiApplication>

#include "lumetra_config.h"
#include "program_identity.h"

namespace ui {

QString AppTitle() { return QStringLiteral("Биологический возраст"); }

QString AppVersion(int major, int minor, int revision) {
    // Chained arg() calls fill the lowest remaining marker, so 1, 2 and 30 give "1.2.30", without
    // padding.
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(revision);
}

QString AppVersion() {
    return AppVersion(LUMETRA_VERSION_MAJOR, LUMETRA_VERSION_MINOR, LUMETRA_VERSION_PATCH);
}

void SetApplicationInfo() {
    SetProgramIdentity();
    QGuiApplication::setDesktopFileName(QStringLiteral(LUMETRA_APP_ID));
}

QString MakerSite() { return QStringLiteral(LUMETRA_MAKER_SITE); }
QString MakerEmail() { return QStringLiteral(LUMETRA_MAKER_EMAIL); }
QString MailTarget() { return QStringLiteral("mailto:") + MakerEmail(); }
QString SiteTarget() { return QStringLiteral("http://") + MakerSite(); }

}  // namespace ui
