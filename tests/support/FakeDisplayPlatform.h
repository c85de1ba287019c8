#pragma once

#include "DisplayPlatform.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

// A display platform whose displays and profiles a test arranges. Installs itself for its lifetime.
// By default: two side-by-side displays inside the 1920 x 1080 offscreen screen, each with a profile.
class FakeDisplayPlatform : public DisplayPlatform {
public:
    static constexpr qint64 leftId = 1001;
    static constexpr qint64 rightId = 2002;

    QList<DisplayInfo> displays{{leftId, QStringLiteral("Left Monitor"), QRect(0, 0, 960, 1080)},
                                {rightId, QStringLiteral("Right Monitor"), QRect(960, 0, 960, 1080)}};
    // Display id -> profile file. A display missing here has no profile.
    QHash<qint64, QString> profilePaths{{leftId, QStringLiteral("/profiles/left.icc")},
                                        {rightId, QStringLiteral("/profiles/right.icc")}};
    // Displays whose profile exists but cannot be made into a file.
    QList<qint64> unwritableProfiles;

    // When each profile lookup happened, in milliseconds on `clock`: one lookup per evaluation of a display.
    mutable QList<qint64> lookupTimes;
    QElapsedTimer clock;

    FakeDisplayPlatform() {
        clock.start();
        DisplayPlatform::install(this);
    }
    ~FakeDisplayPlatform() override { DisplayPlatform::install(nullptr); }
    FakeDisplayPlatform(const FakeDisplayPlatform&) = delete;
    FakeDisplayPlatform& operator=(const FakeDisplayPlatform&) = delete;

    QList<DisplayInfo> activeDisplays() const override { return displays; }

    ProfileLookup displayProfile(qint64 displayId) const override {
        lookupTimes.append(clock.elapsed());
        if (unwritableProfiles.contains(displayId))
            return {ProfileStatus::NoPath, {}};
        const auto found = profilePaths.constFind(displayId);
        if (found == profilePaths.constEnd())
            return {};
        return {ProfileStatus::Found, *found};
    }

    DisplayInfo& display(qint64 id) {
        for (DisplayInfo& d : displays) {
            if (d.id == id)
                return d;
        }
        return displays.first();
    }
};
