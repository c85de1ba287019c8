#pragma once

#include "DisplayData.h"
#include "ProfileData.h"
#include "ProfileListType.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

class KXDropdownItem;
class tCM_ColorProfileIF;

// The catalogue of colour profiles: the built-in colour spaces, the compiled-in ICC profiles, the "Sample
// Profiles" folder near the application and the user's profile folders, classified, de-duplicated and sorted
// by name. Built once by the constructor and never changed afterwards, so every thread may query it; the only
// writes are files of the profile cache, which appear whole or not at all.
class ProfileService {
public:
    ProfileService();

    // A new drop-down tree on every call; the caller owns it.
    QList<KXDropdownItem*> getProfileList(ProfileListType listType) const;
    // By description (ignoring case), else as the path of an ICC file, else the none record named "No Profile".
    ProfileData getProfileByName(const QString& name) const;
    // The display's current profile, else the built-in sRGB.
    ProfileData getProfileForDisplay(const DisplayData& display) const;
    // A file holding the record's profile (the profile cache for built-in and resource profiles); empty when
    // there is none.
    QString resolveProfileToPath(const ProfileData& profile) const;
    // The ICC bytes of the record: the built-in colour space's resource, or the file at its path.
    QByteArray getIccDataForProfile(const ProfileData& profile) const;
    // The record for a profile embedded in an image: a built-in colour space with the very same bytes, or the
    // profile written to the profile cache; when the cache cannot take it, the profile held in memory under the
    // path its file would have (HeldProfiles), which getIccDataForProfile and the colour engine's profiles read.
    ProfileData createProfileFromEmbeddedData(const QByteArray& icc, const QString& fallbackName) const;

    // Reads and classifies one ICC file; the none record when it is not a valid profile.
    static ProfileData createProfileData(const QString& path, ProfileOrigin origin);
    // The record of a profile read already, named by path; the none record for a null or invalid profile.
    static ProfileData describe(const tCM_ColorProfileIF* profile, const QString& path, ProfileOrigin origin);

    // The catalogue, sorted by description ignoring case.
    QList<ProfileData> profiles;

private:
    void parseAllProfiles();
    QList<ProfileData> gatherBuiltInProfiles() const;
    QList<ProfileData> gatherProfilesFromDir(const QDir& dir, ProfileOrigin origin, bool recursive) const;
    QDir findExternalSampleProfilesFolder() const;
    QList<ProfileData> gatherSystemProfiles() const;
};
