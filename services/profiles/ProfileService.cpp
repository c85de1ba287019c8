#include "ProfileService.h"

#include "AppConfig.h"
#include "BuiltInSpaces.h"
#include "HeldProfiles.h"
#include "IccFile.h"
#include "KXDropdownItem.h"
#include "MiscServices.h"
#include "ProfileFolders.h"
#include "UnnamedProfile.h"
#include "tCM_ColorProfileIF.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace {

// Larger files are not read as profiles: a real ICC profile, even a big printer table, is far smaller.
constexpr qint64 maxProfileFileSize = 64ll * 1024 * 1024;
// No file shorter than an ICC header is read as a profile.
constexpr qsizetype iccHeaderSize = 128;
// Characters of a profile's own description kept by the catalogue: a drop-down shows a line of a few dozen, and a
// profile may declare megabytes of text, which every record of it would keep for the life of the program.
constexpr qsizetype maxDescriptionLength = 256;

// The description cut to what the catalogue keeps, never between the halves of a surrogate pair.
QString keptDescription(const QString& text) {
    if (text.size() <= maxDescriptionLength)
        return text;
    const qsizetype cut =
        text.at(maxDescriptionLength - 1).isHighSurrogate() ? maxDescriptionLength - 1 : maxDescriptionLength;
    return text.left(cut);
}

const QString& makerPrefix() {
    static const QString prefix = QStringLiteral("Korvix ");
    return prefix;
}

bool isNone(const ProfileData& profile) {
    return profile.builtInProfile == BuiltInProfile::None;
}

// A file that may be read as a profile: a regular file (a link to one is fine) of sane size.
bool isProfileSizedFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.size() >= iccHeaderSize && info.size() <= maxProfileFileSize;
}

// Bytes of sane size that hold an ICC profile, by the rule the colour engine reads profiles by.
bool looksLikeIccProfile(const QByteArray& bytes) {
    return bytes.size() <= maxProfileFileSize && IccFile::looksLikeIcc(bytes);
}

QString cacheFilePath(const QByteArray& bytes) {
    return MiscServices::vistrelLocation(VT_Profiles) +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".icc");
}

// Makes sure the cache file for the bytes exists and holds them. An existing file of the right size is taken as
// it is; otherwise the bytes go to a temporary file that is renamed into place, so a reader on another thread
// sees either no file or the whole profile. Two writers of the same name write the same bytes, so whichever
// rename comes last changes nothing.
bool ensureCacheFile(const QString& path, const QByteArray& bytes, QString* why = nullptr) {
    const QFileInfo existing(path);
    if (existing.isFile() && existing.size() == bytes.size())
        return true;
    return MiscServices::writeFileAtomically(path, bytes, why);
}

KXDropdownItem* leafFor(const ProfileData& profile) {
    return new KXDropdownItem(profile.description, QVariant::fromValue(profile), QIcon());
}

KXDropdownItem* groupItem(const QString& title) {
    return new KXDropdownItem(title, QVariant(), QIcon());
}

bool lessIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

// The names of built-in spaces, in the order given.
QStringList namesOf(std::span<const BuiltInProfile> spaces) {
    QStringList names;
    for (BuiltInProfile value : spaces)
        if (const BuiltInSpace* space = BuiltInSpaces::byValue(value))
            names.append(BuiltInSpaces::name(*space));
    return names;
}

} // namespace

ProfileService::ProfileService() {
    // Made on this (the GUI) thread, so that its announcement reaches the GUI thread from any worker.
    HeldProfiles::instance();
    parseAllProfiles();
}

ProfileData ProfileService::createProfileData(const QString& path, ProfileOrigin origin) {
    // Resources are compiled in; anything else must be a regular file of sane size before the engine sees it.
    if (!path.startsWith(QLatin1String(":/")) && !isProfileSizedFile(path))
        return ProfileData();
    const std::unique_ptr<tCM_ColorProfileIF> profile(tCM_ColorProfileIF::createProfile(path, false));
    return describe(profile.get(), path, origin);
}

