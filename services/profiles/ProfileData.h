#pragma once

#include "BuiltInProfile.h"
#include "ProfileColorSpace.h"
#include "ProfileOrigin.h"
#include "ProfileType.h"

#include <QMetaType>
#include <QString>

// One colour profile as the application sees it outside the colour engine: which built-in colour space it
// is, or which ICC file it comes from, where it was found and what it describes. A default record is the
// "none" record: no profile.
struct ProfileData {
    BuiltInProfile builtInProfile = BuiltInProfile::None;
    ProfileOrigin origin = ProfileOrigin::BuiltIn;
    ProfileType type = ProfileType::Other;
    ProfileColorSpace colorSpace = ProfileColorSpace::Other;
    QString path;                // ":/ICC Profiles/..." for resources, a file path for other files, else empty
    QString description;         // the name shown in drop-downs and looked up by name
    QString originalDescription; // the profile's own 'desc' text; the name for built-in colour spaces

    // All seven fields equal, texts compared case-sensitively.
    friend bool operator==(const ProfileData&, const ProfileData&) = default;
};

Q_DECLARE_METATYPE(ProfileData)

// Registered by name in every program that uses the record: a drop-down item's data and queued signals between worker
// tasks and the GUI thread carry records by this name.
inline const int profileDataMetaTypeId = qRegisterMetaType<ProfileData>("ProfileData");
