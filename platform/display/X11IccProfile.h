#pragma once

#include <QByteArray>

// Reads the display profiles that colour managers publish on the X11 root window, following the
// freedesktop "ICC Profiles in X" convention.
class X11IccProfile {
public:
    // Profiles larger than this are refused rather than read.
    static constexpr qsizetype maxProfileSize = 64 * 1024 * 1024;

    // The bytes of `_ICC_PROFILE` (display 0) or `_ICC_PROFILE_<n>`; empty when the application does not run
    // on X11, when the property is absent or empty, or when it does not hold an ICC profile.
    static QByteArray read(int displayPosition);

    // The property name for a display position.
    static QByteArray atomName(int displayPosition);
};
