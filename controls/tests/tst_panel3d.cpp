/*
 * Tests Panel3d, which draws an etched edge out of four lines, and SunkenPanel, which draws a
 * two-line sunken border. Line coordinates are in twips, 15 to a pixel. The checks climb from the
 * pure functions, LayoutEtchedLines for where the lines go and LinePixelRect for which pixels a
 * line covers, to the widget's own lines, its rendered image and the mouse presses it reports.
 * Colours come from a shared system table that one test alters, so init resets it before each
 * test.
 */
#include <QAccessible>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "panel3d.h"
#include "syscolors.h"

using namespace Qt::StringLiterals;

using namespace controls;

// QTest::addColumn and QFETCH carry these types through the meta-type system, which refuses a type
// that is not declared. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(controls::EtchedLines)
Q_DECLARE_METATYPE(controls::EtchedLine)

namespace {

// Written out as literals so that rendered pixels are compared with fixed colours, not with the
// same table the panel reads.
const QColor kShadow(128, 128, 128);
const QColor kLight(255, 255, 255);
const QColor kFace(212, 208, 200);

// Rows go in the order top, bottom, right, left, four at most. Starting from the initial lines
// gives the result their colours, which layout() compares as well; a row left out would keep its
// initial coordinates.
EtchedLines Lines(std::initializer_list<std::array<float, 4>> rows) {
    EtchedLines out = InitialEtchedLines();
    std::size_t i = 0;
    for (const auto& r : rows) {
        out[i].X1 = r[0];
        out[i].Y1 = r[1];
        out[i].X2 = r[2];
        out[i].Y2 = r[3];
        ++i;
    }
    return out;
}

// Comparing text makes a failure print the coordinates. Colour is not part of it, so tests that
// care compare Color separately.
QString Describe(const EtchedLine& l) {
    return QStringLiteral("(%1, %2)-(%3, %4)").arg(l.X1).arg(l.Y1).arg(l.X2).arg(l.Y2);
}

QImage Render(QWidget& w) {
    QImage image(w.size(), QImage::Format_RGB32);
    // Magenta is none of the colours the panel tests expect, so a pixel the widget leaves
    // unpainted fails the comparison.
    image.fill(Qt::magenta);
    w.render(&image);
    return image;
}

// Records presses that get past the panel.
class PressRecorder : public QWidget {
public:
    int presses = 0;

protected:
    // Qt passes a mouse press that a child ignores on to its parent, so a count above zero means
    // the panel let one through.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

}  // namespace

class TestPanel3d : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSystemColors(); }

    void initialLinesAndColours() {
        const EtchedLines l = InitialEtchedLines();
        const EtchedLines expected = Lines(
            {{15, 0, 5220, 0}, {0, 2415, 5205, 2415}, {5220, 0, 5220, 2430}, {0, 0, 0, 2430}});
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(Describe(l[i]), Describe(expected[i]));
        }
        // Shadow on the top and left lines with highlight on the bottom and right ones gives the
        // sunken look. Layout keeps these colours and changes coordinates only.
        QCOMPARE(l[0].Color, SystemColor(kColorBtnShadow));
        QCOMPARE(l[1].Color, SystemColor(kColorBtnHighlight));
        QCOMPARE(l[2].Color, SystemColor(kColorBtnHighlight));
        QCOMPARE(l[3].Color, SystemColor(kColorBtnShadow));
    }

    void layout_data() {
        QTest::addColumn<float>("W");
        QTest::addColumn<float>("H");
        // With 15 twips as one pixel, the top line runs from 15 to the width less 15, the bottom
        // line spans the full width at the height less 15, the right line stands at the width less
        // 15 and stops at the height less 15, and the left line stops at the height less 30. For
        // 5115 by 30 that gives 5100, 15 and 0, so the left line has no length.
        QTest::addColumn<EtchedLines>("expected");  // top, bottom, right, left
        QTest::newRow("horizontal separator")
            << 5115.f << 30.f
            << Lines({{15, 0, 5100, 0}, {0, 15, 5115, 15}, {5100, 0, 5100, 15}, {0, 0, 0, 0}});
        QTest::newRow("vertical separator")
            << 30.f << 570.f
            << Lines({{15, 0, 15, 0}, {0, 555, 30, 555}, {15, 0, 15, 555}, {0, 0, 0, 540}});
        QTest::newRow("slider track")
            << 5610.f << 60.f
            << Lines({{15, 0, 5595, 0}, {0, 45, 5610, 45}, {5595, 0, 5595, 45}, {0, 0, 0, 30}});
        // Fractions pass through unrounded: 100.5 less 15 stays 85.5, and 37.25 less 30 stays
        // 7.25. Rounding to pixels belongs to drawing.
        QTest::newRow("not a whole pixel") << 100.5f << 37.25f
                                           << Lines({{15, 0, 85.5f, 0},
                                                     {0, 22.25f, 100.5f, 22.25f},
                                                     {85.5f, 0, 85.5f, 22.25f},
                                                     {0, 0, 0, 7.25f}});
    }
    void layout() {
        QFETCH(float, W);
        QFETCH(float, H);
        QFETCH(EtchedLines, expected);
        const EtchedLines got = LayoutEtchedLines(InitialEtchedLines(), W, H);
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(Describe(got[i]), Describe(expected[i]));
            QCOMPARE(got[i].Color, expected[i].Color);
        }
    }

    void resizeMovesOnlyTheRightAndBottomEnds() {
        const EtchedLines before = LayoutEtchedLines(InitialEtchedLines(), 5115, 30);
        // The second layout starts from the result of the first, as happens when a widget is
        // resized repeatedly, so errors must not build up. The new width of 4950 puts the right
        // line at 4935, and the left line does not move.
        const EtchedLines after = LayoutEtchedLines(before, 4950, 30);
        EtchedLines expected = before;
        expected[0].X2 = 4935;
        expected[2].X1 = 4935;
        expected[2].X2 = 4935;
        expected[1].X2 = 4950;
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(Describe(after[i]), Describe(expected[i]));
        }
    }

    void widgetLaysOutOnEverySizeChange() {
        Panel3d panel;
        // Line counts from 1 while the array counts from 0, so Line(3) is the right line. Before
        // any resize it still has its initial coordinates.
        QCOMPARE(Describe(panel.Line(3)), QStringLiteral("(5220, 0)-(5220, 2430)"));
        // Qt holds back the resize event of a hidden widget until it is shown, yet the lines must
        // already be up to date here. The panel is shown further down to cover the visible case
        // too.
        panel.resize(341, 2);  // 5115 x 30 twips
        QCOMPARE(Describe(panel.Line(1)), QStringLiteral("(15, 0)-(5100, 0)"));
        panel.resize(330, 2);  // 4950 x 30
        QCOMPARE(Describe(panel.Line(1)), QStringLiteral("(15, 0)-(4935, 0)"));
        QCOMPARE(Describe(panel.Line(2)), QStringLiteral("(0, 15)-(4950, 15)"));
        QCOMPARE(Describe(panel.Line(3)), QStringLiteral("(4935, 0)-(4935, 15)"));
        QCOMPARE(Describe(panel.Line(4)), QStringLiteral("(0, 0)-(0, 0)"));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.resize(30, 38);
        QCOMPARE(Describe(panel.Line(4)), QStringLiteral("(0, 0)-(0, 540)"));
    }

    // Only drawing: a screen reader meets a separator, never an unnamed empty pane.
    void accessibleAsSeparator() {
        QWidget host;
        auto* panel = new Panel3d(&host);
        panel->setGeometry(0, 0, 341, 2);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(panel);
        // The query can return null, so it is checked before the role is read. The interface stays
        // owned by Qt's accessibility cache and is not deleted here.
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Separator);
        QVERIFY(!iface->state().focusable);
    }

    void linePixels_data() {
        QTest::addColumn<EtchedLine>("line");
        QTest::addColumn<int>("width");
        QTest::addColumn<QRect>("pixels");
        // Twips divided by 15 give pixels 1 to 10, and leaving out the far end makes 9 of them.
        // The next row swaps the ends and must cover the same pixels.
        QTest::newRow("horizontal, far end excluded")
            << EtchedLine{15, 0, 150, 0} << 1 << QRect(1, 0, 9, 1);
        QTest::newRow("drawn right to left") << EtchedLine{150, 0, 15, 0} << 1 << QRect(1, 0, 9, 1);
        QTest::newRow("vertical") << EtchedLine{15, 0, 15, 555} << 1 << QRect(1, 0, 1, 37);
        // An empty result has to equal a default QRect. QRect compares corners, so an empty
        // rectangle placed elsewhere would fail.
        QTest::newRow("zero length") << EtchedLine{0, 0, 0, 0} << 1 << QRect();
        QTest::newRow("shorter than a pixel") << EtchedLine{15, 0, 20, 0} << 1 << QRect();
        // Width spreads around the line's own position: 30 twips is pixel row 2, and a width of 2
        // covers rows 1 and 2. Across, 15 to 870 is pixel 1 up to but not including 58, which is
        // 57 pixels.
        QTest::newRow("two pixels wide") << EtchedLine{870, 30, 15, 30} << 2 << QRect(1, 1, 57, 2);
        QTest::newRow("no width") << EtchedLine{15, 0, 150, 0} << 0 << QRect();
        QTest::newRow("slanted") << EtchedLine{0, 0, 150, 150} << 1 << QRect();
    }
    void linePixels() {
        QFETCH(EtchedLine, line);
        QFETCH(int, width);
        QFETCH(QRect, pixels);
        QCOMPARE(LinePixelRect(line, width), pixels);
    }

    // A dark row over a light row; a dark column beside a light column.
    void separatorPixels_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("rows");  // D shadow, L highlight, F face
        // At 10 by 2 pixels the left line has no length, so the top left pixel keeps the face
        // colour. The top line covers pixels 1 to 8 and the right line takes pixel 9.
        QTest::newRow("horizontal")
            << QSize(10, 2) << QStringList{u"FDDDDDDDDL"_s, u"LLLLLLLLLL"_s};
        QStringList vertical;
        for (int y = 0; y < 36; ++y) vertical << u"DL"_s;
        // The left line ends at 540 twips, pixel 36, so row 36 shows face beside the right line;
        // row 37 is the bottom line across both columns.
        vertical << u"FL"_s << u"LL"_s;
        QTest::newRow("vertical") << QSize(2, 38) << vertical;
    }
    void separatorPixels() {
        QFETCH(QSize, size);
        QFETCH(QStringList, rows);
        Panel3d panel;
        panel.resize(size);
        const QImage image = Render(panel);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const char want = rows[y].at(x).toLatin1();
                const QColor expected = want == 'D' ? kShadow : want == 'L' ? kLight : kFace;
                QVERIFY2(image.pixelColor(x, y) == expected,
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }

    // The bottom bar's sunken border at every scale a desktop offers: at each side, from
    // outside in, the window's own background, the outer line, the inner line, the bar's face;
    // every line one device pixel, nothing of the bar outside its outer line.
    void sunkenBorderAtEveryScale_data() {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QPoint>("at");  // where the bar stands in its window, logical pixels
        // Fractional scales put the bar's edges between device pixels, and the two positions give
        // different remainders: at 1.25, x 5 becomes 6.25 and x 6 becomes 7.5.
        for (const qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
            for (const QPoint at : {QPoint(5, 544), QPoint(6, 3)})
                QTest::addRow("%g at %d,%d", scale, at.x(), at.y()) << scale << at;
        }
    }
    void sunkenBorderAtEveryScale() {
        QFETCH(qreal, scale);
        QFETCH(QPoint, at);
        // All six colours differ, so a line that is missing, doubled or shifted by one pixel shows
        // up as a wrong colour.
        const QColor outside(255, 0, 255), face(0, 90, 160), dark(128, 128, 128),
            shadow(64, 64, 64), light(255, 255, 255), midlight(212, 208, 200);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette background = window.palette();
        background.setColor(QPalette::Window, outside);
        window.setPalette(background);
        // The window reaches past the bar on the right and below, so the samples one pixel outside
        // it still fall within the image.
        window.resize(at.x() + 739, at.y() + 60);
        auto* bar = new SunkenPanel(&window);
        QPalette colours = bar->palette();
        colours.setColor(QPalette::Window, face);
        colours.setColor(QPalette::Dark, dark);
        colours.setColor(QPalette::Shadow, shadow);
        colours.setColor(QPalette::Light, light);
        colours.setColor(QPalette::Midlight, midlight);
        bar->setPalette(colours);
        bar->setAutoFillBackground(true);  // as the main window's bar has it
        bar->setGeometry(QRect(at, QSize(729, 42)));
        // The frame is 2 logical pixels wide, but its lines are one device pixel each. At scale 2
        // it spans 4 device pixels, and the face colour is still expected from the third one on.
        QCOMPARE(bar->frameWidth(), 2);

        QImage image((QSizeF(window.size()) * scale).toSize(), QImage::Format_RGB32);
        // Set before rendering, so that painting in logical coordinates is scaled to fill the
        // device pixels. At 1.25 a window of 744 by 604 needs an image of 930 by 755.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        window.render(&image);
        // The device pixels the bar covers: its corners, each on the nearest pixel edge.
        const int left = qRound(at.x() * scale), top = qRound(at.y() * scale);
        // Far edges are rounded as edges, and one is then taken off to reach the last covered
        // pixel. At scale 1.25 and x 5, left is 6 and the far edge 917.5 rounds to 918, so right
        // is 917. Rounding the scaled width instead could miss by a pixel.
        const int right = qRound((at.x() + 729) * scale) - 1;
        const int bottom = qRound((at.y() + 42) * scale) - 1;
        // A failed check returns from this lambda, not from the test, so the remaining samples are
        // still taken.
        auto expect = [&](int x, int y, const QColor& colour, const char* what) {
            QVERIFY2(image.pixelColor(x, y) == colour,
                     qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                    .arg(QString::fromUtf8(what))
                                    .arg(x)
                                    .arg(y)
                                    .arg(image.pixelColor(x, y).name())));
        };
        // Samples near both ends and in the middle catch a line that drifts along its length,
        // while 5 pixels of distance keeps them clear of the corners, which are checked on their
        // own below.
        for (const int y : {top + 5, (top + bottom) / 2, bottom - 5}) {
            expect(left - 1, y, outside, "left of the bar");
            expect(left, y, dark, "outer left line");
            expect(left + 1, y, shadow, "inner left line");
            expect(left + 2, y, face, "face");
            expect(right - 2, y, face, "face");
            expect(right - 1, y, midlight, "inner right line");
            expect(right, y, light, "outer right line");
            expect(right + 1, y, outside, "right of the bar");
        }
        for (const int x : {left + 5, (left + right) / 2, right - 5}) {
            expect(x, top - 1, outside, "above the bar");
            expect(x, top, dark, "outer top line");
            expect(x, top + 1, shadow, "inner top line");
            expect(x, top + 2, face, "face");
            expect(x, bottom - 2, face, "face");
            expect(x, bottom - 1, midlight, "inner bottom line");
            expect(x, bottom, light, "outer bottom line");
            expect(x, bottom + 1, outside, "below the bar");
        }
        // The corners as the classic border has them: light takes the far ends.
        expect(right, top, light, "top right corner");
        expect(left, bottom, light, "bottom left corner");
        expect(right - 1, top + 1, midlight, "inner top right corner");
        expect(left + 1, bottom - 1, midlight, "inner bottom left corner");
    }

    void coloursComeFromTheSystemTable() {
        // The colour is changed before the panel is built. Pixel 4 of row 0 lies on the top line,
        // which is drawn in the shadow colour.
        SetSystemColorValue(kColorBtnShadow, Rgb(1, 2, 3));
        Panel3d panel;
        panel.resize(10, 2);
        QCOMPARE(Render(panel).pixelColor(4, 0), QColor(1, 2, 3));
    }

    void extraLinesDrawOverTheEtching() {
        Panel3d panel;
        panel.resize(20, 4);  // a slider track
        // From 150 back to 15 at height 30 with width 2, this covers pixels 1 to 9 of rows 1 and
        // 2, between the top and bottom lines.
        panel.SetExtraLine(0, EtchedLine{150, 30, 15, 30, Rgb(0, 0, 255)}, 2);
        // Slot 1 is skipped on purpose: the count grows to 3 and the unset slot has width 0. This
        // line covers pixels 1 to 3 of the top row, so green replaces shadow there and shadow
        // returns at pixel 4.
        panel.SetExtraLine(2, EtchedLine{15, 0, 60, 0, Rgb(0, 255, 0)}, 1);
        QCOMPARE(panel.ExtraLineCount(), 3);
        QCOMPARE(panel.ExtraLineWidth(1), 0);  // the gap draws nothing
        const QImage image = Render(panel);
        for (int x = 1; x < 10; ++x) {
            QCOMPARE(image.pixelColor(x, 1), QColor(0, 0, 255));
            QCOMPARE(image.pixelColor(x, 2), QColor(0, 0, 255));
        }
        QCOMPARE(image.pixelColor(10, 1), kFace);
        QCOMPARE(image.pixelColor(0, 1), kShadow);  // left edge untouched
        QCOMPARE(image.pixelColor(3, 3), kLight);   // bottom edge untouched
        QCOMPARE(image.pixelColor(2, 0), QColor(0, 255, 0));
        QCOMPARE(image.pixelColor(4, 0), kShadow);
        panel.SetExtraLine(-1, EtchedLine{}, 1);  // ignored
        QCOMPARE(panel.ExtraLineCount(), 3);
    }

    void mouseDown_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("code");
        QTest::newRow("left") << Qt::LeftButton << Qt::KeyboardModifiers() << QPoint(3, 1) << 1;
        QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << QPoint(67, 2) << 2;
        QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers() << QPoint(0, 3) << 4;
        // MouseDown has no argument for modifiers, so a press with Shift must arrive just like a
        // plain one, with code 1.
        QTest::newRow("shift is not passed on")
            << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(10, 3) << 1;
    }
    void mouseDown() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QPoint, at);
        QFETCH(int, code);
        PressRecorder host;
        host.resize(120, 20);
        auto* panel = new Panel3d(&host);
        // The panel stands 5 pixels down in its host, so a position reported in host coordinates
        // would differ. A press at (67, 2) must give 1005 and 30 twips.
        panel->setGeometry(0, 5, 100, 4);
        QList<std::array<float, 3>> seen;
        // The signal passes its arguments by reference, so their values are copied out here. Small
        // whole numbers are exact in a float, which lets the button code share the array.
        connect(panel, &Panel3d::MouseDown, this, [&seen](short& b, float& x, float& y) {
            seen.append({float(b), x, y});
        });
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::mousePress(panel, button, modifiers, at);
        QTest::mouseRelease(panel, button, modifiers, at);
        // One entry after both press and release means the release raises nothing; the check also
        // guards the indexing below.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0][0], float(code));
        QCOMPARE(seen[0][1], float(at.x() * 15));
        QCOMPARE(seen[0][2], float(at.y() * 15));
        QCOMPARE(host.presses, 0);  // the panel keeps the press to itself
    }
};

QTEST_MAIN(TestPanel3d)
#include "tst_panel3d.moc"
