#include "fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStandardPaths>

namespace ui {

namespace {

const QString kFamily = QStringLiteral("Tahoma");

bool HasTahoma() { return QFontDatabase::families().contains(kFamily, Qt::CaseInsensitive); }

// Where the build found Wine's copy, else wherever the shared data directories hold one (a
// program built under another prefix).
QString WineTahomaFile() {
    const QString built = QStringLiteral(LUMETRA_TAHOMA_FILE);
    if (!built.isEmpty() && QFile::exists(built)) {
        return built;
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("wine/fonts/tahoma.ttf"));
}

// Only the regular face: the bold one in that package has hairline stems and reads as
// regular at 11 px, while Qt's emboldened regular face reads as bold and is no wider than
// real Tahoma Bold, so no caption designed for it can be clipped.
bool RegisterWineTahoma() {
    const QString path = WineTahomaFile();
    return !path.isEmpty() && QFontDatabase::addApplicationFont(path) >= 0;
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
