/*
 * Implements a horizontal slider from a track panel, a movable thumb and a fill line that runs
 * from the track's left end to the thumb. Positions are in twips; PlaceThumb turns a value into a
 * thumb position and DragThumb turns a pointer position into a value. Code, keys, assistive tools
 * and the mouse each set the value by their own route, but all of them move the thumb through
 * SetThumbLeft and store the new value before the first signal goes out. Presses on the track and
 * moves on the thumb reach dragStep through a signal and an event filter, with x converted to the
 * slider's own coordinates.
 */
#include "slider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <limits>

#include "face_cache.h"
#include "input_codes.h"
#include "panel3d.h"
#include "saturate.h"
#include "slider_accessible.h"
#include "slider_art.h"
#include "twips.h"

namespace controls {

namespace slider_math {

namespace {

constexpr double kLeftLimit = 30;
constexpr double kCentring = 135;

// S is the slider's width in twips. The result is the distance the value range is spread over, and
// it is zero or negative for a slider of 330 twips or less.
double MappingLength(double S) { return S - 60 - 270; }

}  // namespace

// With S = 3330, W = 270, Min 0, Value 50 and divisor 101 the thumb lands at 3000 * 50 / 101,
// about 1485. A divisor or length that is not positive leaves a at 0, which the left limit then
// raises to 30.
float PlaceThumb(double S, double W, int Min, int Max, int Value, double divisor) {
    (void)Max;  // only through the divisor
    const double length = MappingLength(S);
    float a = 0;
    if (divisor > 0 && length > 0) {
        a = static_cast<float>(length * (static_cast<double>(Value) - Min) / divisor);
    }
    if (a < kLeftLimit) {
        a = static_cast<float>(kLeftLimit);
    }
    // The right limit is applied last and wins in a narrow control, even when it lies left of 30.
    const float right = static_cast<float>(S - 30 - W);
    if (right < a) {
        a = right;
    }
    return a;
}

// With S = 3330, W = 270 and a range of 0 to 100, a pointer at 1700 gives a = 1565, raw value 52
// and a placed position of 1560: the thumb snaps to the value instead of staying under the
// pointer.
DragStep DragThumb(double S, double W, int Min, int Max, float pointerX) {
    DragStep step{};
    float a = static_cast<float>(static_cast<double>(pointerX) - kCentring);
    if (a < kLeftLimit) {
        a = static_cast<float>(kLeftLimit);
    }
    const float right = static_cast<float>(S - 30 - W);
    if (right < a) {
        a = right;
    }
    step.thumbLeft = a;
    const double length = MappingLength(S);
    // Without a usable length there is nothing to divide by; mapped tells the caller to leave
    // value and thumb alone.
    if (!(length > 0)) {
        step.mapped = false;
        step.placedLeft = a;
        step.rawValue = step.value = Min;
        return step;
    }
    const double span = static_cast<double>(Max) - Min;
    // The raw value can pass Max, because the right limit may exceed the mapping length. In the
    // example above with Max 1000, a pointer at 3160 gives a = 3025 and raw value 1008; the thumb
    // is placed for 1008 while the reported value becomes 1000.
    step.rawValue = core::SaturateCast<int>(std::floor(span / length * a) + Min);
    step.placedLeft = PlaceThumb(S, W, Min, Max, step.rawValue, span);
    int v = step.rawValue;
    if (v > Max) {
        v = Max;
    }
    // Min is checked last, so it wins if Max is below Min.
    if (v < Min) {
        v = Min;
    }
    step.value = v;
    return step;
}

}  // namespace slider_math

namespace {

constexpr double kTrackTop = 75;
constexpr double kTrackHeight = 60;
constexpr double kFrameHeight = 195;
// Relative to the track, which is 4 pixels high: at 2 pixels thick the fill takes rows 1 and 2,
// between the etched lines on rows 0 and 3, and its fixed end at 15 twips clears the left line.
constexpr float kFillY = 30;
constexpr float kFillFixedX = 15;
constexpr int kFillWidthPixels = 2;

class Thumb : public QWidget {
public:
    explicit Thumb(QWidget* parent) : QWidget(parent) {
        // The slider itself holds the focus and handles the keys.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(slider_art::kThumbSize);
    }

