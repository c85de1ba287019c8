/*
 * Checks the profile catalogue end to end: how files and built-in spaces become records, how
 * records are found and grouped into menus, and how they turn back into ICC bytes or a path. The
 * suite installs the fixture files, then builds one service that its tests share, so expected
 * values come from the fixture names and texts. Tests on embedded and built-in profiles also write
 * to the shared cache folder, which is why they compare listings or file times and why the test
 * that breaks the folder restores it at the end.
 */
#include "ProfileService.h"

#include "../../../engine/IccTestSupport.h"
#include "ColorServicesV2.h"
#include "HeldProfiles.h"
#include "KXDropdownItem.h"
#include "LogCapture.h"
#include "MiscServices.h"
#include "ProfileFixtures.h"
#include "tCM_ColorProfileIF.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace ProfileFixtures;

namespace {

// Shares one service among the tests of the suite. A test must therefore leave the catalogue as it
// found it, since later tests read the same records.
class ProfileServiceTest : public ::testing::Test {
protected:
    // The fixtures go to disk before the service is constructed, so a catalogue read at any point
    // of its life finds them.
    static void SetUpTestSuite() {
        installFixtures();
        service = new ProfileService;
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    // Compares the exact spelling, unlike the service's own lookup, which ignores case. The
    // pointer refers into the service's list and is null for an unknown name; tests that
    // dereference it at once rely on the record being there.
    static const ProfileData* find(const QString& description) {
        for (const ProfileData& record : service->profiles)
            if (record.description == description)
                return &record;
        return nullptr;
    }

    // Valid only between the suite's set-up and tear-down; null outside them.
    static ProfileService* service;
};

ProfileService* ProfileServiceTest::service = nullptr;

// The record expected when no profile is found: default values throughout except the description,
// which carries the text to show.
ProfileData noneNamed(const QString& description) {
    ProfileData none;
    none.description = description;
    return none;
}

// Flattens one level of a tree for comparison with a string list. Separators become "---" so that
// their position and number can be checked as well; children are not visited.
QStringList texts(const QList<KXDropdownItem*>& items) {
    QStringList result;
    for (const KXDropdownItem* item : items)
        result.append(item->type == KXDropdownItem::Separator ? QStringLiteral("---") : item->text());
    return result;
}

// Owns a tree handed out by the catalogue.
struct Tree {
    // Takes over the items and frees them with their children at the end of the scope, even when
    // an assertion leaves the test early. A Tree must not be copied, because both copies would
    // delete the same items.
    explicit Tree(QList<KXDropdownItem*> items)
        : items(std::move(items)) {}
    ~Tree() { deleteDropdownItemTree(items); }
    QList<KXDropdownItem*> items;
};

// The cache names a file by its content: 32 hexadecimal digits of the MD5 digest and the
// extension. Equal bytes thus share one file, whatever the profile is called.
QString md5Name(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".icc");
}

} // namespace

// Order and uniqueness are both judged without regard to case, so "Twin" and "twin" could not
// stand side by side.
TEST_F(ProfileServiceTest, CatalogueIsSortedAndHoldsEachNameOnce) {
    QStringList lower;
    for (int i = 0; i < service->profiles.size(); ++i) {
        const ProfileData& record = service->profiles[i];
        EXPECT_FALSE(record.description.isEmpty());
        lower.append(record.description.toLower());
        if (i > 0) {
            EXPECT_LE(service->profiles[i - 1].description.compare(record.description, Qt::CaseInsensitive), 0);
        }
    }
    // Removing duplicates from the lower-cased names must remove nothing; a shorter list would
    // mean two records that differ in case at most.
    lower.removeDuplicates();
    EXPECT_EQ(lower.size(), service->profiles.size());
}

