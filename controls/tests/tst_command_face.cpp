/*
 * Checks, pixel by pixel, how a command button's face is drawn into an off-screen image. A test
 * fills a FaceState, sends it through PrepareForPaint, which settles colours, mask and content
 * rectangles, then through RenderFace, which draws from that settled state. Small helpers reduce
 * image pixels and OLE colours to the same RGB triples so that they can be compared. Table-driven
 * tests come as a pair: a _data function fills the rows and the body runs once for each row. The
 * expected colours are literals that rest on the system colours restored before a test runs.
 * Gradient lines, layout and caption measuring are also called directly, without painting.
 */
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include "command_face.h"
#include "syscolors.h"

using namespace controls;

namespace {

using Rgb3 = std::array<int, 3>;

// Alpha is dropped, so a pixel compares equal to an expected triple whatever format the image has.
Rgb3 At(const QImage& img, int x, int y) {
    const QColor c = img.pixelColor(x, y);
    return {c.red(), c.green(), c.blue()};
}

// A pixel of a face rendered at ratio dpr, addressed in logical pixels (its top-left device pixel).
Rgb3 AtLogical(const QImage& img, int x, int y) {
    // Adding 0.5 before the floor rounds halves up, the edge rule that LogicalOf inverts. At ratio
    // 1.5, logical (37, 1) starts at device (56, 2): 55.5 + 0.5 = 56 and 1.5 + 0.5 = 2.
    const qreal dpr = img.devicePixelRatio();
    return At(img, qFloor(x * dpr + 0.5), qFloor(y * dpr + 0.5));
}

// The logical pixel whose device span [round(x * dpr), round((x + 1) * dpr)) holds device pixel d.
int LogicalOf(int d, qreal dpr) {
    int x = 0;
    // Steps on while the next logical pixel already starts at or before d. At ratio 1.5 the starts
    // are 0, 2, 3, 5, so device pixels 0 and 1 give 0, pixel 2 gives 1, and pixels 3 and 4 give 2.
    // d must not be negative.
    while (qFloor((x + 1) * dpr + 0.5) <= d) {
        ++x;
    }
    return x;
}

// Translation has to come first: a system colour is stored as a reference, and its channels mean
// nothing until it has been resolved to RGB.
Rgb3 Of(OleColor c) {
    c = TranslateColor(c);
    return {RedOf(c), GreenOf(c), BlueOf(c)};
}

// One paint as the control does it: the state settled first, then the face drawn from it.
struct Painted {
    QImage image;
    // The state after preparation, so a test can read the settled rectangles and colours next to
    // the pixels drawn from them.
    FaceState state;
};

// Takes the state by value, so what preparation settles goes back only through Painted. A test
// that paints the same FaceState twice therefore starts both times from its own unprepared values.
Painted PaintFace(FaceState s, qreal dpr = 1.0) {
    PrepareForPaint(s);
    QImage image = RenderFace(s, dpr);
    // The state may be moved out here because rendering has already finished with it.
    return {std::move(image), std::move(s)};
}

// Common starting point: look 3 with the built-in ring colours. The font size is set in pixels,
// not points, so text does not grow with the screen's DPI. Tests override single fields
// afterwards.
FaceState XpState(int W, int H) {
    FaceState s;
    s.W = W;
    s.H = H;
    s.look = 3;
    s.xpDefaultColors = true;
    s.font.setPixelSize(11);
    return s;
}

// Bounding box of the pixels darker than threshold in every channel, inside the frame area.
QRect Ink(const QImage& img, int threshold) {
    // Starts as a null rectangle; uniting with null yields the other operand, so the first dark
    // pixel sets the box. With no dark pixel the result stays null, and callers test it with
    // isEmpty().
    QRect box;
    // Four pixels are skipped on every side because the enabled frame is 64, 64, 64 and would
    // otherwise count as ink.
    for (int y = 4; y < img.height() - 4; ++y) {
        for (int x = 4; x < img.width() - 4; ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() < threshold && c.green() < threshold && c.blue() < threshold) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

QImage Solid(QSize size, QColor c) {
    // This format carries no alpha, so a pixel that vanishes in the bitmap tests does so through
    // the mask colour.
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

}  // namespace

// Lets Rgb3 travel through QTest's data tables. The alias matters here: the comma in
// std::array<int, 3> would split the macro argument. The macro also has to stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Rgb3)

class TestCommandFace : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row, so a changed system colour
    // cannot leak into the literals below, such as button face 212, 208, 200.
    void init() { ResetSystemColors(); }

    void gradientLines_data() {
        QTest::addColumn<int>("H");
        QTest::addColumn<int>("i");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<Rgb3>("colour");
        QTest::newRow("H20 line 1, -2.5 to -2") << 20 << 1 << false << Rgb3{253, 253, 253};
        QTest::newRow("H20 line 2") << 20 << 2 << false << Rgb3{250, 250, 250};
        QTest::newRow("H20 line 3, -7.5 to -8") << 20 << 3 << false << Rgb3{247, 247, 247};
        QTest::newRow("H20 line 4") << 20 << 4 << false << Rgb3{245, 245, 245};
        QTest::newRow("H31 line 1") << 31 << 1 << false << Rgb3{253, 253, 253};
        QTest::newRow("H31 line 30") << 31 << 30 << false << Rgb3{207, 207, 207};
        QTest::newRow("H31 pressed line 1 (row 30)") << 31 << 1 << true << Rgb3{222, 222, 215};
        QTest::newRow("H31 pressed line 31 (row 0)") << 31 << 31 << true << Rgb3{198, 198, 191};
    }
    void gradientLines() {
        QFETCH(int, H);
        QFETCH(int, i);
        QFETCH(bool, pressed);
        QFETCH(Rgb3, colour);
        const OleColor base = ShiftColor(TranslateColor(SystemColor(kColorBtnFace)), 48);
        // Face 212, 208, 200 plus 48 would be 260, 256, 248; channels stop at 255. The extra
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(Of(base), (Rgb3{255, 255, 248}));
        QCOMPARE(Of(XPGradientLine(H, i, pressed, base)), colour);
    }

    // Visible rows of the rendered gradient, and the frame over rows 0 and H - 1.
    void renderedGradient_data() {
        QTest::addColumn<int>("H");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("row");
        QTest::addColumn<Rgb3>("colour");
        QTest::newRow("H20 row 1") << 20 << false << 1 << Rgb3{253, 253, 253};
        QTest::newRow("H20 row 3") << 20 << false << 3 << Rgb3{247, 247, 247};
        QTest::newRow("H31 row 1") << 31 << false << 1 << Rgb3{253, 253, 253};
        // Unpressed, row and line numbers agree: 29 * 50 / 31 = 46.8, rounded to 47, and 255 - 47
        // = 208.
        QTest::newRow("H31 row 29") << 31 << false << 29 << Rgb3{208, 208, 208};
        QTest::newRow("H31 row 30 framed") << 31 << false << 30 << Rgb3{64, 64, 64};
        QTest::newRow("H31 row 0 framed") << 31 << false << 0 << Rgb3{64, 64, 64};
        QTest::newRow("pressed shade 223,223,216 at row 29")
            << 31 << true << 29 << Rgb3{221, 221, 214};
        QTest::newRow("pressed row 1") << 31 << true << 1 << Rgb3{199, 199, 192};
        QTest::newRow("pressed row 0 framed") << 31 << true << 0 << Rgb3{64, 64, 64};
        QTest::newRow("pressed row 30 framed") << 31 << true << 30 << Rgb3{64, 64, 64};
    }
    void renderedGradient() {
        QFETCH(int, H);
        QFETCH(bool, pressed);
        QFETCH(int, row);
        QFETCH(Rgb3, colour);
        FaceState s = XpState(60, H);
        s.isPressed = pressed;
        s.isHovered = pressed;  // pressed with the pointer over it: still no ring
        const QImage img = PaintFace(s).image;
        QCOMPARE(img.size(), QSize(60, H));
        // Samples near both sides and in the middle show that a line keeps one colour across the
        // width. Column 1 is avoided because the corner pixels there are painted separately.
        for (int x : {2, 30, 57}) {
            QCOMPARE(At(img, x, row), colour);
        }
    }

    void ring_data() {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<Rgb3>("r");
        QTest::addColumn<Rgb3>("minus40");
        QTest::addColumn<Rgb3>("plus90");
        QTest::addColumn<Rgb3>("plus35");
        QTest::addColumn<Rgb3>("plus20");
        // The four shades are the ring colour with the named amount added to every channel and
        // held to 0..255. Hover plus 90 would be 315, 243, 161 and becomes 255, 243, 161.
        const Rgb3 hover{225, 153, 71};
        const Rgb3 focus{140, 170, 230};
        QTest::newRow("hover") << true << false << hover << Rgb3{185, 113, 31}
                               << Rgb3{255, 243, 161} << Rgb3{255, 188, 106} << Rgb3{245, 173, 91};
        QTest::newRow("focus") << false << true << focus << Rgb3{100, 130, 190}
                               << Rgb3{230, 255, 255} << Rgb3{175, 205, 255} << Rgb3{160, 190, 250};
        QTest::newRow("hover wins over focus")
            << true << true << hover << Rgb3{185, 113, 31} << Rgb3{255, 243, 161}
            << Rgb3{255, 188, 106} << Rgb3{245, 173, 91};
    }
    void ring() {
        QFETCH(bool, hovered);
        QFETCH(bool, focused);
        QFETCH(Rgb3, r);
        QFETCH(Rgb3, minus40);
        QFETCH(Rgb3, plus90);
        QFETCH(Rgb3, plus35);
        QFETCH(Rgb3, plus20);
        const int W = 75;
        const int H = 31;
        FaceState s = XpState(W, H);
        s.isHovered = hovered;
        s.hasFocus = focused;
        // Whatever was stored, the built-in colours are restored before painting.
        s.xpColorHover = Rgb(1, 2, 3);
        s.xpColorPressed = Rgb(4, 5, 6);
        const Painted out = PaintFace(s);
        const QImage& img = out.image;
        // Checked on the returned state, not only in the pixels: restoring the built-in colours
        // overwrites the stored ones.
        QCOMPARE(out.state.xpColorHover, kXPDefaultColorHover);
        QCOMPARE(out.state.xpColorPressed, kXPDefaultColorPressed);
        const int mid = W / 2;
        QCOMPARE(At(img, 1, H / 2), r);      // frame, left column
        QCOMPARE(At(img, W - 2, H / 2), r);  // frame, right column
        QCOMPARE(At(img, mid, H - 3), r);    // frame, bottom row
        QCOMPARE(At(img, mid, H - 2), minus40);
        QCOMPARE(At(img, mid, 1), plus90);
        QCOMPARE(At(img, mid, 2), plus35);
        QCOMPARE(At(img, 1, 2), plus35);  // the +35 line starts on the frame column
        QCOMPARE(At(img, W - 2, 2), plus35);
        QCOMPARE(At(img, 2, H / 2), plus20);
        QCOMPARE(At(img, W - 3, H / 2), plus20);
        QCOMPARE(At(img, 2, H - 3), r);  // the +20 lines stop short of the frame row
        // The ring's inner corners differ: the lower two belong to the frame colour, while the
        // upper two, at row 3, belong to the +35 shade.
        QCOMPARE(At(img, 3, H - 4), r);
        QCOMPARE(At(img, W - 4, H - 4), r);
        QCOMPARE(At(img, 3, 3), plus35);
        QCOMPARE(At(img, W - 4, 3), plus35);
        // One pixel further in the ring has ended and the plain gradient shows through.
        QCOMPARE(At(img, 4, 4), Of(XPGradientLine(H, 4, false, Rgb(255, 255, 248))));
    }

    void ringWithStoredColours() {
        FaceState s = XpState(40, 24);
        // With the default flag off, the stored colours must survive preparation and reach the
        // ring.
        s.xpDefaultColors = false;
        s.xpColorHover = SystemColor(kColor3DLight);  // translated: 212, 208, 200
        s.xpColorPressed = Rgb(10, 20, 30);
        s.isHovered = true;
        Painted out = PaintFace(s);
        // The state keeps the untranslated system colour; only drawing resolves it. Storing the
        // resolved value would cut the link to later system colour changes.
        QCOMPARE(out.state.xpColorHover, SystemColor(kColor3DLight));
        QCOMPARE(At(out.image, 1, 12), (Rgb3{212, 208, 200}));
        // Row 22 is H - 2, the shade 40 below the ring colour: 212 - 40, 208 - 40, 200 - 40.
        QCOMPARE(At(out.image, 20, 22), (Rgb3{172, 168, 160}));
        s.isHovered = false;
        s.hasFocus = true;
        // The focus ring takes its colour from xpColorPressed; there is no separate focus colour
        // in this state.
        out = PaintFace(s);
        QCOMPARE(At(out.image, 1, 12), (Rgb3{10, 20, 30}));
    }

    void defaultColoursOnlyOnEnabledLook3_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("restored");
        QTest::newRow("look 3") << 3 << true << true;
        QTest::newRow("look 3 disabled") << 3 << false << false;
        QTest::newRow("look 0") << 0 << true << false;
        QTest::newRow("look 2") << 2 << true << false;
    }
    void defaultColoursOnlyOnEnabledLook3() {
        QFETCH(int, look);
        QFETCH(bool, enabled);
        QFETCH(bool, restored);
        FaceState s = XpState(40, 24);
        s.look = look;
        s.enabled = enabled;
        // 7 and 8 are arbitrary marks, different from each other, so a swap or an unwanted reset
        // of the two fields shows up.
        s.xpColorHover = 7;
        s.xpColorPressed = 8;
        const Painted out = PaintFace(s);
        QCOMPARE(out.state.xpColorHover, restored ? kXPDefaultColorHover : OleColor(7));
        QCOMPARE(out.state.xpColorPressed, restored ? kXPDefaultColorPressed : OleColor(8));
    }

    void corners_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<Rgb3>("inner");
        // Enabled: halfway between the 3-D dark shadow frame and the button face.
        QTest::newRow("enabled") << true << Rgb3{138, 136, 132};
        // 72 below the lightened face 255, 255, 248, so it lies between the disabled frame and the
        // disabled fill.
        QTest::newRow("disabled") << false << Rgb3{183, 183, 176};
    }
    void corners() {
        QFETCH(bool, enabled);
        QFETCH(Rgb3, inner);
        const int W = 50;
        const int H = 25;
        FaceState s = XpState(W, H);
        s.enabled = enabled;
        s.hasFocus = true;  // the ring is drawn first and the corners go over it
        const QImage img = PaintFace(s).image;
        const Rgb3 face{212, 208, 200};
        // Three pixels at each corner take the plain button face, which rounds the outline; the
        // fourth pixel, diagonally inside, takes the blended shade checked after this loop.
        const QList<QPoint> boxes = {{0, 0},     {1, 0},         {0, 1},         {0, H - 1},
                                     {1, H - 1}, {0, H - 2},     {W - 1, 0},     {W - 2, 0},
                                     {W - 1, 1}, {W - 1, H - 1}, {W - 2, H - 1}, {W - 1, H - 2}};
        for (const QPoint& p : boxes) {
            QVERIFY2(At(img, p.x(), p.y()) == face,
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
        for (const QPoint& p :
             {QPoint(1, 1), QPoint(1, H - 2), QPoint(W - 2, 1), QPoint(W - 2, H - 2)}) {
            QCOMPARE(At(img, p.x(), p.y()), inner);
        }
    }

    void disabledFace() {
        FaceState s = XpState(50, 25);
        s.enabled = false;
        // Hover and pressed are set on purpose: a disabled face must ignore both.
        s.isHovered = true;
        s.isPressed = true;
        const QImage img = PaintFace(s).image;
        // The flat fill is the lightened face 255, 255, 248 less 24 in every channel.
        QCOMPARE(At(img, 25, 12), (Rgb3{231, 231, 224}));
        QCOMPARE(At(img, 25, 1), (Rgb3{231, 231, 224}));  // no ring
        for (const QPoint& p : {QPoint(25, 0), QPoint(25, 24), QPoint(0, 12), QPoint(49, 12)}) {
            // The disabled frame is the same lightened face less 84.
            QCOMPARE(At(img, p.x(), p.y()), (Rgb3{171, 171, 164}));
        }
    }

    void classicBorders_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<Rgb3>("topLeft");
        QTest::addColumn<Rgb3>("bottomRight");
        const Rgb3 black{0, 0, 0};
        const Rgb3 white{255, 255, 255};
        // The grey an image holds before anything is painted on it; an idle look 1 leaves it
        // visible even at the edge.
        const Rgb3 ground{128, 128, 128};
        QTest::newRow("look 0 raised") << 0 << false << false << white << black;
        QTest::newRow("look 0 sunken") << 0 << true << false << black << white;
        QTest::newRow("look 1 idle") << 1 << false << false << ground << ground;
        QTest::newRow("look 1 hovered") << 1 << false << true << white << black;
        QTest::newRow("look 2 pressed") << 2 << true << true << black << white;
        // A look value outside the known ones falls back to the flat style rather than failing.
        QTest::newRow("look 7 behaves as 1") << 7 << false << false << ground << ground;
    }
    void classicBorders() {
        QFETCH(int, look);
        QFETCH(bool, pressed);
        QFETCH(bool, hovered);
        QFETCH(Rgb3, topLeft);
        QFETCH(Rgb3, bottomRight);
        FaceState s = XpState(40, 20);
        s.look = look;
        s.isPressed = pressed;
        s.isHovered = hovered;
        const QImage img = PaintFace(s).image;
        QCOMPARE(At(img, 20, 0), topLeft);
        QCOMPARE(At(img, 0, 10), topLeft);
        QCOMPARE(At(img, 20, 19), bottomRight);
        QCOMPARE(At(img, 39, 10), bottomRight);
        QCOMPARE(At(img, 20, 10), (Rgb3{128, 128, 128}));  // looks 0-2 fill nothing
    }

    void focusRectangle_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("dotted");
        QTest::newRow("look 0") << 0 << true << true << true;
        QTest::newRow("look 1") << 1 << true << true << true;
        QTest::newRow("switched off") << 0 << true << false << false;
        QTest::newRow("no focus") << 0 << false << true << false;
        QTest::newRow("look 3 never") << 3 << true << true << false;
    }
    void focusRectangle() {
        QFETCH(int, look);
        QFETCH(bool, focus);
        QFETCH(bool, show);
        QFETCH(bool, dotted);
        FaceState s = XpState(40, 20);
        s.look = look;
        s.hasFocus = focus;
        s.showFocusRect = show;
        const QImage img = PaintFace(s).image;
        // Dots sit where x + y is even: (4, 4) is black and (5, 4) is a gap. Both are needed,
        // since a solid black line or fill would pass a test for the dot alone.
        const bool dot = At(img, 4, 4) == Rgb3{0, 0, 0};
        const bool gap = At(img, 5, 4) != Rgb3{0, 0, 0};
        QCOMPARE(dot && gap, dotted);
        if (dotted) {
            QCOMPARE(At(img, 35, 15), (Rgb3{0, 0, 0}));  // the far corner (W - 5, H - 5)
            QCOMPARE(At(img, 4, 10), (Rgb3{0, 0, 0}));
            // 4 + 11 is odd, so the untouched ground shows here; this proves that the left edge is
            // dotted too.
            QCOMPARE(At(img, 4, 11), (Rgb3{128, 128, 128}));
        }
    }

