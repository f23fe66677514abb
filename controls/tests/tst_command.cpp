/*
 * Drives a Command button with simulated mouse, key, focus and accessibility input and checks its
 * flags, its painted face, its stored settings and the order of the signals it raises. Each test
 * starts with a new button on a new active window, with the pointer parked away from it and the
 * system colours reset. Tests that need hover bring the pointer in through a shared helper, and a
 * recorder logs the signals from the moment it is attached, so attaching it before or after the
 * hover changes the expected log. Faces are checked as single pixels or whole images, and a paint
 * counter shows whether a change was drawn at once.
 */
#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "command.h"
#include "command_face.h"
#include "command_input.h"
#include "syscolors.h"

using namespace Qt::StringLiterals;

using namespace controls;

namespace {

using Rgb3 = std::array<int, 3>;

// x and y are logical pixels. Scaling by the image's device pixel ratio lets the same coordinates
// serve at other densities: at ratio 2, (30, 0) reads device pixel (60, 0).
Rgb3 FaceAt(const Command& c, int x, int y) {
    const QImage& img = c.Face();
    const qreal dpr = img.devicePixelRatio();
    const QColor col = img.pixelColor(qFloor(x * dpr + 0.5), qFloor(y * dpr + 0.5));
    return {col.red(), col.green(), col.blue()};
}

// Every event of one button, in the order raised, with the arguments that matter here.
class Recorder {
public:
    // The key and mouse arguments arrive as references that a handler could change. The recorder
    // only reads them, so logging does not alter what the button does next.
    explicit Recorder(Command* c) {
        QObject::connect(c, &Command::Click, [this] { log << QStringLiteral("Click"); });
        QObject::connect(c, &Command::KeyDown,
                         [this](short& k, short&) { log << QStringLiteral("KeyDown %1").arg(k); });
        QObject::connect(c, &Command::KeyUp,
                         [this](short& k, short&) { log << QStringLiteral("KeyUp %1").arg(k); });
        QObject::connect(c, &Command::MouseDown, [this](short& b, short&, float&, float&) {
            log << QStringLiteral("MouseDown %1").arg(b);
        });
        // Position is logged for releases alone. It tells a release inside (50 15) from one
        // outside (-15 40) and from the one the space bar raises (0 0).
        QObject::connect(c, &Command::MouseUp, [this](short& b, short&, float& x, float& y) {
            log << QStringLiteral("MouseUp %1 %2 %3").arg(b).arg(x).arg(y);
        });
        QObject::connect(c, &Command::MouseIn,
                         [this](short&) { log << QStringLiteral("MouseIn"); });
        QObject::connect(c, &Command::MouseOut,
                         [this](short&) { log << QStringLiteral("MouseOut"); });
    }
    QStringList log;
};

}  // namespace

// Lives at namespace scope because a message handler is a plain function pointer: the lambda
// installed below can capture nothing and has to find the handler it forwards to here.
QtMessageHandler previousHandler = nullptr;

// Qt Test runs the private slots in declaration order, apart from the reserved setup names and the
// _data functions. init and cleanup surround every data row as well, so no row sees the button
// another row changed.
class TestCommand : public QObject {
    Q_OBJECT

    QWidget* host = nullptr;
    // A child of host, which deletes it in cleanup. A test that deletes it earlier sets this to
    // null.
    Command* cmd = nullptr;

    QPoint inside() const { return QPoint(50, 15); }
    // Given in the button's coordinates: with the button at (40, 30), (-15, 40) is (25, 70) on the
    // host, still within its 240 x 120 area.
    QPoint outside() const { return QPoint(-15, 40); }  // on the host, left of the button

