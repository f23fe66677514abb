#pragma once

#include <QByteArray>

class QWidget;

namespace ui {

// The message that ends a desktop's launch feedback (the busy cursor, a spinner) for one start
// id, as the freedesktop startup-notification protocol words it; the id is quoted and escaped
// where it has to be.
QByteArray StartupRemoveMessage(const QByteArray& startupId);

// Ends the launch feedback for startupId on X11: the toolkit does that only for the id in the
// environment of the process, at its first window, so an id handed over by a later start or by
// the launcher over the bus is ended here. The message is sent to the root window of `window`'s
// screen, in the protocol's pieces of 20 bytes, with the window as its sender. Elsewhere
// (Wayland: the activation token does that) and for an empty id, nothing.
void EndStartupNotification(QWidget* window, const QByteArray& startupId);

}  // namespace ui
