/*
 * Draws a rectangle etched from four thin lines, with a host's further lines laid over it, and a
 * separate frame whose border sits on whole device pixels. Line positions are held in twips and
 * become pixels when LinePixelRect or DrawEtchedLine converts them. The panel lays its lines out
 * again when its size differs from the one they were laid out for, and it keeps the etched face as
 * an image under the extra lines. The frame works the other way round: it finds its device pixels
 * first, splits the border into bands and fills those unscaled.
 */
#include "panel3d.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <mutex>

#include "input_codes.h"
#include "twips.h"

namespace controls {

namespace {

constexpr OleColor kShadow = SystemColor(kColorBtnShadow);
constexpr OleColor kHighlight = SystemColor(kColorBtnHighlight);

// The panel is drawing only: assistive tools meet it as a separator, never as an empty pane.
QAccessibleInterface* Panel3dAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Panel3d::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Separator);
    }
    // Null lets Qt go on to its other accessibility factories for an object that is no panel.
    return nullptr;
}

}  // namespace

// These values also supply what LayoutEtchedLines never writes: the colours and the fixed ends,
// such as the top line's X1 of 15.
EtchedLines InitialEtchedLines() {
    EtchedLines lines;
    lines[0] = {15, 0, 5220, 0, kShadow};          // top
    lines[1] = {0, 2415, 5205, 2415, kHighlight};  // bottom
    lines[2] = {5220, 0, 5220, 2430, kHighlight};  // right
    lines[3] = {0, 0, 0, 2430, kShadow};           // left
    return lines;
}

// For W = 3000 and H = 60 the top line ends at X 2985, the right line runs down X 2985 to Y 45,
// the bottom line lies on Y 45 as far as X 3000 and the left line stops at Y 30. Nothing is
// computed from an old far end, so repeated layouts do not drift.
EtchedLines LayoutEtchedLines(EtchedLines lines, float W, float H) {
    EtchedLine& top = lines[0];
    EtchedLine& bottom = lines[1];
    EtchedLine& right = lines[2];
    EtchedLine& left = lines[3];
    // Each step reads what the one before it wrote; keep the order.
    top.X2 = W - 15.0f;
    right.X1 = top.X2;
    right.X2 = right.X1;
    right.Y2 = H - 15.0f;
    bottom.Y2 = right.Y2;
    bottom.Y1 = bottom.Y2;
    bottom.X2 = top.X2 + 15.0f;
    left.Y2 = bottom.Y1 - 15.0f;
    return lines;
}

// Direction is judged after the conversion to pixels. A line from (870, 30) to (15, 30), 2 pixels
// thick, has x 58 and 1 on row 2 and gives QRect(1, 1, 57, 2): columns 1 to 57, rows 1 and 2.
QRect LinePixelRect(const EtchedLine& line, int widthPixels) {
    if (widthPixels <= 0) {
        return {};
    }
    const int x1 = TwipsToPixels(line.X1);
    const int y1 = TwipsToPixels(line.Y1);
    const int x2 = TwipsToPixels(line.X2);
    const int y2 = TwipsToPixels(line.Y2);
    const int across = widthPixels / 2;
    if (y1 == y2 && x1 != x2) {
        return QRect(std::min(x1, x2), y1 - across, std::abs(x2 - x1), widthPixels);
    }
    if (x1 == x2 && y1 != y2) {
        return QRect(x1 - across, std::min(y1, y2), widthPixels, std::abs(y2 - y1));
    }
    return {};
}

