#include "X11DesktopScale.h"

#include "X11RootProperty.h"

#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <memory>

namespace {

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
    return dotsPerInchIn(X11RootProperty::read(connection.get(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                                               kMaxResourceUnits, X11RootProperty::Longer::Cut));
}
