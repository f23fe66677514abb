#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "syscolors.h"

namespace controls {

class Panel3d;

// Pure arithmetic of the slider, all positions in twips.
namespace slider_math {

// PlaceThumb: the thumb's left for Value with the given divisor, clamped to 30 .. R (R wins
// when R < 30). A divisor <= 0 or S <= 330 maps nothing: the thumb goes to the left limit.
float PlaceThumb(double S, double W, int Min, int Max, int Value, double divisor);

struct DragStep {
    float thumbLeft;     // the clamped position that was mapped
    int rawValue;        // the value before clamping to Min .. Max
    int value;           // the value after clamping
    float placedLeft;    // where PlaceThumb (divisor Max - Min) puts the thumb for rawValue
    bool mapped = true;  // false when the control is too narrow to map (S <= 330): nothing moves
};

// DragThumb for pointer x in the control's coordinates (thumb left + offset).
DragStep DragThumb(double S, double W, int Min, int Max, float pointerX);

}  // namespace slider_math

// The horizontal value picker. Max, Min, Value, Enable and Cursor are reachable by name.
class Slider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Max READ Max WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(int Min READ Min WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(int Value READ Value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool Enable READ Enable WRITE setEnable NOTIFY enableChanged)
    Q_PROPERTY(short Cursor READ Cursor WRITE setCursorCode NOTIFY cursorChanged)

public:
    explicit Slider(QWidget* parent = nullptr);
    ~Slider() override;

    int Max() const;
    void setMax(int New_Max);
    int Min() const;
    void setMin(int New_Min);
    int Value() const;
    void setValue(int New_Val);  // moves the thumb, raises no Scroll
    bool Enable() const;
    void setEnable(bool En);
    short Cursor() const;
    void setCursorCode(short New_Cur);

    void UserControl_GotFocus();
    void UserControl_LostFocus();

    // Geometry in twips, for tests and the accessibility bridge.
    float ThumbLeft() const;
    float FillLineX1() const;
    bool FocusFrameVisible() const;
    OleColor FillLineColor() const;
    bool ThumbShowsEnabledPicture() const;
    Panel3d* Track() const;

    // What assistive tools are told, in the unit the host's caption shows: Value, Min and Max
    // times scale (a slider that stores tens of mmHg has scale 10), and the text for a shown
    // value. Value, Min and Max themselves stay as stored; a scale below 1 counts as 1.
    void setAccessibleScale(int scale);
    int AccessibleScale() const;
    void setAccessibleValueText(std::function<QString(long long shown)> text);
    // The current value as assistive tools are told it, and its text.
    long long AccessibleValue() const;
    QString AccessibleValueText() const;

    // What a user's move to v does (an accessibility client setting the value): the thumb
    // moves and Scroll is raised.
    void MoveByUser(int v);

signals:
    // Raised after an arrow key, a press and every drag step. The argument is the slider's own
    // stored Value: a handler that assigns to it changes Value without moving the thumb.
    void Scroll(int& Value);
    void PropertyChanged(const QString& name);
    // Typed, once per change of the property's value (PropertyChanged is raised on every
    // assignment, changed or not). valueChanged follows Scroll, with what its handlers left.
    void maxChanged(int max);
    void minChanged(int min);
    void valueChanged(int value);
    void enableChanged(bool enable);
    void cursorChanged(short cursor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dragStep(short button, float pointerX);
    void applyLook(bool enabled);
    void announceValue(int old);
    void notifyValue(int old);

    struct Private;
    std::unique_ptr<Private> d;
};

// The control's own pointer: a 32 x 32 pointing hand with its hot spot at the fingertip (6, 0).
QCursor HandCursor();

}  // namespace controls