// Each row fixes the record that must survive for one name, together with its source and
// classification. The later checks tell the shown description, taken from the file name, from the
// original one stored inside the profile.
TEST_F(ProfileServiceTest, SourcesAreClassifiedAndDuplicatesResolved) {
    const struct {
        const char* description;
        BuiltInProfile builtIn;
        ProfileOrigin origin;
        ProfileType type;
        ProfileColorSpace space;
    } cases[] = {
        // Built-ins beat every file of the same name: the user's sRGB.icc, the resource P3D65 and ProPhoto RGB.
        {"sRGB", BuiltInProfile::SRgb, ProfileOrigin::BuiltIn, ProfileType::Display, ProfileColorSpace::Rgb},
        {"P3D65", BuiltInProfile::P3D65, ProfileOrigin::BuiltIn, ProfileType::Display, ProfileColorSpace::Rgb},
        {"ProPhoto RGB", BuiltInProfile::ProPhotoRgb, ProfileOrigin::BuiltIn, ProfileType::Display,
         ProfileColorSpace::Rgb},
        {"Rec. 709", BuiltInProfile::Rec709, ProfileOrigin::BuiltIn, ProfileType::Display, ProfileColorSpace::Rgb},
        {"sRGB Profile", BuiltInProfile::File, ProfileOrigin::Resource, ProfileType::Display, ProfileColorSpace::Rgb},
        {"Generic Lab Profile", BuiltInProfile::File, ProfileOrigin::Resource, ProfileType::Other,
         ProfileColorSpace::Other},
        // The maker's prefix goes; the device mark must read exactly "Tablet" or "Phone".
        {"Studio Tablet", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Device,
         ProfileColorSpace::Rgb},
        {"Phone Screen", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Device,
         ProfileColorSpace::Rgb},
        {"lower tablet", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Display,
         ProfileColorSpace::Rgb},
        {"Press CMYK", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Printer,
         ProfileColorSpace::Cmyk},
        {"Cine Log Curve", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Other,
         ProfileColorSpace::Other},
        {"Deep Display", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Display,
         ProfileColorSpace::Rgb},
        {"Gray Gamma", BuiltInProfile::File, ProfileOrigin::SampleFolder, ProfileType::Display,
         ProfileColorSpace::Gray},
        // The user's copy of a sample survives under the sample's clean name.
        {"Twin", BuiltInProfile::File, ProfileOrigin::UserColorSync, ProfileType::Display, ProfileColorSpace::Rgb},
        {"User Monitor", BuiltInProfile::File, ProfileOrigin::UserColorSync, ProfileType::Display,
         ProfileColorSpace::Rgb},
        {"User Phone", BuiltInProfile::File, ProfileOrigin::UserColorSync, ProfileType::Device, ProfileColorSpace::Rgb},
    };
    for (const auto& c : cases) {
        const ProfileData* record = find(QString::fromUtf8(c.description));
        // Stops the test at a missing record, since the lines below dereference it.
        ASSERT_NE(record, nullptr) << c.description;
        EXPECT_EQ(record->builtInProfile, c.builtIn) << c.description;
        EXPECT_EQ(record->origin, c.origin) << c.description;
        EXPECT_EQ(record->type, c.type) << c.description;
        EXPECT_EQ(record->colorSpace, c.space) << c.description;
    }
    EXPECT_EQ(find(QStringLiteral("sRGB"))->originalDescription, QStringLiteral("sRGB"));
    // A built-in space has no file of its own, so its path stays empty and its bytes must be
    // obtained by other means.
    EXPECT_TRUE(find(QStringLiteral("sRGB"))->path.isEmpty());
    EXPECT_EQ(find(QStringLiteral("sRGB Profile"))->path, QStringLiteral(":/ICC Profiles/sRGB Profile.icc"));
    EXPECT_EQ(find(QStringLiteral("Twin"))->path, userFolder() + QStringLiteral("Korvix Twin.icc"));
    // Both twins reduce to the name "Twin"; the text inside the profile and the path show that the
    // user's file won.
    EXPECT_EQ(find(QStringLiteral("Twin"))->originalDescription, QStringLiteral("Twin of the user"));
    EXPECT_EQ(find(QStringLiteral("Studio Tablet"))->originalDescription, QStringLiteral("Studio tablet"));

    // These names must not appear for different reasons: no profile inside, a wrong extension, a
    // maker's prefix that has been removed, a symbolic link, and a text that exists only inside a
    // file whose name is "sRGB".
    for (const char* absent : {"junk", "notes", "Korvix Studio Tablet", "Korvix Twin", "Linked", "User sRGB"})
        EXPECT_EQ(find(QString::fromUtf8(absent)), nullptr) << absent;
    // The eight are sRGB, Adobe RGB (1998), Display P3, Wide Gamut RGB, ProPhoto RGB, Rec. 709,
    // Rec. 2020 and P3D65.
    int builtIns = 0;
    for (const ProfileData& record : service->profiles)
        builtIns += record.origin == ProfileOrigin::BuiltIn;
    EXPECT_EQ(builtIns, 8);
}

