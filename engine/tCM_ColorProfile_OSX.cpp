/*
 * Answers which colour profile a display uses and where the user, machine and system profile
 * folders lie, taking both from DisplayPlatform and ProfileFolders. Folder requests that return a
 * QString share one locked cache, while the buffer form turns a numeric domain code into a folder
 * afresh on each call and copies it out as UTF-8. The paths of the two fixed profiles build on the
 * cached folders, but the file itself is looked for every time.
 */
#include "tCM_ColorProfile_OSX.h"

#include "DisplayPlatform.h"
#include "ProfileFolders.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cstring>

QString tCM_ColorProfile_OSX::m_profileBasePath_User;
QString tCM_ColorProfile_OSX::m_profileBasePath_Local;
QString tCM_ColorProfile_OSX::m_profileBasePath_System;

namespace {

// Displays beyond this position in the active list are not considered.
constexpr qsizetype maxDisplays = 20;

QMutex& folderCacheLock() {
    static QMutex lock;
    return lock;
}

// The cached folder, or the folder looked up now and kept once it was found.
QString cachedFolder(QString& cache, ProfileFolders::Domain domain) {
    // Held during the lookup as well, so two threads asking at once cannot both write the cache;
    // the returned copy is made before the lock is released.
    QMutexLocker lock(&folderCacheLock());
    if (cache.isEmpty())
        cache = ProfileFolders::folder(domain, true);
    return cache;
}

} // namespace

bool tCM_ColorProfile_OSX::getSysProfile(unsigned displayIndex, QString* path, int* err) {
    const DisplayPlatform& platform = DisplayPlatform::instance();
    // With 25 active displays, positions 20 to 24 fail just like a display that does not exist.
    const QList<DisplayInfo> displays = platform.activeDisplays().mid(0, maxDisplays);
    if (displayIndex < unsigned(displays.size())) {
        const DisplayPlatform::ProfileLookup profile = platform.displayProfile(displays[displayIndex].id);
        // A lookup reported as found but with an empty path counts as a failure, so true
        // guarantees a non-empty path.
        if (profile.status == DisplayPlatform::ProfileStatus::Found && !profile.path.isEmpty()) {
            if (path != nullptr)
                *path = profile.path;
            if (err != nullptr)
                *err = 0;
            return true;
        }
    }
    if (err != nullptr)
        *err = -1;
    return false;
}

bool tCM_ColorProfile_OSX::setSysProfile(unsigned displayId, QString path, int* err) {
    // Takes the display's identifier, whereas getSysProfile takes a position in the active list;
    // the two are not interchangeable.
    const bool done = DisplayPlatform::instance().setDisplayProfile(qint64(displayId), path);
    if (err != nullptr)
        *err = done ? 0 : -1;
    return done;
}

QString tCM_ColorProfile_OSX::profileBasePath(tCM_ColorProfileIF::eProfileDomain domain) {
    switch (domain) {
    case tCM_ColorProfileIF::pd_System:
        return profileBasePath_System();
    case tCM_ColorProfileIF::pd_Local:
        return profileBasePath_Local();
    // Any other value falls back to the user folder, unlike the buffer form, which answers -1 for
    // an unknown code.
    default:
        return profileBasePath_User();
    }
}

QString tCM_ColorProfile_OSX::profileBasePath_User() {
    return cachedFolder(m_profileBasePath_User, ProfileFolders::Domain::User);
}

QString tCM_ColorProfile_OSX::profileBasePath_Local() {
    return cachedFolder(m_profileBasePath_Local, ProfileFolders::Domain::Local);
}

QString tCM_ColorProfile_OSX::profileBasePath_System() {
    return cachedFolder(m_profileBasePath_System, ProfileFolders::Domain::System);
}

int tCM_ColorProfile_OSX::profileBasePath(short domain, char* buffer, unsigned size) {
    return copyFolderPath(folderOfDomainCode(domain, true), buffer, size);
}

QString tCM_ColorProfile_OSX::folderOfDomainCode(short domain, bool createUserFolder) {
    switch (domain) {
    case c_domainUser:
        return ProfileFolders::folder(ProfileFolders::Domain::User, createUserFolder);
    case c_domainLocal:
        return ProfileFolders::folder(ProfileFolders::Domain::Local, false);
    case c_domainSystem:
        return ProfileFolders::folder(ProfileFolders::Domain::System, false);
    default:
        return {};
    }
}

int tCM_ColorProfile_OSX::copyFolderPath(QString folder, char* buffer, unsigned size) {
    if (folder.isEmpty() || buffer == nullptr)
        return -1;
    // The length test keeps a lone "/" from being chopped to nothing.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QByteArray utf8 = folder.toUtf8();
    // Counted in UTF-8 bytes, with one more needed for the terminator: a 10-byte path needs size
    // 11, and size 10 returns -1 with the buffer untouched.
    if (unsigned(utf8.size()) >= size)
        return -1;
    // QByteArray keeps a zero after its data, so the extra byte copied is the terminator.
    std::memcpy(buffer, utf8.constData(), size_t(utf8.size()) + 1);
    return 0;
}

QString tCM_ColorProfile_OSX::fixedProfilePath(const QString& folder, const QString& fileName) {
    if (folder.isEmpty())
        return {};
    // Plain joining relies on the folder ending in "/".
    const QString path = folder + fileName;
    return QFileInfo(path).isFile() ? path : QString();
}

QString tCM_ColorProfile_OSX::profileGenericRGBPath() {
    return fixedProfilePath(profileBasePath_System(), QStringLiteral("Generic RGB Profile.icc"));
}

QString tCM_ColorProfile_OSX::profileIsoCoatedCMYKPath() {
    return fixedProfilePath(profileBasePath_Local(), QStringLiteral("ISOcoated_v2_tor.ICC"));
}
