/*
 * Checks that a change to a property of Slider or Command raises that property's change signal
 * once, and that Slider tells its new value once per move. The first test takes its rows from the
 * meta-object, so a property added to either control is tested without an edit here; Make builds
 * the widget and Another picks the value to write. The slider tests drive the widget by key, mouse
 * and MoveByUser, and set the typed valueChanged, raised on real changes, against PropertyChanged,
 * raised on every assignment.
 */
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "command.h"
#include "slider.h"
#include "syscolors.h"

using controls::Command;
using controls::Slider;

namespace {

// A value of the property's type that differs from the one it holds.
QVariant Another(const QMetaProperty& property, const QVariant& now) {
    // A type without a case yields an invalid QVariant, which fails the test's isValid check, so a
    // control property of a new type needs a case here. The setter must also accept the result
    // unaltered: a slider value of 20 becomes 23, still inside 5 to 90.
    switch (property.typeId()) {
        case QMetaType::Bool:
            return !now.toBool();
        case QMetaType::Int:
            return now.toInt() + 3;
        case QMetaType::Short:
            return QVariant::fromValue<short>(now.value<short>() == 0 ? short(1) : short(0));
        case QMetaType::UInt:
            // XOR with a non-zero mask flips some bits whatever the input, so the result differs
            // even at 0 or at the largest value.
            return now.toUInt() ^ 0x00102030u;
        case QMetaType::QString:
            return now.toString() + QStringLiteral("ж");
        default:
            return {};
    }
}

// Every name but "Slider" gives a Command. The assignments made here come before a test attaches
// its spy, so they are not counted.
std::unique_ptr<QWidget> Make(const QString& control) {
    if (control == u"Slider") {
        auto slider = std::make_unique<Slider>();
        slider->resize(200, 13);
        slider->setMax(90);
        slider->setMin(5);
        slider->setValue(20);
        return slider;
    }
    auto command = std::make_unique<Command>();
    command->resize(100, 31);
    command->setCaption(QStringLiteral("Рассчитать"));
    return command;
}

}  // namespace

class TestNotify : public QObject {
    Q_OBJECT

private slots:
    void init() { controls::ResetSystemColors(); }

    void everyPropertyTellsItsChange_data();
    void everyPropertyTellsItsChange();
    void sliderValueOncePerMove_data();
    void sliderValueOncePerMove();
    void sliderKeepsItsPropertyChanged();
};

void TestNotify::everyPropertyTellsItsChange_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    for (const QString& control : {QStringLiteral("Slider"), QStringLiteral("Command")}) {
        const std::unique_ptr<QWidget> widget = Make(control);
        const QMetaObject* meta = widget->metaObject();
        // Starting at propertyOffset leaves out inherited properties, such as QWidget's geometry,
        // which the rule tested here does not cover.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QString name = QString::fromLatin1(meta->property(i).name());
            QTest::addRow("%s.%s", qPrintable(control), qPrintable(name)) << control << name;
        }
    }
}

// Each of the controls' own properties has a change signal carrying the new value, typed as
// the property is; writing another value raises it once, writing the same value not at all.
void TestNotify::everyPropertyTellsItsChange() {
    QFETCH(QString, control);
    QFETCH(QString, property);
    const std::unique_ptr<QWidget> widget = Make(control);
    const QMetaObject* meta = widget->metaObject();
    // An unknown name gives index -1 and so an invalid property, which the check below turns into
    // a failure.
    const QMetaProperty p = meta->property(meta->indexOfProperty(qPrintable(property)));
    QVERIFY(p.isValid());
    QVERIFY2(p.hasNotifySignal(), qPrintable(property));
    const QMetaMethod notify = p.notifySignal();
    QCOMPARE(notify.parameterCount(), 1);
    QCOMPARE(notify.parameterMetaType(0), p.metaType());

    QSignalSpy spy(widget.get(), notify);
    const QVariant before = p.read(widget.get());
    const QVariant changed = Another(p, before);
    QVERIFY(changed.isValid());
    QVERIFY(p.write(widget.get(), changed));
    QCOMPARE(spy.size(), 1);
    // The signal's argument must equal what the getter returns; the line after it requires that
    // the setter stored the value as given, without clamping.
    QCOMPARE(spy.first().first(), p.read(widget.get()));
    QCOMPARE(p.read(widget.get()), changed);
    QVERIFY(p.write(widget.get(), changed));  // the same again
    QCOMPARE(spy.size(), 1);
    QVERIFY(p.write(widget.get(), before));
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.last().first(), before);
}

