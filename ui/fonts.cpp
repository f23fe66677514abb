#include "fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace ui {

namespace {

const QString kFamily = QStringLiteral("Tahoma");

bool HasTahoma() { return QFontDatabase::families().contains(kFamily, Qt::CaseInsensitive); }

bool RegisterWineTahoma() {
    static const char* const kFiles[] = {
        "/usr/share/wine/fonts/tahoma.ttf",
        "/usr/share/wine/fonts/tahomabd.ttf",
    };
    bool any = false;
    for (const char* file : kFiles) {
        const QString path = QString::fromLatin1(file);
        if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) any = true;
    }
    return any;
}

}  // namespace

bool EnsureTahoma() {
    static const bool available = HasTahoma() || (RegisterWineTahoma() && HasTahoma());
    return available;
}

QFont TahomaFont(int pixelSize, bool bold, bool underline) {
    QFont font(kFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setUnderline(underline);
    // Without Tahoma, fall back to a plain sans rather than whatever the family match yields.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace ui
