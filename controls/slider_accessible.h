#pragma once

#include <QAccessibleWidget>

namespace controls {

class Slider;

// What assistive tools see of a slider: a slider role, its name, its value as the host's caption
// shows it ("21 год", "120 мм рт. ст."), as its value text and as its description (unless the
// slider has a description of its own), and the actions that move it a step up or down. The
// thumb and the track are parts of the one control, not objects of their own.
//
// It offers no numeric value interface: the toolkit of this generation passes no value text to
// the desktop, so a screen reader would say the bare number first and the value with its unit
// after it, every time. The description alone says it once, with its unit.
class SliderAccessible : public QAccessibleWidget {
public:
    explicit SliderAccessible(Slider* slider);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    Slider* slider() const;
};

// Registers the factory for SliderAccessible; safe to call any number of times.
void InstallSliderAccessibility();

// Tells assistive tools the slider's new value: its description changes to the value's text,
// which a screen reader speaks for the focused slider.
void AnnounceValue(QObject* slider, long long value);

// An observer sees every value announced (in the unit the host shows), even when no assistive
// tool is listening. Returns the previous observer.
using ValueEventObserver = void (*)(QObject* slider, long long value);
ValueEventObserver SetValueEventObserver(ValueEventObserver observer);

}  // namespace controls
