/*
 * Implements a push button that shows a cached image of itself and reports to its owner through
 * signals. Setters and input handlers change one shared state; Paint renders that state into the
 * face and tells assistive tools what changed, and paintEvent copies the face to the screen.
 * Setters of properties with a change signal take a snapshot first and compare afterwards to
 * decide what to send. Hovering holds the mouse grab, so that the pointer's leaving is noticed,
 * and the grab is released before a mouse click reaches a handler. Handlers may destroy the
 * button, so several methods check a QPointer before going on.
 */
#include "command.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QShortcutEvent>
#include <mutex>

#include "command_face.h"
#include "command_input.h"
#include "face_cache.h"
#include "twips.h"

namespace controls {

// ---------------------------------------------------------------------------------------------
// Accessibility

namespace {

// Answers are computed from the button when asked, so nothing here needs updating when the button
// changes.
class CommandAccessible : public QAccessibleWidget {
public:
    explicit CommandAccessible(Command* w) : QAccessibleWidget(w, QAccessible::PushButton) {}

    // The cast holds because the factory below builds this interface for Command objects alone.
    Command* command() const { return static_cast<Command*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? CaptionWithoutMarkers(command()->Caption()) : name;
        }
        if (t == QAccessible::Description) {
            // A tooltip that only repeats the name would be read out twice.
            const QString description = QAccessibleWidget::text(t);
            return description == text(QAccessible::Name) ? QString() : description;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const bool on = command()->EnabledCtrl();
        // The button's own flags replace Qt's, so that a tool sees the state that the face shows
        // and the input handlers obey.
        s.disabled = !on;
        s.focusable = on;
        s.focused = command()->HasFocus();
        s.pressed = command()->IsPressed();
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (command()->EnabledCtrl()) {
            names << pressAction();
        }
        names << QAccessibleWidget::actionNames();
        return names;
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // The click runs once the action has returned: a handler that opens a modal window
            // would otherwise keep the assistive tool waiting until that window closes.
            Command* target = command();
            // The target is also the context object, so Qt drops the queued call if the button is
            // destroyed first.
            QMetaObject::invokeMethod(
                target,
                [target] {
                    // Checked when the call runs, since the button may have been disabled after
                    // the action was requested.
                    if (target->EnabledCtrl()) {
                        emit target->Click();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        const QChar key = command()->AccessKey();
        if (action == pressAction() && !key.isNull()) {
            // Qt's codes for Latin letters are those of the capitals: s becomes S, 0x53, which is
            // Qt::Key_S, and the result reads Alt+S or the platform's own form of it.
            return {QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode())))
                        .toString(QKeySequence::NativeText)};
        }
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

// Qt tries the object's own class name and then those of its bases, so a subclass of Command can
// get this interface too. A null result lets other factories try.
QAccessibleInterface* CommandAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Command::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new CommandAccessible(static_cast<Command*>(object));
    }
    return nullptr;
}

// The constructor calls this for each button; the flag keeps it to one registration per process.
void InstallAccessibleFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(CommandAccessibleFactory); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Command

namespace {

// Defaults for both reading and writing the property bag; the two sides must use the same values.
constexpr OleColor kDefaultXPColorPressed = SystemColor(kColorBtnHighlight);
constexpr OleColor kDefaultXPColorHover = SystemColor(kColor3DLight);

QVariant ColourVariant(OleColor c) { return QVariant(static_cast<qint32>(c)); }

// For example, 0x8000000F is stored as -2147483633 and its unsigned form is 2147483663; cutting
// either to 32 bits gives the same pattern back.
OleColor ColourFromVariant(const QVariant& v) {
    // Stored as a signed 32-bit integer; accept the unsigned form too.
    return static_cast<OleColor>(static_cast<std::uint32_t>(v.toLongLong()));
}

// The stored type is matched exactly, without conversion. Anything else, an empty variant
// included, gives a null pointer, that is, no picture.
CommandPicturePtr PictureFromVariant(const QVariant& v) {
    if (v.metaType() == QMetaType::fromType<CommandPicturePtr>()) {
        return v.value<CommandPicturePtr>();
    }
    if (v.metaType() == QMetaType::fromType<QImage>()) {
        return CommandPicture::FromBitmap(v.value<QImage>());
    }
    if (v.metaType() == QMetaType::fromType<QPixmap>()) {
        return CommandPicture::FromBitmap(v.value<QPixmap>().toImage());
    }
    if (v.metaType() == QMetaType::fromType<QIcon>()) {
        const QIcon icon = v.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        // An icon that lists no sizes counts as no picture; otherwise the first listed size is
        // used.
        return sizes.isEmpty() ? CommandPicturePtr()
                               : CommandPicture::FromIcon(icon, sizes.first());
    }
    return {};
}

}  // namespace

struct Command::Private {
    FaceState state;  // settings, interaction flags and layout: everything the face shows

