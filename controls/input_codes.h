#pragma once

#include <Qt>

namespace controls {

// The codes the controls' events carry, from Qt's keys, modifiers and buttons.

// The virtual-key code the button's key events carry (space 32, letters upper case, ...).
short VirtualKeyCode(int qtKey);

// Shift 1, Ctrl 2, Alt 4.
short ShiftState(Qt::KeyboardModifiers modifiers);

// Left 1, right 2, middle 4; a set of buttons gives the sum.
short ButtonCode(Qt::MouseButtons buttons);

}  // namespace controls
