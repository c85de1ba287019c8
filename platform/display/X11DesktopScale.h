#pragma once

#include <QByteArray>

// The scale the desktop is set to, as X11 desktops publish it: the `Xft.dpi` resource in the RESOURCE_MANAGER
// property of the first screen's root window (GNOME, KDE and xrdb set it; 96 is 100 %, 192 is 200 %). Read on a
// connection of its own, so that it can be known before the application object exists.
class X11DesktopScale {
public:
    X11DesktopScale() = delete;

    // The desktop's dots per inch from the X server named by DISPLAY; 0 when there is no X server, no such
    // resource, or a value that is not a positive number.
    static double dotsPerInch();

    // The value of Xft.dpi in a resource database's text ("Xft.dpi:\t192\n..."); 0 when it holds none.
    static double dotsPerInchIn(const QByteArray& resources);
};