    QChar accessKey;
    // 0 means that no shortcut is held.
    int shortcutId = 0;

    QImage face;
    quint64 paintCount = 0;
    // The disabled, focused and pressed flags as last reported to assistive tools; Paint compares
    // the present ones with them.
    QAccessible::State reported;
};

Command::Command(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
    InstallAccessibleFactory();
    // Without tracking, moves would arrive only while a mouse button is held, and plain hovering
    // could not begin.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Promises Qt that paintEvent covers the whole area, so the background is not cleared first;
    // the face has to fill the control.
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->state.font = QFont(QStringLiteral("Tahoma"));
    d->state.font.setPixelSize(11);
    d->state.font.setWeight(QFont::Normal);
}

Command::~Command() {
    // A button destroyed while hovered still holds the grab.
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
}

void Command::Refresh() { Paint(); }

// The properties that have a change signal. The picture is not among them, so replacing it sends
// none.
struct Command::Properties {
    bool enabledCtrl = false;
    bool showFocusRect = false;
    QString caption;
    int buttonStyle = 0;
    int picturePosition = 0;
    OleColor xpColorPressed = 0;
    OleColor xpColorHover = 0;
    bool xpDefaultColors = false;
    OleColor maskColor = 0;
    bool useMaskColor = false;
};

Command::Properties Command::Snapshot() const {
    // Filled by position: the order must match the members of Properties, because two swapped
    // values of the same type would still compile.
    return {EnabledCtrl(),     ShowFocusRect(), Caption(),         ButtonStyle(), PicturePosition(),
            XPColor_Pressed(), XPColor_Hover(), XPDefaultColors(), MaskColor(),   UseMaskColor()};
}

// Compares with a fresh snapshot, so setting a property to the value it already had sends nothing.
// Callers run this last, when the new state is in place for handlers to read.
void Command::NotifyChanges(const Properties& before) {
    const Properties now = Snapshot();
    if (now.enabledCtrl != before.enabledCtrl) emit enabledCtrlChanged(now.enabledCtrl);
    if (now.showFocusRect != before.showFocusRect) emit showFocusRectChanged(now.showFocusRect);
    if (now.caption != before.caption) emit captionChanged(now.caption);
    if (now.buttonStyle != before.buttonStyle) emit buttonStyleChanged(now.buttonStyle);
    if (now.picturePosition != before.picturePosition)
        emit picturePositionChanged(now.picturePosition);
    if (now.xpColorPressed != before.xpColorPressed) emit xpColorPressedChanged(now.xpColorPressed);
    if (now.xpColorHover != before.xpColorHover) emit xpColorHoverChanged(now.xpColorHover);
    if (now.xpDefaultColors != before.xpDefaultColors)
        emit xpDefaultColorsChanged(now.xpDefaultColors);
    if (now.maskColor != before.maskColor) emit maskColorChanged(now.maskColor);
    if (now.useMaskColor != before.useMaskColor) emit useMaskColorChanged(now.useMaskColor);
}

bool Command::EnabledCtrl() const { return d->state.enabled; }

void Command::setEnabledCtrl(bool New_Enabled) {
    const Properties before = Snapshot();
    d->state.enabled = New_Enabled;
    // The mouse and key handlers do nothing while the button is disabled, so a release that
    // arrives later would not lift a button disabled while held down. The flags are therefore
    // dropped here.
    d->state.hasFocus = false;
    d->state.isPressed = false;
    ClearHover();
    setEnabled(New_Enabled);
    Paint();
    NotifyChanges(before);
}

bool Command::ShowFocusRect() const { return d->state.showFocusRect; }

void Command::setShowFocusRect(bool New_ShowFocusRect) {
    const Properties before = Snapshot();
    d->state.showFocusRect = New_ShowFocusRect;
    Paint();
    NotifyChanges(before);
}

QString Command::Caption() const { return d->state.caption; }

void Command::setCaption(const QString& New_Caption) {
    const Properties before = Snapshot();
    d->state.caption = New_Caption;
    // Works from the stored caption, so it has to follow the assignment.
    UpdateAccessKey();
    QAccessibleEvent ev(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
    Paint();
    NotifyChanges(before);
}

int Command::ButtonStyle() const { return d->state.look; }

void Command::setButtonStyle(int New_ButtonStyle) {
    const Properties before = Snapshot();
    d->state.look = New_ButtonStyle;
    Paint();
    NotifyChanges(before);
}

int Command::PicturePosition() const { return d->state.picturePosition; }

void Command::setPicturePosition(int New_PicturePosition) {
    const Properties before = Snapshot();
    d->state.picturePosition = New_PicturePosition;
    Paint();
    NotifyChanges(before);
}

CommandPicturePtr Command::Picture() const { return d->state.picture; }

void Command::setPicture(CommandPicturePtr New_Picture) {
    d->state.picture = std::move(New_Picture);
    // The size comes from the new picture; removing the picture leaves the old width and height in
    // place.
    if (d->state.picture) {
        const QSizeF himetric = d->state.picture->sizeHimetric();
        d->state.pictureWidth = PixelsFromHimetric(himetric.width());
        d->state.pictureHeight = PixelsFromHimetric(himetric.height());
    }
    Paint();
}

OleColor Command::XPColor_Pressed() const { return d->state.xpColorPressed; }
void Command::setXPColor_Pressed(OleColor New_XPColor_Pressed) {
    const Properties before = Snapshot();
    // Nothing is rendered here: the colour shows from the next Paint, which Refresh can force. The
    // same holds for the hover colour and the default-colours switch.
    d->state.xpColorPressed = New_XPColor_Pressed;
    NotifyChanges(before);
}

OleColor Command::XPColor_Hover() const { return d->state.xpColorHover; }
void Command::setXPColor_Hover(OleColor New_XPColor_Hover) {
    const Properties before = Snapshot();
    d->state.xpColorHover = New_XPColor_Hover;
    NotifyChanges(before);
}

bool Command::XPDefaultColors() const { return d->state.xpDefaultColors; }
void Command::setXPDefaultColors(bool New_XPDefaultColors) {
    const Properties before = Snapshot();
    d->state.xpDefaultColors = New_XPDefaultColors;
    NotifyChanges(before);
}

OleColor Command::MaskColor() const { return d->state.maskColor; }
void Command::setMaskColor(OleColor New_MaskColor) {
    const Properties before = Snapshot();
    d->state.maskColor = New_MaskColor;
    Paint();
    NotifyChanges(before);
}

bool Command::UseMaskColor() const { return d->state.useMaskColor != 0; }
void Command::setUseMaskColor(bool New_V) {
    const Properties before = Snapshot();
    // Kept as an integer, -1 for true, and written to the property bag in that form; the getter
    // takes any non-zero value as true.
    d->state.useMaskColor = New_V ? -1 : 0;
    Paint();
    NotifyChanges(before);
}

// Fills the state directly instead of calling the setters, so the change signals go out together
// at the end, when the properties fit one another.
void Command::ReadProperties(const PropertyBag& bag) {
    const Properties before = Snapshot();
    d->state.showFocusRect = bag.ReadProperty(QStringLiteral("ShowFocusRect"), true).toBool();
    d->state.caption = bag.ReadProperty(QStringLiteral("Caption"), objectName()).toString();
    d->state.picturePosition = bag.ReadProperty(QStringLiteral("PicturePosition"), 1).toInt();
    d->state.look = bag.ReadProperty(QStringLiteral("ButtonStyle"), 2).toInt();
    // The saved size is taken as it stands; unlike in setPicture, nothing is derived from the
    // picture.
    d->state.pictureWidth = bag.ReadProperty(QStringLiteral("PictureWidth"), 32).toInt();
    d->state.pictureHeight = bag.ReadProperty(QStringLiteral("PictureHeight"), 32).toInt();
    d->state.picture = PictureFromVariant(bag.ReadProperty(QStringLiteral("Picture"), QVariant()));
    d->state.enabled = bag.ReadProperty(QStringLiteral("Enabled"), true).toBool();
    setEnabled(d->state.enabled);
    d->state.xpColorPressed = ColourFromVariant(
        bag.ReadProperty(QStringLiteral("XPColor_Pressed"), ColourVariant(kDefaultXPColorPressed)));
    d->state.xpColorHover = ColourFromVariant(
        bag.ReadProperty(QStringLiteral("XPColor_Hover"), ColourVariant(kDefaultXPColorHover)));
    d->state.xpDefaultColors = bag.ReadProperty(QStringLiteral("XPDefaultColors"), true).toBool();
    d->state.maskColor =
        ColourFromVariant(bag.ReadProperty(QStringLiteral("MaskColor"), ColourVariant(0)));
    d->state.useMaskColor = bag.ReadProperty(QStringLiteral("UseMaskColor"), 0).toInt();
    UpdateAccessKey();
    // Renders the face, after enlarging a control that is too small, so the fields above must be
    // set by now.
    ApplySize();
    NotifyChanges(before);
}

void Command::WriteProperties(PropertyBag& bag) const {
    // The last argument of each call repeats the default that ReadProperties uses for the same
    // name. Change both together, or a stored button may load with another value.
    bag.WriteProperty(QStringLiteral("Caption"), d->state.caption, objectName());
    bag.WriteProperty(QStringLiteral("PicturePosition"), d->state.picturePosition, 1);
    bag.WriteProperty(QStringLiteral("ButtonStyle"), d->state.look, 2);
    bag.WriteProperty(QStringLiteral("Picture"), QVariant::fromValue(d->state.picture),
                      QVariant::fromValue(CommandPicturePtr()));
    bag.WriteProperty(QStringLiteral("PictureWidth"), d->state.pictureWidth, 32);
    bag.WriteProperty(QStringLiteral("PictureHeight"), d->state.pictureHeight, 32);
    bag.WriteProperty(QStringLiteral("Enabled"), d->state.enabled, true);
    bag.WriteProperty(QStringLiteral("ShowFocusRect"), d->state.showFocusRect, true);
    bag.WriteProperty(QStringLiteral("XPColor_Pressed"), ColourVariant(d->state.xpColorPressed),
                      ColourVariant(kDefaultXPColorPressed));
    bag.WriteProperty(QStringLiteral("XPColor_Hover"), ColourVariant(d->state.xpColorHover),
                      ColourVariant(kDefaultXPColorHover));
    bag.WriteProperty(QStringLiteral("XPDefaultColors"), d->state.xpDefaultColors, true);
    bag.WriteProperty(QStringLiteral("MaskColor"), ColourVariant(d->state.maskColor),
                      ColourVariant(0));
    bag.WriteProperty(QStringLiteral("UseMaskColor"), d->state.useMaskColor, 0);
}

QChar Command::AccessKey() const { return d->accessKey; }

bool Command::HasFocus() const { return d->state.hasFocus; }
bool Command::IsPressed() const { return d->state.isPressed; }
bool Command::IsHovered() const { return d->state.isHovered; }
const QImage& Command::Face() const { return d->face; }
quint64 Command::FacePaintCount() const { return d->paintCount; }

void Command::UpdateAccessKey() {
    // The old shortcut goes first; otherwise a changed caption would leave the former Alt
    // combination reserved for this button.
    if (d->shortcutId != 0) {
        releaseShortcut(d->shortcutId);
        d->shortcutId = 0;
    }
    d->accessKey = AccessKeyFromCaption(d->state.caption);
    if (!d->accessKey.isNull()) {
        // Capitalised as in keyBindingsForAction, so that the key announced to assistive tools is
        // the one that works.
        const auto key = Qt::Key(d->accessKey.toUpper().unicode());
        d->shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, key)));
    }
}