void DrawEtchedLine(QPainter& painter, const EtchedLine& line, int widthPixels) {
    if (widthPixels <= 0) {
        return;
    }
    const QColor colour = ToQColor(line.Color);
    const QRect r = LinePixelRect(line, widthPixels);
    if (!r.isEmpty()) {
        painter.fillRect(r, colour);
        return;
    }
    // An empty rectangle means a zero-length or a slanted line; the end points in pixels tell the
    // two apart.
    const QPoint p1(TwipsToPixels(line.X1), TwipsToPixels(line.Y1));
    const QPoint p2(TwipsToPixels(line.X2), TwipsToPixels(line.Y2));
    if (p1.x() == p2.x() || p1.y() == p2.y()) {
        return;  // zero length
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, widthPixels, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(p1, p2);
    painter.restore();
}

Panel3d::Panel3d(QWidget* parent)
    : QWidget(parent), lines_(InitialEtchedLines()), laidOutFor_(size()) {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(Panel3dAccessibleFactory); });
    // Qt no longer clears the background, so paintEvent must cover the whole widget; the etched
    // image does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Panel3d::layOut() const {
    laidOutFor_ = size();
    lines_ = LayoutEtchedLines(lines_, static_cast<float>(PixelsToTwips(width())),
                               static_cast<float>(PixelsToTwips(height())));
}

// laidOutFor_ starts as the size at construction, so the initial lines stay in place until the
// size changes.
const EtchedLines& Panel3d::Lines() const {
    if (size() != laidOutFor_) {
        layOut();
    }
    return lines_;
}

// Out-of-range numbers are clamped: 0 gives the top line, 9 the left one.
const EtchedLine& Panel3d::Line(int n) const {
    return Lines()[static_cast<std::size_t>(std::clamp(n, 1, 4) - 1)];
}

void Panel3d::SetExtraLine(int index, const EtchedLine& line, int widthPixels) {
    if (index < 0) {
        return;
    }
    if (static_cast<std::size_t>(index) >= extra_.size()) {
        // Fillers get width 0, not the struct's default of 1, because width 0 is what makes
        // DrawEtchedLine skip them.
        extra_.resize(static_cast<std::size_t>(index) + 1, Extra{EtchedLine{}, 0});
    }
    Extra& extra = extra_[static_cast<std::size_t>(index)];
    // A straight line repaints only where it was and where it is now: the slider moves its fill
    // line at every drag step.
    const QRect before = LinePixelRect(extra.line, extra.width);
    const QRect after = LinePixelRect(line, widthPixels);
    // A partial repaint needs both areas. An old line of width 0 was never drawn and leaves
    // nothing to erase, but a slanted one has pixels that LinePixelRect cannot name, so it forces
    // a full repaint.
    const bool straight = (!before.isEmpty() || extra.width <= 0) && !after.isEmpty();
    extra = Extra{line, widthPixels};
    if (straight) {
        update(before.united(after));
    } else {
        update();
    }
}

const EtchedLine& Panel3d::ExtraLine(int index) const {
    // Static, so the returned reference stays valid after the call.
    static const EtchedLine none;
    if (index < 0 || index >= ExtraLineCount()) {
        return none;
    }
    return extra_[static_cast<std::size_t>(index)].line;
}

int Panel3d::ExtraLineWidth(int index) const {
    if (index < 0 || index >= ExtraLineCount()) {
        return 0;
    }
    return extra_[static_cast<std::size_t>(index)].width;
}

void Panel3d::resizeEvent(QResizeEvent* event) {
    layOut();
    QWidget::resizeEvent(event);
    update();
}

void Panel3d::paintEvent(QPaintEvent*) {
    // The etched part changes only with the size; the extra lines go over it at every paint.
    const qreal dpr = devicePixelRatioF();
    const EtchedLines& lines = Lines();
    if (etched_.isNull() || etched_.devicePixelRatio() != dpr ||
        etched_.deviceIndependentSize().toSize() != size()) {
        // The size check above rounds back to logical pixels: at ratio 1.25 a width of 101 gives
        // 126 image columns, which read back as 100.8 and match 101 again.
        etched_ = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        etched_.setDevicePixelRatio(dpr);
        QPainter p(&etched_);
        p.fillRect(rect(), ToQColor(SystemColor(kColorBtnFace)));
        for (const EtchedLine& line : lines) {
            DrawEtchedLine(p, line, 1);
        }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, etched_);
    for (const Extra& e : extra_) {
        DrawEtchedLine(painter, e.line, e.width);
    }
}

