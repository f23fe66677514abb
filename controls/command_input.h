#pragma once

#include <QChar>
#include <QString>
#include <Qt>

namespace controls {

// The access key a caption marks with "&", lower case, or a null QChar.
QChar AccessKeyFromCaption(const QString& caption);

// The caption as assistive tools should read it: "&" markers removed, "&&" as "&".
QString CaptionWithoutMarkers(const QString& caption);

// The virtual-key code the button's key events carry (space 32, letters upper case, ...).
short VirtualKeyCode(int qtKey);

// Shift 1, Ctrl 2, Alt 4.
short ShiftState(Qt::KeyboardModifiers modifiers);

// Left 1, right 2, middle 4; a set of buttons gives the sum.
short ButtonCode(Qt::MouseButtons buttons);

}  // namespace controls
