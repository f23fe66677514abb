// The work a start leaves for later waits for the window's first picture, but never for ever.
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <memory>

#include "after_first_paint.h"

namespace {

class CountingWindow : public QWidget {
public:
    // Read by the callbacks as well, which is how a test learns whether its work ran before or
    // after a paint.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

}  // namespace

class TestAfterFirstPaint : public QObject {
    Q_OBJECT

private slots:
    void runsAfterThePictureOnce() {
        CountingWindow window;
        window.resize(200, 100);
        int runs = 0;
        // Stays -1 if the work never runs, which differs from 0, work run before the first paint.
        int paintsBefore = -1;
        ui::AfterFirstPaint(&window, 5000, [&] {
            ++runs;
            paintsBefore = window.paints;
        });
        // Registering must not run the work on the spot.
        QCOMPARE(runs, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        QVERIFY2(paintsBefore >= 1, "the work ran before the window was painted");
        // More paints do not run it again.
        window.repaint();
        window.update();
        QTest::qWait(50);
        QCOMPARE(runs, 1);
    }

    void aWindowNeverPaintedStillGetsIt() {
        CountingWindow window;  // never shown
        int runs = 0;
        QElapsedTimer clock;
        clock.start();
        ui::AfterFirstPaint(&window, 100, [&] { ++runs; });
        QTRY_COMPARE(runs, 1);
        // The 10 ms of slack allow for Qt's coarse timers, which may fire up to 5% early.
        QVERIFY(clock.elapsed() >= 90);
        QCOMPARE(window.paints, 0);
        QTest::qWait(150);
        QCOMPARE(runs, 1);
    }

    void aWindowGoneFirstRunsNothing() {
        int runs = 0;
        {
            auto window = std::make_unique<CountingWindow>();
            // The window dies at the end of this block, before its 50 ms are over. The wait of 150
            // ms is long enough for a timer left behind to show itself.
            ui::AfterFirstPaint(window.get(), 50, [&] { ++runs; });
        }
        QTest::qWait(150);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestAfterFirstPaint)
#include "tst_after_first_paint.moc"