// A name is matched against the catalogue without regard to case, and an absolute path to a
// readable profile works too. Anything else must give the "No Profile" record and exactly one
// warning.
TEST_F(ProfileServiceTest, LookupsByNameAndPath) {
    EXPECT_EQ(service->getProfileByName(QStringLiteral("SRGB")), *find(QStringLiteral("sRGB")));
    EXPECT_EQ(service->getProfileByName(QStringLiteral("studio tablet")), *find(QStringLiteral("Studio Tablet")));

    // This file's name is not a catalogue description, so the record has to be made from the path:
    // its origin is FilePath and its description is the file name without the extension.
    const QString outside = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    const ProfileData byPath = service->getProfileByName(outside);
    EXPECT_EQ(byPath.builtInProfile, BuiltInProfile::File);
    EXPECT_EQ(byPath.origin, ProfileOrigin::FilePath);
    EXPECT_EQ(byPath.path, outside);
    EXPECT_EQ(byPath.description, QStringLiteral("compatibleWithAdobeRGB1998"));
    EXPECT_EQ(byPath.type, ProfileType::Display);

    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("readme.icc")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    // A sparse file far larger than any profile is not read at all.
    QFile huge(dir.filePath(QStringLiteral("huge.icc")));
    // Resizing reserves 512 MiB of length without writing data, so the test stays quick while the
    // file reports its full size.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64(512) * 1024 * 1024));
    huge.close();

    // The names cover a prefixed name the catalogue has shortened, a text file with a profile's
    // extension, a folder, a device that never ends, an oversized file and a null string. Reading
    // the device to its end would never return.
    const QString failures[] = {QStringLiteral("Korvix Studio Tablet"),
                                text.fileName(),
                                dir.path(),
                                QStringLiteral("/dev/zero"),
                                huge.fileName(),
                                QString()};
    for (const QString& name : failures) {
        // A new capture for each name keeps the warnings apart, so the count of one applies to
        // this lookup alone.
        LogCapture log;
        EXPECT_EQ(service->getProfileByName(name), noneNamed(QStringLiteral("No Profile"))) << name.toStdString();
        const QStringList warnings = log.messages(QtWarningMsg);
        ASSERT_EQ(warnings.size(), 1) << name.toStdString();
        EXPECT_TRUE(warnings[0].startsWith(
            QStringLiteral("ProfileService::getProfileByName: Could not find profile for name: \"")));
    }
}

// This flat list has its own order, with Display P3 before Adobe RGB (1998), and leaves out Rec.
// 709; the Display group of the grouped trees orders them differently.
TEST_F(ProfileServiceTest, StandardSpacesInTheirOrder) {
    const Tree tree(service->getProfileList(ProfileListType::StandardSpaces));
    EXPECT_EQ(texts(tree.items),
              (QStringList{"sRGB", "Display P3", "Adobe RGB (1998)", "ProPhoto RGB", "Wide Gamut RGB", "Rec. 2020"}));
    for (const KXDropdownItem* item : tree.items) {
        EXPECT_TRUE(item->children.isEmpty());
        // The menu item carries the whole record, so a selection needs no second lookup by name.
        const ProfileData record = item->variant().value<ProfileData>();
        EXPECT_EQ(record, *find(item->text()));
        EXPECT_EQ(record.origin, ProfileOrigin::BuiltIn);
    }
}

