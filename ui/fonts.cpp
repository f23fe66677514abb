#include "fonts.h"

#include <QFile>
#include <QFontDatabase>

namespace ui {

namespace {

const QString kFamily = QStringLiteral("Tahoma");

bool HasTahoma() { return QFontDatabase::families().contains(kFamily, Qt::CaseInsensitive); }

// Only the regular face: the bold one in that package has hairline stems and reads as
// regular at 11 px, while Qt's emboldened regular face reads as bold and is no wider than
// real Tahoma Bold, so no caption designed for it can be clipped.
bool RegisterWineTahoma() {
    const QString path = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    return QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0;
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
