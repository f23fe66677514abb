#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <limits>

#include "artwork.h"

namespace {

// The values index the counts in DominantHue and travel as plain ints in the test rows, so they
// must run from 0 to 2 without gaps.
enum class Hue { Red, Green, Blue };

// The hue shared by most clearly coloured, opaque pixels of the central half of the image
// (or of all of it), or -1 if too few pixels there are coloured at all (an empty or washed-out
// picture).
int DominantHue(const QImage& image, bool centreOnly) {
    const int w = image.width(), h = image.height();
    // Skipping a quarter on each side leaves a quarter of the area: a 16 x 16 image is read from 4
    // to 11 both ways, 64 pixels.
    const int bx = centreOnly ? w / 4 : 0, by = centreOnly ? h / 4 : 0;
    int counts[3] = {0, 0, 0};
    int total = 0;
    for (int y = by; y < h - by; ++y) {
        for (int x = bx; x < w - bx; ++x) {
            ++total;
            const QColor c = image.pixelColor(x, y);
            // Rejected pixels have already been added to total, so a mostly transparent or grey
            // picture misses the threshold at the end. Greys must be dropped before the hue is
            // tested, because hsvHue() gives -1 for them and that would pass as red.
            if (c.alpha() < 200 || c.hsvSaturationF() < 0.35 || c.valueF() < 0.4) continue;
            const int hue = c.hsvHue();
            // Red lies on both sides of 0 on the hue circle and needs two ends. Hues between the
            // bands, such as 20 to 90, count for no colour.
            if (hue < 20 || hue > 340)
                ++counts[int(Hue::Red)];
            else if (hue > 90 && hue < 160)
                ++counts[int(Hue::Green)];
            else if (hue > 195 && hue < 250)
                ++counts[int(Hue::Blue)];
        }
    }
    // On a tie the lower index stays, so three zero counts pick Red here and only the share check
    // below turns that into -1.
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best]) best = i;
    // The winner needs a quarter of the pixels read in the centre but only an eighth of the whole
    // image. For 16 x 16 that is 16 of 64, or 32 of 256.
    return counts[best] * (centreOnly ? 4 : 8) >= total ? best : -1;
}

int Luminance(QRgb rgb) { return qGray(rgb); }

}  // namespace

// QTest runs the private slots in the order declared. One ending in _data is no test itself: it
// fills the table for its namesake, which then runs once per row.
class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void icons_data();
    void icons();
    void bannerGeometryAndCache();
    void bannerBadRatio_data();
    void bannerBadRatio();
    void bannerLooks_data();
    void bannerLooks();
    void prerenderedAsDrawn();
};

void TestArtwork::icons_data() {
    // The column types must match what the rows stream in exactly: std::function deduces
    // std::function<QIcon()> from each function, and Hue is cast to int to compare with
    // DominantHue's result.
    QTest::addColumn<std::function<QIcon()>>("make");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("hue");
    QTest::addColumn<bool>("centreOnly");

    // Sizes 16 and 48 lie on either side of the 24 pixel limit where the program icon changes from
    // its small drawing to the full one.
    QTest::newRow("program 16") << std::function(resources::ProgramIcon) << 16 << int(Hue::Red)
                                << false;
    QTest::newRow("program 48") << std::function(resources::ProgramIcon) << 48 << int(Hue::Red)
                                << false;
    QTest::newRow("program 256") << std::function(resources::ProgramIcon) << 256 << int(Hue::Red)
                                 << false;
    QTest::newRow("window 16") << std::function(resources::WindowIcon) << 16 << int(Hue::Red)
                               << false;
    QTest::newRow("window 32") << std::function(resources::WindowIcon) << 32 << int(Hue::Red)
                               << false;
    QTest::newRow("info") << std::function(resources::InfoIcon) << 16 << int(Hue::Blue) << true;
    QTest::newRow("floppy") << std::function(resources::FloppyIcon) << 16 << int(Hue::Blue) << true;
    QTest::newRow("small cross") << std::function(resources::SmallCrossIcon) << 16 << int(Hue::Red)
                                 << true;
    QTest::newRow("check") << std::function(resources::CheckIcon) << 24 << int(Hue::Green) << true;
    QTest::newRow("cross") << std::function(resources::CrossIcon) << 24 << int(Hue::Red) << true;
}

void TestArtwork::icons() {
    QFETCH(std::function<QIcon()>, make);
    QFETCH(int, size);
    QFETCH(int, hue);
    QFETCH(bool, centreOnly);

    const QIcon icon = make();
    QVERIFY(!icon.isNull());
    // Looked up by exact size, since pixmap() below would scale a larger rendering down and hide a
    // missing one.
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));

    for (qreal ratio : {1.0, 2.0}) {
        const QImage image =
            icon.pixmap(QSize(size, size), ratio).toImage().convertToFormat(QImage::Format_ARGB32);
        // Not every request has its own rendering: program 48 at ratio 2 asks for 96 and is scaled
        // down from 128, while 16 finds 32 ready. QIcon does not enlarge, so the size check fails
        // when nothing big enough exists.
        const int pixels = qRound(size * ratio);
        QCOMPARE(image.size(), QSize(pixels, pixels));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(pixels - 1, 0)), 0);
        QCOMPARE(DominantHue(image, centreOnly), hue);
    }
}