void TestNotify::sliderValueOncePerMove_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("values");  // what valueChanged carried
    QTest::newRow("arrow right") << "right" << 20 << QList<int>{21};
    QTest::newRow("arrow right at Max") << "right" << 90 << QList<int>{};
    QTest::newRow("arrow left at Min") << "left" << 5 << QList<int>{};
    QTest::newRow("a user's move") << "move 40" << 20 << QList<int>{40};
    QTest::newRow("a user's move to where it is") << "move 20" << 20 << QList<int>{};
    QTest::newRow("a user's move past Max: clamped") << "move 500" << 20 << QList<int>{90};
    // The press lands at x 100 of a slider 200 wide. Halfway between 5 and 90 is 47.5, and the row
    // expects 48.
    QTest::newRow("a press on the track") << "press" << 5 << QList<int>{48};
    // The arrow moves 20 to 21 and the handler then writes 7, so 7 is told and 21 is not.
    QTest::newRow("a Scroll handler sets the value") << "handler" << 20 << QList<int>{7};
    QTest::newRow("a Scroll handler undoes the move") << "undo" << 20 << QList<int>{};
}

// The value told once per move, after Scroll, with what Scroll's handlers left in it.
void TestNotify::sliderValueOncePerMove() {
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(QList<int>, values);
    QWidget host;
    host.resize(300, 40);
    auto* slider = new Slider(&host);
    slider->setGeometry(0, 0, 200, 13);
    slider->setMax(90);
    slider->setMin(5);
    slider->setValue(start);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The handlers change the move through the reference that Scroll passes. They are connected
    // after setValue(start), so they act on the tested move alone.
    if (how == u"handler") connect(slider, &Slider::Scroll, slider, [](int& v) { v = 7; });
    if (how == u"undo") connect(slider, &Slider::Scroll, slider, [start](int& v) { v = start; });
    QList<int> told;
    connect(slider, &Slider::valueChanged, slider, [&told](int v) { told.append(v); });

    // "move N" hands the number after the five-character prefix to MoveByUser. The last branch
    // clicks the child widget under the point, with the point mapped into that child's
    // coordinates; childAt finds visible children only, hence the wait for the window above.
    if (how == u"right" || how == u"handler" || how == u"undo")
        QTest::keyClick(slider, Qt::Key_Right);
    else if (how == u"left")
        QTest::keyClick(slider, Qt::Key_Left);
    else if (how.startsWith(u"move "))
        slider->MoveByUser(how.mid(5).toInt());
    else
        QTest::mouseClick(slider->childAt(QPoint(100, 6)), Qt::LeftButton, {},
                          slider->childAt(QPoint(100, 6))->mapFrom(slider, QPoint(100, 6)));
    QCOMPARE(told, values);
    if (!values.isEmpty()) QCOMPARE(slider->Value(), values.last());
}

// The designed signal is raised as before, for every assignment, changed or not.
void TestNotify::sliderKeepsItsPropertyChanged() {
    Slider slider;
    QStringList names;
    connect(&slider, &Slider::PropertyChanged, &slider,
            [&names](const QString& name) { names.append(name); });
    QSignalSpy typed(&slider, &Slider::valueChanged);
    slider.setValue(slider.Value());
    slider.setMax(slider.Max());
    // The one real change of the three assignments: it accounts for the single valueChanged, while
    // PropertyChanged names all three. It relies on a new slider not already holding 3.
    slider.setValue(3);
    QCOMPARE(names, (QStringList{QStringLiteral("Value"), QStringLiteral("Max"),
                                 QStringLiteral("Value")}));
    QCOMPARE(typed.size(), 1);
}

QTEST_MAIN(TestNotify)
#include "tst_notify.moc"
