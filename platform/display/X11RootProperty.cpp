#include "X11RootProperty.h"

#include <xcb/xcb.h>

QByteArray X11RootProperty::read(xcb_connection_t* connection, uint32_t property, uint32_t type, uint32_t maxUnits,
                                 Longer longer) {
    // The first screen's root window, whichever screen the connection was opened for.
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (roots.rem < 1 || roots.data == nullptr)
        return {};
    // What lies beyond maxUnits shows as bytes left over (bytes_after).
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, roots.data->root, property, type, 0, maxUnits), nullptr));
    if (!reply || reply->format != 8 || (longer == Longer::Refused && reply->bytes_after != 0))
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}
