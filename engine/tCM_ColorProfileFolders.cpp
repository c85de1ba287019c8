// The display-profile and profile-folder statics of tCM_ColorProfileIF, tCM_ColorProfile and
// tCM_ColorProfile_MAX, built on tCM_ColorProfile_OSX and the display platform.

#include "tCM_ColorProfile.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorProfile_OSX.h"

#include "DisplayPlatform.h"
#include "ProfileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPoint>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Maps a profile type to its folder below a profile base folder. Each name ends in a slash, so
// callers can append it to a base that already ends in one and append a file name to the result. A
// type without a case gives an empty string, which profileBasePath_tCM takes as having no
// subfolder.
QString profileSubFolder(tCM_ColorProfileIF::eProfileType type) {
    switch (type) {
    case tCM_ColorProfileIF::pt_Root:
        return QStringLiteral("Tornell Profiles/");
    case tCM_ColorProfileIF::pt_Monitor:
        return QStringLiteral("Tornell Profiles/Monitor Profiles/");
    case tCM_ColorProfileIF::pt_Camera:
        return QStringLiteral("Tornell Profiles/Camera Profiles/");
    case tCM_ColorProfileIF::pt_Scanner:
        return QStringLiteral("Tornell Profiles/Scanner Profiles/");
    case tCM_ColorProfileIF::pt_Printer:
        return QStringLiteral("Tornell Profiles/Printer Profiles/");
    case tCM_ColorProfileIF::pt_ColorSpace:
        return QStringLiteral("Tornell Profiles/ColorSpace Profiles/");
    case tCM_ColorProfileIF::pt_Video:
        return QStringLiteral("Tornell Profiles/Video Profiles/");
    }
    return {};
}

// The folders tCM_ColorProfile_MAX finds, which it never creates; kept once found.
struct FoundFolders {
    // Guards the three strings below. maxFolder holds it from the first look at a string until the
    // copy is returned.
    QMutex lock;
    QString user, local, system;
};

FoundFolders& maxFolders() {
    // Built on the first call, which the language makes thread-safe, and shared by the three
    // domains from then on.
    static FoundFolders folders;
    return folders;
}

// Looks up one domain's folder through the member pointer, so the user, local and system paths
// share the same locking and caching code. The caller must pair the member with its own domain,
// because a mismatch would store one domain's path under another for the rest of the run.
QString maxFolder(QString FoundFolders::*member, ProfileFolders::Domain domain) {
    FoundFolders& folders = maxFolders();
    QMutexLocker lock(&folders.lock);
    QString& cache = folders.*member;
    // An empty string means not found yet. A failed search is therefore repeated on the next call,
    // and a folder that appears later is still picked up. Once a path is stored it is returned
    // without looking at the disk again, even if the folder has since gone.
    if (cache.isEmpty())
        cache = ProfileFolders::folder(domain, false);
    return cache;
}

} // namespace

// --- tCM_ColorProfileIF: forwarding to tCM_ColorProfile -------------------------------------------------