ProfileData ProfileService::describe(const tCM_ColorProfileIF* profile, const QString& path, ProfileOrigin origin) {
    ProfileData record;
    record.builtInProfile = BuiltInProfile::File;
    record.origin = origin;
    record.type = ProfileType::Other;
    record.colorSpace = ProfileColorSpace::Other;
    record.path = path;
    if (!profile || !profile->isValid())
        return ProfileData();

    record.description = QFileInfo(path).completeBaseName();
    record.originalDescription = keptDescription(profile->description());
    if (record.description.isEmpty())
        return ProfileData();

    QString deviceMark;
    const bool marked = profile->getTextTag(tCM_ColorProfileIF::eTagID(tCM_Signature("KX04")), deviceMark) &&
                        (deviceMark == QLatin1String("Tablet") || deviceMark == QLatin1String("Phone"));

    switch (profile->profileClass()) {
    case tCM_ColorProfileIF::pc_prtr:
        record.type = ProfileType::Printer;
        break;
    case tCM_ColorProfileIF::pc_mntr:
        record.type = marked ? ProfileType::Device : ProfileType::Display;
        break;
    default:
        record.type = ProfileType::Other;
        break;
    }

    switch (quint32(profile->dataColorSpace())) {
    case tCM_ColorProfileIF::cs_CMYK:
        record.colorSpace = ProfileColorSpace::Cmyk;
        break;
    case tCM_ColorProfileIF::cs_GRAY:
        record.colorSpace = ProfileColorSpace::Gray;
        break;
    case tCM_ColorProfileIF::cs_RGB:
    case tCM_Signature("sRGB"):
        record.colorSpace = ProfileColorSpace::Rgb;
        break;
    default:
        record.colorSpace = ProfileColorSpace::Other;
        break;
    }
    return record;
}

QList<ProfileData> ProfileService::gatherBuiltInProfiles() const {
    QList<ProfileData> records;
    for (const BuiltInSpace* space = BuiltInSpaces::begin(); space != BuiltInSpaces::end(); ++space) {
        if (!space->offered)
            continue;
        ProfileData record;
        record.builtInProfile = space->value;
        record.origin = ProfileOrigin::BuiltIn;
        record.type = ProfileType::Display;
        record.colorSpace = ProfileColorSpace::Rgb;
        record.description = BuiltInSpaces::name(*space);
        record.originalDescription = record.description;
        records.append(record);
    }
    return records;
}

