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
#include "twips.h"

namespace controls {

// ---------------------------------------------------------------------------------------------
// PropertyBag

namespace {

QString BagKey(const QString& key) { return key.toLower(); }

}  // namespace

QVariant PropertyBag::ReadProperty(const QString& key, const QVariant& defaultValue) const {
    const QString k = BagKey(key);
    for (const auto& [name, value] : entries_) {
        if (name == k) {
            return value;
        }
    }
    return defaultValue;
}

void PropertyBag::WriteProperty(const QString& key, const QVariant& value,
                                const QVariant& defaultValue) {
    const QString k = BagKey(key);
    const bool isDefault = value == defaultValue;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == k) {
            // A value back at its default must not linger from an earlier write.
            if (isDefault) {
                entries_.removeAt(i);
            } else {
                entries_[i].second = value;
            }
            return;
        }
    }
    if (!isDefault) {
        entries_.append({k, value});
    }
}

bool PropertyBag::Contains(const QString& key) const {
    const QString k = BagKey(key);
    for (const auto& entry : entries_) {
        if (entry.first == k) {
            return true;
        }
    }
    return false;
}

QStringList PropertyBag::Keys() const {
    QStringList keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) {
        keys.append(entry.first);
    }
    return keys;
}

// ---------------------------------------------------------------------------------------------
// CommandPicture

namespace {

constexpr double kHimetricPerInch = 2540.0;
constexpr double kPixelsPerInch = 96.0;

}  // namespace

std::shared_ptr<const CommandPicture> CommandPicture::FromBitmap(const QImage& bitmap) {
    auto p = std::make_shared<CommandPicture>();
    if (bitmap.isNull()) {
        return p;
    }
    p->kind_ = Kind::Bitmap;
    p->bitmap_ = bitmap;
    p->size_ = bitmap.deviceIndependentSize().toSize();
    return p;
}

std::shared_ptr<const CommandPicture> CommandPicture::FromIcon(const QIcon& icon, QSize size) {
    auto p = std::make_shared<CommandPicture>();
    if (icon.isNull() || size.isEmpty()) {
        return p;
    }
    p->kind_ = Kind::Icon;
    p->icon_ = icon;
    p->size_ = size;
    return p;
}

QSizeF CommandPicture::sizeHimetric() const {
    return QSizeF(size_.width() * kHimetricPerInch / kPixelsPerInch,
                  size_.height() * kHimetricPerInch / kPixelsPerInch);
}

// ---------------------------------------------------------------------------------------------
// Accessibility

namespace {

class CommandAccessible : public QAccessibleWidget {
public:
    explicit CommandAccessible(Command* w) : QAccessibleWidget(w, QAccessible::PushButton) {}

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
            QMetaObject::invokeMethod(
                target,
                [target] {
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
            return {QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key.toUpper().unicode())))
                        .toString(QKeySequence::NativeText)};
        }
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface* CommandAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(Command::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new CommandAccessible(static_cast<Command*>(object));
    }
    return nullptr;
}

void InstallAccessibleFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(CommandAccessibleFactory); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Command

namespace {

constexpr OleColor kDefaultXPColorPressed = SystemColor(kColorBtnHighlight);
constexpr OleColor kDefaultXPColorHover = SystemColor(kColor3DLight);

QVariant ColourVariant(OleColor c) { return QVariant(static_cast<qint32>(c)); }

OleColor ColourFromVariant(const QVariant& v) {
    // Stored as a signed 32-bit integer; accept the unsigned form too.
    return static_cast<OleColor>(static_cast<std::uint32_t>(v.toLongLong()));
}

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
        return sizes.isEmpty() ? CommandPicturePtr()
                               : CommandPicture::FromIcon(icon, sizes.first());
    }
    return {};
}

int PixelsFromHimetric(double himetric) {
    return RoundHalfEven(himetric * kPixelsPerInch / kHimetricPerInch);
}

}  // namespace

struct Command::Private {
    bool enabled = true;
    bool showFocusRect = false;
    QString caption;
    int buttonStyle = 0;
    int picturePosition = 0;
    CommandPicturePtr picture;
    int pictureWidth = 0;
    int pictureHeight = 0;
    OleColor xpColorPressed = 0;
    OleColor xpColorHover = 0;
    bool xpDefaultColors = false;
    OleColor maskColor = 0;
    qint32 useMaskColor = 0;  // -1 or 0, as stored

    bool hasFocus = false;
    bool isPressed = false;
    bool isHovered = false;

    QChar accessKey;
    int shortcutId = 0;

