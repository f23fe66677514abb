// Shows every look of the flat button in every state, painted by the same recipe the
// button uses, next to a row of live buttons.
//
//   command_gallery [--font FILE] [--save DIR]
//
// --font registers a caption font file first; --save writes the sheet at ratios 1, 1.5 and 2
// as PNG files into DIR and exits.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "command.h"
#include "command_face.h"

using namespace controls;

namespace {

// Draws the same picture at 24 and 48 device pixels, so that ratios 1 and 2 each have a pixmap of
// their own.
QIcon SampleIcon() {
    QIcon icon;
    for (int dpr : {1, 2}) {
        QPixmap pm(24 * dpr, 24 * dpr);
        // Set before the painter opens, so one set of 24 x 24 logical coordinates serves both
        // pixmaps.
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(40, 120, 200));
        p.setPen(QPen(QColor(20, 60, 120), 1.5));
        p.drawEllipse(QRectF(2, 2, 20, 20));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(7, 12), QPointF(11, 16));
        p.drawLine(QPointF(11, 16), QPointF(17, 8));
        icon.addPixmap(pm);
    }
    return icon;
}

struct Sample {
    const char* name;
    bool hovered, pressed, focus, enabled;
};

// The flags run hovered, pressed, focus, enabled. The pressed sample is hovered too, as when the
// pointer rests on the button it holds down.
constexpr Sample kStates[] = {
    {"normal", false, false, false, true},    {"hovered", true, false, false, true},
    {"focused", false, false, true, true},    {"pressed", true, true, false, true},
    {"disabled", false, false, false, false},
};

QFont CaptionFont() {
    QFont f(QStringLiteral("Tahoma"));
    // A pixel size keeps the font independent of the screen's dots per inch.
    f.setPixelSize(11);
    return f;
}

// Lays out one column per state and one row per look and variant, in cells of 128 x 39 logical
// pixels after an 8-pixel margin. Five states and twelve rows make 648 x 476, so ratio 1.5 needs
// an image of 972 x 714 device pixels.
QImage Sheet(qreal dpr) {
    const int W = 120;
    const int H = 31;
    const int cols = static_cast<int>(std::size(kStates));
    const int rows = 4 * 3;
    QImage sheet(qCeil((cols * (W + 8) + 8) * dpr), qCeil((rows * (H + 8) + 8) * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    // Must come before the painter is opened, because the positions below are logical pixels.
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(ToQColor(SystemColor(kColorBtnFace)));
    QPainter p(&sheet);
    const CommandPicturePtr icon = CommandPicture::FromIcon(SampleIcon(), QSize(24, 24));
    int row = 0;
    for (int look = 0; look < 4; ++look) {
        // Variant 0 has a caption alone, 1 a picture alone and 2 both. The row number runs on
        // across the looks: look 2, variant 1 is row 7.
        for (int variant = 0; variant < 3; ++variant, ++row) {
            for (int col = 0; col < cols; ++col) {
                const Sample& s = kStates[col];
                FaceState st;
                st.W = W;
                st.H = H;
                st.look = look;
                st.enabled = s.enabled;
                st.hasFocus = s.focus;
                st.isHovered = s.hovered;
                st.isPressed = s.pressed;
                st.showFocusRect = true;
                st.xpDefaultColors = true;
                st.font = CaptionFont();
                st.picturePosition = 1;
                if (variant != 1) {
                    st.caption = QStringLiteral("&Рассчитать");
                }
                if (variant != 0) {
                    st.picture = icon;
                    st.pictureWidth = 24;
                    st.pictureHeight = 24;
                }
                // Runs once the state is filled in and before RenderFace draws from it.
                PrepareForPaint(st);
                p.drawImage(QPoint(8 + col * (W + 8), 8 + row * (H + 8)), RenderFace(st, dpr));
            }
        }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("font"), QStringLiteral("Caption font file to register."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("save"), QStringLiteral("Write the sheets into dir and exit."),
                      QStringLiteral("dir")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("font"))) {
        // Done before Sheet runs: CaptionFont asks for Tahoma by name, so a file that supplies
        // that family has to be registered by then.
        QFontDatabase::addApplicationFont(parser.value(QStringLiteral("font")));
    }

    if (parser.isSet(QStringLiteral("save"))) {
        const QDir dir(parser.value(QStringLiteral("save")));
        for (qreal dpr : {1.0, 1.5, 2.0}) {
            // The ratios print as 1, 1.5 and 2, so the second file is command-sheet-1.5.png.
            const QString file = dir.filePath(QStringLiteral("command-sheet-%1.png").arg(dpr));
            if (!Sheet(dpr).save(file)) {
                qWarning("Could not write %s", qPrintable(file));
                // Stops at the first failure with exit code 1; sheets already written stay in the
                // directory.
                return 1;
            }
        }
        return 0;
    }

    // Declared after app, so the window and the widgets its layout takes over are destroyed before
    // the application object.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Command gallery"));
    auto* grid = new QGridLayout(&window);
    auto* sheet = new QLabel;
    sheet->setPixmap(QPixmap::fromImage(Sheet(window.devicePixelRatioF())));
    grid->addWidget(sheet, 0, 0, 1, 4);
    for (int look = 0; look < 4; ++look) {
        auto* c = new Command;
        c->setObjectName(QStringLiteral("Command%1").arg(look + 1));
        // Reading from an empty bag yields the caller's defaults. The setters follow, so that
        // their values are the last ones written.
        c->ReadProperties(PropertyBag());
        c->setButtonStyle(look);
        c->setCaption(QStringLiteral("Look &%1").arg(look));
        c->setPicture(CommandPicture::FromIcon(SampleIcon(), QSize(24, 24)));
        // The same size as W x H in Sheet, so live and painted faces can be compared directly.
        c->setFixedSize(120, 31);
        // look is captured by value because the handler runs after the loop variable is gone.
        QObject::connect(c, &Command::Click, [look] { qInfo("Click on look %d", look); });
        grid->addWidget(c, 1, look);
    }
    auto* off = new Command;
    off->ReadProperties(PropertyBag());
    off->setButtonStyle(3);
    off->setCaption(QStringLiteral("Switched off"));
    off->setEnabledCtrl(false);
    off->setFixedSize(120, 31);
    grid->addWidget(off, 2, 0);
    window.show();
    return app.exec();
}