    void SetEnabledLook(bool enabled) {
        enabledLook_ = enabled;
        update();
    }
    // This look is set by the slider and is separate from the widget's own enabled state.
    bool EnabledLook() const { return enabledLook_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // The artwork is drawn once per look and pixel ratio; a drag repaints the thumb often.
        const qreal dpr = devicePixelRatioF();
        if (picture_.isNull() || pictureEnabled_ != enabledLook_ ||
            picture_.devicePixelRatio() != dpr) {
            picture_ = slider_art::ThumbImage(enabledLook_, dpr);
            pictureEnabled_ = enabledLook_;
        }
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
    }

private:
    bool enabledLook_ = true;
    QImage picture_;
    bool pictureEnabled_ = true;
};

}  // namespace

struct Slider::Private {
    int max = 0;
    int min = 0;
    int value = 0;
    short cursorCode = 99;
    // This and fillX1 differ until the first SetThumbLeft, which keeps them equal from then on.
    float thumbLeft = 870;
    float fillX1 = 495;
    OleColor fillColour = SystemColor(kColorAppWorkspace);
    bool frameVisible = false;
    bool lookEnabled = true;
    Thumb* thumb = nullptr;
    Panel3d* track = nullptr;
    QImage focusedFace;  // background and dotted frame, as last drawn
    int accessibleScale = 1;
    std::function<QString(long long)> accessibleText;

    double S(const Slider* q) const { return PixelsToTwips(q->width()); }
    double W() const { return PixelsToTwips(thumb->width()); }
    // After a write or a key; a drag step divides by Max - Min.
    double WriteDivisor() const { return static_cast<double>(std::int64_t{max} - min + 1); }

