#include "slider_accessible.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "accessible_events.h"
#include "slider.h"

namespace controls {

namespace {

QAccessibleInterface* SliderFactory(const QString& className, QObject* object) {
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
    // Screen readers take a slider's value as a bare number; the description carries it as the
    // caption beside the slider shows it, in its unit ("21 год", "120 мм рт. ст.").
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
        return slider()->AccessibleValueText();
    }
    return QAccessibleWidget::text(t);
}

void* SliderAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

int SliderAccessible::childCount() const { return 0; }

QAccessibleInterface* SliderAccessible::child(int) const { return nullptr; }

int SliderAccessible::indexOfChild(const QAccessibleInterface*) const { return -1; }

QAccessibleInterface* SliderAccessible::childAt(int, int) const { return nullptr; }

QVariant SliderAccessible::currentValue() const { return slider()->AccessibleValue(); }

void SliderAccessible::setCurrentValue(const QVariant& value) {
    bool ok = false;
    const double shown = value.toDouble(&ok);
    if (!ok || !std::isfinite(shown)) {
        return;
    }
    // Back to the stored step: nearest, and saturated so that a huge request is a move to Max.
    const double stored = std::round(shown / slider()->AccessibleScale());
    const double lowest = std::numeric_limits<int>::min();
    const double highest = std::numeric_limits<int>::max();
    slider()->MoveByUser(static_cast<int>(std::clamp(stored, lowest, highest)));
}

QVariant SliderAccessible::maximumValue() const {
    return static_cast<long long>(slider()->Max()) * slider()->AccessibleScale();
}

QVariant SliderAccessible::minimumValue() const {
    return static_cast<long long>(slider()->Min()) * slider()->AccessibleScale();
}

QVariant SliderAccessible::minimumStepSize() const { return slider()->AccessibleScale(); }

void InstallSliderAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&SliderFactory);
        return true;
    }();
    (void)installed;
}

void AnnounceValue(QObject* slider, long long value) {
    QAccessibleValueChangeEvent event(slider, value);
    if (g_observer != nullptr) {
        g_observer(&event);
    }
    QAccessible::updateAccessibility(&event);
    // After the value: a screen reader speaks the bare number for the first and then the value
    // with its unit for the second, which cuts the number short.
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