    QFont font;
    QImage face;
    QRect pictureRect;
    quint64 paintCount = 0;
    QAccessible::State reported;
};

Command::Command(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
    InstallAccessibleFactory();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->font = QFont(QStringLiteral("Tahoma"));
    d->font.setPixelSize(11);
    d->font.setWeight(QFont::Normal);
}

Command::~Command() {
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
}

void Command::Refresh() { Paint(); }

bool Command::EnabledCtrl() const { return d->enabled; }

void Command::setEnabledCtrl(bool New_Enabled) {
    d->enabled = New_Enabled;
    d->hasFocus = false;
    d->isPressed = false;
    ClearHover();
    setEnabled(New_Enabled);
    Paint();
}

bool Command::ShowFocusRect() const { return d->showFocusRect; }

void Command::setShowFocusRect(bool New_ShowFocusRect) {
    d->showFocusRect = New_ShowFocusRect;
    Paint();
}

QString Command::Caption() const { return d->caption; }

void Command::setCaption(const QString& New_Caption) {
    d->caption = New_Caption;
    UpdateAccessKey();
    QAccessibleEvent ev(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
    Paint();
}

int Command::ButtonStyle() const { return d->buttonStyle; }

void Command::setButtonStyle(int New_ButtonStyle) {
    d->buttonStyle = New_ButtonStyle;
    Paint();
}

int Command::PicturePosition() const { return d->picturePosition; }

void Command::setPicturePosition(int New_PicturePosition) {
    d->picturePosition = New_PicturePosition;
    Paint();
}

CommandPicturePtr Command::Picture() const { return d->picture; }

void Command::setPicture(CommandPicturePtr New_Picture) {
    d->picture = std::move(New_Picture);
    if (d->picture) {
        const QSizeF himetric = d->picture->sizeHimetric();
        d->pictureWidth = PixelsFromHimetric(himetric.width());
        d->pictureHeight = PixelsFromHimetric(himetric.height());
    }
    Paint();
}

OleColor Command::XPColor_Pressed() const { return d->xpColorPressed; }
void Command::setXPColor_Pressed(OleColor New_XPColor_Pressed) {
    d->xpColorPressed = New_XPColor_Pressed;
}

OleColor Command::XPColor_Hover() const { return d->xpColorHover; }
void Command::setXPColor_Hover(OleColor New_XPColor_Hover) { d->xpColorHover = New_XPColor_Hover; }

bool Command::XPDefaultColors() const { return d->xpDefaultColors; }
void Command::setXPDefaultColors(bool New_XPDefaultColors) {
    d->xpDefaultColors = New_XPDefaultColors;
}

OleColor Command::MaskColor() const { return d->maskColor; }
void Command::setMaskColor(OleColor New_MaskColor) {
    d->maskColor = New_MaskColor;
    Paint();
}

bool Command::UseMaskColor() const { return d->useMaskColor != 0; }
void Command::setUseMaskColor(bool New_V) {
    d->useMaskColor = New_V ? -1 : 0;
    Paint();
}

void Command::ReadProperties(const PropertyBag& bag) {
    d->showFocusRect = bag.ReadProperty(QStringLiteral("ShowFocusRect"), true).toBool();
    d->caption = bag.ReadProperty(QStringLiteral("Caption"), objectName()).toString();
    d->picturePosition = bag.ReadProperty(QStringLiteral("PicturePosition"), 1).toInt();
    d->buttonStyle = bag.ReadProperty(QStringLiteral("ButtonStyle"), 2).toInt();
    d->pictureWidth = bag.ReadProperty(QStringLiteral("PictureWidth"), 32).toInt();
    d->pictureHeight = bag.ReadProperty(QStringLiteral("PictureHeight"), 32).toInt();
    d->picture = PictureFromVariant(bag.ReadProperty(QStringLiteral("Picture"), QVariant()));
    d->enabled = bag.ReadProperty(QStringLiteral("Enabled"), true).toBool();
    setEnabled(d->enabled);
    d->xpColorPressed = ColourFromVariant(
        bag.ReadProperty(QStringLiteral("XPColor_Pressed"), ColourVariant(kDefaultXPColorPressed)));
    d->xpColorHover = ColourFromVariant(
        bag.ReadProperty(QStringLiteral("XPColor_Hover"), ColourVariant(kDefaultXPColorHover)));
    d->xpDefaultColors = bag.ReadProperty(QStringLiteral("XPDefaultColors"), true).toBool();
    d->maskColor =
        ColourFromVariant(bag.ReadProperty(QStringLiteral("MaskColor"), ColourVariant(0)));
    d->useMaskColor = bag.ReadProperty(QStringLiteral("UseMaskColor"), 0).toInt();
    UpdateAccessKey();
    ApplySize();
}

void Command::WriteProperties(PropertyBag& bag) const {
    bag.WriteProperty(QStringLiteral("Caption"), d->caption, objectName());
    bag.WriteProperty(QStringLiteral("PicturePosition"), d->picturePosition, 1);
    bag.WriteProperty(QStringLiteral("ButtonStyle"), d->buttonStyle, 2);
    bag.WriteProperty(QStringLiteral("Picture"), QVariant::fromValue(d->picture),
                      QVariant::fromValue(CommandPicturePtr()));
    bag.WriteProperty(QStringLiteral("PictureWidth"), d->pictureWidth, 32);
    bag.WriteProperty(QStringLiteral("PictureHeight"), d->pictureHeight, 32);
    bag.WriteProperty(QStringLiteral("Enabled"), d->enabled, true);
    bag.WriteProperty(QStringLiteral("ShowFocusRect"), d->showFocusRect, true);
    bag.WriteProperty(QStringLiteral("XPColor_Pressed"), ColourVariant(d->xpColorPressed),
                      ColourVariant(kDefaultXPColorPressed));
    bag.WriteProperty(QStringLiteral("XPColor_Hover"), ColourVariant(d->xpColorHover),
                      ColourVariant(kDefaultXPColorHover));
    bag.WriteProperty(QStringLiteral("XPDefaultColors"), d->xpDefaultColors, true);
    bag.WriteProperty(QStringLiteral("MaskColor"), ColourVariant(d->maskColor), ColourVariant(0));
    bag.WriteProperty(QStringLiteral("UseMaskColor"), d->useMaskColor, 0);
}

QChar Command::AccessKey() const { return d->accessKey; }

bool Command::HasFocus() const { return d->hasFocus; }
bool Command::IsPressed() const { return d->isPressed; }
bool Command::IsHovered() const { return d->isHovered; }
const QImage& Command::Face() const { return d->face; }
quint64 Command::FacePaintCount() const { return d->paintCount; }

void Command::UpdateAccessKey() {
    if (d->shortcutId != 0) {
        releaseShortcut(d->shortcutId);
        d->shortcutId = 0;
    }
    d->accessKey = AccessKeyFromCaption(d->caption);
    if (!d->accessKey.isNull()) {
        const auto key = Qt::Key(d->accessKey.toUpper().unicode());
        d->shortcutId = grabShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, key)));
    }
}

