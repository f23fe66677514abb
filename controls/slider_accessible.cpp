/*
 * Connects a slider to Qt's accessibility layer in both directions. Once the factory is installed,
 * Qt gets its interface for a slider here; text queries read the slider's own value text, and the
 * step actions go back through MoveByUser, so they count as moves by the user. In the other
 * direction a new value goes first to the one process-wide observer and then to Qt as a changed
 * description.
 */
#include "slider_accessible.h"

#include <QKeySequence>

#include "accessible_events.h"
#include "slider.h"

namespace controls {

namespace {

QAccessibleInterface* SliderFactory(const QString& className, QObject* object) {
    // Qt tries the class names up an object's inheritance chain, so a subclass of Slider is still
    // served when its base name comes up. Null leaves the object to other factories.
    if (object != nullptr && object->isWidgetType() &&
        className == QLatin1String(Slider::staticMetaObject.className())) {
        if (auto* slider = qobject_cast<Slider*>(object)) {
            return new SliderAccessible(slider);
        }
    }
    return nullptr;
}

ValueEventObserver g_observer = nullptr;

}  // namespace

SliderAccessible::SliderAccessible(Slider* slider)
    : QAccessibleWidget(slider, QAccessible::Slider) {}

Slider* SliderAccessible::slider() const { return static_cast<Slider*>(widget()); }

QString SliderAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && !widget()->accessibleName().isEmpty()) {
        return widget()->accessibleName();
    }
    if (t == QAccessible::Value) {
        return slider()->AccessibleValueText();
    }
    // A description set by the host falls through to the base class, which returns it.
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
        return slider()->AccessibleValueText();
    }
    return QAccessibleWidget::text(t);
}

int SliderAccessible::childCount() const { return 0; }

QAccessibleInterface* SliderAccessible::child(int) const { return nullptr; }

int SliderAccessible::indexOfChild(const QAccessibleInterface*) const { return -1; }

QAccessibleInterface* SliderAccessible::childAt(int, int) const { return nullptr; }

QStringList SliderAccessible::actionNames() const {
    QStringList names = QAccessibleWidget::actionNames();
    if (widget()->isEnabled()) {
        names.prepend(decreaseAction());
        names.prepend(increaseAction());
    }
    return names;
}

void SliderAccessible::doAction(const QString& actionName) {
    // A step as the arrow keys take it, with the same ends: a move by the user.
    if (widget()->isEnabled() &&
        (actionName == increaseAction() || actionName == decreaseAction())) {
        const int step = actionName == increaseAction() ? 1 : -1;
        const int value = slider()->Value();
        // At an end the step is dropped but still counts as handled: with Value and Max both 10,
        // an increase changes nothing and raises no Scroll.
        if ((step > 0 && value < slider()->Max()) || (step < 0 && value > slider()->Min())) {
            slider()->MoveByUser(value + step);
        }
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList SliderAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == increaseAction()) {
        return {QKeySequence(Qt::Key_Right).toString(QKeySequence::NativeText)};
    }
    if (actionName == decreaseAction()) {
        return {QKeySequence(Qt::Key_Left).toString(QKeySequence::NativeText)};
    }
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void InstallSliderAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&SliderFactory);
        return true;
    }();
    (void)installed;
}

void AnnounceValue(QObject* slider, long long value) {
    // Comes before the interface query, so the observer is told even if Qt returns no interface.
    if (g_observer != nullptr) {
        g_observer(slider, value);
    }
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(slider)) {
        AnnounceDescription(slider, iface->text(QAccessible::Description));
    }
}

ValueEventObserver SetValueEventObserver(ValueEventObserver observer) {
    const ValueEventObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

}  // namespace controls
