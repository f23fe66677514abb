#include "slider_accessible.h"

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
        return QString::number(slider()->Value());
    }
    return QAccessibleWidget::text(t);
}

void* SliderAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QVariant SliderAccessible::currentValue() const { return slider()->Value(); }

void SliderAccessible::setCurrentValue(const QVariant& value) {
    bool ok = false;
    const int v = value.toInt(&ok);
    if (ok) {
        slider()->MoveByUser(v);
    }
}

QVariant SliderAccessible::maximumValue() const { return slider()->Max(); }

QVariant SliderAccessible::minimumValue() const { return slider()->Min(); }

QVariant SliderAccessible::minimumStepSize() const { return 1; }

void InstallSliderAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&SliderFactory);
        return true;
    }();
    (void)installed;
}

void AnnounceValue(QObject* slider, int value) {
    QAccessibleValueChangeEvent event(slider, value);
    if (g_observer != nullptr) {
        g_observer(&event);
    }
    QAccessible::updateAccessibility(&event);
}

ValueEventObserver SetValueEventObserver(ValueEventObserver observer) {
    const ValueEventObserver previous = g_observer;
    g_observer = observer;
    return previous;
}

}  // namespace controls