void Command::ApplySize() {
    if (width() < kMinimumEdge || height() < kMinimumEdge) {
        const int edge = TwipsToPixels(150);
        // A visible control resizes at once and comes back here through resizeEvent.
        resize(width() < kMinimumEdge ? edge : width(), height() < kMinimumEdge ? edge : height());
    }
    Paint();
}

void Command::Paint() {
    FaceState st;
    st.W = width();
    st.H = height();
    st.look = d->buttonStyle;
    st.enabled = d->enabled;
    st.hasFocus = d->hasFocus;
    st.isPressed = d->isPressed;
    st.isHovered = d->isHovered;
    st.showFocusRect = d->showFocusRect;
    st.caption = d->caption;
    st.font = d->font;
    st.picture = d->picture;
    st.pictureWidth = d->pictureWidth;
    st.pictureHeight = d->pictureHeight;
    st.picturePosition = d->picturePosition;
    st.xpColorPressed = d->xpColorPressed;
    st.xpColorHover = d->xpColorHover;
    st.xpDefaultColors = d->xpDefaultColors;
    st.maskColor = d->maskColor;
    st.useMaskColor = d->useMaskColor != 0;
    st.pictureRect = d->pictureRect;

    FaceResult r = RenderFace(st, devicePixelRatioF(), std::move(d->face));
    d->face = std::move(r.image);
    d->xpColorPressed = r.xpColorPressed;
    d->xpColorHover = r.xpColorHover;
    d->maskColor = r.maskColor;
    d->pictureRect = r.pictureRect;
    ++d->paintCount;
    update();

    QAccessible::State now;
    now.disabled = !d->enabled;
    now.focused = d->hasFocus;
    now.pressed = d->isPressed;
    if (now.disabled != d->reported.disabled || now.focused != d->reported.focused ||
        now.pressed != d->reported.pressed) {
        QAccessible::State changed;
        changed.disabled = now.disabled != d->reported.disabled;
        changed.focused = now.focused != d->reported.focused;
        changed.pressed = now.pressed != d->reported.pressed;
        d->reported = now;
        QAccessibleStateChangeEvent ev(this, changed);
        QAccessible::updateAccessibility(&ev);
    }
}

