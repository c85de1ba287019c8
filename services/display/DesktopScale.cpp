#include "DesktopScale.h"

#include "X11DesktopScale.h"

#include <algorithm>

double DesktopScale::desktopDotsPerInch(const QByteArray& platformName) {
    // Another platform (offscreen, wayland) scales by its own means; only X11 publishes the value this way.
    if (!platformName.isEmpty() && !platformName.startsWith("xcb"))
        return 0;
    return X11DesktopScale::dotsPerInch();
}

double DesktopScale::factorFor(double desktopDotsPerInch) {
    if (!(desktopDotsPerInch > 0))
        return 1.0;
    return std::clamp(desktopDotsPerInch / 96.0, 1.0, 8.0);
}