    void ShowFillLine() {
        track->SetExtraLine(0, EtchedLine{fillX1, kFillY, kFillFixedX, kFillY, fillColour},
                            kFillWidthPixels);
    }
    void SetThumbLeft(float a) {
        // The exact twips are kept although the widget sits on a whole pixel; later drag steps
        // start from this figure. Track and thumb must both exist by now.
        thumbLeft = a;
        fillX1 = a;
        thumb->move(TwipsToPixels(a), 0);
        ShowFillLine();
    }
};

Slider::Slider(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
    InstallSliderAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->track = new Panel3d(this);
    d->track->setGeometry(0, TwipsToPixels(kTrackTop), width(), TwipsToPixels(kTrackHeight));
    // Created after the track, so it is stacked above it. The pointer must also be set before the
    // filter is installed, because eventFilter compares against it.
    d->thumb = new Thumb(this);
    d->thumb->installEventFilter(this);
    d->thumb->move(TwipsToPixels(d->thumbLeft), 0);
    d->ShowFillLine();
    connect(d->track, &Panel3d::MouseDown, this, [this](short& Button, float& x, float&) {
        // The track starts at the control's left edge: its x is the control's x.
        dragStep(Button, x);
    });
    setCursor(slider_art::CursorForCode(d->cursorCode));
}

// Defined here, where Private is complete, as the unique_ptr needs. The track and thumb are
// deleted by Qt as child widgets.
Slider::~Slider() = default;

int Slider::Max() const { return d->max; }

// PropertyChanged goes out on every write, maxChanged on a real change. Value and thumb stay as
// they are until the next placement uses the new range.
void Slider::setMax(int New_Max) {
    const int old = d->max;
    d->max = New_Max;
    emit PropertyChanged(QStringLiteral("Max"));
    if (d->max != old) emit maxChanged(d->max);
}

int Slider::Min() const { return d->min; }

void Slider::setMin(int New_Min) {
    const int old = d->min;
    d->min = New_Min;
    emit PropertyChanged(QStringLiteral("Min"));
    if (d->min != old) emit minChanged(d->min);
}

int Slider::Value() const { return d->value; }

// The value is stored as given, without clamping to the range; only the thumb's position is
// limited. Scroll is not emitted, which lets a host tell a write by code from a move by the user.
void Slider::setValue(int New_Val) {
    const int old = d->value;
    d->value = New_Val;
    d->SetThumbLeft(
        slider_math::PlaceThumb(d->S(this), d->W(), d->min, d->max, d->value, d->WriteDivisor()));
    emit PropertyChanged(QStringLiteral("Value"));
    notifyValue(old);
    announceValue(old);
}

// True unless the slider itself was switched off; a disabled parent does not count here, whereas
// isEnabled() does take it into account.
bool Slider::Enable() const { return !testAttribute(Qt::WA_ForceDisabled); }

void Slider::setEnable(bool En) {
    const bool old = Enable();
    setEnabled(En);
    // Needed even though changeEvent can do the same: under a disabled parent setEnabled(true)
    // sends no change event, and on a new slider the first call replaces the initial fill colour.
    applyLook(En);
    emit PropertyChanged(QStringLiteral("Enable"));
    if (Enable() != old) emit enableChanged(Enable());
}

short Slider::Cursor() const { return d->cursorCode; }

void Slider::setCursorCode(short New_Cur) {
    const short old = d->cursorCode;
    d->cursorCode = New_Cur;
    setCursor(slider_art::CursorForCode(New_Cur));
    emit PropertyChanged(QStringLiteral("Cursor"));
    if (d->cursorCode != old) emit cursorChanged(d->cursorCode);
}

void Slider::UserControl_GotFocus() {
    if (!d->frameVisible) {
        d->frameVisible = true;
        update();
    }
}

void Slider::UserControl_LostFocus() {
    if (d->frameVisible) {
        d->frameVisible = false;
        update();
    }
}

float Slider::ThumbLeft() const { return d->thumbLeft; }
float Slider::FillLineX1() const { return d->fillX1; }
bool Slider::FocusFrameVisible() const { return d->frameVisible; }
OleColor Slider::FillLineColor() const { return d->fillColour; }
bool Slider::ThumbShowsEnabledPicture() const { return d->thumb->EnabledLook(); }
Panel3d* Slider::Track() const { return d->track; }

// Zero and negative scales become 1.
void Slider::setAccessibleScale(int scale) { d->accessibleScale = std::max(scale, 1); }

int Slider::AccessibleScale() const { return d->accessibleScale; }

void Slider::setAccessibleValueText(std::function<QString(long long shown)> text) {
    d->accessibleText = std::move(text);
}

long long Slider::AccessibleValue() const {
    // Widened before multiplying: 2000000000 times 10 does not fit an int.
    return static_cast<long long>(d->value) * d->accessibleScale;
}

QString Slider::AccessibleValueText() const {
    const long long shown = AccessibleValue();
    return d->accessibleText ? d->accessibleText(shown) : QString::number(shown);
}

void Slider::MoveByUser(int v) {
    if (!isEnabled()) {
        return;  // a disabled slider takes no input from anyone
    }
    const int old = d->value;
    if (v > d->max) {
        v = d->max;
    }
    if (v < d->min) {
        v = d->min;
    }
    // Signals follow in a fixed order once value and thumb agree: PropertyChanged and Scroll even
    // if the value stayed the same, then valueChanged and the announcement if it moved.
    d->value = v;
    d->SetThumbLeft(
        slider_math::PlaceThumb(d->S(this), d->W(), d->min, d->max, d->value, d->WriteDivisor()));
    emit PropertyChanged(QStringLiteral("Value"));
    emit Scroll(d->value);
    notifyValue(old);
    announceValue(old);
}

// pointerX is in twips from the slider's left edge. The enabled check matters for thumb moves,
// since an event filter runs before QWidget can discard a disabled widget's mouse events. Unlike
// the other routes, a drag emits no PropertyChanged.
void Slider::dragStep(short button, float pointerX) {
    if (button != 1 || !isEnabled()) {
        return;  // the left button alone, and never on a disabled slider
    }
    const slider_math::DragStep step =
        slider_math::DragThumb(d->S(this), d->W(), d->min, d->max, pointerX);
    if (!step.mapped) {
        return;
    }
    const int old = d->value;
    // Moving the thumb and the fill line repaints what changed; the face itself stays.
    d->SetThumbLeft(step.placedLeft);
    d->value = step.value;
    emit Scroll(d->value);
    notifyValue(old);
    announceValue(old);
}

void Slider::applyLook(bool enabled) {
    d->lookEnabled = enabled;
    // Disabled, the fill takes the same face colour as the panel's background and so disappears
    // into it.
    d->fillColour = enabled ? SystemColor(kColorBtnShadow) : SystemColor(kColorBtnFace);
    d->thumb->SetEnabledLook(enabled);
    d->ShowFillLine();
}

void Slider::announceValue(int old) {
    if (d->value != old) {
        AnnounceValue(this, AccessibleValue());
    }
}

void Slider::notifyValue(int old) {
    if (d->value != old) emit valueChanged(d->value);
}

void Slider::keyPressEvent(QKeyEvent* event) {
    const int old = d->value;
    // 64 bits, so that one step beyond the smallest or largest int cannot overflow before the
    // limit applies.
    const std::int64_t v = d->value;
    if (event->key() == Qt::Key_Left) {
        d->value = static_cast<int>(std::max<std::int64_t>(v - 1, d->min));
    } else if (event->key() == Qt::Key_Right) {
        d->value = static_cast<int>(std::min<std::int64_t>(v + 1, d->max));
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    d->SetThumbLeft(
        slider_math::PlaceThumb(d->S(this), d->W(), d->min, d->max, d->value, d->WriteDivisor()));
    emit PropertyChanged(QStringLiteral("Value"));
    emit Scroll(d->value);
    notifyValue(old);
    announceValue(old);
    event->ignore();  // the host's own key handling still sees the arrow
}

void Slider::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Handles presses on the slider's bare area; those on the track arrive through MouseDown
    // instead.
    dragStep(ButtonCode(event->button()), static_cast<float>(PixelsToTwips(event->position().x())));
}

void Slider::focusInEvent(QFocusEvent* event) {
    UserControl_GotFocus();
    QWidget::focusInEvent(event);
}

void Slider::focusOutEvent(QFocusEvent* event) {
    UserControl_LostFocus();
    QWidget::focusOutEvent(event);
}

void Slider::resizeEvent(QResizeEvent* event) {
    // The thumb and the fill line stay; the next placement uses the new width.
    d->track->setGeometry(0, TwipsToPixels(kTrackTop), width(), TwipsToPixels(kTrackHeight));
    QWidget::resizeEvent(event);
    update();
}

void Slider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!d->frameVisible) {
        painter.fillRect(rect(), ToQColor(SystemColor(kColorBtnFace)));
        return;
    }
    // The focused face is drawn dot by dot once per size and pixel ratio: the slider being
    // dragged has the focus and repaints at every step.
    const qreal dpr = devicePixelRatioF();
    QImage& face = d->focusedFace;
    if (!FaceFits(face, *this)) {
        face = QImage((QSizeF(size()) * dpr).toSize(), QImage::Format_RGB32);
        face.setDevicePixelRatio(dpr);
        QPainter p(&face);
        p.fillRect(rect(), ToQColor(SystemColor(kColorBtnFace)));
        // The frame spans the full width but is 195 twips, 13 pixels, high whatever the widget's
        // height.
        DrawDottedFrame(p, TwipsRect(0, 0, d->S(this), kFrameHeight), SystemColor(kColorBtnShadow));
    }
    painter.drawImage(0, 0, face);
}

void Slider::changeEvent(QEvent* event) {
    // Someone switching the widget itself on or off directly still gets the matching look.
    if (event->type() == QEvent::EnabledChange && Enable() != d->lookEnabled) {
        applyLook(Enable());
    }
    QWidget::changeEvent(event);
}

bool Slider::eventFilter(QObject* watched, QEvent* event) {
    if (watched != d->thumb) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            const double offset = PixelsToTwips(move->position().x());
            // The pointer's x is relative to the thumb: 12 pixels in, with the thumb at 870, gives
            // 870 + 180 = 1050. Move events report no single button, so the held set is used; left
            // and right together give 3, which dragStep ignores.
            dragStep(ButtonCode(move->buttons()),
                     static_cast<float>(static_cast<double>(d->thumbLeft) + offset));
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // Only moves drag; a press on the thumb must not make the control jump.
            return true;
        case QEvent::FocusIn:
            // Focus that lands on the thumb is handed to the slider, and false still lets the
            // thumb process its own event.
            setFocus(Qt::OtherFocusReason);
            return false;
        default:
            return QWidget::eventFilter(watched, event);
    }
}

}  // namespace controls