bool Command::PointerIsOver(QPoint globalPos) const {
    // The topmost widget at that point: another window covering the button counts as outside.
    return QApplication::widgetAt(globalPos) == this;
}

void Command::ClearHover() {
    d->isHovered = false;
    // Capture is held only while hovering; a leftover grab would starve a dialog opened
    // from a Click handler of its mouse input.
    if (QWidget::mouseGrabber() == this) {
        releaseMouse();
    }
}

void Command::ReleaseHandling(short button, short shift, float x, float y, QPoint globalPos) {
    QPointer<Command> self(this);
    d->isPressed = false;
    ClearHover();
    if (button < 2) {
        Paint();
        if (PointerIsOver(globalPos)) {
            emit Click();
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
        if (se->shortcutId() == d->shortcutId && d->shortcutId != 0) {
            if (d->enabled) {
                emit Click();
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void Command::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    if (d->face.isNull() || d->face.devicePixelRatio() != dpr ||
        d->face.deviceIndependentSize().toSize() != size()) {
        // First showing, or a move to a screen of another ratio.
        Paint();
    }
    QPainter p(this);
    p.drawImage(0, 0, d->face);
}

void Command::resizeEvent(QResizeEvent*) { ApplySize(); }

void Command::mousePressEvent(QMouseEvent* e) {
    if (!d->enabled) {
        return;
    }
    short button = ButtonCode(e->button());
    short shift = ShiftState(e->modifiers());
    float x = static_cast<float>(e->position().x());
    float y = static_cast<float>(e->position().y());
    if (button < 2) {
        d->isPressed = true;
        Paint();
    }
    emit MouseDown(button, shift, x, y);
}

void Command::mouseMoveEvent(QMouseEvent* e) {
    if (!d->enabled) {
        return;
    }
    short button = ButtonCode(e->buttons());
    short shift = ShiftState(e->modifiers());
    float x = static_cast<float>(e->position().x());
    float y = static_cast<float>(e->position().y());
    const QPoint global = e->globalPosition().toPoint();
    QPointer<Command> self(this);
    if (!d->isHovered) {
        // While a button is held the toolkit keeps sending moves here even when the pointer
        // is elsewhere. Such a move is no entry, and the face must not stay pressed.
        if (!PointerIsOver(global)) {
            if (d->isPressed) {
                d->isPressed = false;
                Paint();
            }
            emit MouseMove(button, shift, x, y);
            return;
        }
        ClearHover();
        d->isPressed = button == 1;
        d->isHovered = true;
        emit MouseIn(shift);
        if (!self) {
            return;
        }
        Paint();
        if (d->isHovered) {
            grabMouse();
        }
    } else if (!PointerIsOver(global)) {
        d->isPressed = false;
        d->isHovered = false;
        emit MouseOut(shift);
        if (!self) {
            return;
        }
        Paint();
        ClearHover();
    }
    emit MouseMove(button, shift, x, y);
}

void Command::mouseReleaseEvent(QMouseEvent* e) {
    if (!d->enabled) {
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
    d->isPressed = false;
    ClearHover();
    short b = button;
    short s = shift;
    float fx = x;
    float fy = y;
    emit MouseUp(b, s, fx, fy);
}

void Command::keyPressEvent(QKeyEvent* e) {
    if (!d->enabled) {
        e->ignore();
        return;
    }
    short key = VirtualKeyCode(e->key());
    short shift = ShiftState(e->modifiers());
    const bool space = key == 32;
    if (!d->isPressed && space) {
        d->isPressed = true;
        d->isHovered = true;
        Paint();
    }
    emit KeyDown(key, shift);
    // Only the space bar is ours; Escape and the rest still reach the window.
    e->setAccepted(space);
}

void Command::keyReleaseEvent(QKeyEvent* e) {
    if (!d->enabled) {
        e->ignore();
        return;
    }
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
        d->isPressed = false;
        d->isHovered = false;
        Paint();
        ReleaseHandling(1, shift, 0.0f, 0.0f, QCursor::pos());
        if (!self) {
            return;
        }
    }
    emit KeyUp(key, shift);
    e->setAccepted(space);
}

void Command::focusInEvent(QFocusEvent*) {
    ClearHover();
    d->hasFocus = true;
    Paint();
}

void Command::focusOutEvent(QFocusEvent*) {
    d->hasFocus = false;
    d->isPressed = false;
    ClearHover();
    Paint();
}

void Command::changeEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
            ApplySize();
            break;
        default:
            break;
    }
    QWidget::changeEvent(e);
}

}  // namespace controls