    void layout_data() {
        QTest::addColumn<int>("W");
        QTest::addColumn<int>("H");
        QTest::addColumn<QSize>("caption");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<int>("position");
        QTest::addColumn<QRect>("textRect");
        QTest::addColumn<QRect>("pictureRect");
        const QSize t(40, 13);
        const QSize p(16, 16);
        // Stands for the picture rectangle left by the previous paint, with values no row would
        // compute, so a row that expects it proves the rectangle was passed through unchanged.
        const QRect old(1, 2, 3, 4);
        // Centring rounds halves to even: x = (18 - 5) / 2 = 6.5 becomes 6, while y = (20 - 5) / 2
        // = 7.5 becomes 8.
        QTest::newRow("5-px picture alone, cw 10")
            << 18 << 20 << QSize() << true << QSize(5, 5) << 1 << QRect() << QRect(6, 8, 5, 5);
        QTest::newRow("picture alone, 7.5 to 8")
            << 19 << 20 << QSize() << true << QSize(4, 5) << 1 << QRect() << QRect(8, 8, 4, 5);
        QTest::newRow("caption alone")
            << 100 << 40 << t << false << p << 1 << QRect(30, 14, 40, 13) << old;
        // Picture and caption are centred as one block with a gap of 4. Here 16 + 4 + 13 = 33
        // high, so the block starts at (40 - 33) / 2 = 3.5, rounded to 4, and the text follows at
        // 4 + 16 + 4 = 24.
        QTest::newRow("above") << 100 << 40 << t << true << p << 0 << QRect(30, 24, 40, 13)
                               << QRect(42, 4, 16, 16);
        QTest::newRow("left") << 100 << 40 << t << true << p << 1 << QRect(40, 14, 40, 13)
                              << QRect(20, 12, 16, 16);
        QTest::newRow("right") << 100 << 40 << t << true << p << 2 << QRect(20, 14, 40, 13)
                               << QRect(64, 12, 16, 16);
        QTest::newRow("below") << 100 << 40 << t << true << p << 3 << QRect(30, 4, 40, 13)
                               << QRect(42, 21, 16, 16);
        // Block width is 15 + 4 + 40 = 59, so it starts at 20.5, rounded to 20, and the text at 20
        // + 15 + 4 = 39. The picture's y, 12.5, becomes 12.
        QTest::newRow("left, 20.5 and 12.5 to even")
            << 100 << 40 << t << true << QSize(15, 15) << 1 << QRect(39, 14, 40, 13)
            << QRect(20, 12, 15, 15);
        QTest::newRow("unknown side keeps the old picture place")
            << 100 << 40 << t << true << p << 5 << QRect(30, 14, 40, 13) << old;
        // The width is cut to 32767 before centring: (100 - 32767) / 2 = -16333.5, which rounds to
        // the even -16334.
        QTest::newRow("oversized picture is held to 16 bits")
            << 100 << 40 << QSize() << true << QSize(70000, 16) << 1 << QRect()
            << QRect(-16334, 12, 32767, 16);
    }
    void layout() {
        QFETCH(int, W);
        QFETCH(int, H);
        QFETCH(QSize, caption);
        QFETCH(bool, picture);
        QFETCH(QSize, pictureSize);
        QFETCH(int, position);
        QFETCH(QRect, textRect);
        QFETCH(QRect, pictureRect);
        const ContentLayout l =
            LayoutContent(W, H, caption, picture, pictureSize, position, QRect(1, 2, 3, 4));
        // Without a caption the text rectangle is left unchecked; rows of that kind carry an empty
        // QRect only as a filler.
        if (caption.isValid()) {
            QCOMPARE(l.textRect, textRect);
        }
        QCOMPARE(l.pictureRect, pictureRect);
    }

