#include "DisplayBridge.h"

#include "DisplayPlatform.h"

#include <QDebug>
#include <QWidget>

namespace {

QPointF frameCentre(const QWidget& window) {
    const QRect frame =
        window.isWindow() ? window.frameGeometry() : QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
    return {frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0};
}

} // namespace

DisplayData getDisplayDataForWindow(QWidget* window) {
    const DisplayPlatform& platform = DisplayPlatform::instance();

    DisplayInfo display;
    if (window != nullptr && window->isVisible()) {
        // Among the displays of the window's own desktop: those of another X screen share its coordinates.
        display = platform.displayAt(frameCentre(*window), platform.desktopOf(window->window()->windowHandle()));
        if (!display.isValid()) {
            qWarning("[MacDisplayBridge] Could not find a display for the window's center point. Falling back to "
                     "main display.");
            display = platform.mainDisplay();
        }
    } else {
        display = platform.mainDisplay();
    }

    DisplayData data;
    if (!display.isValid())
        return data;
    data.id = display.id;
    data.name = display.name.isEmpty() ? QStringLiteral("Unknown Display") : display.name;

    const DisplayPlatform::ProfileLookup profile = platform.displayProfile(display.id);
    switch (profile.status) {
    case DisplayPlatform::ProfileStatus::Found:
        data.profilePath = profile.path;
        break;
    case DisplayPlatform::ProfileStatus::NoProfile:
        qWarning("[MacDisplayBridge] Iteration finished but no active profile was found for display ID: %u",
                 unsigned(display.id));
        break;
    case DisplayPlatform::ProfileStatus::NoPath:
        qWarning("[MacDisplayBridge] Could not convert profile URL to file system path.");
        break;
    }
    return data;
}