// The list type decides which groups appear. Display and Mobile are in each of the three trees
// built here, while the printer and other groups come and go.
TEST_F(ProfileServiceTest, GroupedTrees) {
    const Tree withoutOther(service->getProfileList(ProfileListType::WithoutOther));
    EXPECT_EQ(texts(withoutOther.items), (QStringList{"Display", "Mobile", "Printer Profiles"}));
    ASSERT_EQ(withoutOther.items.size(), 3);
    const QStringList display = texts(withoutOther.items[0]->children);
    // The standard spaces first, in their order (the ACES spaces are compiled in but are no display profiles of
    // the catalogue's built-ins), then a separator and the other display profiles by name.
    const int separator = display.indexOf(QStringLiteral("---"));
    // A missing separator gives -1 and a leading one 0; either would make the split below
    // meaningless.
    ASSERT_GT(separator, 0);
    EXPECT_EQ(display.mid(0, 7), (QStringList{"sRGB", "Adobe RGB (1998)", "Display P3", "Wide Gamut RGB",
                                              "ProPhoto RGB", "Rec. 709", "Rec. 2020"}));
    QStringList further = display.mid(separator + 1);
    // Only membership is tested, because profiles beyond the fixtures may be listed here too.
    // P3D65 is a built-in, yet it belongs to this alphabetical part and not to the seven spaces at
    // the top.
    for (const char* name :
         {"Deep Display", "Gray Gamma", "lower tablet", "P3D65", "sRGB Profile", "Twin", "User Monitor"})
        EXPECT_TRUE(further.contains(QString::fromUtf8(name))) << name;
    // Sorting a copy with the same case-blind comparison must change nothing. It puts "lower
    // tablet" between "Gray Gamma" and "P3D65", where a case-sensitive order would move it to the
    // end.
    QStringList sorted = further;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(further, sorted);
    EXPECT_FALSE(further.contains(QStringLiteral("sRGB")));
    EXPECT_EQ(display.count(QStringLiteral("---")), 1);

    EXPECT_EQ(texts(withoutOther.items[1]->children), (QStringList{"Phone Screen", "Studio Tablet", "User Phone"}));
    EXPECT_EQ(texts(withoutOther.items[2]->children), (QStringList{"Press CMYK"}));
    const KXDropdownItem* leaf = withoutOther.items[2]->children[0];
    EXPECT_EQ(leaf->variant().value<ProfileData>(), *find(QStringLiteral("Press CMYK")));
    // A group heading holds no record, which sets it apart from a selectable profile.
    EXPECT_FALSE(withoutOther.items[0]->variant().isValid());

    const Tree withoutPrinters(service->getProfileList(ProfileListType::WithoutPrinters));
    EXPECT_EQ(texts(withoutPrinters.items), (QStringList{"Display", "Mobile", "Other Profiles"}));
    const QStringList other = texts(withoutPrinters.items.last()->children);
    EXPECT_TRUE(other.contains(QStringLiteral("Generic Lab Profile")));
    EXPECT_TRUE(other.contains(QStringLiteral("Cine Log Curve")));
    EXPECT_FALSE(other.contains(QStringLiteral("Press CMYK")));

    // 7 stands for a list type without a rule of its own, and such a value must leave no group
    // out.
    const Tree unknown(service->getProfileList(ProfileListType(7)));
    EXPECT_EQ(texts(unknown.items), (QStringList{"Display", "Mobile", "Printer Profiles", "Other Profiles"}));
}