    // The layout rows above, as painted: a 5-pixel icon alone in an 18-pixel control.
    void smallPictureAlonePainted() {
        QPixmap pm(5, 5);
        pm.fill(Qt::red);
        FaceState s = XpState(18, 20);
        s.picture = CommandPicture::FromIcon(QIcon(pm), QSize(5, 5));
        s.pictureWidth = 5;
        s.pictureHeight = 5;
        const QImage img = PaintFace(s).image;
        // The icon covers columns 6 to 10 and rows 8 to 12. Its first and last pixels must be red,
        // and the columns on either side must not be.
        QCOMPARE(At(img, 6, 8), (Rgb3{255, 0, 0}));
        QCOMPARE(At(img, 10, 12), (Rgb3{255, 0, 0}));
        QVERIFY(At(img, 5, 8) != (Rgb3{255, 0, 0}));
        QVERIFY(At(img, 11, 8) != (Rgb3{255, 0, 0}));
    }

    void captionMeasureWrapsAndKeepsMargins() {
        QFont f;
        f.setPixelSize(11);
        const QFontMetrics fm(f);
        const int m = CaptionMargin(f);
        QVERIFY(m > 0);
        const QSize one = MeasureCaption(QStringLiteral("Ok"), f, QRect(4, 4, 200, 30));
        QCOMPARE(one.height(), fm.height());
        // The measured width includes the margin on both sides, so the bare text has to fit in
        // what is left.
        QVERIFY(one.width() - 2 * m >= fm.horizontalAdvance(QStringLiteral("Ok")));
        // The ampersand marks the access key and takes no room; "&&" shows one "&".
        QCOMPARE(MeasureCaption(QStringLiteral("&Ok"), f, QRect(4, 4, 200, 30)), one);
        QVERIFY(MeasureCaption(QStringLiteral("A&&B"), f, QRect(4, 4, 200, 30)).width() >
                MeasureCaption(QStringLiteral("AB"), f, QRect(4, 4, 200, 30)).width());
        const QSize wrapped =
            MeasureCaption(QStringLiteral("one two three four"), f, QRect(4, 4, 60, 30));
        // At 60 pixels the four words need at least two lines; the height may grow beyond the 30
        // offered, but the width may not exceed its limit.
        QVERIFY(wrapped.height() >= 2 * fm.height());
        QVERIFY(wrapped.width() <= 60);
    }

