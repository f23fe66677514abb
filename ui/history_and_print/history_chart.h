#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>

// How the history chart lays out its axes and thins its lines: plain functions, so that tests
// can check the ticks without drawing.
namespace ui {

// The age axis: bounds and ticks at whole multiples of a round interval of years.
struct AgeTicks {
    double min = 0;
    double max = 100;
    double interval = 20;  // 1, 2, 5, 10, 20, 50 or 100 years
    int tickCount = 6;     // lines, both ends included
};
// Room around low … high (the lowest and highest age shown), with at most 8 lines.
AgeTicks AgeTicksFor(double low, double high);

// A line on the time axis at a whole hour or a whole day of local time, and its label.
struct TimeTick {
    qint64 msecs = 0;  // since the epoch
    QString label;
};
// Ticks from at or before first to at or after last, at most 7 of them, evenly stepped by
// wall clock: 6 or 12 hours, 1, 2, 7 (from Mondays) or 14 days, or 1, 2, 3 or 6 months or
// whole years from the first of a month. The axis runs from the first tick to the last. A span
// shorter than a day is widened to 12 hours either side, so that a single result stands in
// the middle.
QList<TimeTick> TimeTicksFor(const QDateTime& first, const QDateTime& last);

// A line of points in order of x, thinned for a chart columns pixels wide: in each column the
// first, the lowest, the highest and the last point are kept, so that every peak and dip is
// drawn as it is. Short lines come back unchanged.
QList<QPointF> ThinnedLine(const QList<QPointF>& points, int columns);

// A legend's sample of a series: a piece of its line, long enough to show its dashes, across
// the middle of a transparent picture of width × height logical pixels.
QImage LineSample(const QPen& pen, int width, int height, qreal devicePixelRatio);

}  // namespace ui