tCM_ColorProfileIF* tCM_ColorProfileIF::createSysProfile() {
    return tCM_ColorProfile::createSysProfile();
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createMonitorProfile(const QPoint& point) {
    return tCM_ColorProfile::createMonitorProfile(point);
}

tCM_ColorProfileIF* tCM_ColorProfileIF::createMonitorProfileFromId(unsigned displayIndex) {
    return tCM_ColorProfile::createMonitorProfileFromId(displayIndex);
}

bool tCM_ColorProfileIF::getSysProfile(unsigned displayIndex, QString* path, int* err) {
    return tCM_ColorProfile::getSysProfile(displayIndex, path, err);
}

bool tCM_ColorProfileIF::setSysProfile(unsigned displayId, QString path, int* err) {
    return tCM_ColorProfile::setSysProfile(displayId, path, err);
}

QString tCM_ColorProfileIF::profileBasePath(eProfileDomain domain) {
    return tCM_ColorProfile::profileBasePath(domain);
}

// Joins the base folder and the subfolder of the type, adding the slash between them when it is
// missing. With base "/a" and pt_Camera the result is "/a/Tornell Profiles/Camera Profiles/". An
// empty base stands for the user's profile folder.
QString tCM_ColorProfileIF::profileBasePath_tCM(eProfileType type, QString base) {
    const bool baseGiven = !base.isEmpty();
    QString folder = baseGiven ? base : tCM_ColorProfile_OSX::profileBasePath_User();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString sub = profileSubFolder(type);
    // A type without a subfolder gets the base itself, with its closing slash.
    if (sub.isEmpty())
        return folder;
    // A base given by the caller is joined without looking at the disk, so the returned folder may
    // not exist yet.
    if (baseGiven)
        return folder + sub;
    // Without this test a missing user folder would turn the subfolder into a relative path,
    // resolved against the current directory.
    if (folder.isEmpty())
        return folder;
    const QString combined = folder + sub;
    // Under the default base the subfolder counts only if it is there. Otherwise the user folder
    // itself is returned, so callers can't assume that the result ends in the type's own
    // subfolder.
    return QFileInfo(combined).isDir() ? combined : folder;
}

// The list calls pass from here through tCM_ColorProfile to tCM_ColorProfile_MAX, which puts the
// list together again on each call.
tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfileIF::getColorSpaceProfileList(const ColorSpaceSet& spaces) {
    return tCM_ColorProfile::getColorSpaceProfileList(spaces);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfileIF::getInputProfileList(const ColorSpaceSet& spaces) {
    return tCM_ColorProfile::getInputProfileList(spaces);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfileIF::getOutputProfileList(const ColorSpaceSet& spaces) {
    return tCM_ColorProfile::getOutputProfileList(spaces);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfileIF::getProfileList(const ProfileClassSet& classes,
                                                                       const ColorSpaceSet& spaces) {
    return tCM_ColorProfile::getProfileList(classes, spaces);
}

QString tCM_ColorProfileIF::profileGenericRGBPath() {
    return tCM_ColorProfile::profileGenericRGBPath();
}

QString tCM_ColorProfileIF::profileIsoCoatedCMYKPath() {
    return tCM_ColorProfile::profileIsoCoatedCMYKPath();
}

// --- tCM_ColorProfile: display profiles, and forwarding to the platform and the ICC profile --------------

tCM_ColorProfileIF* tCM_ColorProfile::createSysProfile() {
    // Display index 0 stands for the system display, so this gives the same profile as asking for
    // that index directly.
    return createMonitorProfileFromId(0);
}

tCM_ColorProfileIF* tCM_ColorProfile::createMonitorProfile(const QPoint& point) {
    // The last display whose area holds the point, edges included; the main display when none does. The
    // profile is then asked for that very display, not for whatever shares its position in another list.
    const DisplayPlatform& platform = DisplayPlatform::instance();
    const QList<DisplayInfo> displays = platform.activeDisplays();
    // Must come before first(), which is not allowed on an empty list.
    if (displays.isEmpty())
        return nullptr;
    DisplayInfo chosen = displays.first();
    for (const DisplayInfo& display : displays) {
        // The loop runs on after a hit, so where display areas overlap, as with mirrored screens,
        // the later one in the list wins.
        if (display.geometry.contains(point))
            chosen = display;
    }
    const DisplayPlatform::ProfileLookup profile = platform.displayProfile(chosen.id);
    // Any status but Found ends here with null, so profile.path is read only when the lookup has
    // filled it.
    if (profile.status != DisplayPlatform::ProfileStatus::Found)
        return nullptr;
    return createProfile(profile.path, false);
}

// Goes by display index, whereas createMonitorProfile goes by the id of the display it picked. The
// lookup's error code is dropped, and path, which starts out empty, is handed to createProfile
// whatever the lookup returned.
tCM_ColorProfileIF* tCM_ColorProfile::createMonitorProfileFromId(unsigned displayIndex) {
    QString path;
    tCM_ColorProfile_OSX::getSysProfile(displayIndex, &path, nullptr);
    return createProfile(path, false);
}

bool tCM_ColorProfile::getSysProfile(unsigned displayIndex, QString* path, int* err) {
    return tCM_ColorProfile_OSX::getSysProfile(displayIndex, path, err);
}

// Setting a display profile is not supported: the arguments are ignored and err is left as it was,
// so callers must go by the return value.
bool tCM_ColorProfile::setSysProfile(unsigned, QString, int*) {
    return false;
}

// Folder and fixed-profile questions go to tCM_ColorProfile_OSX, while the profile lists below go
// to tCM_ColorProfile_MAX.
QString tCM_ColorProfile::profileBasePath(eProfileDomain domain) {
    return tCM_ColorProfile_OSX::profileBasePath(domain);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile::getColorSpaceProfileList(const ColorSpaceSet& spaces) {
    return tCM_ColorProfile_MAX::getColorSpaceProfileList(spaces);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile::getInputProfileList(const ColorSpaceSet& spaces) {
    return tCM_ColorProfile_MAX::getInputProfileList(spaces);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile::getOutputProfileList(const ColorSpaceSet& spaces) {
    return tCM_ColorProfile_MAX::getOutputProfileList(spaces);
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile::getProfileList(const ProfileClassSet& classes,
                                                                     const ColorSpaceSet& spaces) {
    return tCM_ColorProfile_MAX::getProfileList(classes, spaces);
}

QString tCM_ColorProfile::profileGenericRGBPath() {
    return tCM_ColorProfile_OSX::profileGenericRGBPath();
}

QString tCM_ColorProfile::profileIsoCoatedCMYKPath() {
    return tCM_ColorProfile_OSX::profileIsoCoatedCMYKPath();
}

// --- tCM_ColorProfile_MAX: folders it never creates, and the profile lists ------------------------------

QString tCM_ColorProfile_MAX::profileBasePath(eProfileDomain domain) {
    switch (domain) {
    case pd_System:
        return profileBasePath_System();
    case pd_Local:
        return profileBasePath_Local();
    // Every domain other than pd_System and pd_Local falls back to the user folder.
    default:
        return profileBasePath_User();
    }
}

QString tCM_ColorProfile_MAX::profileBasePath_User() {
    return maxFolder(&FoundFolders::user, ProfileFolders::Domain::User);
}

QString tCM_ColorProfile_MAX::profileBasePath_Local() {
    return maxFolder(&FoundFolders::local, ProfileFolders::Domain::Local);
}

QString tCM_ColorProfile_MAX::profileBasePath_System() {
    return maxFolder(&FoundFolders::system, ProfileFolders::Domain::System);
}

// This overload takes a numeric domain code and writes into the caller's buffer. It asks
// tCM_ColorProfile_OSX for the folder instead of calling maxFolder, and the return value is that
// of copyFolderPath.
int tCM_ColorProfile_MAX::profileBasePath(short domain, char* buffer, unsigned size) {
    return tCM_ColorProfile_OSX::copyFolderPath(tCM_ColorProfile_OSX::folderOfDomainCode(domain, false), buffer, size);
}

QString tCM_ColorProfile_MAX::profileGenericRGBPath() {
    return tCM_ColorProfile_OSX::fixedProfilePath(profileBasePath_System(), QStringLiteral("Generic RGB Profile.icc"));
}

QString tCM_ColorProfile_MAX::profileIsoCoatedCMYKPath() {
    // This profile is sought in the local folder, while the generic RGB one is sought in the
    // system folder. If the folder was not found, fixedProfilePath receives an empty folder
    // string.
    return tCM_ColorProfile_OSX::fixedProfilePath(profileBasePath_Local(), QStringLiteral("ISOcoated_v2_tor.ICC"));
}

QStringList tCM_ColorProfile_MAX::getProfilePathList(const QString& folder) {
    return ProfileFolders::profileFiles(folder);
}

// Opens every profile file in the user folders and keeps the paths whose device class and colour
// space both pass. An empty set switches its own test off, so two empty sets keep every valid
// profile.
QStringList tCM_ColorProfile_MAX::getProfilePathList(const ProfileClassSigSet& classes,
                                                     const ColorSpaceSigSet& spaces) {
    QStringList kept;
    for (const QString& folder : ProfileFolders::userFolders()) {
        for (const QString& path : getProfilePathList(folder)) {
            const tCM_ColorProfile_MAX profile(path, false);
            // Must precede the two tests below, since they read the header through the profile's
            // handle.
            if (!profile.isValid())
                continue;
            const cmsHPROFILE icc = profile.iccProfile();
            if (!classes.empty() && !classes.contains(cmsGetDeviceClass(icc)))
                continue;
            if (!spaces.empty() && !spaces.contains(cmsGetColorSpace(icc)))
                continue;
            // Inserting at the upper bound keeps the list sorted by full path, whatever order the
            // folders and files come in. A path met twice is kept twice, side by side.
            kept.insert(std::upper_bound(kept.begin(), kept.end(), path), path);
        }
    }
    return kept;
}

// Turns the matching paths into pairs of description and path, sorted by description. Each profile
// is opened a second time here, because getProfilePathList hands back only paths.
tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile_MAX::getProfileList(const ProfileClassSigSet& classes,
                                                                         const ColorSpaceSigSet& spaces) {
    ProfileInfoList list;
    for (const QString& path : getProfilePathList(classes, spaces)) {
        const tCM_ColorProfile_MAX profile(path, false);
        QString description = profile.isValid() ? profile.description() : QString();
        // A profile that no longer opens, or has no description, is still listed, under its file
        // name up to the first dot: "Wide.v2.icc" becomes "Wide".
        if (description.isEmpty())
            description = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
        // Before the first entry that is not smaller: of two equal descriptions the later path comes first.
        const auto at = std::find_if(list.begin(), list.end(), [&](const QPair<QString, QString>& entry) {
            return !(entry.first < description);
        });
        // With A and C in the list, B goes in at index 1. Since the paths arrive in ascending
        // order, "/p/1.icc" and "/p/2.icc" with the same description end up with "/p/2.icc" first.
        list.insert(at, {description, path});
    }
    return list;
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile_MAX::getColorSpaceProfileList(const ColorSpaceSet& spaces) {
    // Display-class profiles are let in as well, because RGB working spaces such as sRGB are
    // commonly stored with that class.
    return getProfileList(ProfileClassSigSet{cmsSigColorSpaceClass, cmsSigDisplayClass}, ColorSpaces(spaces));
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile_MAX::getInputProfileList(const ColorSpaceSet& spaces) {
    return getProfileList(ProfileClassSigSet{cmsSigInputClass}, ColorSpaces(spaces));
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile_MAX::getOutputProfileList(const ColorSpaceSet& spaces) {
    return getProfileList(ProfileClassSigSet{cmsSigOutputClass}, ColorSpaces(spaces));
}

tCM_ColorProfileIF::ProfileInfoList tCM_ColorProfile_MAX::getProfileList(const ProfileClassSet& classes,
                                                                         const ColorSpaceSet& spaces) {
    // Converts both sets to ICC signatures, which selects the signature overload above rather than
    // this one again.
    return getProfileList(ProfileClasses(classes), ColorSpaces(spaces));
}

tCM_ColorProfileIF* tCM_ColorProfile_MAX::createSysProfile() {
    // This class supplies no system or monitor profile, so callers of either create method must
    // expect null. The display lookup is in tCM_ColorProfile.
    return nullptr;
}

tCM_ColorProfileIF* tCM_ColorProfile_MAX::createMonitorProfile(const QPoint&) {
    return nullptr;
}

void tCM_ColorProfile_MAX::getXYZProfileRef() {}

void tCM_ColorProfile_MAX::getLabProfileRef() {}

void tCM_ColorProfile_MAX::getSysProfileRef() {}

void tCM_ColorProfile_MAX::getMonitorProfileRef(const QPoint& point) {
    // Asks for the display under the point, as the other platforms' version does, and keeps nothing.
    (void)DisplayPlatform::instance().displayAt(QPointF(point));
}