    void captionCentredAndOffsetWhenPressed() {
        FaceState s = XpState(120, 40);
        s.caption = QStringLiteral("Ok");
        const Painted normal = PaintFace(s);
        // The gradient never gets darker than 255 - 50 = 205 here, so a threshold of 100 picks out
        // caption pixels alone.
        const QRect ink = Ink(normal.image, 100);
        QVERIFY(!ink.isEmpty());
        QVERIFY(normal.state.textRect.contains(ink));
        // Tolerances allow for glyph shapes, whose ink need not be centred within the text's box.
        QVERIFY(qAbs(ink.center().x() - 60) <= 2);
        QVERIFY(qAbs(ink.center().y() - 20) <= 4);
        s.isPressed = true;
        const Painted pressed = PaintFace(s);
        // The same glyphs must reappear exactly one pixel right and down, so the whole ink box can
        // be compared without a tolerance.
        QCOMPARE(Ink(pressed.image, 100), ink.translated(1, 1));
    }

    void disabledCaptionEmbossed() {
        FaceState s = XpState(120, 40);
        s.caption = QStringLiteral("IIII");
        s.enabled = false;
        const Painted out = PaintFace(s);
        // Shadow text over the highlight copy one pixel down and right.
        const QRect shadow = Ink(out.image, 160);
        QVERIFY(!shadow.isEmpty());
        QVERIFY(Ink(out.image, 60).isEmpty());  // never black
        bool highlight = false;
        // The scan goes one pixel past the shadow box to the right and below, because the
        // highlight copy is shifted that way and may show only there.
        for (int y = shadow.top(); y <= shadow.bottom() + 1; ++y) {
            for (int x = shadow.left(); x <= shadow.right() + 1; ++x) {
                const QColor c = out.image.pixelColor(x, y);
                // The limits lie above the disabled ground 231, 231, 224, so the plain fill cannot
                // be mistaken for highlight.
                highlight |= c.red() > 245 && c.green() > 245 && c.blue() > 240;
            }
        }
        QVERIFY(highlight);
    }

