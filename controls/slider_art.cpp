#include "slider_art.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <optional>

#include "slider.h"
#include "syscolors.h"

namespace controls {

namespace slider_art {

namespace {

struct ThumbColours {
    QColor outlineLit;   // top and left outline
    QColor outlineDark;  // right and bottom outline
    QColor bevelLit;
    QColor bevelDark;
    QColor faceTop;
    QColor faceBottom;
    QColor grip;
    QColor gripLit;
};

ThumbColours ColoursFor(bool enabled) {
    if (enabled) {
        return {QColor(118, 118, 118), QColor(64, 64, 64),    QColor(255, 255, 255),
                QColor(150, 150, 150), QColor(236, 234, 230), QColor(206, 202, 194),
                QColor(72, 72, 72),    QColor(255, 255, 255)};
    }
    return {QColor(180, 180, 180), QColor(160, 160, 160), QColor(246, 246, 246),
            QColor(198, 198, 198), QColor(226, 224, 220), QColor(214, 212, 206),
            QColor(182, 182, 182), QColor(244, 244, 244)};
}

// The rectangle with its edges moved onto device pixel boundaries, so that straight edges stay
// sharp at any density and any (fractional) offset of the widget.
QRectF Snapped(const QPainter& p, const QRectF& r) {
    const QTransform t = p.deviceTransform();
    if (!t.isInvertible() || t.isRotating()) {
        return r;
    }
    const QRectF d = t.mapRect(r);
    const QRectF snapped(QPointF(std::round(d.left()), std::round(d.top())),
                         QPointF(std::round(d.right()), std::round(d.bottom())));
    return t.inverted().mapRect(snapped);
}

void FillRounded(QPainter& p, const QRectF& r, qreal radius, const QBrush& brush) {
    QPainterPath path;
    path.addRoundedRect(Snapped(p, r), radius, radius);
    p.fillPath(path, brush);
}

}  // namespace

void PaintThumb(QPainter& painter, bool enabled) {
    const ThumbColours c = ColoursFor(enabled);
    const qreal w = kThumbSize.width();
    const qreal h = kThumbSize.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // Each layer is one pixel smaller on the sides it leaves showing: the dark outline shows on
    // the right and bottom, the lit one on the top and left, then the bevel, then the face.
    FillRounded(painter, QRectF(0, 0, w, h), 2.5, c.outlineDark);
    FillRounded(painter, QRectF(0, 0, w - 1, h - 1), 2.0, c.outlineLit);
    FillRounded(painter, QRectF(1, 1, w - 2, h - 2), 1.5, c.bevelDark);
    FillRounded(painter, QRectF(1, 1, w - 3, h - 3), 1.0, c.bevelLit);
    QLinearGradient face(0, 2, 0, h - 2);
    face.setColorAt(0, c.faceTop);
    face.setColorAt(1, c.faceBottom);
    painter.fillRect(Snapped(painter, QRectF(2, 2, w - 4, h - 4)), face);
    // Three grip bars, each with a lit edge to its right, centred on the middle column.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 3; ++i) {
        const qreal x = 6 + 2 * i;
        painter.fillRect(Snapped(painter, QRectF(x, 3, 1, h - 6)), c.grip);
        painter.fillRect(Snapped(painter, QRectF(x + 1, 3, 1, h - 6)), c.gripLit);
    }
    painter.restore();
}

QImage ThumbImage(bool enabled, qreal devicePixelRatio) {
    if (devicePixelRatio <= 0) {
        devicePixelRatio = 1.0;
    }
    const QSize size = (QSizeF(kThumbSize) * devicePixelRatio).toSize();
    QImage image(size, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(ToQColor(SystemColor(kColorBtnFace)));
    QPainter painter(&image);
    PaintThumb(painter, enabled);
    return image;
}

QImage HandCursorImage() {
    // X black, o white, anything else transparent. The fingertip's top row holds the hot spot.
    static constexpr std::array<const char*, 23> kArt = {
        ".....XX",            //
        "....XooX",           //
        "....XooX",           //
        "....XooX",           //
        "....XooX",           //
        "....XooXXX",         //
        "....XooXooXXX",      //
        "....XooXooXooXXX",   //
        "....XooXooXooXooX",  //
        ".XX.XooXooXooXooX",  //
        "XooXXooXooXooXooX",  //
        "XoooXoooooooooooX",  //
        ".XooXoooooooooooX",  //
        ".XooooooooooooooX",  //
        "..XoooooooooooooX",  //
        "..XoooooooooooooX",  //
        "...XooooooooooooX",  //
        "...XoooooooooooX",   //
        "....XooooooooooX",   //
        "....XooooooooooX",   //
        ".....XoooooooooX",   //
        ".....XoooooooooX",   //
        ".....XXXXXXXXXXX",   //
    };
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < static_cast<int>(kArt.size()); ++y) {
        const char* row = kArt[static_cast<std::size_t>(y)];
        for (int x = 0; row[x] != '\0' && x < 32; ++x) {
            if (row[x] == 'X') {
                image.setPixelColor(x, y, Qt::black);
            } else if (row[x] == 'o') {
                image.setPixelColor(x, y, Qt::white);
            }
        }
    }
    return image;
}

QCursor CursorForCode(short code) {
    switch (code) {
        case 99:
            return HandCursor();
        case 2:
            return QCursor(Qt::CrossCursor);
        case 3:
            return QCursor(Qt::IBeamCursor);
        case 5:
        case 15:
            return QCursor(Qt::SizeAllCursor);
        case 6:
            return QCursor(Qt::SizeBDiagCursor);
        case 7:
            return QCursor(Qt::SizeVerCursor);
        case 8:
            return QCursor(Qt::SizeFDiagCursor);
        case 9:
            return QCursor(Qt::SizeHorCursor);
        case 10:
            return QCursor(Qt::UpArrowCursor);
        case 11:
            return QCursor(Qt::WaitCursor);
        case 12:
            return QCursor(Qt::ForbiddenCursor);
        case 13:
            return QCursor(Qt::BusyCursor);
        case 14:
            return QCursor(Qt::WhatsThisCursor);
        default:  // 0 (default), 1 (arrow), 4 (icon) and codes we do not know
            return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace slider_art

namespace {

QCursor BuildHandCursor() {
    const QImage art = slider_art::HandCursorImage();
    QImage bits(art.size(), QImage::Format_Mono);
    QImage mask(art.size(), QImage::Format_Mono);
    // Index 1 is color1 (black) in a bitmap: set in bits means black, set in mask means opaque.
    for (QImage* m : {&bits, &mask}) {
        m->setColorCount(2);
        m->setColor(0, qRgb(255, 255, 255));
        m->setColor(1, qRgb(0, 0, 0));
        m->fill(0);
    }
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            const QColor c = art.pixelColor(x, y);
            if (c.alpha() == 0) {
                continue;
            }
            mask.setPixel(x, y, 1);
            bits.setPixel(x, y, c == QColor(Qt::black) ? 1 : 0);
        }
    }
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), slider_art::kHandHotSpot.x(),
                   slider_art::kHandHotSpot.y());
}

}  // namespace

QCursor HandCursor() {
    // Built once for every slider and link; dropped with the application, whose pixmaps the
    // cursor's bitmaps are.
    static std::optional<QCursor> cursor;
    if (!cursor) {
        cursor = BuildHandCursor();
        qAddPostRoutine([] { cursor.reset(); });
    }
    return *cursor;
}

}  // namespace controls
