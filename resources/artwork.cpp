#include "artwork.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QResource>
#include <QtGlobal>
#include <cmath>
#include <initializer_list>

namespace resources {

namespace {

constexpr qreal kMaxBannerRatio = 8.0;

// Pixmaps must not outlive the application object, so the caches are emptied when it
// goes away (and filled again if a new one is created later).
struct Caches {
    QHash<QString, QIcon> icons;
    QHash<int, QPixmap> banners;
    bool cleanupRegistered = false;
};

Caches& GetCaches() {
    static Caches caches;
    if (!caches.cleanupRegistered) {
        caches.cleanupRegistered = true;
        qAddPostRoutine([] {
            Caches& c = GetCaches();
            c.icons.clear();
            c.banners.clear();
            c.cleanupRegistered = false;
        });
    }
    return caches;
}

QString ArtworkPath(const char* name);

// The build's rendering of the picture at that size, or a null image when it made none. A
// stored rendering is painted from the module's own read-only pages, not copied.
QImage Prerendered(const char* name, QSize pixels) {
    QString base = QLatin1String(name);
    base.chop(4);  // ".svg"
    const QResource raw(QStringLiteral(":/lumetra/prerendered/%1-%2x%3.argb32")
                            .arg(base)
                            .arg(pixels.width())
                            .arg(pixels.height()));
    if (!raw.isValid()) return {};
    const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
    if (raw.compressionAlgorithm() == QResource::NoCompression) {
        if (raw.size() != bytes) return {};
        return QImage(raw.data(), pixels.width(), pixels.height(), pixels.width() * 4,
                      QImage::Format_ARGB32_Premultiplied);
    }
    const QByteArray unpacked = raw.uncompressedData();
    if (unpacked.size() != bytes) return {};
    return QImage(reinterpret_cast<const uchar*>(unpacked.constData()), pixels.width(),
                  pixels.height(), pixels.width() * 4, QImage::Format_ARGB32_Premultiplied)
        .copy();
}

// The picture at that size: from the build when it made one, else drawn now.
QImage Picture(const char* name, QSize pixels) {
    QImage image = Prerendered(name, pixels);
    if (image.isNull()) image = RenderSvg(ArtworkPath(name), pixels);
    return image;
}

QString ArtworkPath(const char* name) {
    return QStringLiteral(":/lumetra/artwork/") + QLatin1String(name);
}

// Hand-drawn on the pixel grid of its nominal size; the extra renderings serve scaled
// screens without resampling a bitmap.
QIcon FixedSizeIcon(const char* name, int size) {
    Caches& caches = GetCaches();
    const QString file = ArtworkPath(name);
    auto it = caches.icons.constFind(file);
    if (it != caches.icons.constEnd()) return *it;

    QIcon icon;
    for (int pixels : {size, size * 3 / 2, size * 2, size * 3}) {
        const QImage image = Picture(name, QSize(pixels, pixels));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    caches.icons.insert(file, icon);
    return icon;
}

}  // namespace

QImage RenderSvg(const QString& file, QSize pixels) {
    if (pixels.isEmpty()) return {};
    // Through the toolkit's SVG image plugin, which it loads only when a picture is drawn
    // here: the pictures a start shows come from the build, so a start maps no SVG library.
    QImageReader reader(file, "svg");
    reader.setScaledSize(pixels);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

QIcon ProgramIconOfSizes(const QString& key, std::initializer_list<int> sizes) {
    Caches& caches = GetCaches();
    auto it = caches.icons.constFind(key);
    if (it != caches.icons.constEnd()) return *it;

    // The full drawing muddies below 32 px; the small one has fewer, bolder details.
    QIcon icon;
    for (int pixels : sizes) {
        const char* name = pixels <= 24 ? "program-icon-small.svg" : "program-icon.svg";
        const QImage image = Picture(name, QSize(pixels, pixels));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    caches.icons.insert(key, icon);
    return icon;
}

}  // namespace

QIcon ProgramIcon() {
    return ProgramIconOfSizes(QStringLiteral("program"), {16, 22, 24, 32, 48, 64, 128, 256, 512});
}

QIcon WindowIcon() {
    return ProgramIconOfSizes(QStringLiteral("window"), {16, 22, 24, 32, 48, 64});
}

QIcon InfoIcon() { return FixedSizeIcon("info.svg", 16); }
QIcon FloppyIcon() { return FixedSizeIcon("floppy.svg", 16); }
QIcon SmallCrossIcon() { return FixedSizeIcon("small-cross.svg", 16); }
QIcon CheckIcon() { return FixedSizeIcon("check.svg", 24); }
QIcon CrossIcon() { return FixedSizeIcon("cross.svg", 24); }

QPixmap Banner(qreal devicePixelRatio) {
    qreal ratio = devicePixelRatio;
    if (!std::isfinite(ratio) || ratio <= 0.0) ratio = 1.0;
    ratio = qMin(ratio, kMaxBannerRatio);

    Caches& caches = GetCaches();
    const int key = qRound(ratio * 100.0);
    auto it = caches.banners.constFind(key);
    if (it != caches.banners.constEnd()) return *it;

    const QSize pixels(qRound(kBannerWidth * ratio), qRound(kBannerHeight * ratio));
    // The usual ratios come from the build; any other is drawn here.
    QImage image = Picture("banner.svg", pixels);
    if (image.isNull()) {
        // Keep the geometry the windows rely on even if the picture is missing.
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    caches.banners.insert(key, pixmap);
    return pixmap;
}

}  // namespace resources