    void bitmapMask_data() {
        QTest::addColumn<bool>("useMask");
        QTest::addColumn<OleColor>("maskIn");
        QTest::addColumn<OleColor>("maskOut");
        QTest::addColumn<bool>("redShown");
        QTest::addColumn<bool>("blueShown");
        // Without the flag, the stored blue is replaced by the colour of pixel (0, 0): red becomes
        // the mask and disappears, and the blue body stays.
        QTest::newRow("top-left pixel is the mask")
            << false << Rgb(0, 0, 255) << Rgb(255, 0, 0) << false << true;
        // With the flag, the stored blue is kept and hides the body, leaving just the single red
        // pixel.
        QTest::newRow("stored mask colour")
            << true << Rgb(0, 0, 255) << Rgb(0, 0, 255) << true << false;
    }
    void bitmapMask() {
        QFETCH(bool, useMask);
        QFETCH(OleColor, maskIn);
        QFETCH(OleColor, maskOut);
        QFETCH(bool, redShown);
        QFETCH(bool, blueShown);
        // One odd pixel in the corner is enough to tell the two mask sources apart, since each
        // hides what the other shows.
        QImage bmp = Solid(QSize(6, 6), Qt::blue);
        bmp.setPixelColor(0, 0, Qt::red);
        FaceState s = XpState(30, 30);
        s.picture = CommandPicture::FromBitmap(bmp);
        s.pictureWidth = 6;
        s.pictureHeight = 6;
        s.useMaskColor = useMask;
        s.maskColor = maskIn;
        const Painted out = PaintFace(s);
        QCOMPARE(out.state.maskColor, maskOut);
        const QRect r = out.state.pictureRect;
        QCOMPARE(r, QRect(12, 12, 6, 6));
        QCOMPARE(At(out.image, r.left(), r.top()) == (Rgb3{255, 0, 0}), redShown);
        QCOMPARE(At(out.image, r.left() + 3, r.top() + 3) == (Rgb3{0, 0, 255}), blueShown);
    }

