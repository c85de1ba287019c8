#include "DisplayPlatform.h"

#include "QtDisplayPlatform.h"

#include <QRectF>

#include <atomic>

namespace {

std::atomic<DisplayPlatform*> installedPlatform{nullptr};

} // namespace

DisplayPlatform::~DisplayPlatform() = default;

bool DisplayPlatform::setDisplayProfile(qint64, const QString&) {
    return false;
}

DisplayInfo DisplayPlatform::mainDisplay() const {
    const QList<DisplayInfo> displays = activeDisplays();
    return displays.isEmpty() ? DisplayInfo() : displays.first();
}

int DisplayPlatform::desktopOf(const QWindow*) const {
    return 0;
}

DisplayInfo DisplayPlatform::displayAt(const QPointF& point, int desktop) const {
    for (const DisplayInfo& display : activeDisplays()) {
        if (desktop >= 0 && display.desktop != desktop)
            continue;
        const QRectF area(display.geometry);
        if (point.x() >= area.left() && point.x() < area.left() + area.width() && point.y() >= area.top() &&
            point.y() < area.top() + area.height())
            return display;
    }
    return {};
}

DisplayPlatform& DisplayPlatform::instance() {
    if (DisplayPlatform* platform = installedPlatform.load())
        return *platform;
    static QtDisplayPlatform qtPlatform;
    return qtPlatform;
}

void DisplayPlatform::install(DisplayPlatform* platform) {
    installedPlatform.store(platform);
}