    // Two moves, so that one of them is a real move even when the pointer was already there.
    void hoverOver() {
        QTest::mouseMove(cmd, inside() + QPoint(2, 1));
        QTest::mouseMove(cmd, inside());
        // The move may reach the button through the event loop, so the flag is polled rather than
        // read once.
        QTRY_VERIFY(cmd->IsHovered());
    }

private slots:
    void initTestCase() {
        // The offscreen platform has no pointer grab of its own; the widget-level grab is
        // what the button relies on, so the platform's complaint is only noise here.
        previousHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
                if (!msg.contains(QLatin1String("does not support grabbing the mouse"))) {
                    // Everything else goes on to the handler that was in place before, so other
                    // warnings still show in the test log.
                    previousHandler(type, ctx, msg);
                }
            });
    }

    void init() {
        // The expected colours are literals, so each test has to start from the classic table.
        ResetSystemColors();
        host = new QWidget;
        host->resize(240, 120);
        cmd = new Command(host);
        cmd->setObjectName(QStringLiteral("Command1"));
        cmd->setGeometry(40, 30, 100, 31);
        // Style 3 with the default XP colours is the look that the pixel values in the pointer,
        // focus and keyboard tests belong to.
        cmd->setButtonStyle(3);
        cmd->setXPDefaultColors(true);
        cmd->setCaption(QStringLiteral("&Ok"));
        // The button covers x 40 to 139 and y 30 to 60 of the host, so a pointer at (230, 110)
        // leaves it unhovered at the start.
        QCursor::setPos(host->mapToGlobal(QPoint(230, 110)));
        host->show();
        host->activateWindow();  // no window manager activates it for us on a bare X server
        // Focus changes and access keys need an active window. A failure here keeps the test body
        // from running.
        QVERIFY(QTest::qWaitForWindowActive(host));
        host->setFocus();  // the button would otherwise take the focus as the window opens
        QVERIFY(!cmd->HasFocus());
    }
    void cleanup() {
        // Also deletes the button if it still exists. A button deleted by its test has already
        // removed itself from the host's children, so it is not deleted twice.
        delete host;
        host = nullptr;
        cmd = nullptr;
    }

    // ---- settings --------------------------------------------------------------------------

    void freshControlHasNoSettings() {
        // No settings are read here, so the values are the bare initial ones. They differ from
        // what ReadProperties fills in for missing keys: style 0 here, 2 there; focus frame off
        // here, on there.
        Command c;
        QCOMPARE(c.EnabledCtrl(), true);
        QCOMPARE(c.ShowFocusRect(), false);
        QCOMPARE(c.Caption(), QString());
        QCOMPARE(c.ButtonStyle(), 0);
        QCOMPARE(c.PicturePosition(), 0);
        QVERIFY(!c.Picture());
        QCOMPARE(c.XPColor_Pressed(), OleColor(0));
        QCOMPARE(c.XPColor_Hover(), OleColor(0));
        QCOMPARE(c.XPDefaultColors(), false);
        QCOMPARE(c.MaskColor(), OleColor(0));
        QCOMPARE(c.UseMaskColor(), false);
        QVERIFY(c.AccessKey().isNull());
        QVERIFY(!c.HasFocus() && !c.IsPressed() && !c.IsHovered());
        c.resize(60, 24);
        c.Refresh();
        // Look 0: raised border, nothing else on the plain background.
        QCOMPARE(FaceAt(c, 30, 0), (Rgb3{255, 255, 255}));
        QCOMPARE(FaceAt(c, 30, 23), (Rgb3{0, 0, 0}));
        QCOMPARE(FaceAt(c, 59, 12), (Rgb3{0, 0, 0}));
        // Covers the whole interior of the 60 x 24 face, x 1 to 58 and y 1 to 22, so a stray piece
        // of text, picture or focus frame would fail the test.
        for (int y = 1; y < 23; ++y) {
            for (int x = 1; x < 59; ++x) {
                QCOMPARE(FaceAt(c, x, y), (Rgb3{128, 128, 128}));
            }
        }
    }

    void missingKeysTakeTheirDefaults() {
        Command c;
        c.setObjectName(QStringLiteral("Command7"));
        // With an empty bag the caption falls back to the object name, so the name has to be set
        // before this call.
        c.ReadProperties(PropertyBag());
        QCOMPARE(c.ShowFocusRect(), true);
        QCOMPARE(c.Caption(), QStringLiteral("Command7"));
        QCOMPARE(c.PicturePosition(), 1);
        QCOMPARE(c.ButtonStyle(), 2);
        QCOMPARE(c.EnabledCtrl(), true);
        QCOMPARE(c.XPColor_Pressed(), SystemColor(kColorBtnHighlight));
        QCOMPARE(c.XPColor_Hover(), SystemColor(kColor3DLight));
        QCOMPARE(c.XPDefaultColors(), true);
        QCOMPARE(c.MaskColor(), OleColor(0));
        QCOMPARE(c.UseMaskColor(), false);
        PicturePlace(c, QSize(32, 32));
        // Writing back stores nothing, not even the caption Command7: a caption equal to the
        // object name counts as the default when writing too.
        PropertyBag out;
        c.WriteProperties(out);
        QCOMPARE(out.Keys(), QStringList());  // every value is its default
    }

    // The picture's place, seen through the stored settings.
    static void PicturePlace(const Command& c, QSize expected) {
        // This helper takes parameters, so Qt Test does not run it as a test although it stands
        // among the slots. A side of 32 is not stored, hence the fallback of 32 below. A failed
        // comparison returns from the helper alone; the calling test is marked as failed but goes
        // on.
        PropertyBag bag;
        c.WriteProperties(bag);
        QCOMPARE(bag.ReadProperty(QStringLiteral("PictureWidth"), 32).toInt(), expected.width());
        QCOMPARE(bag.ReadProperty(QStringLiteral("PictureHeight"), 32).toInt(), expected.height());
    }

    void storedSettingsRoundTrip() {
        const QImage bmp(7, 5, QImage::Format_RGB32);
        const CommandPicturePtr pic = CommandPicture::FromBitmap(bmp);
        // Each value below differs from the default passed with it, because the bag keeps no entry
        // for a value equal to its default.
        PropertyBag in;
        // Keys in any case; the description files keep them in lower case.
        in.WriteProperty(QStringLiteral("CAPTION"), QStringLiteral("Save && E&xit"), QString());
        in.WriteProperty(QStringLiteral("buttonstyle"), 3, 2);
        in.WriteProperty(QStringLiteral("PicturePosition"), 0, 1);
        in.WriteProperty(QStringLiteral("picture"), QVariant::fromValue(pic), QVariant());
        in.WriteProperty(QStringLiteral("PictureWidth"), 7, 32);
        in.WriteProperty(QStringLiteral("pictureheight"), 5, 32);
        in.WriteProperty(QStringLiteral("Enabled"), false, true);
        in.WriteProperty(QStringLiteral("ShowFocusRect"), false, true);
        in.WriteProperty(QStringLiteral("xpcolor_pressed"), qint32(0x00123456), 0);
        // Colours are stored as signed 32-bit numbers. The system reference 0x80000012 therefore
        // goes in as a negative number and must come back as the same unsigned OleColor.
        in.WriteProperty(QStringLiteral("XPColor_Hover"), qint32(0x80000012), 0);
        in.WriteProperty(QStringLiteral("XPDefaultColors"), false, true);
        in.WriteProperty(QStringLiteral("MaskColor"), qint32(0x00FF00FF), 0);
        in.WriteProperty(QStringLiteral("UseMaskColor"), -1, 0);

        Command c;
        c.setObjectName(QStringLiteral("Command3"));
        c.ReadProperties(in);
        QCOMPARE(c.Caption(), QStringLiteral("Save && E&xit"));
        // The doubled ampersand is a literal one, so the mark that counts is the one before x.
        QCOMPARE(c.AccessKey(), QChar(u'x'));
        QCOMPARE(c.ButtonStyle(), 3);
        QCOMPARE(c.PicturePosition(), 0);
        QCOMPARE(c.Picture(), pic);
        QCOMPARE(c.EnabledCtrl(), false);
        // The setting reaches the widget's own enabled state too, which is what Qt goes by when it
        // delivers input.
        QCOMPARE(c.isEnabled(), false);
        QCOMPARE(c.ShowFocusRect(), false);
        QCOMPARE(c.XPColor_Pressed(), OleColor(0x00123456));
        QCOMPARE(c.XPColor_Hover(), OleColor(0x80000012));
        QCOMPARE(c.XPDefaultColors(), false);
        QCOMPARE(c.MaskColor(), OleColor(0x00FF00FF));
        QCOMPARE(c.UseMaskColor(), true);

        PropertyBag out;
        c.WriteProperties(out);
        const QStringList order = {u"caption"_s,       u"pictureposition"_s, u"buttonstyle"_s,
                                   u"picture"_s,       u"picturewidth"_s,    u"pictureheight"_s,
                                   u"enabled"_s,       u"showfocusrect"_s,   u"xpcolor_pressed"_s,
                                   u"xpcolor_hover"_s, u"xpdefaultcolors"_s, u"maskcolor"_s,
                                   u"usemaskcolor"_s};
        // Fixes both the order in which the settings are written and the lower-case spelling of
        // the keys.
        QCOMPARE(out.Keys(), order);
        // The input bag is read with upper-case keys, so the comparison also depends on lookups
        // ignoring case.
        for (const QString& key : order) {
            QVERIFY2(
                out.ReadProperty(key, QVariant()) == in.ReadProperty(key.toUpper(), QVariant()),
                qPrintable(key));
        }
        // True is stored as the number -1, the form it was read in, not as 1.
        QCOMPARE(out.ReadProperty(QStringLiteral("UseMaskColor"), 0).toInt(), -1);
    }

    void bagDropsValuesBackAtTheirDefault() {
        PropertyBag bag;
        bag.WriteProperty(QStringLiteral("ButtonStyle"), 3, 2);
        bag.WriteProperty(QStringLiteral("Caption"), QStringLiteral("A"), QString());
        QVERIFY(bag.Contains(QStringLiteral("BUTTONSTYLE")));
        // Writing a value equal to its default removes the entry. Otherwise the earlier 3 would
        // stay and be read back in place of 2.
        bag.WriteProperty(QStringLiteral("buttonStyle"), 2, 2);
        QVERIFY(!bag.Contains(QStringLiteral("ButtonStyle")));
        QCOMPARE(bag.ReadProperty(QStringLiteral("ButtonStyle"), 2).toInt(), 2);
        bag.WriteProperty(QStringLiteral("caption"), QStringLiteral("B"), QString());
        // Both spellings share one entry, so Caption followed by caption leaves a single key,
        // which now holds B.
        QCOMPARE(bag.Keys(), QStringList{QStringLiteral("caption")});
        QCOMPARE(bag.ReadProperty(QStringLiteral("Caption"), QString()).toString(),
                 QStringLiteral("B"));
    }

    void pictureSetsItsPlace_data() {
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QSize>("size");
        // No row uses 32 x 32: PicturePlace falls back to 32 for a missing key, so that size would
        // pass even if the picture had set nothing.
        QTest::newRow("24 px icon") << true << QSize(24, 24);
        QTest::newRow("16 px icon") << true << QSize(16, 16);
        QTest::newRow("5 x 3 bitmap") << false << QSize(5, 3);
        QTest::newRow("83 x 55 bitmap") << false << QSize(83, 55);
    }
    void pictureSetsItsPlace() {
        QFETCH(bool, icon);
        QFETCH(QSize, size);
        Command c;
        QPixmap pm(size);
        pm.fill(Qt::red);
        c.setPicture(icon ? CommandPicture::FromIcon(QIcon(pm), size)
                          : CommandPicture::FromBitmap(pm.toImage()));
        PicturePlace(c, size);
        // Clearing the picture keeps the place it had.
        c.setPicture(nullptr);
        QVERIFY(!c.Picture());
        PicturePlace(c, size);
    }

    void sizeMinimum_data() {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("result");
        // Each side is raised to 10 on its own: 5 x 40 becomes 10 x 40, and the height stays as
        // asked.
        QTest::newRow("narrow") << QSize(5, 40) << QSize(10, 40);
        QTest::newRow("flat") << QSize(40, 9) << QSize(40, 10);
        QTest::newRow("both") << QSize(0, 0) << QSize(10, 10);
        QTest::newRow("just enough") << QSize(10, 10) << QSize(10, 10);
    }
    void sizeMinimum() {
        QFETCH(QSize, requested);
        QFETCH(QSize, result);
        cmd->resize(requested);
        QCOMPARE(cmd->size(), result);
        // The face must follow the corrected size, not the requested one. Its size is compared in
        // logical pixels, so the display's density does not matter.
        QCOMPARE(cmd->Face().deviceIndependentSize().toSize(), result);
        // A control that is not shown yet grows when it is loaded.
        Command hidden;
        // Qt holds back the resize event of a widget that is not shown, so here the minimum is
        // checked after ReadProperties.
        hidden.resize(requested);
        hidden.ReadProperties(PropertyBag());
        QCOMPARE(hidden.size(), result);
    }

    void xpDefaultColorsOn() {
        cmd->Refresh();
        // Refresh has put in the default colours. 4692449 is 0x4799E1 in blue-green-red order, so
        // red 225, green 153, blue 71: the hover pixel checked at the end of this test.
        QCOMPARE(cmd->XPColor_Hover(), OleColor(4692449));
        // 15116940 is 0xE6AA8C, so red 140, green 170, blue 230, the colour that focusFlags finds
        // at the edge of the focused button.
        QCOMPARE(cmd->XPColor_Pressed(), OleColor(15116940));
        hoverOver();
        const QImage before = cmd->Face();
        cmd->setXPColor_Hover(Rgb(0, 255, 0));
        QCOMPARE(cmd->XPColor_Hover(), Rgb(0, 255, 0));
        // An assigned colour reads back at once but is not painted, and with default colours on,
        // the next Refresh replaces it.
        QCOMPARE(cmd->Face(), before);
        cmd->Refresh();
        QCOMPARE(cmd->XPColor_Hover(), OleColor(4692449));
        QCOMPARE(FaceAt(*cmd, 1, 15), (Rgb3{225, 153, 71}));
    }

    void xpDefaultColorsOff() {
        cmd->setXPDefaultColors(false);
        // A system reference may be assigned as it is. It is resolved for painting, and the
        // classic table gives black for this one.
        cmd->setXPColor_Hover(SystemColor(kColorBtnText));
        cmd->Refresh();
        hoverOver();
        QCOMPARE(FaceAt(*cmd, 1, 15), (Rgb3{0, 0, 0}));
        const QImage before = cmd->Face();
        cmd->setXPColor_Hover(Rgb(0, 0, 255));
        QCOMPARE(cmd->Face(), before);  // shown only at the next paint
        cmd->Refresh();
        QCOMPARE(FaceAt(*cmd, 1, 15), (Rgb3{0, 0, 255}));
        QCOMPARE(cmd->XPColor_Hover(), Rgb(0, 0, 255));
    }

    void maskColorReadBackAfterBitmapPaint() {
        QImage bmp(6, 6, QImage::Format_RGB32);
        bmp.fill(Qt::blue);
        // The corner pixel alone differs from the blue fill, so the value read back below can be
        // traced to pixel (0, 0).
        bmp.setPixelColor(0, 0, QColor(10, 20, 30));
        cmd->setMaskColor(Rgb(1, 1, 1));
        cmd->setPicture(CommandPicture::FromBitmap(bmp));
        QCOMPARE(cmd->MaskColor(), Rgb(10, 20, 30));
        // With the mask in use, the assigned colour is kept and no longer replaced by the corner
        // pixel.
        cmd->setUseMaskColor(true);
        cmd->setMaskColor(Rgb(1, 1, 1));
        QCOMPARE(cmd->MaskColor(), Rgb(1, 1, 1));
    }

    void setterRepaints_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("repaints");
        // The values differ from what init and a new button leave behind, such as style 1 against
        // 3, so every row is a real change.
        QTest::newRow("Caption") << "Caption" << QVariant(QStringLiteral("x")) << true;
        QTest::newRow("ButtonStyle") << "ButtonStyle" << QVariant(1) << true;
        QTest::newRow("PicturePosition") << "PicturePosition" << QVariant(2) << true;
        QTest::newRow("ShowFocusRect") << "ShowFocusRect" << QVariant(true) << true;
        QTest::newRow("EnabledCtrl") << "EnabledCtrl" << QVariant(false) << true;
        // The colours are unsigned so that the variant read back has the same type as the one
        // written.
        QTest::newRow("MaskColor") << "MaskColor" << QVariant(5u) << true;
        QTest::newRow("UseMaskColor") << "UseMaskColor" << QVariant(true) << true;
        QTest::newRow("XPColor_Pressed") << "XPColor_Pressed" << QVariant(5u) << false;
        QTest::newRow("XPColor_Hover") << "XPColor_Hover" << QVariant(5u) << false;
        QTest::newRow("XPDefaultColors") << "XPDefaultColors" << QVariant(false) << false;
    }
    void setterRepaints() {
        QFETCH(QString, property);
        QFETCH(QVariant, value);
        QFETCH(bool, repaints);
        const quint64 before = cmd->FacePaintCount();
        // setProperty returns true only for a declared property, so this also checks that the
        // setting can be reached by name.
        QVERIFY(cmd->setProperty(property.toLatin1().constData(), value));
        QCOMPARE(cmd->property(property.toLatin1().constData()), value);
        QCOMPARE(cmd->FacePaintCount() > before, repaints);
    }

    void accessKeys_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QChar>("key");
        QTest::newRow("&Ok") << "&Ok" << QChar(u'o');
        QTest::newRow("A&&B&c") << "A&&B&c" << QChar(u'c');
        QTest::newRow("Save && Exit") << "Save && Exit" << QChar();
        // After one escaped pair the mark is still found, as in A&&B&c above. After two pairs the
        // expected result is no key.
        QTest::newRow("a&&b&&c&d") << "a&&b&&c&d" << QChar();
        QTest::newRow("&") << "&" << QChar();
        // A mark at the very end has no character after it to serve as the key.
        QTest::newRow("Ok&") << "Ok&" << QChar();
        QTest::newRow("A&&") << "A&&" << QChar();
        // The first two ampersands form a literal one and the third marks x.
        QTest::newRow("&&&x") << "&&&x" << QChar(u'x');
        QTest::newRow("upper") << "E&XIT" << QChar(u'x');
        // The key is lower-cased beyond Latin letters too.
        QTest::newRow("Cyrillic") << QString::fromUtf8("&Закрыть") << QChar(u'з');
        QTest::newRow("none") << "Ok" << QChar();
    }
    void accessKeys() {
        QFETCH(QString, caption);
        QFETCH(QChar, key);
        // Checks the free function first and then the button, so a failure shows whether the
        // parsing or the setter is at fault.
        QCOMPARE(AccessKeyFromCaption(caption), key);
        cmd->setCaption(caption);
        QCOMPARE(cmd->AccessKey(), key);
    }

    // ---- pointer -------------------------------------------------------------------------

    void pressOutBackRelease() {
        Recorder rec(cmd);
        hoverOver();
        // Hovering takes the mouse grab, so moves beyond the button's edge still reach it and it
        // can notice that the pointer has left.
        QCOMPARE(QWidget::mouseGrabber(), cmd);
        QTest::mousePress(cmd, Qt::LeftButton, {}, inside());
        QVERIFY(cmd->IsPressed() && cmd->HasFocus());
        QVERIFY(!cmd->IsHovered());  // the focus arrived with the press
        // The press brought the focus, and that cleared the hover flag. This move therefore counts
        // as a new entry and logs the second MouseIn.
        QTest::mouseMove(cmd, inside() + QPoint(1, 0));
        QVERIFY(cmd->IsPressed() && cmd->IsHovered());
        QTest::mouseMove(cmd, outside());
        QVERIFY(!cmd->IsPressed() && !cmd->IsHovered());
        // Leaving gives up the grab even while the mouse button is held.
        QVERIFY(QWidget::mouseGrabber() != cmd);
        QTest::mouseMove(cmd, outside() + QPoint(-3, 0));  // still outside: nothing happens
        QVERIFY(!cmd->IsHovered() && !cmd->IsPressed());
        QTest::mouseMove(cmd, inside());
        // Coming back with the left button still held restores the pressed state, with no second
        // MouseDown in the log.
        QVERIFY(cmd->IsPressed() && cmd->IsHovered());
        QCOMPARE(FaceAt(*cmd, 50, 29), (Rgb3{221, 221, 214}));  // pressed gradient, no ring
        QTest::mouseRelease(cmd, Qt::LeftButton, {}, inside());
        QVERIFY(!cmd->IsPressed() && !cmd->IsHovered());
        // Click comes before MouseUp, and the release ends the hover without a MouseOut.
        QCOMPARE(rec.log, (QStringList{u"MouseIn"_s, u"MouseDown 1"_s, u"MouseIn"_s, u"MouseOut"_s,
                                       u"MouseIn"_s, u"Click"_s, u"MouseUp 1 50 15"_s}));
        QVERIFY(QWidget::mouseGrabber() != cmd);
    }

    void pressOutReleaseOutside_data() {
        QTest::addColumn<bool>("moveInsideFirst");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("moved inside first")
            << true
            << QStringList{u"MouseIn"_s, u"MouseDown 1"_s, u"MouseIn"_s, u"MouseOut"_s,
                           u"MouseUp 1 -15 40"_s};
        // Moves outside while not hovering are no entry: no MouseIn/MouseOut flicker.
        QTest::newRow("straight out")
            << false << QStringList{u"MouseIn"_s, u"MouseDown 1"_s, u"MouseUp 1 -15 40"_s};
    }
    void pressOutReleaseOutside() {
        QFETCH(bool, moveInsideFirst);
        QFETCH(QStringList, events);
        Recorder rec(cmd);
        hoverOver();
        QTest::mousePress(cmd, Qt::LeftButton, {}, inside());
        // The press brings the focus and clears the hover flag. Only a move inside sets it again,
        // and without that there is no hover to end and so no MouseOut.
        if (moveInsideFirst) {
            QTest::mouseMove(cmd, inside() + QPoint(1, 0));
        }
        QTest::mouseMove(cmd, outside());
        QVERIFY(!cmd->IsPressed() && !cmd->IsHovered());
        QCOMPARE(FaceAt(*cmd, 50, 1), (Rgb3{230, 255, 255}));  // normal face, focus ring
        QTest::mouseRelease(cmd, Qt::LeftButton, {}, outside());
        // The release is reported even outside, with its position relative to the button, but it
        // raises no Click.
        QCOMPARE(rec.log, events);
    }

    void anotherWindowOverTheButtonCountsAsOutside() {
        hoverOver();
        QWidget cover(host);
        // Covers the button from its x 60 rightwards, so the hover point at x 50 stays free and x
        // 80 lies under the cover. The point is still within the button's rectangle, so a test
        // against the rectangle alone would report a hover.
        cover.setGeometry(cmd->geometry().adjusted(60, 0, 0, 0));
        cover.show();
        QTest::mouseMove(cmd, QPoint(80, 15));
        QTRY_VERIFY(!cmd->IsHovered());
    }

    void rightButton() {
        cmd->setFocus();  // so the press brings no focus change of its own
        Recorder rec(cmd);
        hoverOver();
        const QImage hovered = cmd->Face();
        // Taken after the hover has been painted, so that any further paint comes from the press
        // or the release.
        const quint64 painted = cmd->FacePaintCount();
        QTest::mousePress(cmd, Qt::RightButton, {}, inside());
        QVERIFY(!cmd->IsPressed());
        QCOMPARE(cmd->Face(), hovered);
        QTest::mouseRelease(cmd, Qt::RightButton, {}, inside());
        QVERIFY(!cmd->IsPressed() && !cmd->IsHovered());
        QCOMPARE(cmd->FacePaintCount(), painted);  // flags cleared without a repaint
        // The mouse button code is 2 for right and 1 for left. The right one raises its press and
        // release but no Click.
        QCOMPARE(rec.log, (QStringList{u"MouseIn"_s, u"MouseDown 2"_s, u"MouseUp 2 50 15"_s}));
    }

    void enteringWithRightButtonHeld() {
        // The button goes down on the host, so the Command sees a held mouse button arrive without
        // ever getting the press.
        QTest::mousePress(host, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseMove(cmd, inside());
        QVERIFY(cmd->IsHovered());
        QVERIFY(!cmd->IsPressed());
        // Balances the press on the host, so that no mouse button stays held for the tests that
        // follow.
        QTest::mouseRelease(host, Qt::RightButton, {}, QPoint(5, 5));
    }

    void focusFlags() {
        hoverOver();
        cmd->setFocus();
        QVERIFY(cmd->HasFocus());
        QVERIFY(!cmd->IsHovered());  // the next move counts as entering again
        QCOMPARE(FaceAt(*cmd, 1, 15), (Rgb3{140, 170, 230}));
        // Attached after the first hover, so the log holds the new entry alone. Of the helper's
        // two moves only the first is an entry.
        Recorder rec(cmd);
        hoverOver();
        QCOMPARE(rec.log, QStringList{u"MouseIn"_s});
        QTest::mousePress(cmd, Qt::LeftButton, {}, inside());
        // Losing the focus in the middle of a press drops the pressed and hover states as well, so
        // the release below finds nothing to finish.
        host->setFocus();
        QVERIFY(!cmd->HasFocus() && !cmd->IsPressed() && !cmd->IsHovered());
        QTest::mouseRelease(cmd, Qt::LeftButton, {}, inside());
    }

    void disablingClearsFlagsAndCapture() {
        cmd->setFocus();
        hoverOver();
        QTest::mousePress(cmd, Qt::LeftButton, {}, inside());
        // All three flags are set first, so the check after disabling cannot pass on a flag that
        // was never on. The focus came before the hover and so did not clear it.
        QVERIFY(cmd->HasFocus() && cmd->IsPressed() && cmd->IsHovered());
        cmd->setEnabledCtrl(false);
        QVERIFY(!cmd->HasFocus() && !cmd->IsPressed() && !cmd->IsHovered());
        // A disabled button that kept the grab would go on taking mouse input meant for other
        // widgets.
        QVERIFY(QWidget::mouseGrabber() != cmd);
        QCOMPARE(FaceAt(*cmd, 5, 15), (Rgb3{231, 231, 224}));
        QTest::mouseRelease(cmd, Qt::LeftButton, {}, inside());
    }

    void disabledRaisesNothing() {
        cmd->setFocus();
        cmd->setEnabledCtrl(false);
        Recorder rec(cmd);
        const QImage face = cmd->Face();
        QTest::mouseMove(cmd, inside());
        QTest::mouseClick(cmd, Qt::LeftButton, {}, inside());
        QTest::keyClick(cmd, Qt::Key_Space);
        // Sent to the host because the access key works for the whole window, whichever widget has
        // the focus.
        QTest::keyClick(host, Qt::Key_O, Qt::AltModifier);
        QCOMPARE(rec.log, QStringList());
        QVERIFY(!cmd->IsHovered() && !cmd->IsPressed());
        QCOMPARE(cmd->Face(), face);
        cmd->setEnabledCtrl(true);
        // The same key clicks once the button is enabled again, which shows that the silence above
        // came from the disabled state and not from a missing shortcut.
        QTest::keyClick(host, Qt::Key_O, Qt::AltModifier);
        QCOMPARE(rec.log, QStringList{u"Click"_s});
    }

    // ---- keyboard ------------------------------------------------------------------------

    void spaceBar_data() {
        QTest::addColumn<bool>("pointerOver");
        QTest::addColumn<QStringList>("events");
        // The space bar raises MouseUp at 0 0 in both rows, but Click only when the real pointer
        // is over the button.
        QTest::newRow("pointer elsewhere")
            << false << QStringList{u"KeyDown 32"_s, u"MouseUp 1 0 0"_s, u"KeyUp 32"_s};
        QTest::newRow("pointer over")
            << true << QStringList{u"KeyDown 32"_s, u"Click"_s, u"MouseUp 1 0 0"_s, u"KeyUp 32"_s};
    }
    void spaceBar() {
        QFETCH(bool, pointerOver);
        QFETCH(QStringList, events);
        cmd->setFocus();
        if (pointerOver) {
            hoverOver();
        }
        Recorder rec(cmd);
        QTest::keyPress(cmd, Qt::Key_Space);
        // The press sets the hover flag even with the pointer elsewhere. Both rows have the flag
        // set and only one clicks, so the flag alone cannot decide the Click.
        QVERIFY(cmd->IsPressed() && cmd->IsHovered());
        QCOMPARE(FaceAt(*cmd, 50, 29), (Rgb3{221, 221, 214}));
        QTest::keyRelease(cmd, Qt::Key_Space);
        QVERIFY(!cmd->IsPressed() && !cmd->IsHovered());
        QCOMPARE(rec.log, events);
    }

    void spaceAutoRepeat() {
        cmd->setFocus();
        Recorder rec(cmd);
        QTest::keyPress(cmd, Qt::Key_Space);
        const quint64 painted = cmd->FacePaintCount();
        for (int i = 0; i < 3; ++i) {
            // A held key repeats as pairs of release and press with the auto-repeat flag set, the
            // last argument here. The events are built by hand to carry that flag.
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
            QApplication::sendEvent(cmd, &release);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, u" "_s, true);
            QApplication::sendEvent(cmd, &press);
        }
        // The repeats must not redraw the face; a repaint for each pair would make a held button
        // flicker.
        QCOMPARE(cmd->FacePaintCount(), painted);
        QVERIFY(cmd->IsPressed());
        // One real press and three repeats make four KeyDown entries. The repeated releases are
        // swallowed, so KeyUp comes once, after the real release.
        QCOMPARE(rec.log.count(u"KeyDown 32"_s), 4);
        QVERIFY(!rec.log.contains(u"KeyUp 32"_s));
        QTest::keyRelease(cmd, Qt::Key_Space);
        QCOMPARE(rec.log.count(u"KeyUp 32"_s), 1);
    }

    void otherKeysDoNotClick_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<short>("code");
        // Qt's own value for this key does not fit in a short, so the button has to translate it.
        // Both Enter keys give 13, and a letter gives its upper-case code.
        QTest::newRow("Enter") << int(Qt::Key_Return) << short(13);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << short(13);
        QTest::newRow("letter") << int(Qt::Key_O) << short('O');
        QTest::newRow("Escape") << int(Qt::Key_Escape) << short(27);
    }
    void otherKeysDoNotClick() {
        QFETCH(int, key);
        QFETCH(short, code);
        cmd->setFocus();
        Recorder rec(cmd);
        QTest::keyClick(cmd, Qt::Key(key));
        // The complete log is compared, so a Click raised by any of these keys would fail the row.
        QCOMPARE(rec.log, (QStringList{QStringLiteral("KeyDown %1").arg(code),
                                       QStringLiteral("KeyUp %1").arg(code)}));
        QVERIFY(!cmd->IsPressed());
    }

    void accessKeyClicks() {
        hoverOver();
        Recorder rec(cmd);
        const QImage face = cmd->Face();
        QTest::keyClick(host, Qt::Key_O, Qt::AltModifier);
        QCOMPARE(rec.log, QStringList{u"Click"_s});
        // An access key clicks without a pressed look, so the hovered face stays exactly as it
        // was.
        QCOMPARE(cmd->Face(), face);
        cmd->setCaption(QStringLiteral("E&xit"));
        // Changing the caption has to replace the shortcut: Alt+O must stop working, and only
        // Alt+X may add the second Click.
        QTest::keyClick(host, Qt::Key_O, Qt::AltModifier);
        QCOMPARE(rec.log, QStringList{u"Click"_s});  // the old key is gone
        QTest::keyClick(host, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(rec.log, (QStringList{u"Click"_s, u"Click"_s}));
    }

    void clickHandlerMayDeleteTheButton() {
        hoverOver();
        QPointer<Command> guard(cmd);
        // The handler deletes the button while the button is still raising Click. After the signal
        // returns, the button's release code may not touch its own members, nor raise the MouseUp
        // that would normally follow.
        connect(cmd, &Command::Click, cmd, [this] { delete cmd; });
        QTest::mousePress(cmd, Qt::LeftButton, {}, inside());
        QTest::mouseRelease(cmd, Qt::LeftButton, {}, inside());
        QVERIFY(guard.isNull());
        cmd = nullptr;
    }

    // ---- accessibility -------------------------------------------------------------------

    void accessible() {
        // Qt keeps one interface for the widget, so this pointer is used throughout the test and
        // reads the button's current state at every call.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(cmd);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::PushButton);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Ok"));
        cmd->setCaption(QStringLiteral("Save && E&xit"));
        // The name is the caption as displayed: a single mark is dropped and a doubled one becomes
        // one ampersand.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Save & Exit"));
        cmd->setAccessibleName(QStringLiteral("Load preset"));
        // A name set by the host takes precedence over the caption.
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Load preset"));

        QAccessibleActionInterface* act = a->actionInterface();
        QVERIFY(act);
        QVERIFY(act->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QSignalSpy clicks(cmd, &Command::Click);
        act->doAction(QAccessibleActionInterface::pressAction());
        // The click follows once the action has returned, so a modal window it opens cannot
        // keep the assistive tool waiting.
        QCOMPARE(clicks.count(), 0);
        QTRY_COMPARE(clicks.count(), 1);

        cmd->setFocus();
        QVERIFY(a->state().focused);
        QVERIFY(!a->state().disabled);
        QTest::keyPress(cmd, Qt::Key_Space);
        // The pressed state follows the space bar as well as the mouse, so an assistive tool sees
        // the button go down and up.
        QVERIFY(a->state().pressed);
        QTest::keyRelease(cmd, Qt::Key_Space);
        QVERIFY(!a->state().pressed);

        // A tooltip that repeats the name is no description; one that says more is.
        cmd->setToolTip(QStringLiteral("Load preset"));
        QCOMPARE(a->text(QAccessible::Description), QString());
        cmd->setToolTip(QStringLiteral("Loads the chosen preset"));
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Loads the chosen preset"));

        // Switched off between the press and the click: no click.
        act->doAction(QAccessibleActionInterface::pressAction());
        // Runs before the event loop does, so the click is still pending when the button is
        // switched off.
        cmd->setEnabledCtrl(false);
        QTest::qWait(20);
        // The wait gave a pending click the chance to run. The count of 1 is the click from
        // earlier in this test.
        QCOMPARE(clicks.count(), 1);
        QVERIFY(a->state().disabled);
        // While disabled, the press action is no longer offered, and asking for it by name all the
        // same does nothing.
        QVERIFY(!act->actionNames().contains(QAccessibleActionInterface::pressAction()));
        act->doAction(QAccessibleActionInterface::pressAction());
        QTest::qWait(20);
        QCOMPARE(clicks.count(), 1);
    }

    // A press whose button is gone before the click would run does nothing.
    void accessiblePressOfADeletedButton() {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(cmd);
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The click is still pending here, so it has to be dropped together with the button or
        // check that the button still exists.
        delete cmd;
        cmd = nullptr;
        QTest::qWait(20);  // no crash
    }
};

// Creates the QApplication that widgets need and runs the tests. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCommand)
#include "tst_command.moc"