    void bitmapCutAtScratchBox() {
        QImage bmp = Solid(QSize(100, 70), Qt::green);
        bmp.setPixelColor(0, 0, Qt::magenta);
        FaceState s = XpState(120, 90);
        s.picture = CommandPicture::FromBitmap(bmp);
        s.pictureWidth = 100;
        s.pictureHeight = 70;
        const Painted out = PaintFace(s);
        const QRect r = out.state.pictureRect;
        // Layout still uses the full 100 x 70 size, (120 - 100) / 2 = 10 and (90 - 70) / 2 = 10;
        // the cut affects drawing only.
        QCOMPARE(r.topLeft(), QPoint(10, 10));
        const Rgb3 green{0, 255, 0};
        // A bitmap is drawn up to 83 x 55 pixels: offsets 82 and 54 are the last ones painted, 83
        // and 55 already show the face behind.
        QCOMPARE(At(out.image, r.left() + 82, r.top() + 54), green);
        QVERIFY(At(out.image, r.left() + 83, r.top() + 30) != green);
        QVERIFY(At(out.image, r.left() + 30, r.top() + 55) != green);
        QVERIFY(At(out.image, r.left(), r.top()) != (Rgb3{255, 0, 255}));  // masked out
    }

    void pressedPictureOffset() {
        QImage bmp = Solid(QSize(4, 4), Qt::blue);
        bmp.setPixelColor(0, 0, Qt::white);
        FaceState s = XpState(30, 30);
        s.picture = CommandPicture::FromBitmap(bmp);
        s.pictureWidth = 4;
        s.pictureHeight = 4;
        s.useMaskColor = true;
        s.maskColor = Rgb(255, 255, 255);
        // The rectangle comes from the unpressed paint, as the reference from which the pressed
        // shift is measured.
        const QRect r = PaintFace(s).state.pictureRect;
        s.isPressed = true;
        const QImage pressed = PaintFace(s).image;
        // QRect::right() and bottom() are the last pixels inside, so one further is reached only
        // if the picture moved by one both ways. The next check shows that its old left column was
        // vacated.
        QCOMPARE(At(pressed, r.right() + 1, r.bottom() + 1), (Rgb3{0, 0, 255}));
        QVERIFY(At(pressed, r.left(), r.top() + 2) != (Rgb3{0, 0, 255}));
    }

