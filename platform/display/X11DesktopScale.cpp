#include "X11DesktopScale.h"

#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// A resource database is a few kilobytes; a property larger than this is not read.
constexpr uint32_t kMaxResourceUnits = 1 << 16;

} // namespace

double X11DesktopScale::dotsPerInchIn(const QByteArray& resources) {
    for (const QByteArray& line : resources.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        bool ok = false;
        const double dpi = line.mid(colon + 1).trimmed().toDouble(&ok);
        return ok && dpi > 0 && dpi < 10000 ? dpi : 0;
    }
    return 0;
}

double X11DesktopScale::dotsPerInch() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return 0;
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
    if (!connection || xcb_connection_has_error(connection.get()) != 0)
        return 0;
    // The resources live on the first screen's root window, whichever screen DISPLAY names.
    const xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    if (roots.rem < 1 || roots.data == nullptr)
        return 0;
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> property(
        xcb_get_property_reply(connection.get(),
                               xcb_get_property(connection.get(), 0, roots.data->root, XCB_ATOM_RESOURCE_MANAGER,
                                                XCB_ATOM_STRING, 0, kMaxResourceUnits),
                               nullptr));
    if (!property || property->format != 8)
        return 0;
    const int length = xcb_get_property_value_length(property.get());
    if (length <= 0)
        return 0;
    return dotsPerInchIn(QByteArray(static_cast<const char*>(xcb_get_property_value(property.get())), length));
}
