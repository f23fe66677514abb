#pragma once

#include <QString>

namespace ui {

// The title of the message boxes and the name the desktop knows the program by.
QString AppTitle();

// "major.minor.revision", each part in plain decimal.
QString AppVersion(int major, int minor, int revision);
// The version of this build.
QString AppVersion();

// Organisation, name, version (SetProgramIdentity) and desktop file name of this build, for Qt
// and for the desktop. Safe to call before any application object exists.
void SetApplicationInfo();

// The maker's links, fixed at build time.
QString MakerSite();
QString MakerEmail();
QString MailTarget();  // "mailto:" + e-mail
QString SiteTarget();  // "http://" + host

}  // namespace ui