// A built-in has no path, so resolving it writes its bytes to the cache and returns that file. A
// second call must find the file and leave it untouched.
TEST_F(ProfileServiceTest, BuiltInsResolveToOneCacheFileWrittenOnce) {
    const ProfileData adobe = *find(QStringLiteral("Adobe RGB (1998)"));
    const QByteArray bytes = readFile(QStringLiteral(":/ICC Profiles/AdobeRGB1998.icc"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(service->getIccDataForProfile(adobe), bytes);

    const QString path = service->resolveProfileToPath(adobe);
    EXPECT_EQ(path, MiscServices::vistrelLocation(VT_Profiles) + md5Name(bytes));
    EXPECT_EQ(readFile(path), bytes);
    // Date the cached file far back: a rewrite, even within the same clock tick, would give it a new time.
    const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    {
        // The block closes the file before the next resolve, so the date is in place and no handle
        // is open while the service looks at it.
        QFile cached(path);
        ASSERT_TRUE(cached.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cached.setFileTime(written, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(service->resolveProfileToPath(adobe), path);
    // The content alone could not show a rewrite, since the same bytes would be written again; the
    // unchanged date does.
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), written);
    EXPECT_EQ(readFile(path), bytes);

    // A resource record goes through the cache too; a file record is its own file.
    const ProfileData resource = *find(QStringLiteral("sRGB Profile"));
    const QString resourcePath = service->resolveProfileToPath(resource);
    EXPECT_EQ(readFile(resourcePath), readFile(resource.path));
    const ProfileData user = *find(QStringLiteral("User Monitor"));
    EXPECT_EQ(service->resolveProfileToPath(user), user.path);
    // A default record names neither a built-in nor a file, so there is nothing to resolve.
    EXPECT_EQ(service->resolveProfileToPath(ProfileData()), QString());
}

TEST_F(ProfileServiceTest, TheBytesOfABuiltInFollowItsEnumeratorNotItsName) {
    // The conversion picks a built-in colour space by its enumerator; the bytes written into an export must be
    // that same space even when the record's description says otherwise.
    ProfileData mislabelled = *find(QStringLiteral("Adobe RGB (1998)"));
    // Only the label changes. If the bytes were chosen by name, the sRGB profile would come back
    // here.
    mislabelled.description = QStringLiteral("sRGB");
    EXPECT_EQ(service->getIccDataForProfile(mislabelled), readFile(QStringLiteral(":/ICC Profiles/AdobeRGB1998.icc")));

    // For correctly labelled records the enumerator and the resource found by name must lead to
    // the same bytes. Adobe RGB (1998) was compared above.
    for (const char* name : {"sRGB", "Display P3", "ProPhoto RGB", "Wide Gamut RGB", "Rec. 2020", "Rec. 709", "P3D65"})
        EXPECT_EQ(service->getIccDataForProfile(*find(QString::fromUtf8(name))),
                  readFile(MiscServices::getResourcesID4Profile(QString::fromUtf8(name))))
            << name;
    // Lab is a built-in enumerator without ICC bytes, so the answer is empty and callers have to
    // allow for that.
    ProfileData lab;
    lab.builtInProfile = BuiltInProfile::Lab;
    lab.origin = ProfileOrigin::BuiltIn;
    lab.description = QStringLiteral("Lab");
    EXPECT_TRUE(service->getIccDataForProfile(lab).isEmpty());
    EXPECT_TRUE(service->getIccDataForProfile(ProfileData()).isEmpty());
}

// A record does not keep its file alive. Once the file is gone, resolving and reading must both
// return empty results, each with its own warning.
TEST_F(ProfileServiceTest, FileRecordsWhoseFileIsGone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Gone.icc"));
    writeFile(path, monitorProfile("Gone soon"));
    const ProfileData record = ProfileService::createProfileData(path, ProfileOrigin::FilePath);
    ASSERT_EQ(record.description, QStringLiteral("Gone"));
    QFile::remove(path);
    LogCapture log;
    EXPECT_EQ(service->resolveProfileToPath(record), QString());
    EXPECT_TRUE(service->getIccDataForProfile(record).isEmpty());
    const QStringList warnings = log.messages(QtWarningMsg);
    // One warning per call, in call order: the first from resolving, the second from reading. A
    // read that also reported the missing path would make three.
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Profile path was resolved, but file does not exist on disk:")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("getIccDataForProfile: Failed to read data for profile:")));
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("at path:")));
}

// Goes through the outcomes for bytes taken from an image: a known built-in, rejected data, or a
// new cache file. The cache is listed before and after the first two, so a stray file would be
// noticed.
TEST_F(ProfileServiceTest, EmbeddedProfiles) {
    const QString cache = MiscServices::vistrelLocation(VT_Profiles);
    const auto cacheFiles = [&] { return QDir(cache).entryList(QDir::Files); };

    // The very bytes of a built-in colour space give that built-in, and nothing is written.
    const QStringList before = cacheFiles();
    // The fallback name must play no part here, because the bytes already identify the space.
    const QByteArray adobe = readFile(QStringLiteral(":/ICC Profiles/AdobeRGB1998.icc"));
    EXPECT_EQ(service->createProfileFromEmbeddedData(adobe, QStringLiteral("fallback")),
              *find(QStringLiteral("Adobe RGB (1998)")));
    // Bytes that are no profile are not cached: the record is the none record with the fallback name.
    const QByteArray notAProfile = QByteArray("not an ICC profile at all").repeated(20);
    EXPECT_EQ(service->createProfileFromEmbeddedData(notAProfile, QStringLiteral("Camera RGB")),
              noneNamed(QStringLiteral("Camera RGB")));
    // Bytes 36 to 39 of an ICC header hold the fixed file signature. Overwriting just these four
    // keeps the length and the rest intact, so the signature alone must cause the rejection.
    QByteArray badSignature = monitorProfile("Bad signature");
    badSignature.replace(36, 4, "xxxx");
    EXPECT_EQ(service->createProfileFromEmbeddedData(badSignature, QStringLiteral("x")), noneNamed("x"));
    // 200 bytes keep the 128-byte header and the start of the tag table, while the size stated in
    // the header is still that of the full profile.
    QByteArray truncated = monitorProfile("Truncated").left(200);
    EXPECT_EQ(service->createProfileFromEmbeddedData(truncated, QStringLiteral("y")), noneNamed("y"));
    // Empty input differs from bad input: the fallback name is not used and the record is the
    // plain default one.
    EXPECT_EQ(service->createProfileFromEmbeddedData(QByteArray(), QStringLiteral("z")), ProfileData());
    EXPECT_EQ(cacheFiles(), before);

    // A real profile lands in the cache under its digest and is named by its own description.
    const QByteArray camera = monitorProfile("Camera Embedded RGB");
    // The fallback differs from the profile's own text, so the description below shows which of
    // the two was taken.
    const ProfileData record = service->createProfileFromEmbeddedData(camera, QStringLiteral("fallback"));
    EXPECT_EQ(record.builtInProfile, BuiltInProfile::File);
    EXPECT_EQ(record.origin, ProfileOrigin::Embedded);
    EXPECT_EQ(record.description, QStringLiteral("Camera Embedded RGB"));
    EXPECT_EQ(record.path, cache + md5Name(camera));
    EXPECT_EQ(readFile(record.path), camera);
    EXPECT_EQ(service->resolveProfileToPath(record), record.path);
}

// Eight threads ask for one uncached profile at once. Each must get a record whose file is
// complete as soon as its own call returns, whichever thread wrote it.
TEST_F(ProfileServiceTest, TasksAskingForTheSameCacheFileAtOnceNeverSeeHalfAFile) {
    for (int round = 0; round < 6; ++round) {
        // The round number goes into the description, so the bytes and their digest are new each
        // time and the cache cannot already hold the file from an earlier round.
        const QByteArray bytes = monitorProfile(QStringLiteral("Concurrent %1").arg(round).toUtf8().constData());
        std::atomic<int> bad{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                // The threads wait here until the last one has been started; otherwise the first
                // might finish before the others begin and there would be no race.
                while (!go)
                    std::this_thread::yield();
                const ProfileData record = service->createProfileFromEmbeddedData(bytes, QStringLiteral("f"));
                if (record.origin != ProfileOrigin::Embedded || readFile(record.path) != bytes)
                    ++bad;
            });
        }
        go = true;
        // The threads use this round's local variables by reference, so they must end before the
        // round does.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(bad.load(), 0) << round;
    }
}

