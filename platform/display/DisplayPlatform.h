#pragma once

#include "DisplayInfo.h"

#include <QList>
#include <QPointF>
#include <QString>

class QWindow;

// The displays of this machine and their colour profiles. Everything above this layer asks the installed
// instance; tests install one of their own so that displays and profiles can be arranged at will.
class DisplayPlatform {
public:
    // How a display's profile was looked up.
    enum class ProfileStatus {
        Found,     // `path` names the profile file
        NoProfile, // the display has no profile assigned
        NoPath     // it has one, but it could not be made into a file
    };

    struct ProfileLookup {
        ProfileStatus status = ProfileStatus::NoProfile;
        QString path;
    };

    virtual ~DisplayPlatform();

    // The active displays, the main display first. Callable from any thread.
    virtual QList<DisplayInfo> activeDisplays() const = 0;

    // The profile currently assigned to the display with that id. Callable from any thread.
    virtual ProfileLookup displayProfile(qint64 displayId) const = 0;

    // Assigns a profile to a display; false when the platform cannot do that.
    virtual bool setDisplayProfile(qint64 displayId, const QString& profilePath);

    // The first active display, or an invalid record when there is none.
    DisplayInfo mainDisplay() const;

    // The first active display of the desktop (any desktop for -1) whose area holds the point (left and top edges
    // included, right and bottom excluded, so a point on the border of two neighbours belongs to the right or lower
    // one); invalid when the point lies on no display.
    DisplayInfo displayAt(const QPointF& point, int desktop = -1) const;

    // The desktop a shown window is on (DisplayInfo::desktop); 0 when the platform has one desktop. GUI thread.
    virtual int desktopOf(const QWindow* window) const;

    // The installed platform, or the one that reads Qt's screens when none is installed.
    static DisplayPlatform& instance();

    // Replaces the platform for the whole process; null restores the default. Not owned: the caller keeps
    // it alive while installed.
    static void install(DisplayPlatform* platform);
};