QRect WidgetDevicePixels(const QTransform& deviceTransform, const QSize& logicalSize) {
    // Each corner rounded on its own, as the toolkit maps the area it repaints and fills.
    const QPointF topLeft = deviceTransform.map(QPointF(0, 0));
    // Rounding corners differs from rounding the size: at scale 1.25 a widget at x 2, 3 wide,
    // spans 2.5 to 6.25, which becomes pixels 3 to 5, three columns, though 3.75 alone would round
    // to 4.
    const QPointF bottomRight =
        deviceTransform.map(QPointF(logicalSize.width(), logicalSize.height()));
    return QRect(QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
                 QPoint(qRound(bottomRight.x()) - 1, qRound(bottomRight.y()) - 1));
}

// r and b lie one past the last pixel. For a 10 x 8 box at (0, 0) the outer top covers columns 0
// to 8 and the right line column 9, so the top-right and bottom-left corners are light. An empty
// box yields bands without area.
std::vector<BorderBand> SunkenBorderBands(const QRect& device) {
    const int l = device.left(), r = device.left() + device.width();
    const int t = device.top(), b = device.top() + device.height();
    // From (x0, y0) up to, not including, (x1, y1).
    auto band = [](int x0, int y0, int x1, int y1, QPalette::ColorRole role) {
        return BorderBand{QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)), role};
    };
    std::vector<BorderBand> bands = {
        band(l, t, r - 1, t + 1, QPalette::Dark),  // outer top
        band(l, t, l + 1, b - 1, QPalette::Dark),  // outer left
        band(l, b - 1, r, b, QPalette::Light),     // outer bottom
        band(r - 1, t, r, b, QPalette::Light),     // outer right
    };
    // The inner line only where the box leaves room for it.
    if (device.width() > 4 && device.height() > 4) {
        // Five pixels leave one pixel of face between the two inner lines; four would leave none.
        bands.push_back(band(l + 1, t + 1, r - 2, t + 2, QPalette::Shadow));
        bands.push_back(band(l + 1, t + 1, l + 2, b - 2, QPalette::Shadow));
        bands.push_back(band(l + 1, b - 2, r - 1, b - 1, QPalette::Midlight));
        bands.push_back(band(r - 2, t + 1, r - 1, b - 1, QPalette::Midlight));
    }
    return bands;
}

SunkenPanel::SunkenPanel(QWidget* parent) : QFrame(parent) {
    // The style reserves the frame width in the contents rectangle and is what drawFrame paints
    // under a rotated transform.
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
}

void SunkenPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale) {
        drawFrame(&painter);  // rotated or sheared: nothing to align to
        return;
    }
    const QRect device = WidgetDevicePixels(toDevice, size());
    // From here on, one unit is one device pixel of the target.
    painter.setWorldTransform(toDevice.inverted(), true);
    // The background goes first, since the bands lie inside the same rectangle.
    painter.fillRect(device, palette().brush(QPalette::Window));
    for (const BorderBand& b : SunkenBorderBands(device)) {
        painter.fillRect(b.pixels, palette().color(b.role));
    }
}

void Panel3d::mousePressEvent(QMouseEvent* event) {
    // Other buttons give code 0 and are passed on to the parent widget.
    short button = ButtonCode(event->button());
    if (button == 0) {
        event->ignore();
        return;
    }
    float x = static_cast<float>(PixelsToTwips(event->position().x()));
    float y = static_cast<float>(PixelsToTwips(event->position().y()));
    event->accept();
    // The signal takes references, hence the local variables. The press was accepted, so a parent
    // such as the slider does not receive it a second time as its own mouse press.
    emit MouseDown(button, x, y);
}

}  // namespace controls
