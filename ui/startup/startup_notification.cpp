/*
 * Ends a desktop's launch feedback by sending the protocol's remove message to the root window as
 * X11 client messages. EndStartupNotification gets the text from StartupRemoveMessage, looks up
 * two message types through Atom and sends the text in pieces, the first under one type and the
 * rest under the other. An X request that fails before the sending ends the work silently, with
 * nothing sent.
 */
#include "startup_notification.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace ui {

namespace {

// The protocol's piece of a message: what a ClientMessage of format 8 carries.
constexpr int kPieceBytes = 20;

// Blocks for a round trip to the server. The 0 (only_if_exists) has the server create an unknown
// atom, so XCB_ATOM_NONE stands for a failed request.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

QByteArray StartupRemoveMessage(const QByteArray& startupId) {
    QByteArray value;
    bool quote = false;
    for (const char c : startupId) {
        if (c == '"' || c == '\\') value += '\\';
        if (c == ' ' || c == '"' || c == '\\') quote = true;
        value += c;
    }
    if (quote) value = '"' + value + '"';
    return "remove: ID=" + value;
}

void EndStartupNotification(QWidget* window, const QByteArray& startupId) {
    if (startupId.isEmpty() || window == nullptr) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* connection = x11->connection();
    const auto sender = static_cast<xcb_window_t>(window->winId());

    // The geometry is asked for its root field alone, which names the root of the window's own
    // screen.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, sender), nullptr);
    if (geometry == nullptr) return;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    const xcb_atom_t begin = Atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;

    // The message ends with its NUL byte; the last piece is padded with more of them.
    const QByteArray message = StartupRemoveMessage(startupId) + '\0';
    // With a 16-byte id the message is 11 + 16 + 1 = 28 bytes: a piece of 20 under begin, then one
    // of 8 under more.
    for (qsizetype sent = 0; sent < message.size(); sent += kPieceBytes) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = sent == 0 ? begin : more;
        const auto length =
            static_cast<std::size_t>(qMin<qsizetype>(kPieceBytes, message.size() - sent));
        std::memcpy(event.data.data8, message.constData() + sent, length);
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb queues requests, so without the flush the pieces could stay in the client's buffer.
    xcb_flush(connection);
}

}  // namespace ui
