#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QWidget>

class QDialog;
class QLabel;

namespace controls {
class Command;
}

namespace ui {

// Places w at a rectangle given in twips relative to its parent.
void PlaceTwips(QWidget* w, double left, double top, double width, double height);

// A label as the windows use them: plain text, left and top aligned, wrapping at its width,
// transparent.
QLabel* MakeLabel(QWidget* parent, const QString& objectName, const QString& text,
                  const QFont& font, double left, double top, double width, double height);

// Dialog windows show no icon.
QIcon NoIcon();

// Title bar with the close box only.
inline constexpr Qt::WindowFlags kCloseOnlyDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// Loads a flat button's design settings, as every window's buttons have them: look 3 without
// focus rectangle, the blue and orange rings, icon left of the caption (pictureSize pixels).
void LoadButtonDesign(controls::Command* button, const QString& caption, const QIcon& picture,
                      int pictureSize, bool enabled = true);

// Gives the keyboard back to the window of opener once a dialog opened from it has closed. A
// window manager usually does so; without one, no window has the focus after the dialog and the
// window's shortcuts, Tab and Escape do nothing until a click. Nothing happens while another
// modal window is still up or the window is hidden.
void ReturnFocusTo(QWidget* opener);

// Closes dialog with the platform's close shortcut (QKeySequence::Close: Ctrl+W, Ctrl+F4), as
// its title bar's close box does; without a window manager there is no close box, and Escape
// is not always the dialog's to take. Returns the shortcut's text for descriptions.
QString AddCloseShortcut(QDialog* dialog);

// The keys of a standard shortcut as the platform writes them, "Ctrl+W или Ctrl+F4".
QString ShortcutText(QKeySequence::StandardKey key);

// Asks for the keyboard focus for window each time it is mapped. A window manager decides
// itself (and hands the focus to a new window anyway); without one, nothing else gives the
// keyboard to a newly shown window, and its keys do nothing until a click.
void ActivateWhenMapped(QWidget* window);

// Keeps pointer moves over w from reaching its parent.
void StopMousePropagation(QWidget* w);

}  // namespace ui
