#include "history_chart.h"

#include <QPainter>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

AgeTicks AgeTicksFor(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high)) return {};
    if (low > high) std::swap(low, high);
    // Round steps from whole years up: the smallest that needs no more than 8 lines.
    const double rough = std::max(1.0, (high - low) / 7);
    double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * magnitude;
            double lo = std::floor(low / step) * step;
            double hi = std::ceil(high / step) * step;
            // A point never sits on the frame.
            if (low - lo < step / 8) lo -= step;
            if (hi - high < step / 8) hi += step;
            // At least five lines, added where the values come closest to the frame.
            while (std::round((hi - lo) / step) < 4) {
                if (low - lo <= hi - high)
                    lo -= step;
                else
                    hi += step;
            }
            const double intervals = std::round((hi - lo) / step);
            if (intervals <= 7) return {lo, hi, step, int(intervals) + 1};
        }
        magnitude *= 10;
    }
}

namespace {

// A point of the wall clock: a date and a whole hour.
struct WallClock {
    QDate date;
    int hour = 0;
};

enum class Unit { Hour, Day, Month };

struct Step {
    Unit unit;
    int count;
};

qint64 FloorMod(qint64 a, qint64 b) { return ((a % b) + b) % b; }

WallClock Floor(const QDateTime& local, Step step) {
    const QDate date = local.date();
    switch (step.unit) {
        case Unit::Hour: {
            const int hour = local.time().hour();
            return {date, hour - hour % step.count};
        }
        case Unit::Day: {
            // Julian day 0 was a Monday: weeks begin on Mondays.
            const qint64 day = date.toJulianDay();
            return {QDate::fromJulianDay(day - FloorMod(day, step.count)), 0};
        }
        case Unit::Month: {
            const qint64 month = qint64(date.year()) * 12 + date.month() - 1;
            const qint64 first = month - FloorMod(month, step.count);
            const qint64 inYear = FloorMod(first, 12);
            return {QDate(int((first - inYear) / 12), int(inYear) + 1, 1), 0};
        }
    }
    return {date, 0};
}

WallClock Next(WallClock t, Step step) {
    switch (step.unit) {
        case Unit::Hour:
            t.hour += step.count;
            t.date = t.date.addDays(t.hour / 24);
            t.hour %= 24;
            return t;
        case Unit::Day:
            return {t.date.addDays(step.count), 0};
        case Unit::Month:
            return {t.date.addMonths(step.count), 0};
    }
    return t;
}

// The steps to try, finest first.
QList<Step> Steps() {
    // Spans are a day at least: finer steps than six hours would never be taken.
    QList<Step> steps = {{Unit::Hour, 6},  {Unit::Hour, 12}, {Unit::Day, 1},   {Unit::Day, 2},
                         {Unit::Day, 7},   {Unit::Day, 14},  {Unit::Month, 1}, {Unit::Month, 2},
                         {Unit::Month, 3}, {Unit::Month, 6}};
    for (int years = 1; years <= 100000; years *= 10)
        for (int factor : {1, 2, 5}) steps.append({Unit::Month, 12 * years * factor});
    return steps;
}

constexpr int kMostTicks = 7;

// The longest a step can last, a change of the clocks included (an hour it skipped leaves
// its tick out, so that the step lasts twice as long).
qint64 LongestMs(Step step) {
    constexpr qint64 hour = 3600 * 1000;
    switch (step.unit) {
        case Unit::Hour:
            return (2 * step.count + 1) * hour;
        case Unit::Day:
            return step.count * 24 * hour + hour;
        case Unit::Month:
            return step.count * 31 * 24 * hour + hour;
    }
    return 0;
}

}  // namespace

QList<TimeTick> TimeTicksFor(const QDateTime& firstIn, const QDateTime& lastIn) {
    if (!firstIn.isValid() || !lastIn.isValid()) return {};
    QDateTime first = firstIn.toLocalTime();
    QDateTime last = lastIn.toLocalTime();
    if (last < first) std::swap(first, last);
    if (first.secsTo(last) < 86400) {
        first = first.addSecs(-43200);
        last = last.addSecs(43200);
    }
    const qint64 end = last.toMSecsSinceEpoch();
    const qint64 span = end - first.toMSecsSinceEpoch();
    QList<QDateTime> ticks;
    Step chosen{Unit::Day, 1};
    for (const Step step : Steps()) {
        // Placing the ticks of a step far too fine for the span costs a date conversion each.
        if ((kMostTicks - 1) * LongestMs(step) < span) continue;
        ticks.clear();
        WallClock t = Floor(first, step);
        // One tick past the most allowed tells that the step is too fine.
        while (ticks.size() <= kMostTicks) {
            QDateTime at(t.date, QTime(t.hour, 0));
            // A day whose midnight the clocks skip begins an hour later.
            if (!at.isValid() && step.unit != Unit::Hour) at = QDateTime(t.date, QTime(1, 0));
            // An hour of the wall clock that a change of the clocks skipped is left out.
            if (at.isValid() && (ticks.isEmpty() || at > ticks.last())) ticks.append(at);
            if (!ticks.isEmpty() && ticks.last().toMSecsSinceEpoch() >= end) break;
            const WallClock next = Next(t, step);
            if (!next.date.isValid()) break;
            t = next;
        }
        chosen = step;
        if (ticks.size() <= kMostTicks && !ticks.isEmpty() &&
            ticks.last().toMSecsSinceEpoch() >= end)
            break;
    }
    const QString format =
        chosen.unit == Unit::Hour ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("dd.MM.yy");
    QList<TimeTick> labelled;
    labelled.reserve(ticks.size());
    for (const QDateTime& at : ticks)
        labelled.append({at.toMSecsSinceEpoch(), at.toString(format)});
    return labelled;
}

QList<QPointF> ThinnedLine(const QList<QPointF>& points, int columns) {
    if (columns < 1 || points.size() <= 4 * qsizetype(columns)) return points;
    const double x0 = points.first().x();
    const double width = points.last().x() - x0;
    QList<QPointF> out;
    out.reserve(4 * columns);
    qsizetype begin = 0;
    while (begin < points.size()) {
        const auto columnOf = [&](qsizetype i) {
            if (!(width > 0)) return 0;
            return std::clamp(int((points[i].x() - x0) / width * columns), 0, columns - 1);
        };
        const int column = columnOf(begin);
        qsizetype end = begin + 1;
        qsizetype low = begin, high = begin;
        while (end < points.size() && columnOf(end) == column) {
            if (points[end].y() < points[low].y()) low = end;
            if (points[end].y() > points[high].y()) high = end;
            ++end;
        }
        std::array<qsizetype, 4> kept = {begin, low, high, end - 1};
        std::sort(kept.begin(), kept.end());
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (i == 0 || kept[i] != kept[i - 1]) out.append(points[kept[i]]);
        begin = end;
    }
    return out;
}

QImage LineSample(const QPen& pen, int width, int height, qreal devicePixelRatio) {
    QImage image(QSize(width, height) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QPen line = pen;
    line.setCapStyle(Qt::FlatCap);
    painter.setPen(line);
    const qreal y = height / 2.0;
    painter.drawLine(QPointF(0, y), QPointF(width, y));
    return image;
}

}  // namespace ui