// A display without a usable profile falls back to sRGB, both when no path is set and when the
// path leads nowhere. A readable one yields a record of its own, named after its file.
TEST_F(ProfileServiceTest, ProfileOfADisplay) {
    EXPECT_EQ(service->getProfileForDisplay(DisplayData()), *find(QStringLiteral("sRGB")));
    DisplayData unreadable;
    unreadable.id = 3;
    unreadable.profilePath = QStringLiteral("/nonexistent/display.icc");
    EXPECT_EQ(service->getProfileForDisplay(unreadable), *find(QStringLiteral("sRGB")));

    QTemporaryDir dir;
    DisplayData display;
    display.id = 1;
    display.profilePath = dir.filePath(QStringLiteral("Studio Monitor.icc"));
    writeFile(display.profilePath, monitorProfile("Studio monitor, calibrated"));
    const ProfileData record = service->getProfileForDisplay(display);
    EXPECT_EQ(record.origin, ProfileOrigin::Display);
    EXPECT_EQ(record.description, QStringLiteral("Studio Monitor"));
    EXPECT_EQ(record.originalDescription, QStringLiteral("Studio monitor, calibrated"));
    EXPECT_EQ(record.path, display.profilePath);
    // The display's profile never enters the catalogue.
    EXPECT_EQ(find(QStringLiteral("Studio Monitor")), nullptr);
}

