#pragma once

#include <QByteArray>

// How the desktop scales what programs draw, known before the application object exists: the screens are laid out
// in points of 1/72 inch (their fonts and metrics), and the desktop says how many device pixels one of Qt's
// logical pixels takes (its dots per inch over 96).
class DesktopScale {
public:
    DesktopScale() = delete;

    // The desktop's dots per inch (X11's Xft.dpi); 0 when the platform tells none or it is not X11.
    static double desktopDotsPerInch(const QByteArray& platformName);

    // The device pixels per logical pixel the desktop asks for: its dots per inch over 96, never below 1 (a
    // desktop set below 100 % draws at 100 %); 1 when it tells none.
    static double factorFor(double desktopDotsPerInch);
};
