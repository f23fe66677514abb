/*
 * Exercises the slider in two layers: first the pure thumb arithmetic of slider_math, then the
 * Slider widget and its pictures. Tests of input build a Rig, bring it to a known value, act
 * through keys, presses, drags or the accessibility interface, and then check Value, the thumb
 * position in twips and the signals the Rig collected. Drawing tests render into an image and
 * compare pixels with system colours. Accessibility announcements reach file-level lists through
 * observers that a test installs and puts back itself, while init resets the system colours before
 * each test.
 */
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QBitmap>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <climits>
#include <cmath>

#include "accessible_events.h"
#include "panel3d.h"
#include "slider.h"
#include "slider_accessible.h"
#include "slider_art.h"
#include "syscolors.h"

using namespace Qt::StringLiterals;

using namespace controls;

namespace {

// Thumb positions are compared in hundredths of a twip.
int Hundredths(float twips) {
    // Widening to double before the multiplication keeps the float's own value, and lround goes to
    // the nearest whole number, so 920.9302 becomes 92093. Positions can then be compared as exact
    // integers, without a floating-point tolerance.
    return static_cast<int>(std::lround(static_cast<double>(twips) * 100));
}

// A window that records the keys the slider passes on.
class Host : public QWidget {
public:
    QList<int> keys;

protected:
    // A key press travels from the slider to its parent only while the slider leaves the event
    // ignored, so an entry here proves that the key was not consumed. Modifier keys pressed on
    // their own are recorded too.
    void keyPressEvent(QKeyEvent* e) override { keys.append(e->key()); }
};

// A slider of the given width in a shown window, with Max and Min written as a host does.
struct Rig {
    // Owns the slider through Qt parenting, so nothing in the Rig deletes it.
    Host host;
    Slider* slider;
    QList<int> scrolls;
    QStringList changes;

    // The width fixes the twip scale of a test: at 15 twips to the pixel, 374 px gives S = 5610
    // and 293 px gives S = 4395.
    Rig(int widthPixels, int min, int max) {
        // The host is wider than the slider, so a drag past the right end still lands in the
        // window: 374 px makes a host of 774 px, and the drag test goes to x = 600.
        host.resize(widthPixels + 400, 40);
        slider = new Slider(&host);
        slider->setGeometry(0, 0, widthPixels, 13);
        // Scroll hands out its int by reference, so a handler may change it; this one only reads.
        // Qt calls slots in the order of connection, so the value is recorded before a handler
        // that a test adds later can assign to it.
        QObject::connect(slider, &Slider::Scroll, slider, [this](int& v) { scrolls.append(v); });
        QObject::connect(slider, &Slider::PropertyChanged, slider,
                         [this](const QString& name) { changes.append(name); });
        slider->setMax(max);
        slider->setMin(min);
        // Setting the range announces Max and Min, so the list is emptied here; otherwise each
        // expectation on changes would have to begin with those two names.
        changes.clear();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
    }
    // Brings the slider to a start value and drops what that write itself reported, so later
    // checks see only the action under test. The value is not clamped, which lets tests start from
    // 500 or -7 on a range of 5 to 90.
    void Write(int value) {
        slider->setValue(value);
        scrolls.clear();
        changes.clear();
    }
    QWidget* Thumb() const {
        // The extra pixel steps just inside the thumb's left edge: at 920.93 twips the thumb
        // starts at pixel 61 and the probe is at 62. Row 0 lies above the track, which begins at y
        // = 5, so the track cannot be hit instead.
        return slider->childAt(QPoint(TwipsToPixel(slider->ThumbLeft()) + 1, 0));
    }
    // The nearest pixel counts: 5218.60 / 15 = 347.9 gives 348, where plain truncation would give
    // 347.
    static int TwipsToPixel(float twips) { return static_cast<int>(std::lround(twips / 15.0)); }
    // A press at a point of the control, delivered to whatever is on top there.
    void PressAt(QPoint p, Qt::MouseButton button) {
        // childAt returns null where no child covers the point, which here means the bare surface
        // above or below the track. The slider itself then receives the press.
        QWidget* target = slider->childAt(p);
        if (target == nullptr) {
            target = slider;
        }
        // QTest expects positions in the target's own coordinates. The point is worked out once,
        // before the press, and serves for the release as well.
        const QPoint local = target->mapFrom(slider, p);
        QTest::mousePress(target, button, {}, local);
        QTest::mouseRelease(target, button, {}, local);
    }
    // Press the thumb, move the pointer to control x, release.
    void DragTo(int x) {
        QWidget* thumb = Thumb();
        // Local x = 9 is 135 twips, the same distance that DragThumb puts between the pointer and
        // the thumb's left edge (1000 gives 865), so the grip adds no offset of its own.
        QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(9, 6));
        // Local coordinates shift along with the thumb. The move is mapped while the thumb is
        // still at its old place; the release below is mapped again because the move has shifted
        // it, and reusing the first point would release at a different control x.
        QTest::mouseMove(thumb, thumb->mapFrom(slider, QPoint(x, 6)));
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, thumb->mapFrom(slider, QPoint(x, 6)));
    }
    QImage Render(qreal dpr = 1.0) const {
        // The size is scaled and then rounded: at ratio 1.5 a slider of 374 x 13 gives 561 x 20
        // device pixels. With the ratio set on the image before painting, the painter keeps
        // working in logical units.
        QImage image((QSizeF(slider->size()) * dpr).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(dpr);
        // A new QImage has undefined content. After this fill, a spot the slider leaves unpainted
        // stays magenta and stands out in a comparison.
        image.fill(Qt::magenta);
        slider->render(&image);
        return image;
    }
};

// Looks the colour up at each call, so it follows a SetSystemColorValue made earlier in the same
// test.
QColor Sys(int index) { return ToQColor(SystemColor(index)); }

// The observers are plain functions that capture nothing, so what they hear lands in file-level
// variables. A test has to clear its list before it starts to listen.
QList<int> g_valueEvents;

// What assistive tools are told of one object, in order: "value 21", "description 21 год".
QObject* g_announcedObject = nullptr;
// Both recorders below append to this one list, which is what lets a test check that a value is
// announced before its description.
QStringList g_announcements;

void RecordValueAnnouncement(QAccessibleValueChangeEvent* e) {
    // Other objects are ignored, so g_announcedObject has to be set before the action under test.
    if (e->object() == g_announcedObject)
        g_announcements << QStringLiteral("value ") + e->value().toString();
}

