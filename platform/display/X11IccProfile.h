#pragma once

#include "DisplayPlatform.h"

#include <QByteArray>

#include <cstdint>

// Reads the display profiles that colour managers publish on the X11 root windows, following the freedesktop "ICC
// Profiles in X" convention, into the profile cache (DisplayProfileCache). The reading has a connection of its own to
// the X server, so that it never waits behind the application's, and it takes a profile a part at a time into its
// file: a large one costs no allocation of its size and no copy, and one larger than the bound is refused from its
// size alone. Property changes are selected on that connection: a profile rewritten while it was read is read again,
// and one that has not changed since it was last read is not read again. Callable from any thread (one read at a
// time).
class X11IccProfile {
public:
    X11IccProfile() = delete;

    // Profiles larger than this are refused rather than read.
    static constexpr qsizetype maxProfileSize = 64 * 1024 * 1024;
    // How much is asked of the server at a time.
    static constexpr uint32_t partSize = 1024 * 1024;

    // The profile of the display numbered `number` in the convention's counting (its position among the displays
    // of its X screen, plus the screen's number) on the root window of X screen `screen` of the X server
    // `displayName` ("" for the environment's DISPLAY): `_ICC_PROFILE` for 0, `_ICC_PROFILE_<n>` for n. Found with
    // the cache file's path; NoProfile when the property is absent or empty, holds no ICC profile or is too large;
    // NoPath when the file cannot be written.
    static DisplayPlatform::ProfileLookup lookup(const QByteArray& displayName, int screen, int number);

    // The property name for a display's number.
    static QByteArray atomName(int number);
};