QList<ProfileData> ProfileService::gatherProfilesFromDir(const QDir& dir, ProfileOrigin origin, bool recursive) const {
    QList<ProfileData> records;
    if (!dir.exists())
        return records;
    const QStringList filters{QStringLiteral("*.icc"), QStringLiteral("*.icm")};
    QStringList files;
    if (recursive) {
        // QDirIterator does not follow links to folders unless told to, so a link cannot make the walk loop.
        QDirIterator it(dir.path(), filters, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    } else {
        const QFileInfoList entries =
            dir.entryInfoList(filters, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries)
            files.append(entry.filePath());
    }
    for (const QString& file : files) {
        const ProfileData record = createProfileData(file, origin);
        if (!record.description.isEmpty())
            records.append(record);
    }
    return records;
}

QDir ProfileService::findExternalSampleProfilesFolder() const {
    QString base = QCoreApplication::applicationDirPath();
    if (base.isEmpty())
        base = QStringLiteral(".");
    QDir dir(base);
    for (int level = 0; level < 4; ++level)
        dir.setPath(dir.absolutePath() + QStringLiteral("/.."));
    return QDir(QDir::cleanPath(dir.absolutePath() + QStringLiteral("/Sample Profiles")));
}

QList<ProfileData> ProfileService::gatherSystemProfiles() const {
    // The user's own profile folders of this platform, the main one first.
    QList<ProfileData> records;
    for (const QString& folder : ProfileFolders::userFolders())
        records += gatherProfilesFromDir(QDir(folder), ProfileOrigin::UserColorSync, true);
    return records;
}

void ProfileService::parseAllProfiles() {
    const QList<ProfileData> builtIns = gatherBuiltInProfiles();
    const QList<ProfileData> resources =
        gatherProfilesFromDir(QDir(QStringLiteral(":/ICC Profiles/")), ProfileOrigin::Resource, false);
    QList<ProfileData> samples =
        gatherProfilesFromDir(findExternalSampleProfilesFolder(), ProfileOrigin::SampleFolder, true);
    QList<ProfileData> user = gatherSystemProfiles();

    // The maker's own sample profiles are listed without the maker's name.
    for (ProfileData& sample : samples)
        if (sample.description.startsWith(makerPrefix(), Qt::CaseInsensitive))
            sample.description = sample.description.mid(makerPrefix().size());

    // A sample that the user also has in a profile folder is listed once: the user's copy, under the clean name.
    for (auto sample = samples.begin(); sample != samples.end();) {
        bool duplicated = false;
        for (ProfileData& mine : user) {
            if (mine.description.compare(sample->description, Qt::CaseInsensitive) == 0) {
                duplicated = true;
            } else if (mine.description.startsWith(makerPrefix(), Qt::CaseInsensitive) &&
                       mine.description.mid(makerPrefix().size()).compare(sample->description, Qt::CaseInsensitive) ==
                           0) {
                mine.description = sample->description;
                duplicated = true;
            }
            if (duplicated)
                break;
        }
        sample = duplicated ? samples.erase(sample) : sample + 1;
    }

    // The first record of a name wins: built-ins before resources before folders.
    QSet<QString> taken;
    profiles.clear();
    for (const QList<ProfileData>* source :
         std::initializer_list<const QList<ProfileData>*>{&builtIns, &resources, &samples, &user}) {
        for (const ProfileData& record : *source) {
            const QString key = record.description.toLower();
            if (record.description.isEmpty() || taken.contains(key))
                continue;
            taken.insert(key);
            profiles.append(record);
        }
    }
    std::stable_sort(profiles.begin(), profiles.end(), [](const ProfileData& a, const ProfileData& b) {
        return lessIgnoringCase(a.description, b.description);
    });
}

ProfileData ProfileService::getProfileByName(const QString& name) const {
    for (const ProfileData& record : profiles)
        if (record.description.compare(name, Qt::CaseInsensitive) == 0)
            return record;
    if (isProfileSizedFile(name)) {
        const ProfileData record = createProfileData(name, ProfileOrigin::FilePath);
        if (!record.description.isEmpty())
            return record;
    }
    qWarning() << "ProfileService::getProfileByName: Could not find profile for name:" << name;
    ProfileData none;
    none.description = AppConfig::shared()->strings.misc.noProfile;
    return none;
}

ProfileData ProfileService::getProfileForDisplay(const DisplayData& display) const {
    if (display.profilePath.isEmpty())
        return getProfileByName(QStringLiteral("sRGB"));
    const ProfileData record = createProfileData(display.profilePath, ProfileOrigin::Display);
    if (isNone(record))
        return getProfileByName(QStringLiteral("sRGB"));
    return record;
}

QByteArray ProfileService::getIccDataForProfile(const ProfileData& profile) const {
    if (isNone(profile))
        return QByteArray();
    // A built-in colour space is found by its enumerator, as the colour conversion finds it, never by its
    // (displayed, editable) description: the bytes embedded in a file and the conversion then always agree.
    const BuiltInSpace* space = BuiltInSpaces::byValue(profile.builtInProfile);
    const QString file = profile.origin == ProfileOrigin::BuiltIn
                             ? (space ? BuiltInSpaces::resourcePath(*space) : QString())
                             : profile.path;
    if (file.isEmpty())
        return QByteArray();
    if (profile.origin == ProfileOrigin::Embedded)
        if (const QByteArray held = HeldProfiles::instance()->bytesFor(file); !held.isEmpty())
            return held;
    QFile source(file);
    const bool resource = file.startsWith(QLatin1String(":/"));
    if ((!resource && !isProfileSizedFile(file)) || !source.open(QIODevice::ReadOnly)) {
        qWarning() << "getIccDataForProfile: Failed to read data for profile:" << profile.description
                   << "at path:" << file;
        return QByteArray();
    }
    // read(n) reserves n bytes at once: ask only for what the file holds (one byte more tells a file that grew).
    return source.read(qMin(source.size(), maxProfileFileSize) + 1).left(maxProfileFileSize);
}

QString ProfileService::resolveProfileToPath(const ProfileData& profile) const {
    if (isNone(profile))
        return QString();
    if (profile.origin != ProfileOrigin::BuiltIn && profile.origin != ProfileOrigin::Resource) {
        if (QFileInfo(profile.path).isFile())
            return profile.path;
        qWarning() << "Profile path was resolved, but file does not exist on disk:" << profile.path;
        return QString();
    }
    const QByteArray bytes = getIccDataForProfile(profile);
    if (bytes.isEmpty()) {
        qWarning() << "Could not read profile data for caching:" << profile.description;
        return QString();
    }
    const QString path = cacheFilePath(bytes);
    if (!ensureCacheFile(path, bytes)) {
        qWarning() << "Failed to open temporary profile file for writing:" << path;
        return QString();
    }
    return path;
}

ProfileData ProfileService::createProfileFromEmbeddedData(const QByteArray& icc, const QString& fallbackName) const {
    if (icc.isEmpty())
        return ProfileData();
    for (const ProfileData& record : profiles) {
        if (record.origin != ProfileOrigin::BuiltIn)
            continue;
        const QByteArray bytes = getIccDataForProfile(record);
        if (!bytes.isEmpty() && bytes == icc)
            return record;
    }
    // Only a real profile goes into the cache: anything else would sit there as a file that every later lookup
    // has to reject again.
    if (!looksLikeIccProfile(icc)) {
        ProfileData none;
        none.description = fallbackName;
        return none;
    }
    const QString path = cacheFilePath(icc);
    ProfileData record;
    QString why;
    if (HeldProfiles::instance()->bytesFor(path).isEmpty() && ensureCacheFile(path, icc, &why)) {
        record = createProfileData(path, ProfileOrigin::Embedded);
    } else {
        // The colours do not depend on the cache: the profile is kept in memory under the name its file would have.
        const std::unique_ptr<tCM_ColorProfileIF> profile(tCM_ColorProfileIF::createProfile(icc));
        record = describe(profile.get(), path, ProfileOrigin::Embedded);
        if (!isNone(record)) {
            if (!why.isEmpty())
                qWarning().noquote() << "The profile cache cannot take the embedded profile" << path << "-" << why
                                     << "- it is kept in memory";
            HeldProfiles::instance()->hold(
                path, icc,
                QStringLiteral("%1 (%2).")
                    .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()),
                         why.isEmpty() ? QStringLiteral("the file could not be written") : why));
        }
    }
    // Shown by its own name; without one, by the name it came with, else by what it is made of: never by the digest
    // its cached file is named by.
    if (!record.originalDescription.isEmpty())
        record.description = record.originalDescription;
    else if (!fallbackName.isEmpty())
        record.description = fallbackName;
    else if (!isNone(record))
        record.description = UnnamedProfile::describe(icc);
    return record;
}