// A profile's own description is kept to 256 characters (never half a surrogate pair): before, every record held the
// whole text, and forty profiles of megabyte descriptions in the user's folder held 656 MB for the life of the program.
TEST_F(ProfileServiceTest, DescriptionsAreKeptToAFewHundredCharacters) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The text counts in UTF-16 units. In the last row, one letter and 200 pairs make 401 units; a
    // cut at 256 would keep the letter, 127 pairs and half of the next, so 255 units remain.
    const struct {
        const char* what;
        QString text;
        QString kept;
    } cases[] = {
        {"a short one", QStringLiteral("Studio display"), QStringLiteral("Studio display")},
        {"exactly 256", QString(256, QLatin1Char('d')), QString(256, QLatin1Char('d'))},
        {"a megabyte of text", QString(1 << 20, QLatin1Char('m')), QString(256, QLatin1Char('m'))},
        {"a pair across the cut", QLatin1Char('a') + pair.repeated(200), QLatin1Char('a') + pair.repeated(127)},
    };
    for (const auto& c : cases) {
        // The generated profile's description is replaced by the long text, leaving the rest a
        // valid profile.
        const QByteArray bytes = IccTestSupport::withRawTags(monitorProfile("replaced"),
                                                             {{"desc", IccTestSupport::mlucTag({{"enUS", c.text}})}});
        const QString path = dir.filePath(QStringLiteral("long.icc"));
        writeFile(path, bytes);
        // A file's shown name comes from its file name, so only the original description is
        // shortened. An embedded profile has no file name, and the shortened text serves as both.
        const ProfileData fromFile = ProfileService::createProfileData(path, ProfileOrigin::UserColorSync);
        EXPECT_EQ(fromFile.originalDescription, c.kept) << c.what;
        EXPECT_EQ(fromFile.description, QStringLiteral("long")) << c.what;
        const ProfileData embedded = service->createProfileFromEmbeddedData(bytes, QStringLiteral("fallback"));
        EXPECT_EQ(embedded.description, c.kept) << c.what;
        EXPECT_EQ(embedded.originalDescription, c.kept) << c.what;
    }
}

// A cache that cannot be written (here its folder is a file; the disk full or read-only fails alike) costs no
// colours: the embedded profile is used from its own bytes, and the user is told once.
TEST_F(ProfileServiceTest, AnEmbeddedProfileTheCacheCannotHoldIsUsedFromItsOwnBytes) {
    const QString cache = MiscServices::vistrelLocation(VT_Profiles);
    // Cleaning drops the trailing slash, which gives a path that can be created as a file.
    const QString folder = QDir::cleanPath(cache);
    // The folder must go before a file can take its name. With that file in the way, neither the
    // folder nor anything inside it can be created.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, QByteArray("a file where the folder should be"));
    QStringList told;
    const QMetaObject::Connection listening = QObject::connect(HeldProfiles::instance(), &HeldProfiles::cacheUnwritable,
                                                               [&](const QString& reason) { told.append(reason); });

    const QByteArray camera = monitorProfile("Camera Uncached RGB");
    const ProfileData record = service->createProfileFromEmbeddedData(camera, QStringLiteral("fallback"));
    EXPECT_EQ(record.builtInProfile, BuiltInProfile::File);
    EXPECT_EQ(record.origin, ProfileOrigin::Embedded);
    EXPECT_EQ(record.description, QStringLiteral("Camera Uncached RGB"));
    EXPECT_EQ(record.colorSpace, ProfileColorSpace::Rgb);
    // The path is the one the cache would have used. It identifies the profile although no file
    // exists there, so the bytes must come from memory.
    EXPECT_EQ(record.path, cache + md5Name(camera));
    EXPECT_FALSE(QFileInfo::exists(record.path));
    EXPECT_EQ(service->getIccDataForProfile(record), camera);
    // The colour engine must also accept the record without a file, otherwise the profile would
    // have a name but could not be used for conversion.
    const std::unique_ptr<tCM_ColorProfileIF> engine(ColorServicesV2::createEngineProfile(record));
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isValid());
    EXPECT_EQ(engine->description(), QStringLiteral("Camera Uncached RGB"));
    // The same profile again gives the same record; another one is kept too.
    EXPECT_EQ(service->createProfileFromEmbeddedData(camera, QStringLiteral("fallback")), record);
    const ProfileData other =
        service->createProfileFromEmbeddedData(monitorProfile("Scanner Uncached RGB"), QStringLiteral("f"));
    EXPECT_EQ(other.description, QStringLiteral("Scanner Uncached RGB"));
    // A report sent through the event loop has to be delivered before the count is taken.
    QCoreApplication::processEvents();
    // The listener writes to a local list by reference, so it is removed before that list goes out
    // of scope.
    QObject::disconnect(listening);
    // Three requests for two different profiles failed to reach the cache, yet only one message is
    // allowed.
    ASSERT_EQ(told.size(), 1) << "the user is told once";
    EXPECT_TRUE(told[0].contains(QDir::toNativeSeparators(folder))) << told[0].toStdString();

    // Puts an empty folder back in place of the file, so tests that run afterwards can use the
    // cache again.
    QFile::remove(folder);
    QDir().mkpath(folder);
}
