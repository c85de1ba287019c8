#pragma once

#include "DisplayPlatform.h"
#include "X11Screens.h"

#include <QHash>
#include <QMutex>

class QScreen;

// The displays are Qt's screens, the primary screen first. A display's profile is the one a colour manager
// publishes on the X11 root window of its X screen: `_ICC_PROFILE` for the first display of the first screen,
// `_ICC_PROFILE_<n>` for the others, n counting the displays of a screen from the screen's number (the first display
// of the second X screen, DISPLAY=:0.1, has `_ICC_PROFILE_1` on that screen's root window). Its bytes are kept in the
// profile cache so that the display's profile is a file like any other. Without X11 (Wayland, offscreen) no display
// has a profile.
class QtDisplayPlatform : public DisplayPlatform {
public:
    QList<DisplayInfo> activeDisplays() const override;
    ProfileLookup displayProfile(qint64 displayId) const override;
    int desktopOf(const QWindow* window) const override;

    // A number that stays the same for the same output: derived from its connector name (or, without one,
    // from its maker, model and serial number) and, past the first, its X screen's number; -1 when the screen tells
    // nothing about itself.
    static qint64 displayIdOf(const QScreen& screen, int desktop = 0);

private:
    // Where a display's profile is published: the X screen and the display's number in the convention's counting.
    struct Place {
        int screen = 0;
        int number = 0;
    };

    // Qt's screens may be read on the GUI thread only; other threads get what the GUI thread saw last.
    mutable QMutex m_mutex;
    mutable QList<DisplayInfo> m_snapshot;
    mutable QHash<qint64, Place> m_places;
    mutable X11Screens::Server m_server;
};