QList<KXDropdownItem*> ProfileService::getProfileList(ProfileListType listType) const {
    QList<KXDropdownItem*> result;
    if (listType == ProfileListType::StandardSpaces) {
        for (const QString& name : namesOf(BuiltInSpaces::standardList())) {
            const ProfileData record = getProfileByName(name);
            if (!isNone(record))
                result.append(leafFor(record));
        }
        return result;
    }

    const AppStrings& strings = AppConfig::shared()->strings;
    KXDropdownItem* display = groupItem(strings.options.profileGroups.display);
    KXDropdownItem* mobile = groupItem(strings.options.profileGroups.mobile);
    KXDropdownItem* printer = groupItem(strings.options.profileGroups.printer);
    KXDropdownItem* other = groupItem(strings.options.profileGroups.other);

    QSet<QString> standard;
    // The built-in spaces, then two compiled-in profiles of the film spaces (found by their descriptions).
    const QStringList standardNames = namesOf(BuiltInSpaces::displayGroupList()) +
                                      QStringList{QStringLiteral("ACES2065-1"), QStringLiteral("ACEScg")};
    for (const QString& name : standardNames) {
        const ProfileData record = getProfileByName(name);
        if (isNone(record) || record.type != ProfileType::Display)
            continue;
        display->children.append(leafFor(record));
        standard.insert(record.description.toLower());
    }

    QList<KXDropdownItem*> furtherDisplays;
    for (const ProfileData& record : profiles)
        if (record.type == ProfileType::Display && !standard.contains(record.description.toLower()))
            furtherDisplays.append(leafFor(record));
    std::stable_sort(
        furtherDisplays.begin(), furtherDisplays.end(),
        [](const KXDropdownItem* a, const KXDropdownItem* b) { return lessIgnoringCase(a->text(), b->text()); });
    if (!display->children.isEmpty() && !furtherDisplays.isEmpty()) {
        auto* separator = new KXDropdownItem();
        separator->type = KXDropdownItem::Separator;
        display->children.append(separator);
    }
    display->children.append(furtherDisplays);

    for (const ProfileData& record : profiles) {
        if (record.type == ProfileType::Display)
            continue;
        if (record.type == ProfileType::Printer && listType == ProfileListType::WithoutPrinters)
            continue;
        if (record.type == ProfileType::Device)
            mobile->children.append(leafFor(record));
        else if (record.type == ProfileType::Printer)
            printer->children.append(leafFor(record));
        else if (listType != ProfileListType::WithoutOther)
            other->children.append(leafFor(record));
    }

    for (KXDropdownItem* group : {display, mobile, printer, other}) {
        if (group->children.isEmpty())
            delete group;
        else
            result.append(group);
    }
    return result;
}