    void disabledBitmapEmbossed() {
        QImage bmp = Solid(QSize(8, 8), Qt::white);
        // The temporary painter ends with this statement, so the bitmap is complete and no longer
        // being painted on when the picture is made from it.
        QPainter(&bmp).fillRect(2, 2, 4, 4, Qt::black);
        FaceState s = XpState(30, 30);
        s.enabled = false;
        s.picture = CommandPicture::FromBitmap(bmp);
        s.pictureWidth = 8;
        s.pictureHeight = 8;
        const Painted out = PaintFace(s);
        const QPoint o = out.state.pictureRect.topLeft();
        // The black square covers offsets 2 to 5 and is redrawn in shadow grey.
        QCOMPARE(At(out.image, o.x() + 3, o.y() + 3), (Rgb3{128, 128, 128}));
        // The highlight copy, one pixel down and right, covers 3 to 6; offset 6 is the strip that
        // the shadow does not hide.
        QCOMPARE(At(out.image, o.x() + 6, o.y() + 6), (Rgb3{255, 255, 255}));
        QCOMPARE(At(out.image, o.x() + 1, o.y() + 1), (Rgb3{231, 231, 224}));  // white is ground
        QCOMPARE(out.state.maskColor, OleColor(0));  // no mask colour when disabled
    }

    void iconsUseTheirOwnTransparencyAndResolution() {
        QPixmap one(16, 16);
        one.fill(Qt::transparent);
        // Only the left half is opaque, so the right half shows whether the icon's own
        // transparency is respected.
        QPainter(&one).fillRect(0, 0, 8, 16, Qt::red);
        QPixmap two(32, 32);
        // The two pixmaps have the same logical size but different colours, so the colour drawn
        // reveals which one was chosen.
        two.setDevicePixelRatio(2);
        two.fill(Qt::transparent);
        QPainter(&two).fillRect(0, 0, 8, 8, Qt::blue);  // 4 x 4 logical
        QIcon icon;
        icon.addPixmap(one);
        icon.addPixmap(two);
        FaceState s = XpState(40, 40);
        s.picture = CommandPicture::FromIcon(icon, QSize(16, 16));
        s.pictureWidth = 16;
        s.pictureHeight = 16;
        const Painted at1 = PaintFace(s, 1.0);
        const QRect r = at1.state.pictureRect;
        QCOMPARE(r, QRect(12, 12, 16, 16));
        QCOMPARE(At(at1.image, 13, 20), (Rgb3{255, 0, 0}));
        // x = 24 is offset 12 within the icon, in its clear half, so the gradient of row 20 must
        // appear unchanged.
        QCOMPARE(At(at1.image, 24, 20), Of(XPGradientLine(40, 20, false, Rgb(255, 255, 248))));
        const Painted at2 = PaintFace(s, 2.0);
        QCOMPARE(At(at2.image, 2 * 12 + 1, 2 * 12 + 1), (Rgb3{0, 0, 255}));
        // Logical (13, 20) is red in the first pixmap but clear in the second. Seeing the gradient
        // here rules out an enlarged copy of the low-resolution picture.
        QCOMPARE(At(at2.image, 2 * 13, 2 * 20),
                 Of(XPGradientLine(40, 20, false, Rgb(255, 255, 248))));

        s.enabled = false;
        const QImage disabled = PaintFace(s).image;
        const QColor c = disabled.pixelColor(13, 20);
        // The same spot was pure red when enabled, a channel spread of 255; a spread below 60 is
        // accepted as grey, because the exact shade is up to Qt's style.
        QVERIFY2(qAbs(c.red() - c.green()) < 60 && qAbs(c.red() - c.blue()) < 60,
                 qPrintable(c.name()));  // greyed
    }

