#pragma once

#include <QString>
#include <functional>

class QComboBox;
class QTextEdit;
class QWidget;

namespace ui {

// How assistive tools meet a few of the windows' widgets where the toolkit's own guess is wrong.
// Each takes effect for a widget whose accessible object has not been created yet, that is
// before the widget is first shown.

// A top-level window that is a plain widget: a frame named by its title, not an unnamed pane.
void ExposeAsWindow(QWidget* window);

// A plain frame around related controls: a group that screen readers enter and announce by name.
void ExposeAsGroup(QWidget* frame, const QString& name);

// A fixed drop-down list: labelled by its caption (its buddy label), its current entry spoken as
// its value, and an entry chosen with the keyboard while the list is closed announced (as the
// box's description until the focus leaves it).
void ExposeCurrentEntryAsValue(QComboBox* box);

// A label that acts as a link (opened with the mouse only, by design): a link to assistive
// tools, with a Press action that runs activate once the action has returned.
void ExposeAsLink(QWidget* label, std::function<void()> activate);

// A text to read, not to edit: read-only with a caret the keyboard moves, read by screen readers
// line by line (a line as laid out, or a whole table row), word by word and character by
// character.
void ExposeAsReadOnlyText(QTextEdit* edit);

// Has screen readers say text ("Результат скопирован") where the keyboard is in window: at once
// when window has the keyboard, else as soon as it gets it back (a file dialog that has just
// closed), within three seconds; later it would only confuse. Screen readers speak a
// description change of the focused object only, so that is how it is told; the object's own
// description stays.
void Announce(QWidget* window, const QString& text);

// Something assistive tools need not meet: a caption they already hear as part of another
// object's name (a value label named with its caption), or a picture that only decorates.
void HideFromAssistiveTools(QWidget* widget);

}  // namespace ui