void RecordDescriptionAnnouncement(QObject* object, const QString& text) {
    if (object == g_announcedObject) g_announcements << QStringLiteral("description ") + text;
}

// Unlike the recorder above it does not filter by object, so it suits tests in which a single
// slider changes. The number is the one announced, with any accessible scale already applied.
void RecordValueEvent(QAccessibleValueChangeEvent* e) {
    QCOMPARE(e->type(), QAccessible::ValueChanged);
    g_valueEvents.append(e->value().toInt());
}

}  // namespace

class TestSlider : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row, so colours changed by
    // fillLine or crispAtHighDensity do not carry over into the next one.
    void init() { ResetSystemColors(); }

    // ---- the arithmetic ----

    void placeThumb_data() {
        QTest::addColumn<double>("S");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("afterDrag");  // divisor Max - Min, else Max - Min + 1
        QTest::addColumn<int>("left");        // hundredths of a twip
        // A write divides by Max - Min + 1: (20 - 5) x (5610 - 330) / 86 = 920.93. S - 330 is the
        // travel in the rows below as well.
        QTest::newRow("write 20") << 5610.0 << 5 << 90 << 20 << false << 92093;
        QTest::newRow("write Min: computed 0 goes to 30")
            << 5610.0 << 5 << 90 << 5 << false << 3000;
        // With the divisor 86 a written Max stops short of the end, at 85 x 5280 / 86 = 5218.60.
        // The drag divisor 85 in the next row gives the full 5280.
        QTest::newRow("write Max") << 5610.0 << 5 << 90 << 90 << false << 521860;
        QTest::newRow("drag to Max") << 5610.0 << 5 << 90 << 90 << true << 528000;
        QTest::newRow("press snap 18") << 5610.0 << 5 << 90 << 18 << true << 80753;
        // The value passed in is one above Max: 296 x 4065 / 295 = 4078.78. That is still under
        // the right limit of 4395 - 285 - 30 = 4080, so it is not cut.
        QTest::newRow("drag past Max snaps on") << 4395.0 << 5 << 300 << 301 << true << 407878;
        // R is S - 285 - 30 = 5295. The formula would give 495 x 5280 / 86, far beyond it, so the
        // limit applies.
        QTest::newRow("above Max stands at R") << 5610.0 << 5 << 90 << 500 << false << 529500;
        QTest::newRow("below Min stands at 30") << 5610.0 << 5 << 90 << -7 << false << 3000;
        // Here R = 300 - 285 - 30 = -15 lies to the left of the lower limit 30. Expecting -15
        // fixes the order of the two limits: the right one has the last word.
        QTest::newRow("too narrow: R wins") << 300.0 << 5 << 90 << 50 << false << -1500;
        QTest::newRow("Max = Min, write") << 5610.0 << 7 << 7 << 8 << false << 528000;
        // The divisor is 0 in this row, and the expected answer is the left limit of 30.
        QTest::newRow("Max = Min, drag: no division") << 5610.0 << 7 << 7 << 8 << true << 3000;
        // The divisor is 3 - 9 + 1 = -5, so 11 x 5280 / -5 is negative and the thumb ends at the
        // left limit.
        QTest::newRow("Max < Min") << 5610.0 << 9 << 3 << 20 << false << 3000;
        // The divisor is 2^32 here, so Max lands a tiny fraction under 5280 and rounds to 5280.00
        // in hundredths.
        QTest::newRow("full 32-bit range")
            << 5610.0 << INT_MIN << INT_MAX << INT_MAX << false << 528000;
        QTest::newRow("full 32-bit range, Min")
            << 5610.0 << INT_MIN << INT_MAX << INT_MIN << true << 3000;
    }
    void placeThumb() {
        QFETCH(double, S);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, value);
        QFETCH(bool, afterDrag);
        QFETCH(int, left);
        // Max is widened to double before the subtraction. In int arithmetic INT_MAX - INT_MIN
        // would overflow; in double it is exactly 4294967295.
        const double divisor = static_cast<double>(max) - min + (afterDrag ? 0 : 1);
        QCOMPARE(Hundredths(slider_math::PlaceThumb(S, 285, min, max, value, divisor)), left);
    }

    void dragThumb_data() {
        QTest::addColumn<double>("S");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<float>("pointer");
        QTest::addColumn<int>("left");  // hundredths
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("placed");  // hundredths
        // The left edge is 1000 - 135 = 865. Mapped back, 865 x 85 / 5280 = 13.93 is cut to 13, so
        // the value is 5 + 13 = 18, and the thumb then snaps to 13 x 5280 / 85 = 807.53.
        QTest::newRow("press at 1000") << 5610.0 << 5 << 90 << 1000.f << 86500 << 18 << 18 << 80753;
        // Five twips further, 870 x 85 / 5280 = 14.006 just passes the next step, hence 19.
        QTest::newRow("press at 1005") << 5610.0 << 5 << 90 << 1005.f << 87000 << 19 << 19 << 86965;
        QTest::newRow("fully right")
            << 5610.0 << 5 << 90 << 99999.f << 529500 << 90 << 90 << 528000;
        QTest::newRow("fully left") << 5610.0 << 5 << 90 << -500.f << 3000 << 5 << 5 << 3000;
        // The thumb cannot go left of 30, and 30 x 295 / 4065 = 2.18 is cut to 2, so the leftmost
        // spot already means 5 + 2 = 7. In the narrower range above, the same 30 is only 0.48 of a
        // step and gives Min.
        QTest::newRow("leftmost maps 30, not 0")
            << 4395.0 << 5 << 300 << 0.f << 3000 << 7 << 7 << 3000;
        // 4080 x 295 / 4065 = 296.09 gives a raw 301. The value is held to Max, but the snap
        // position comes from the raw number: 301 gives 4078.78, where 300 would give 4065.
        QTest::newRow("right end overshoots Max")
            << 4395.0 << 5 << 300 << 99999.f << 408000 << 301 << 300 << 407878;
        QTest::newRow("Max = Min") << 5610.0 << 7 << 7 << 1000.f << 86500 << 7 << 7 << 3000;
        // Raw 5 is above Max and below Min at once, and the value is expected to end at Min, so
        // Min has the last word when the range is reversed.
        QTest::newRow("Max < Min stays at Min")
            << 5610.0 << 9 << 3 << 3000.f << 286500 << 5 << 9 << 3000;
        // The left edge 5295 exceeds the travel of 5280, so the mapped number is larger than
        // INT_MAX. It has to saturate, because converting an out-of-range double to int is
        // undefined in C++.
        QTest::newRow("full range saturates")
            << 5610.0 << INT_MIN << INT_MAX << 99999.f << 529500 << INT_MAX << INT_MAX << 528000;
    }
    void dragThumb() {
        QFETCH(double, S);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(float, pointer);
        QFETCH(int, left);
        QFETCH(int, raw);
        QFETCH(int, value);
        QFETCH(int, placed);
        const slider_math::DragStep step = slider_math::DragThumb(S, 285, min, max, pointer);
        // The other fields are compared only once the step reports that it mapped something; the
        // next test covers the case in which it does not.
        QVERIFY(step.mapped);
        QCOMPARE(Hundredths(step.thumbLeft), left);
        QCOMPARE(step.rawValue, raw);
        QCOMPARE(step.value, value);
        QCOMPARE(Hundredths(step.placedLeft), placed);
    }

    void dragThumbOnATooNarrowControlMapsNothing_data() {
        QTest::addColumn<double>("S");
        // At S = 330 the travel S - 330 is zero, so a pointer position cannot be turned into a
        // value by division. At S = 0 it is negative.
        QTest::newRow("330") << 330.0;
        QTest::newRow("0") << 0.0;
    }
    void dragThumbOnATooNarrowControlMapsNothing() {
        QFETCH(double, S);
        QVERIFY(!slider_math::DragThumb(S, 285, 5, 90, 200.f).mapped);
    }

    // ---- the widget ----

    void creationState() {
        Slider s;
        s.resize(374, 13);
        QCOMPARE(s.Max(), 0);
        QCOMPARE(s.Min(), 0);
        QCOMPARE(s.Value(), 0);
        QVERIFY(s.Enable());
        QCOMPARE(s.Cursor(), short(99));
        // 870 twips are pixel 58, which the geometry check at the end repeats. The fill line
        // begins at 495, apart from the thumb; once a value is written the two coincide, as
        // writeValue checks.
        QCOMPARE(s.ThumbLeft(), 870.f);
        QCOMPARE(s.FillLineX1(), 495.f);
        QCOMPARE(s.FillLineColor(), SystemColor(kColorAppWorkspace));
        QVERIFY(!s.FocusFrameVisible());
        QVERIFY(s.ThumbShowsEnabledPicture());
        s.show();  // a hidden widget's children are laid out when it is shown
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        QCOMPARE(s.Track()->geometry(), QRect(0, 5, 374, 4));
        const EtchedLine& fill = s.Track()->ExtraLine(0);
        QCOMPARE(QList<float>({fill.X1, fill.Y1, fill.X2, fill.Y2}),
                 QList<float>({495, 30, 15, 30}));
        QCOMPARE(s.Track()->ExtraLineWidth(0), 2);
        QVERIFY(s.focusPolicy() & Qt::TabFocus);
        QVERIFY(s.focusPolicy() & Qt::ClickFocus);
        QWidget* thumb = s.childAt(60, 0);
        QVERIFY(thumb != nullptr && thumb != s.Track());
        QCOMPARE(thumb->geometry(), QRect(58, 0, 19, 13));
        QCOMPARE(thumb->focusPolicy(), Qt::NoFocus);
    }

    void propertiesByName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("Max") << "Max" << QVariant(90);
        QTest::newRow("Min") << "Min" << QVariant(5);
        QTest::newRow("Value") << "Value" << QVariant(20);
        QTest::newRow("Value from text") << "Value" << QVariant(QStringLiteral("42"));
        QTest::newRow("Enable") << "Enable" << QVariant(false);
        QTest::newRow("Cursor") << "Cursor" << QVariant::fromValue<short>(2);
    }
    void propertiesByName() {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        Rig rig(374, 5, 90);
        // setProperty returns true only for a property declared in the meta-object whose type
        // accepts the value, so a renamed property or a changed type fails here.
        QVERIFY(rig.slider->setProperty(name.toLatin1().constData(), value));
        // Comparing as text lets the row that writes the string 42 match the integer that is read
        // back.
        QCOMPARE(rig.slider->property(name.toLatin1().constData()).toString(), value.toString());
        // One write gives exactly one notification, under the property's own name. A write by the
        // host does not raise Scroll.
        QCOMPARE(rig.changes, QStringList{name});
        QVERIFY(rig.scrolls.isEmpty());
    }

    void writingMaxOrMinLeavesTheThumb() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        rig.slider->setMax(10);  // Value now out of range
        rig.slider->setMin(50);
        // A new range does not place the thumb again. It stays where 20 stood in the range 5 to
        // 90, and Value stays 20 although it now lies outside both bounds.
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 92093);
        QCOMPARE(rig.slider->Value(), 20);
        QCOMPARE(rig.changes, (QStringList{u"Max"_s, u"Min"_s}));
    }

    void writeValue_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("left");  // hundredths
        QTest::addColumn<int>("pixel");
        QTest::newRow("20") << 20 << 92093 << 61;
        QTest::newRow("Min") << 5 << 3000 << 2;
        QTest::newRow("Max") << 90 << 521860 << 348;
        QTest::newRow("above Max, unclamped") << 500 << 529500 << 353;
        QTest::newRow("below Min, unclamped") << -7 << 3000 << 2;
    }
    void writeValue() {
        QFETCH(int, value);
        QFETCH(int, left);
        QFETCH(int, pixel);
        Rig rig(374, 5, 90);  // S = 5610
        rig.slider->setValue(value);
        QCOMPARE(rig.slider->Value(), value);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), left);
        // The fill line ends at the thumb's left edge, so a write has to move both together.
        QCOMPARE(Hundredths(rig.slider->FillLineX1()), left);
        // The child found at the expected pixel must also start there, which checks that the thumb
        // widget itself moved and not just the stored twips.
        QCOMPARE(rig.slider->childAt(pixel, 0)->x(), pixel);
        QCOMPARE(rig.changes, QStringList{u"Value"_s});
        QVERIFY(rig.scrolls.isEmpty());
    }

    void keys_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("left");  // hundredths; -1: the thumb stays
        QTest::addColumn<bool>("scrolls");
        const Qt::KeyboardModifiers none;
        // A key places the thumb with the divisor of a write, 86: 16 x 5280 / 86 = 982.33.
        QTest::newRow("Right") << 20 << int(Qt::Key_Right) << none << 21 << 98233 << true;
        QTest::newRow("Left") << 20 << int(Qt::Key_Left) << none << 19 << 85953 << true;
        // At a bound the value cannot move, yet Scroll and PropertyChanged are still expected, so
        // listeners must cope with an unchanged value.
        QTest::newRow("Left at Min") << 5 << int(Qt::Key_Left) << none << 5 << 3000 << true;
        QTest::newRow("Right at Max") << 90 << int(Qt::Key_Right) << none << 90 << 521860 << true;
        // Right checks the upper bound and Left the lower one. From 500, Right gives 501 and is
        // brought to 90, while Left gives 499 and keeps it; from -7 it is the other way round,
        // with Left going to 5 and Right to -6.
        QTest::newRow("Right above Max")
            << 500 << int(Qt::Key_Right) << none << 90 << 521860 << true;
        QTest::newRow("Left above Max")
            << 500 << int(Qt::Key_Left) << none << 499 << 529500 << true;
        QTest::newRow("Left below Min") << -7 << int(Qt::Key_Left) << none << 5 << 3000 << true;
        QTest::newRow("Right below Min") << -7 << int(Qt::Key_Right) << none << -6 << 3000 << true;
        QTest::newRow("Shift+Right")
            << 20 << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 21 << 98233
            << true;
        QTest::newRow("Ctrl+Left")
            << 20 << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ControlModifier) << 19 << 85953
            << true;
        for (int key :
             {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_Home), int(Qt::Key_End),
              int(Qt::Key_PageUp), int(Qt::Key_PageDown), int(Qt::Key_Space), int(Qt::Key_Plus)}) {
            QTest::addRow("other key %x", key) << 20 << key << none << 20 << -1 << false;
        }
    }
    void keys() {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, value);
        QFETCH(int, left);
        QFETCH(bool, scrolls);
        Rig rig(374, 5, 90);
        rig.Write(start);
        const float before = rig.slider->ThumbLeft();
        rig.slider->setFocus();
        QTest::keyClick(rig.slider, Qt::Key(key), modifiers);
        QCOMPARE(rig.slider->Value(), value);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), left < 0 ? Hundredths(before) : left);
        QCOMPARE(rig.scrolls, scrolls ? QList<int>{value} : QList<int>{});
        QCOMPARE(rig.changes, scrolls ? QStringList{u"Value"_s} : QStringList{});
        QVERIFY(!rig.host.keys.isEmpty());  // not consumed (a modifier may come first)
        QCOMPARE(rig.host.keys.last(), key);
    }

    void presses_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("value");  // -1: nothing happens
        QTest::addColumn<int>("left");   // hundredths
        // 990 twips maps as 1000 does (thumb 855 -> 18); 1005 is the next whole pixel.
        QTest::newRow("track, 66 px") << QPoint(66, 6) << Qt::LeftButton << 18 << 80753;
        QTest::newRow("track, 67 px") << QPoint(67, 7) << Qt::LeftButton << 19 << 86965;
        QTest::newRow("surface above the track") << QPoint(66, 1) << Qt::LeftButton << 18 << 80753;
        QTest::newRow("surface below the track") << QPoint(67, 12) << Qt::LeftButton << 19 << 86965;
        QTest::newRow("track far left") << QPoint(0, 6) << Qt::LeftButton << 5 << 3000;
        QTest::newRow("track, right button") << QPoint(66, 6) << Qt::RightButton << -1 << 0;
        QTest::newRow("track, middle button") << QPoint(66, 6) << Qt::MiddleButton << -1 << 0;
        QTest::newRow("surface, right button") << QPoint(66, 1) << Qt::RightButton << -1 << 0;
        // Pixel 310 is inside the thumb's 307 .. 325. A press there only takes hold of the thumb,
        // and without a move nothing is reported.
        QTest::newRow("on the thumb: no jump") << QPoint(310, 6) << Qt::LeftButton << -1 << 0;
    }
    void presses() {
        QFETCH(QPoint, at);
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, value);
        QFETCH(int, left);
        Rig rig(374, 5, 90);
        // 75 x 5280 / 86 = 4604.65. Starting this far right keeps the thumb clear of the points
        // near the left end that the rows press.
        rig.Write(80);  // thumb at 4604.65 twips, pixels 307 .. 325
        rig.PressAt(at, button);
        if (value < 0) {
            QCOMPARE(rig.slider->Value(), 80);
            QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 460465);
            QVERIFY(rig.scrolls.isEmpty());
        } else {
            QCOMPARE(rig.slider->Value(), value);
            QCOMPARE(Hundredths(rig.slider->ThumbLeft()), left);
            QCOMPARE(rig.scrolls, QList<int>{value});
        }
        QVERIFY(rig.changes.isEmpty());  // a press sends no notification
    }

    void dragFullyRightThenRightKey() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        rig.DragTo(600);
        QCOMPARE(rig.slider->Value(), 90);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 528000);
        // The press on the thumb and the release add no Scroll; the single move does.
        QCOMPARE(rig.scrolls, QList<int>{90});
        QVERIFY(rig.changes.isEmpty());
        rig.scrolls.clear();
        rig.slider->setFocus();
        // The key takes 91 back to 90 and places the thumb as a write does, so it steps back from
        // 5280 to 5218.60 although the value is unchanged.
        QTest::keyClick(rig.slider, Qt::Key_Right);
        QCOMPARE(rig.slider->Value(), 90);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 521860);
        QCOMPARE(rig.scrolls, QList<int>{90});
    }

    void dragOnAWideRange() {
        Rig rig(293, 5, 300);  // S = 4395
        rig.Write(150);
        rig.DragTo(-100);
        QCOMPARE(rig.slider->Value(), 7);  // only a key or a write reaches 5 and 6
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 3000);
        rig.scrolls.clear();
        rig.DragTo(500);
        QCOMPARE(rig.slider->Value(), 300);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 407878);
        QCOMPARE(rig.scrolls, QList<int>{300});
    }

    void everyDragStepScrolls() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        QWidget* thumb = rig.Thumb();
        QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(9, 6));
        for (int i = 0; i < 3; ++i) {
            // The point is local to the thumb, so it stays under the grip even if the thumb snaps
            // to another step. Scroll is expected once for each move event, with none for the
            // press or the release.
            QTest::mouseMove(thumb, QPoint(9, 6));  // the pointer keeps still over the thumb
        }
        QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(9, 6));
        QCOMPARE(rig.scrolls.size(), 3);
    }

    void movesWithoutTheLeftButtonAloneDoNothing_data() {
        QTest::addColumn<QList<Qt::MouseButton>>("held");
        QTest::newRow("right") << QList<Qt::MouseButton>{Qt::RightButton};
        QTest::newRow("left and right") << QList<Qt::MouseButton>{Qt::LeftButton, Qt::RightButton};
        QTest::newRow("middle") << QList<Qt::MouseButton>{Qt::MiddleButton};
    }
    void movesWithoutTheLeftButtonAloneDoNothing() {
        QFETCH(QList<Qt::MouseButton>, held);
        Rig rig(374, 5, 90);
        rig.Write(20);
        QWidget* thumb = rig.Thumb();
        // The listed buttons go down one after the other and stay down during the move, so the
        // second row has left and right held together. Left must be the only button held for a
        // drag to start.
        for (Qt::MouseButton b : held) QTest::mousePress(thumb, b, {}, QPoint(9, 6));
        QTest::mouseMove(thumb, QPoint(200, 6));
        for (Qt::MouseButton b : held) QTest::mouseRelease(thumb, b, {}, QPoint(200, 6));
        QCOMPARE(rig.slider->Value(), 20);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 92093);
        QVERIFY(rig.scrolls.isEmpty());
    }

    void scrollHandlerCanAssignTheValue() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        // Runs after the Rig's own recorder. What it leaves in the reference becomes the stored
        // Value, but the thumb has already been placed for the value that was announced.
        QObject::connect(rig.slider, &Slider::Scroll, rig.slider, [](int& v) { v = 42; });
        rig.slider->setFocus();
        QTest::keyClick(rig.slider, Qt::Key_Right);
        QCOMPARE(rig.slider->Value(), 42);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 98233);  // still where 21 put it
        // 4500 - 135 = 4365 maps to 75, and the thumb snaps to 70 x 5280 / 85 = 4348.24 while the
        // handler turns the value into 42.
        rig.PressAt(QPoint(300, 6), Qt::LeftButton);
        QCOMPARE(rig.slider->Value(), 42);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 434824);  // where 75 put it
    }

    void disabledTakesNoInput() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        rig.slider->setEnable(false);
        rig.slider->setFocus();
        QVERIFY(!rig.slider->hasFocus());
        QTest::keyClick(rig.slider, Qt::Key_Right);
        rig.PressAt(QPoint(66, 6), Qt::LeftButton);
        rig.PressAt(QPoint(66, 1), Qt::LeftButton);
        rig.DragTo(300);
        // This call bypasses Qt's event delivery, which withholds mouse and key input from a
        // disabled widget, so the slider has to check its own state here.
        rig.slider->MoveByUser(60);
        QCOMPARE(rig.slider->Value(), 20);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 92093);
        QVERIFY(rig.scrolls.isEmpty());
        rig.slider->setEnable(true);
        rig.PressAt(QPoint(300, 6), Qt::LeftButton);  // 4500 twips: thumb 4365 -> 75
        QCOMPARE(rig.scrolls, QList<int>{75});
    }

    void resizeKeepsTheThumb() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        rig.slider->resize(500, 13);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 92093);
        QCOMPARE(rig.slider->Track()->width(), 500);
        // The track's lines follow the new width at once, 500 x 15 = 7500 twips, while the thumb
        // waits for the next placement.
        QCOMPARE(rig.slider->Track()->Line(2).X2, 7500.f);
        rig.slider->setValue(20);  // the next placement uses the new S = 7500
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), Hundredths(float(7170.0 * 15 / 86)));
    }

    void focusFrame() {
        Rig rig(374, 5, 90);
        // Parks the thumb at pixels 307 .. 325, away from the pixels of the frame that are probed
        // below.
        rig.Write(80);
        // Showing the window may already have given the slider the focus, so the test starts by
        // taking it away.
        rig.slider->clearFocus();
        QVERIFY(!rig.slider->FocusFrameVisible());
        // A click on the thumb focuses the control: it is one focus stop.
        QTest::mousePress(rig.Thumb(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(rig.Thumb(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(rig.slider->hasFocus());
        QVERIFY(rig.slider->FocusFrameVisible());
        const QImage image = rig.Render();
        const QColor dot = Sys(kColorBtnShadow);
        const QColor face = Sys(kColorBtnFace);
        // Dots stand where x + y is even: (0, 0), (2, 0) and (0, 12) are dots, while (1, 0) and
        // (1, 12) show the face.
        QCOMPARE(image.pixelColor(0, 0), dot);
        QCOMPARE(image.pixelColor(1, 0), face);
        QCOMPARE(image.pixelColor(2, 0), dot);
        QCOMPARE(image.pixelColor(0, 12), dot);
        QCOMPARE(image.pixelColor(1, 12), face);
        QCOMPARE(image.pixelColor(373, 1), dot);  // 373 + 1 is even
        QCOMPARE(image.pixelColor(373, 2), face);
        QCOMPARE(image.pixelColor(0, 2), dot);
        QCOMPARE(image.pixelColor(100, 3), face);  // nothing inside the frame
        rig.slider->clearFocus();
        QVERIFY(!rig.slider->FocusFrameVisible());
        QCOMPARE(rig.Render().pixelColor(0, 0), face);
        // Called directly, the handlers switch the frame on and off without any change of the real
        // keyboard focus.
        rig.slider->UserControl_GotFocus();
        QVERIFY(rig.slider->FocusFrameVisible());
        rig.slider->UserControl_LostFocus();
        QVERIFY(!rig.slider->FocusFrameVisible());
    }

    void fillLine_data() {
        QTest::addColumn<QList<bool>>("enableWrites");
        QTest::addColumn<int>("systemColour");
        QTest::addColumn<bool>("enabledPicture");
        // The first write to Enable changes the fill colour for good: until then it is
        // AppWorkspace, afterwards BtnShadow or BtnFace. Even writing true over the initial true
        // counts, as the next row shows.
        QTest::newRow("never written") << QList<bool>{} << int(kColorAppWorkspace) << true;
        QTest::newRow("Enable = true") << QList<bool>{true} << int(kColorBtnShadow) << true;
        QTest::newRow("Enable = false") << QList<bool>{false} << int(kColorBtnFace) << false;
        QTest::newRow("off, then on") << QList<bool>{false, true} << int(kColorBtnShadow) << true;
    }
    void fillLine() {
        QFETCH(QList<bool>, enableWrites);
        QFETCH(int, systemColour);
        QFETCH(bool, enabledPicture);
        // Distinct values, so that each colour is told apart.
        SetSystemColorValue(kColorAppWorkspace, Rgb(0, 90, 160));
        SetSystemColorValue(kColorBtnShadow, Rgb(100, 50, 20));
        Rig rig(374, 5, 90);
        rig.Write(20);  // thumb at pixel 61
        for (bool e : enableWrites) rig.slider->setEnable(e);
        QCOMPARE(rig.slider->FillLineColor(), SystemColor(systemColour));
        QCOMPARE(rig.slider->ThumbShowsEnabledPicture(), enabledPicture);
        const QImage image = rig.Render();
        const QColor fill = Sys(systemColour);
        // Column 0 belongs to the track's left edge and the thumb begins at 61, so the fill alone
        // occupies columns 1 to 60.
        for (int x = 1; x < 61; ++x) {
            QCOMPARE(image.pixelColor(x, 6), fill);
            QCOMPARE(image.pixelColor(x, 7), fill);
        }
        QCOMPARE(image.pixelColor(0, 6), Sys(kColorBtnShadow));      // the track's left edge
        QCOMPARE(image.pixelColor(10, 5), Sys(kColorBtnShadow));     // top edge
        QCOMPARE(image.pixelColor(10, 8), Sys(kColorBtnHighlight));  // bottom edge
        QCOMPARE(image.pixelColor(90, 6), Sys(kColorBtnFace));       // right of the thumb: no fill
        // The thumb stands at 61 with the picture of its state.
        const QImage thumb = slider_art::ThumbImage(enabledPicture);
        QCOMPARE(image.copy(61, 0, 19, 13), thumb);
    }

    void cursorCodes_data() {
        QTest::addColumn<short>("code");
        QTest::addColumn<Qt::CursorShape>("shape");
        QTest::newRow("default") << short(0) << Qt::ArrowCursor;
        QTest::newRow("arrow") << short(1) << Qt::ArrowCursor;
        QTest::newRow("cross") << short(2) << Qt::CrossCursor;
        QTest::newRow("I-beam") << short(3) << Qt::IBeamCursor;
        QTest::newRow("NE-SW") << short(6) << Qt::SizeBDiagCursor;
        QTest::newRow("N-S") << short(7) << Qt::SizeVerCursor;
        QTest::newRow("NW-SE") << short(8) << Qt::SizeFDiagCursor;
        QTest::newRow("W-E") << short(9) << Qt::SizeHorCursor;
        QTest::newRow("up arrow") << short(10) << Qt::UpArrowCursor;
        QTest::newRow("hourglass") << short(11) << Qt::WaitCursor;
        QTest::newRow("no drop") << short(12) << Qt::ForbiddenCursor;
        QTest::newRow("arrow and hourglass") << short(13) << Qt::BusyCursor;
        QTest::newRow("what's this") << short(14) << Qt::WhatsThisCursor;
        QTest::newRow("size all") << short(15) << Qt::SizeAllCursor;
        QTest::newRow("unknown") << short(-3) << Qt::ArrowCursor;
        QTest::newRow("own hand") << short(99) << Qt::BitmapCursor;
    }
    void cursorCodes() {
        QFETCH(short, code);
        QFETCH(Qt::CursorShape, shape);
        Slider s;
        // Moves the code away from its initial 99 first. Without this step the row for 99 would
        // pass even if setCursorCode did nothing.
        s.setCursorCode(77);
        s.setCursorCode(code);
        QCOMPARE(s.Cursor(), code);
        QCOMPARE(s.cursor().shape(), shape);
        if (shape == Qt::BitmapCursor) {
            QCOMPARE(s.cursor().hotSpot(), QPoint(6, 0));
        }
    }

    void handCursor() {
        const QImage hand = slider_art::HandCursorImage();
        QCOMPARE(hand.size(), QSize(32, 32));
        QCOMPARE(hand.pixelColor(6, 0), QColor(Qt::black));  // the fingertip holds the hot spot
        QCOMPARE(hand.pixelColor(6, 3), QColor(Qt::white));
        QCOMPARE(hand.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(hand.pixelColor(31, 31).alpha(), 0);
        int white = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor c = hand.pixelColor(x, y);
                // A cursor made of a bitmap and a mask has one bit in each, so it can show
                // transparent, black and white but no half-transparent edge. The picture must not
                // contain anything else.
                QVERIFY(c.alpha() == 0 || c == QColor(Qt::black) || c == QColor(Qt::white));
                if (c != QColor(Qt::white)) continue;
                ++white;
                // White is always enclosed by the black outline.
                for (QPoint n :
                     {QPoint(x - 1, y), QPoint(x + 1, y), QPoint(x, y - 1), QPoint(x, y + 1)}) {
                    QVERIFY2(hand.pixelColor(n).alpha() != 0,
                             qPrintable(
                                 QStringLiteral("white %1,%2 touches the outside").arg(x).arg(y)));
                }
            }
        }
        // Requires a solid hand; with only a few white pixels the enclosure check above would
        // prove little.
        QVERIFY(white > 100);
        const QCursor cursor = HandCursor();
        QCOMPARE(cursor.hotSpot(), QPoint(6, 0));
        const QImage bits = cursor.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage mask = cursor.mask().toImage().convertToFormat(QImage::Format_RGB32);
        // color1 (black) in the bitmap means a black pixel, in the mask an opaque one.
        QCOMPARE(QColor(bits.pixel(6, 0)), QColor(Qt::black));
        QCOMPARE(QColor(mask.pixel(6, 0)), QColor(Qt::black));
        // A white pixel is 0 in the bitmap and 1 in the mask. A 0 in the mask makes the pixel
        // transparent, as at the corner (0, 0).
        QCOMPARE(QColor(bits.pixel(6, 3)), QColor(Qt::white));
        QCOMPARE(QColor(mask.pixel(6, 3)), QColor(Qt::black));
        QCOMPARE(QColor(mask.pixel(0, 0)), QColor(Qt::white));
    }

    void thumbPictures() {
        const QImage on = slider_art::ThumbImage(true);
        const QImage off = slider_art::ThumbImage(false);
        QCOMPARE(on.size(), QSize(19, 13));
        QCOMPARE(off.size(), QSize(19, 13));
        const auto grey = [](const QImage& i, int x, int y) { return qGray(i.pixel(x, y)); };
        // Raised: the outline is darker on the right and bottom than on the top and left.
        QVERIFY(grey(on, 18, 6) < grey(on, 0, 6));
        QVERIFY(grey(on, 9, 12) < grey(on, 9, 0));
        // Rounded: the corner pixel is lighter than the straight outline next to it.
        QVERIFY(grey(on, 0, 0) > grey(on, 0, 6));
        // Three dark grip bars in the middle, face between them.
        for (int x : {6, 8, 10}) QVERIFY2(grey(on, x, 6) < 100, qPrintable(QString::number(x)));
        QVERIFY(grey(on, 4, 6) > 180);
        QVERIFY(grey(on, 14, 6) > 180);
        // Disabled: the same shape, much lower contrast.
        const auto range = [](const QImage& i) {
            // The limits start at opposite ends of the grey scale, so the first pixel sets both of
            // them.
            int lo = 255, hi = 0;
            for (int y = 0; y < i.height(); ++y)
                for (int x = 0; x < i.width(); ++x) {
                    lo = std::min(lo, qGray(i.pixel(x, y)));
                    hi = std::max(hi, qGray(i.pixel(x, y)));
                }
            return hi - lo;
        };
        // The darkest and lightest pixels of the disabled picture must lie less than half as far
        // apart as those of the enabled one. The check after it makes sure that the grip is still
        // darker than the face.
        QVERIFY(range(off) * 2 < range(on));
        QVERIFY(grey(off, 8, 6) < grey(off, 4, 6));
    }

    // Drawn from shapes: at ratio 2 the bars stay two device pixels sharp and the corners get
    // their own detail instead of doubled pixels.
    void thumbAtHighDensity() {
        const QImage one = slider_art::ThumbImage(true, 1.0);
        const QImage two = slider_art::ThumbImage(true, 2.0);
        QCOMPARE(two.size(), QSize(38, 26));
        QCOMPARE(two.devicePixelRatio(), 2.0);
        // Device columns 12 and 13 are logical column 6, the first grip bar, and rows 6 to 19 are
        // logical rows 3 to 9. Equality in both columns means that neither half of the bar is
        // blended.
        for (int y = 6; y < 20; ++y) {
            QCOMPARE(two.pixel(12, y), one.pixel(6, y / 2));
            QCOMPARE(two.pixel(13, y), one.pixel(6, y / 2));
        }
        // Without a transformation mode, scaled simply repeats pixels, so this is what a mere
        // enlargement would look like. The rounded corner has to differ from it.
        const QImage doubled = one.scaled(38, 26);
        QVERIFY(two.copy(0, 0, 4, 4) != doubled.copy(0, 0, 4, 4));
        // 19 x 1.5 = 28.5 and 13 x 1.5 = 19.5 both round up.
        QCOMPARE(slider_art::ThumbImage(true, 1.5).size(), QSize(29, 20));
    }

    void crispAtHighDensity_data() {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("1.5") << 1.5;
        QTest::newRow("2") << 2.0;
    }
    void crispAtHighDensity() {
        QFETCH(qreal, dpr);
        SetSystemColorValue(kColorAppWorkspace, Rgb(0, 90, 160));  // the fill, told apart
        Rig rig(374, 5, 90);
        rig.Write(20);  // thumb at logical pixel 61
        const QImage image = rig.Render(dpr);
        const QColor face = Sys(kColorBtnFace);
        // Down the track, every device row is one unmixed colour from x = 1 to the thumb, and
        // the rows read edge, fill, edge.
        QList<QColor> rows;
        int fillRows = 0;
        // Ranges round outwards down the track and inwards along it. At ratio 1.5 that is rows 7
        // to 13, so no band is missed, and columns 2 to 90, so a column shared with the left edge
        // or the thumb is not compared.
        for (int y = int(std::floor(5 * dpr)); y < int(std::ceil(9 * dpr)); ++y) {
            const QColor c = image.pixelColor(int(std::ceil(dpr)), y);
            for (int x = int(std::ceil(dpr)); x < int(std::floor(61 * dpr)); ++x) {
                QCOMPARE(image.pixelColor(x, y), c);
            }
            fillRows += c == Sys(kColorAppWorkspace);
            // Face rows at the rim are skipped and repeated colours merged, so the list holds the
            // order of the bands whatever their thickness.
            if (c != face && (rows.isEmpty() || rows.last() != c)) rows.append(c);
        }
        QCOMPARE(rows, (QList<QColor>{Sys(kColorBtnShadow), Sys(kColorAppWorkspace),
                                      Sys(kColorBtnHighlight)}));
        // The fill is 2 logical pixels thick, so at least 3 device rows are needed at ratio 1.5
        // and 4 at ratio 2.
        QVERIFY(fillRows >= int(2 * dpr));
        // The thumb's grip bars come out as whole device columns of the unblended bar colour
        // (the leftmost one starts at logical x 61 + 6).
        const QColor grip = slider_art::ThumbImage(true).pixelColor(6, 6);
        int sharpColumns = 0;
        // Ratio 1.5 looks at device columns 100 and 101, ratio 2 at 134 and 135. One whole column
        // is enough, since a bar 1.5 device pixels wide cannot fill two.
        for (int x = int(std::floor(67 * dpr)); x < int(std::ceil(68 * dpr)); ++x) {
            bool whole = true;
            for (int y = int(std::ceil(4 * dpr)); y < int(std::floor(9 * dpr)); ++y)
                whole = whole && image.pixelColor(x, y) == grip;
            sharpColumns += whole;
        }
        QVERIFY(sharpColumns >= 1);
    }

    void accessibility() {
        Rig rig(374, 5, 90);
        rig.Write(20);
        rig.slider->setAccessibleName(QStringLiteral("Возраст"));
        // The call returns the observer that was set before. It has to be put back at the end,
        // because the setting is global and would outlive this test.
        const ValueEventObserver previous = SetValueEventObserver(&RecordValueEvent);
        g_valueEvents.clear();
        // Qt's accessibility cache owns the returned interface, so the test must not delete it.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.slider);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::Slider);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Возраст"));
        QAccessibleValueInterface* value = iface->valueInterface();
        QVERIFY(value != nullptr);
        QCOMPARE(value->currentValue().toInt(), 20);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("20"));
        QCOMPARE(value->minimumValue().toInt(), 5);
        QCOMPARE(value->maximumValue().toInt(), 90);
        QCOMPARE(value->minimumStepSize().toInt(), 1);
        value->setCurrentValue(500);  // clamped, placed as a write, announced, scrolled
        QCOMPARE(rig.slider->Value(), 90);
        QCOMPARE(Hundredths(rig.slider->ThumbLeft()), 521860);
        QCOMPARE(rig.changes, QStringList{u"Value"_s});
        QCOMPARE(rig.scrolls, QList<int>{90});
        value->setCurrentValue(-4);
        QCOMPARE(rig.slider->Value(), 5);
        rig.slider->setValue(33);
        rig.slider->setFocus();
        QTest::keyClick(rig.slider, Qt::Key_Left);
        QTest::keyClick(rig.slider, Qt::Key_Up);  // no change, no event
        rig.PressAt(QPoint(66, 6), Qt::LeftButton);
        // In order: the two accessibility writes, clamped from 500 and -4, the host's setValue,
        // the Left key and the press at 66 px. Key_Up leaves no entry.
        QCOMPARE(g_valueEvents, (QList<int>{90, 5, 33, 32, 18}));
        SetValueEventObserver(previous);
        // The thumb and the track are drawing, not objects of their own.
        QCOMPARE(iface->childCount(), 0);
        QCOMPARE(iface->childAt(rig.slider->mapToGlobal(QPoint(66, 6)).x(),
                                rig.slider->mapToGlobal(QPoint(66, 6)).y()),
                 nullptr);
    }

    // A slider that stores tens of mmHg speaks mmHg; what it stores does not change.
    void accessibilityInTheShownUnit() {
        Rig rig(254, 4, 36);
        rig.Write(11);
        // The scale applies to what assistive tools read and write. Value, Max and the argument of
        // Scroll stay in stored units, so 11 is read as 110 and a written 124 is stored as 12.
        rig.slider->setAccessibleScale(10);
        // The function is given the number already scaled, so it receives 110 for a stored 11 and
        // only has to add the unit.
        rig.slider->setAccessibleValueText(
            [](long long v) { return QString(u"%1 mmHg"_s).arg(v); });
        const ValueEventObserver previous = SetValueEventObserver(&RecordValueEvent);
        g_valueEvents.clear();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.slider);
        QAccessibleValueInterface* value = iface->valueInterface();
        QCOMPARE(value->currentValue().toInt(), 110);
        QCOMPARE(value->minimumValue().toInt(), 40);
        QCOMPARE(value->maximumValue().toInt(), 360);
        QCOMPARE(value->minimumStepSize().toInt(), 10);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("110 mmHg"));
        QCOMPARE(rig.slider->Value(), 11);
        QCOMPARE(rig.slider->Max(), 36);

        value->setCurrentValue(124);  // the nearest stored step: 12
        QCOMPARE(rig.slider->Value(), 12);
        QCOMPARE(rig.scrolls, QList<int>{12});
        value->setCurrentValue(QVariant(1e12));  // far beyond Max: Max, no overflow
        QCOMPARE(rig.slider->Value(), 36);
        value->setCurrentValue(QStringLiteral("много"));  // not a number: nothing
        QCOMPARE(rig.slider->Value(), 36);
        rig.slider->setFocus();
        QTest::keyClick(rig.slider, Qt::Key_Left);
        // Events carry scaled numbers: the stored 12, 36 and 35 arrive as 120, 360 and 350. The
        // rejected text has left no entry.
        QCOMPARE(g_valueEvents, (QList<int>{120, 360, 350}));
        SetValueEventObserver(previous);

        rig.slider->setAccessibleScale(0);  // nonsense counts as no scaling
        // The factor is now 1, so the stored 35 is read as 35. The interface fetched earlier reads
        // the slider's current state, so it need not be queried again.
        QCOMPARE(value->currentValue().toInt(), 35);
    }

    // Screen readers take the value as a bare number; the description gives it as the host's
    // caption does, and every move by the user announces the value and then that text.
    void valueTextAsDescription() {
        Rig rig(374, 4, 36);
        rig.Write(11);
        rig.slider->setAccessibleScale(10);
        rig.slider->setAccessibleValueText([](long long v) { return QString(u"%1 мм"_s).arg(v); });
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(rig.slider);
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("110 мм"));
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("110 мм"));

        // Both recorders compare against this pointer, so it is set before they are installed and
        // cleared once they are removed.
        g_announcedObject = rig.slider;
        g_announcements.clear();
        const ValueEventObserver previousValue = SetValueEventObserver(&RecordValueAnnouncement);
        const DescriptionObserver previousDescription =
            SetDescriptionObserver(&RecordDescriptionAnnouncement);
        rig.slider->setFocus();
        QTest::keyClick(rig.slider, Qt::Key_Right);
        QTest::keyClick(rig.slider, Qt::Key_Left);
        QTest::keyClick(rig.slider, Qt::Key_Left);
        rig.slider->setValue(20);  // the host's own write is a change too
        iface->valueInterface()->setCurrentValue(150);
        // The thumb stands near pixel 117 for the value 15, so x = 10 hits the track. 150 - 135 =
        // 15 is raised to the left limit 30, and 30 x 32 / 5280 = 0.18 is cut to 0, which gives
        // Min = 4, announced as 40.
        rig.PressAt(QPoint(10, 6), Qt::LeftButton);  // a press far left pages down to Min
        SetValueEventObserver(previousValue);
        SetDescriptionObserver(previousDescription);
        g_announcedObject = nullptr;
        QCOMPARE(g_announcements,
                 (QStringList{u"value 120"_s, u"description 120 мм"_s, u"value 110"_s,
                              u"description 110 мм"_s, u"value 100"_s, u"description 100 мм"_s,
                              u"value 200"_s, u"description 200 мм"_s, u"value 150"_s,
                              u"description 150 мм"_s, u"value 40"_s, u"description 40 мм"_s}));

        // A description of the slider's own is not overridden.
        rig.slider->setAccessibleDescription(QStringLiteral("Давление"));
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Давление"));
    }
};

// Supplies main together with the application object that widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
