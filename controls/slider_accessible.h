#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace controls {

class Slider;

// What assistive tools see of a slider: a slider role, its name and its value range in the unit
// the host shows, and as its description the value as the host's caption shows it (unless the
// slider has a description of its own). The thumb and the track are parts of the one control,
// not objects of their own.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(Slider* slider);

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    Slider* slider() const;
};

// Registers the factory for SliderAccessible; safe to call any number of times.
void InstallSliderAccessibility();

// Sends the value-changed event for a slider to assistive tools (value as they are told it), then
// the description-changed event for the value's text.
void AnnounceValue(QObject* slider, long long value);

// An observer sees every value event sent, even when no assistive tool is listening (Qt drops
// them then). Returns the previous observer.
using ValueEventObserver = void (*)(QAccessibleValueChangeEvent* event);
ValueEventObserver SetValueEventObserver(ValueEventObserver observer);

}  // namespace controls