void Command::ApplySize() {
    // A side that is long enough is kept. 150 twips are 10 pixels at 96 dots per inch. The nested
    // calls come to an end because a resize to the present size sends no event.
    if (width() < kMinimumEdge || height() < kMinimumEdge) {
        const int edge = TwipsToPixels(150);
        // A visible control resizes at once and comes back here through resizeEvent.
        resize(width() < kMinimumEdge ? edge : width(), height() < kMinimumEdge ? edge : height());
    }
    Paint();
}

void Command::Paint() {
    FaceState& st = d->state;
    st.W = width();
    st.H = height();
    PrepareForPaint(st);
    // The old image is moved into the call and replaced by its result, so nothing may use d->face
    // in between.
    d->face = RenderFace(st, devicePixelRatioF(), std::move(d->face));
    ++d->paintCount;
    update();

    QAccessible::State now;
    now.disabled = !d->state.enabled;
    now.focused = d->state.hasFocus;
    now.pressed = d->state.isPressed;
    if (now.disabled != d->reported.disabled || now.focused != d->reported.focused ||
        now.pressed != d->reported.pressed) {
        QAccessible::State changed;
        changed.disabled = now.disabled != d->reported.disabled;
        changed.focused = now.focused != d->reported.focused;
        changed.pressed = now.pressed != d->reported.pressed;
        // Stored before the event goes out, so a Paint caused by a listener does not report the
        // same change again. The flags in the event mark what changed, not the new values: pressed
        // is set both when the button goes down and when it comes up.
        d->reported = now;
        QAccessibleStateChangeEvent ev(this, changed);
        QAccessible::updateAccessibility(&ev);
    }
}

