/*
 * Numbers the X screens by their place in the setup data that the connection received when it
 * opened, and reads root-window properties by that number. Only read() asks the server and waits
 * for its answer.
 */
#include "X11RootProperty.h"

#include <xcb/xcb.h>

QList<uint32_t> X11RootProperty::roots(xcb_connection_t* connection) {
    QList<uint32_t> windows;
    for (xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem > 0;
         xcb_screen_next(&screens))
        windows.append(screens.data->root);
    return windows;
}

uint32_t X11RootProperty::rootOf(xcb_connection_t* connection, int screen) {
    const QList<uint32_t> windows = roots(connection);
    // No window has the id 0, so it can stand for a missing screen.
    return screen >= 0 && screen < windows.size() ? windows[screen] : 0;
}

int X11RootProperty::screenOfRoot(xcb_connection_t* connection, uint32_t root) {
    return int(roots(connection).indexOf(root));
}

QByteArray X11RootProperty::read(xcb_connection_t* connection, uint32_t property, uint32_t type, uint32_t maxUnits,
                                 Longer longer, int screen) {
    // That screen's root window, whichever screen the connection was opened for.
    const uint32_t root = rootOf(connection, screen);
    if (root == 0)
        return {};
    // What lies beyond maxUnits shows as bytes left over (bytes_after).
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, type, 0, maxUnits), nullptr));
    // A property of another type than asked for arrives with its real format but no value; under
    // Cut, the length check below turns that into an empty result.
    if (!reply || reply->format != 8 || (longer == Longer::Refused && reply->bytes_after != 0))
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return {};
    // The bytes are copied because they lie inside the reply, which is freed on return.
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}
