#pragma once

#include <functional>

class QWidget;

namespace ui {

// Runs work once window has been painted for the first time, in a later turn of the event loop,
// so that the picture is on the screen first; or after fallbackMs when the window is not
// painted by then (started minimised, or on a desktop not shown). Once at most, and not at all
// when the window goes first.
void AfterFirstPaint(QWidget* window, int fallbackMs, std::function<void()> work);

}  // namespace ui
