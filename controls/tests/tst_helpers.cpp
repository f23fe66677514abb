/*
 * Checks rounding, twip conversion, colour translation and solid-rectangle drawing against fixed
 * expected values. Each slot ending in _data fills a table, and Qt Test runs the slot of the same
 * name once per row. The colour checks share one system colour table, which the translation test
 * changes and then resets, so later drawing checks see the classic values.
 */
#include <QImage>
#include <QPainter>
#include <QTest>

#include "syscolors.h"
#include "twips.h"

using namespace controls;

class TestHelpers : public QObject {
    Q_OBJECT

private slots:
    void roundHalfEven_data() {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("expected");
        // Ties go to the even neighbour on both sides of zero: 6.5 falls to 6 while 7.5 rises to
        // 8, and -7.5 goes to -8. The 2.4999 and 2.5001 rows show that only an exact half is a
        // tie.
        QTest::newRow("6.5") << 6.5 << 6;
        QTest::newRow("7.5") << 7.5 << 8;
        QTest::newRow("-7.5") << -7.5 << -8;
        QTest::newRow("-6.5") << -6.5 << -6;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("2.4999") << 2.4999 << 2;
        QTest::newRow("2.5001") << 2.5001 << 3;
        QTest::newRow("-0.2") << -0.2 << 0;
    }
    void roundHalfEven() {
        QFETCH(double, v);
        QFETCH(int, expected);
        QCOMPARE(RoundHalfEven(v), expected);
    }

    void twipsToPixels_data() {
        QTest::addColumn<double>("twips");
        QTest::addColumn<int>("pixels");
        QTest::newRow("one pixel") << 15.0 << 1;
        // One pixel is 15 twips, so 11085 / 15 = 739 exactly.
        QTest::newRow("form width") << 11085.0 << 739;
        QTest::newRow("half pixel down to even") << 22.5 << 2;  // 1.5 -> 2
        QTest::newRow("7.5 twips") << 7.5 << 0;                 // 0.5 -> 0
        QTest::newRow("37.5 twips") << 37.5 << 2;               // 2.5 -> 2
    }
    void twipsToPixels() {
        QFETCH(double, twips);
        QFETCH(int, pixels);
        QCOMPARE(TwipsToPixels(twips), pixels);
    }

    void translateColor() {
        ResetSystemColors();
        QCOMPARE(TranslateColor(SystemColor(kColorBtnFace)), Rgb(212, 208, 200));
        QCOMPARE(TranslateColor(SystemColor(kColorBtnShadow)), Rgb(128, 128, 128));
        QCOMPARE(TranslateColor(SystemColor(kColorBtnHighlight)), Rgb(255, 255, 255));
        QCOMPARE(TranslateColor(SystemColor(kColor3DDarkShadow)), Rgb(64, 64, 64));
        QCOMPARE(TranslateColor(SystemColor(kColor3DLight)), Rgb(212, 208, 200));
        QCOMPARE(TranslateColor(SystemColor(kColorAppWorkspace)), Rgb(128, 128, 128));
        QCOMPARE(TranslateColor(SystemColor(kColorHighlight)), Rgb(10, 36, 106));
        QCOMPARE(TranslateColor(SystemColor(kColorGrayText)), Rgb(128, 128, 128));
        QCOMPARE(TranslateColor(SystemColor(kColorBtnText)), Rgb(0, 0, 0));
        // A plain colour passes unchanged, including one that merely looks like an index.
        QCOMPARE(TranslateColor(0x00FF0000u), 0x00FF0000u);
        QCOMPARE(TranslateColor(15u), 15u);
        // Pinning a value changes every later translation; resetting restores the classic one.
        SetSystemColorValue(kColorBtnFace, Rgb(1, 2, 3));
        QCOMPARE(ToQColor(SystemColor(kColorBtnFace)), QColor(1, 2, 3));
        ResetSystemColors();
        QCOMPARE(ToQColor(SystemColor(kColorBtnFace)), QColor(212, 208, 200));
        // An unknown system colour number does not read outside the table.
        QCOMPARE(TranslateColor(SystemColor(0xFFFF)), 0u);
    }

    void shiftColor_data() {
        // QTest checks each streamed value's type against its column, hence the uint casts in the
        // rows.
        QTest::addColumn<uint>("colour");
        QTest::addColumn<int>("delta");
        QTest::addColumn<uint>("expected");
        // Each channel is shifted and clamped on its own: 212 + 48 = 260 and 208 + 48 = 256 both
        // stop at 255, while 200 + 48 = 248 fits.
        QTest::newRow("face +48") << uint(Rgb(212, 208, 200)) << 48 << uint(Rgb(255, 255, 248));
        QTest::newRow("clamp low") << uint(Rgb(10, 20, 30)) << -25 << uint(Rgb(0, 0, 5));
        QTest::newRow("hover -40") << uint(Rgb(225, 153, 71)) << -40 << uint(Rgb(185, 113, 31));
        // The system colour bit is not looked up here: the low byte, 15, is taken as red and the
        // top byte is dropped.
        QTest::newRow("no translation") << uint(0x8000000Fu) << 0 << uint(Rgb(15, 0, 0));
    }
    void shiftColor() {
        QFETCH(uint, colour);
        QFETCH(int, delta);
        QFETCH(uint, expected);
        QCOMPARE(ShiftColor(colour, delta), expected);
    }

    void drawSolidRect() {
        QImage img(10, 8, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The block ends the painter before the pixels are read and before a second painter
            // opens on the same image.
            QPainter p(&img);
            DrawSolidRect(p, QRect(1, 1, 6, 5), Rgb(255, 0, 0), false);  // (1,1)-(7,6)
        }
        const QRgb red = qRgb(255, 0, 0);
        QCOMPARE(img.pixel(1, 1), red);
        QCOMPARE(img.pixel(6, 1), red);  // right - 1
        QCOMPARE(img.pixel(1, 5), red);  // bottom - 1
        QCOMPARE(img.pixel(6, 5), red);
        QCOMPARE(img.pixel(3, 3), qRgb(255, 255, 255));  // a frame leaves the inside alone
        QCOMPARE(img.pixel(7, 3), qRgb(255, 255, 255));  // right edge is exclusive
        {
            QPainter p(&img);
            DrawSolidRect(p, QRect(1, 1, 6, 5), SystemColor(kColorBtnFace), true);
        }
        QCOMPARE(img.pixel(3, 3), qRgb(212, 208, 200));
        // The fill has the same exclusive right and bottom edges as the frame, so the corner at
        // (7,6) stays white.
        QCOMPARE(img.pixel(7, 6), qRgb(255, 255, 255));
    }
};

// The test class is declared in a .cpp file, so its moc output must be included after it.
QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
