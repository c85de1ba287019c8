#pragma once

#include "DisplayPlatform.h"

#include <QMutex>

class QScreen;

// The displays are Qt's screens, the primary screen first. A display's profile is the one a colour manager
// publishes on the X11 root window (`_ICC_PROFILE` for the first display, `_ICC_PROFILE_<n>` for the n-th);
// its bytes are kept in the profile cache so that the display's profile is a file like any other. Without
// X11 (Wayland, offscreen) no display has a profile.
class QtDisplayPlatform : public DisplayPlatform {
public:
    QList<DisplayInfo> activeDisplays() const override;
    ProfileLookup displayProfile(qint64 displayId) const override;

    // A number that stays the same for the same output: derived from its connector name (or, without one,
    // from its maker, model and serial number); -1 when the screen tells nothing about itself.
    static qint64 displayIdOf(const QScreen& screen);

private:
    // Qt's screens may be read on the GUI thread only; other threads get the list the GUI thread saw last.
    mutable QMutex m_mutex;
    mutable QList<DisplayInfo> m_snapshot;
};