    // Fills scale as fills: logical edge x falls on device edge round(x * dpr), so the logical
    // pixels tile the device pixels without gaps or overlaps, and each keeps its colour.
    void devicePixelRatios_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("1.5") << 1.5 << true;
        QTest::newRow("2") << 2.0 << true;
        QTest::newRow("2 pressed") << 2.0 << false;
    }
    void devicePixelRatios() {
        QFETCH(qreal, dpr);
        QFETCH(bool, hovered);
        FaceState s = XpState(75, 31);
        s.isHovered = hovered;
        s.isPressed = !hovered;
        const QImage base = PaintFace(s, 1.0).image;
        const QImage hi = PaintFace(s, dpr).image;
        // Sizes round up so that no part of the face is cut: at 1.5, 112.5 x 46.5 becomes 113 x
        // 47.
        QCOMPARE(hi.size(), QSize(qCeil(75 * dpr), qCeil(31 * dpr)));
        QCOMPARE(hi.devicePixelRatio(), dpr);
        QCOMPARE(hi.deviceIndependentSize().toSize(), QSize(75, 31));
        int mismatches = 0;
        // Device pixels only partly covered by the surface (the last ones at 1.5) are left out.
        for (int y = 0; y < qFloor(31 * dpr); ++y) {
            for (int x = 0; x < qFloor(75 * dpr); ++x) {
                const int lx = LogicalOf(x, dpr);
                const int ly = LogicalOf(y, dpr);
                // No caption or picture is set: this face consists of fills alone, so an exact
                // match is possible. Mismatches are counted instead of compared one by one, which
                // reports a single total.
                if (hi.pixel(x, y) != base.pixel(lx, ly)) {
                    ++mismatches;
                }
            }
        }
        QCOMPARE(mismatches, 0);
        QCOMPARE(AtLogical(hi, 37, 1), At(base, 37, 1));
    }

    // The control prepares its one state at every paint: a second preparation must settle
    // nothing new, and drawing must not depend on how often it ran.
    void preparingAgainChangesNothing() {
        QImage bmp = Solid(QSize(6, 6), Qt::blue);
        bmp.setPixelColor(0, 0, Qt::red);
        FaceState s = XpState(90, 31);
        s.caption = QStringLiteral("&Рассчитать");
        s.picture = CommandPicture::FromBitmap(bmp);
        s.pictureWidth = 6;
        s.pictureHeight = 6;
        s.picturePosition = 2;
        s.isHovered = true;
        PrepareForPaint(s);
        // A copy of the settled state, taken before the second preparation, serves both for
        // comparing fields and for a second rendering.
        const FaceState once = s;
        PrepareForPaint(s);
        QCOMPARE(s.textRect, once.textRect);
        QCOMPARE(s.pictureRect, once.pictureRect);
        // Pixel (0, 0) of the bitmap is still the source of the mask after two preparations.
        QCOMPARE(s.maskColor, Rgb(255, 0, 0));
        QCOMPARE(s.xpColorHover, kXPDefaultColorHover);
        QCOMPARE(RenderFace(s), RenderFace(once));
        // An unknown side leaves the picture where the last paint put it.
        s.picturePosition = 9;
        PrepareForPaint(s);
        // The kept rectangle is the one computed for position 2, which makes the previous state an
        // input to the next preparation.
        QCOMPARE(s.pictureRect, once.pictureRect);
    }

    void emptySurfaceDrawsNothing() {
        FaceState s = XpState(0, 0);
        // A size of zero must neither skip the settling of colours nor yield a null image, so
        // callers get a usable result without a special case.
        const Painted out = PaintFace(s);
        QCOMPARE(out.state.xpColorHover, kXPDefaultColorHover);
        QVERIFY(!out.image.isNull());
    }
};

QTEST_MAIN(TestCommandFace)
#include "tst_command_face.moc"