void TestArtwork::bannerGeometryAndCache() {
    const QPixmap normal = resources::Banner();
    QCOMPARE(normal.size(), QSize(resources::kBannerWidth, resources::kBannerHeight));
    QCOMPARE(normal.devicePixelRatio(), 1.0);

    const QPixmap sharp = resources::Banner(2.0);
    QCOMPARE(sharp.size(), QSize(1480, 104));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    QCOMPARE(sharp.deviceIndependentSize(), QSizeF(740, 52));

    // Copies of one pixmap share a cache key, so equal keys prove that the second call returned
    // the stored banner instead of rendering it again.
    QCOMPARE(resources::Banner(1.0).cacheKey(), normal.cacheKey());
    QCOMPARE(resources::Banner(2.0).cacheKey(), sharp.cacheKey());
    QVERIFY(normal.cacheKey() != sharp.cacheKey());
}

void TestArtwork::bannerBadRatio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("zero") << 0.0 << QSize(740, 52);
    QTest::newRow("negative") << -2.0 << QSize(740, 52);
    QTest::newRow("nan") << std::numeric_limits<qreal>::quiet_NaN() << QSize(740, 52);
    QTest::newRow("infinite") << std::numeric_limits<qreal>::infinity() << QSize(740, 52);
    // The ratio is capped at 8, which gives 5920 x 416. The fractional row gives whole numbers,
    // 740 * 1.25 = 925 and 52 * 1.25 = 65.
    QTest::newRow("huge") << 1e9 << QSize(740 * 8, 52 * 8);
    QTest::newRow("fractional") << 1.25 << QSize(925, 65);
}

void TestArtwork::bannerBadRatio() {
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    const QPixmap banner = resources::Banner(ratio);
    QCOMPARE(banner.size(), pixels);
    // The pixmap must carry the ratio really used, not the one asked for: 5920 / 8 leads back to
    // 740, while dividing by 1e9 would give 0.
    QCOMPARE(banner.deviceIndependentSize().toSize(), QSize(740, 52));
}

void TestArtwork::bannerLooks_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1x") << 1.0;
    QTest::newRow("2x") << 2.0;
}

void TestArtwork::bannerLooks() {
    QFETCH(qreal, ratio);
    const QImage image = resources::Banner(ratio).toImage().convertToFormat(QImage::Format_RGB32);
    // Takes logical coordinates and reads the first device pixel of each logical one: at ratio 2,
    // (197, 4) reads (394, 8). The areas below can therefore be given once for both ratios.
    auto at = [&](int x, int y) { return image.pixel(int(x * ratio), int(y * ratio)); };

    // White bold version caption at x 197-249, y 4-23 needs a dark ground.
    for (int y = 4; y < 24; ++y)
        for (int x = 197; x < 250; ++x)
            QVERIFY2(Luminance(at(x, y)) < 90, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

    // The blue link and its icon at x 632-730, y 7-25 need a light ground; the right edge
    // is white.
    for (int y = 7; y < 26; ++y)
        for (int x = 632; x < 731; ++x)
            QVERIFY2(Luminance(at(x, y)) > 225, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    for (int y = 0; y < 52; ++y) {
        const QColor c(at(739, y));
        QVERIFY(c.red() >= 245 && c.green() >= 245 && c.blue() >= 245);
    }

    // The heart: plenty of strong red between the lettering and the sea.
    int red = 0;
    for (int y = 10; y < 44; ++y)
        for (int x = 300; x < 345; ++x) {
            const QColor c(at(x, y));
            if (c.red() > 150 && c.red() > 2 * c.green() && c.red() > 2 * c.blue()) ++red;
        }
    // The loops take 45 * 34 = 1530 samples at either ratio, so more than 510 of them must be
    // strong red.
    QVERIFY2(red > 45 * 34 / 3, qPrintable(QString::number(red)));

    // The sea: blue below the horizon on the stretch the result window shows.
    const QColor sea(at(480, 36));
    QVERIFY(sea.blue() > sea.red() + 60);
}

// The renderings the build makes are the drawings themselves, pixel for pixel, and the
// pictures the windows use come from them.
void TestArtwork::prerenderedAsDrawn() {
    QDir dir(QStringLiteral(":/lumetra/prerendered"));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY(files.size() >= 20);
    const QRegularExpression name(QStringLiteral("^(.+)-(\\d+)x(\\d+)\\.argb32$"));
    for (const QString& file : files) {
        const QRegularExpressionMatch m = name.match(file);
        QVERIFY2(m.hasMatch(), qPrintable(file));
        const QSize pixels(m.captured(2).toInt(), m.captured(3).toInt());
        QFile raw(dir.filePath(file));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QCOMPARE(bytes.size(), qsizetype(pixels.width()) * pixels.height() * 4);
        const QImage built =
            QImage(reinterpret_cast<const uchar*>(bytes.constData()), pixels.width(),
                   pixels.height(), pixels.width() * 4, QImage::Format_ARGB32_Premultiplied)
                .convertToFormat(QImage::Format_ARGB32);
        const QImage drawn =
            resources::RenderSvg(QStringLiteral(":/lumetra/artwork/%1.svg").arg(m.captured(1)),
                                 pixels)
                .convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(built == drawn, qPrintable(file));
    }
    const QImage banner = resources::Banner(2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QVERIFY(banner ==
            resources::RenderSvg(QStringLiteral(":/lumetra/artwork/banner.svg"), QSize(1480, 104))
                .convertToFormat(QImage::Format_ARGB32));
    const QImage check = resources::CheckIcon()
                             .pixmap(QSize(24, 24), 1.5)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(check ==
            resources::RenderSvg(QStringLiteral(":/lumetra/artwork/check.svg"), QSize(36, 36))
                .convertToFormat(QImage::Format_ARGB32));
}

// Pixmaps need a GUI application object, which the main function generated here creates before the
// tests run.
QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