bool Command::PointerIsOver(QPoint globalPos) const {
    // The topmost widget at that point: another window covering the button counts as outside.
    return QApplication::widgetAt(globalPos) == this;
}

// Changes the flag without rendering; a caller that wants the face to show it has to call Paint.
void Command::ClearHover() {
    d->state.isHovered = false;
    // Capture is held only while hovering; a leftover grab would starve a dialog opened
    // from a Click handler of its mouse input.
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
}

// Shared by the left mouse button and the space bar. The flags and the grab are cleared before
// Click, so a handler that opens a modal window does not leave a pressed face behind it. MouseUp
// follows Click.
void Command::ReleaseHandling(short button, short shift, float x, float y, QPoint globalPos) {
    QPointer<Command> self(this);
    d->state.isPressed = false;
    ClearHover();
    if (button < 2) {
        Paint();
        if (PointerIsOver(globalPos)) {
            emit Click();
            // The handler may have destroyed the button, and then no member may be touched.
            if (!self) {
                return;
            }
        }
    }
    emit MouseUp(button, shift, x, y);
}

bool Command::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        auto* se = static_cast<QShortcutEvent*>(event);
        // An id of 0 stands for no shortcut and must not match. While disabled, the button still
        // consumes its key but sends no Click.
        if (se->shortcutId() == d->shortcutId && d->shortcutId != 0) {
            if (d->state.enabled) {
                emit Click();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void Command::paintEvent(QPaintEvent*) {
    if (!FaceFits(d->face, *this)) {
        // First showing, or a move to a screen of another ratio.
        Paint();
    }
    QPainter p(this);
    p.drawImage(0, 0, d->face);
}

// Going through ApplySize also catches a layout that makes the control smaller than the minimum
// edge.
void Command::resizeEvent(QResizeEvent*) { ApplySize(); }

void Command::mousePressEvent(QMouseEvent* e) {
    if (!d->state.enabled) {
        return;
    }
    short button = ButtonCode(e->button());
    short shift = ShiftState(e->modifiers());
    float x = static_cast<float>(e->position().x());
    float y = static_cast<float>(e->position().y());
    if (button < 2) {
        d->state.isPressed = true;
        Paint();
    }
    emit MouseDown(button, shift, x, y);
}

void Command::mouseMoveEvent(QMouseEvent* e) {
    if (!d->state.enabled) {
        return;
    }
    // For a move, buttons() tells which ones are held; button() is empty in such an event.
    short button = ButtonCode(e->buttons());
    short shift = ShiftState(e->modifiers());
    float x = static_cast<float>(e->position().x());
    float y = static_cast<float>(e->position().y());
    const QPoint global = e->globalPosition().toPoint();
    QPointer<Command> self(this);
    if (!d->state.isHovered) {
        // While a button is held the toolkit keeps sending moves here even when the pointer
        // is elsewhere. Such a move is no entry, and the face must not stay pressed.
        if (!PointerIsOver(global)) {
            if (d->state.isPressed) {
                d->state.isPressed = false;
                Paint();
            }
            emit MouseMove(button, shift, x, y);
            return;
        }
        ClearHover();
        // Dragging back onto the control with the left button still held presses it again.
        d->state.isPressed = button == 1;
        d->state.isHovered = true;
        emit MouseIn(shift);
        if (!self) {
            return;
        }
        Paint();
        // The MouseIn handler may have ended the hover, for instance by disabling the button.
        // Grabbing the mouse then would leave a grab without a hover to end it.
        if (d->state.isHovered) {
            grabMouse();
        }
    } else if (!PointerIsOver(global)) {
        // The grab keeps moves coming after the pointer has left, which is how the leaving is
        // noticed.
        d->state.isPressed = false;
        d->state.isHovered = false;
        emit MouseOut(shift);
        if (!self) {
            return;
        }
        Paint();
        // The hover flag is already false; this call is here to give the grab back.
        ClearHover();
    }
    emit MouseMove(button, shift, x, y);
}

void Command::mouseReleaseEvent(QMouseEvent* e) {
    if (!d->state.enabled) {
        return;
    }
    const short button = ButtonCode(e->button());
    const short shift = ShiftState(e->modifiers());
    const float x = static_cast<float>(e->position().x());
    const float y = static_cast<float>(e->position().y());
    if (button < 2) {
        ReleaseHandling(button, shift, x, y, e->globalPosition().toPoint());
        return;
    }
    // Other buttons only clear the flags; the face stays as it is.
    d->state.isPressed = false;
    ClearHover();
    short b = button;
    short s = shift;
    float fx = x;
    float fy = y;
    emit MouseUp(b, s, fx, fy);
}

void Command::keyPressEvent(QKeyEvent* e) {
    if (!d->state.enabled) {
        e->ignore();
        return;
    }
    short key = VirtualKeyCode(e->key());
    short shift = ShiftState(e->modifiers());
    const bool space = key == 32;
    // Auto-repeat finds the button already pressed, so the face is not rendered again, while
    // KeyDown still goes out for each repeated press.
    if (!d->state.isPressed && space) {
        d->state.isPressed = true;
        d->state.isHovered = true;
        Paint();
    }
    emit KeyDown(key, shift);
    // Only the space bar is ours; Escape and the rest still reach the window.
    e->setAccepted(space);
}

void Command::keyReleaseEvent(QKeyEvent* e) {
    if (!d->state.enabled) {
        e->ignore();
        return;
    }
    // Returning before any state change or signal keeps a held space bar one single press until it
    // is really let go.
    if (e->isAutoRepeat()) {
        // Auto-repeat is a run of presses; the releases in between are not real.
        e->setAccepted(e->key() == Qt::Key_Space);
        return;
    }
    short key = VirtualKeyCode(e->key());
    short shift = ShiftState(e->modifiers());
    const bool space = key == 32;
    QPointer<Command> self(this);
    if (space) {
        d->state.isPressed = false;
        d->state.isHovered = false;
        Paint();
        // Takes the left button's path with code 1 and position 0, 0, so MouseUp comes out before
        // KeyUp.
        ReleaseHandling(1, shift, 0.0f, 0.0f, QCursor::pos());
        if (!self) {
            return;
        }
    }
    emit KeyUp(key, shift);
    e->setAccepted(space);
}

void Command::focusInEvent(QFocusEvent*) {
    // With the hover ended, the next move over the control counts as an entry again and sends
    // another MouseIn.
    ClearHover();
    d->state.hasFocus = true;
    Paint();
}

void Command::focusOutEvent(QFocusEvent*) {
    d->state.hasFocus = false;
    // If focus leaves while the space bar is down, its release goes to another widget, so the
    // press has to end here.
    d->state.isPressed = false;
    ClearHover();
    Paint();
}

void Command::changeEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            // The face is a cached image and would not be rendered anew for such a change by
            // itself; ApplySize ends in a Paint.
            ApplySize();
            break;
        default:
            break;
    }
    QWidget::changeEvent(e);
}

}  // namespace controls
