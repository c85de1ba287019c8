/*
 * Checks where colour profiles are looked for on disk and how those found there are listed and
 * ordered. The fixture empties the two per-user folders around each test, so a listing shows just
 * what the test put there, and the profiles installed on the machine serve as source files. Folder
 * lookups go through the interface and through two classes: one makes the user folder and keeps
 * its path for the process, the other only finds it. Because of that kept path, the order of
 * lookups matters, both within a test and between tests in one process.
 */
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorProfile_OSX.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using IF = tCM_ColorProfileIF;
using OSX = tCM_ColorProfile_OSX;
using MAX = tCM_ColorProfile_MAX;

// Source of the profiles the tests copy and also the expected system folder, so it must end in a
// slash just as the lookups return it.
const QString icc = QStringLiteral("/usr/share/color/icc/");

// The user's folders in the test's private home; none exists when a test starts.
class ProfileFolders : public ::testing::Test {
protected:
    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc/");
    const QString legacyFolder = QDir::homePath() + QStringLiteral("/.color/icc/");

    void SetUp() override { removeUserFolders(); }
    void TearDown() override { removeUserFolders(); }

    // Links are removed and not followed, so the links the tests make to installed profiles leave
    // their targets alone. A folder that does not exist is no error.
    void removeUserFolders() {
        QDir(userFolder).removeRecursively();
        QDir(legacyFolder).removeRecursively();
    }

    // QFile::copy neither makes folders nor overwrites, so the path is made first and a target
    // already there fails. The assertion leaves only this helper: the test is marked failed but
    // goes on.
    static void put(const QString& source, const QString& target) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }

    static void write(const QString& target, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Works out the expected answer from the disk, since the local folder may or may not exist on
    // the machine running the test.
    static QString localFolderOrEmpty() {
        return QFileInfo(QStringLiteral("/usr/local/share/color/icc")).isDir()
                   ? QStringLiteral("/usr/local/share/color/icc/")
                   : QString();
    }
};

QStringList paths(const IF::ProfileInfoList& list) {
    QStringList out;
    for (const auto& entry : list)
        out.append(entry.second);
    return out;
}

QStringList descriptions(const IF::ProfileInfoList& list) {
    QStringList out;
    for (const auto& entry : list)
        out.append(entry.first);
    return out;
}

} // namespace

// Has to be the first in its process to ask this class for the user folder: SetUp has removed it,
// and a path already kept would be returned without making the folder again. The domain 7, outside
// the known ones, falls back to the user folder.
TEST_F(ProfileFolders, UserFolderIsMadeOnceAndKept) {
    EXPECT_EQ(OSX::profileBasePath(IF::pd_User), userFolder);
    EXPECT_TRUE(QFileInfo(userFolder).isDir());
    EXPECT_EQ(IF::profileBasePath(IF::pd_User), userFolder);
    EXPECT_EQ(IF::profileBasePath(IF::eProfileDomain(7)), userFolder);

    // Kept for the process: a folder removed later is neither looked up nor made again.
    removeUserFolders();
    EXPECT_EQ(OSX::profileBasePath(IF::pd_User), userFolder);
    EXPECT_FALSE(QFileInfo(userFolder).exists());
}

TEST_F(ProfileFolders, MachineAndSystemFoldersAreFoundNeverMade) {
    const QString local = localFolderOrEmpty();
    EXPECT_EQ(IF::profileBasePath(IF::pd_System), icc);
    EXPECT_EQ(IF::profileBasePath(IF::pd_Local), local);
    // Asked again after the lookup: had it made the folder, the answer would now differ from the
    // one taken before.
    EXPECT_EQ(localFolderOrEmpty(), local);
    EXPECT_EQ(MAX::profileBasePath(IF::pd_System), icc);
    EXPECT_EQ(MAX::profileBasePath(IF::pd_Local), local);

    // Fixed profiles that are not there are empty, never a bare file name.
    EXPECT_EQ(IF::profileGenericRGBPath(), QString());
    EXPECT_EQ(IF::profileIsoCoatedCMYKPath(), QString());
    EXPECT_EQ(MAX::profileGenericRGBPath(), QString());
    EXPECT_EQ(MAX::profileIsoCoatedCMYKPath(), QString());
}

TEST_F(ProfileFolders, TheIccProfileClassNeverMakesTheUserFolder) {
    EXPECT_EQ(MAX::profileBasePath(IF::pd_User), QString());
    EXPECT_FALSE(QFileInfo(userFolder).exists());
    // Not found is not kept: once the folder is there it is found.
    QDir().mkpath(userFolder);
    EXPECT_EQ(MAX::profileBasePath_User(), userFolder);
}

// The forms that fill a caller's buffer return 0 or -1 and, unlike the string forms, give the path
// without its final slash. The system path has 20 characters, so a size of 21 just holds it and 20
// is refused with the buffer left as it was.
TEST_F(ProfileFolders, BufferForms) {
    struct Case {
        short domain;
        unsigned size;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {OSX::c_domainSystem, 1024, 0, "/usr/share/color/icc"},
        {OSX::c_domainSystem, 21, 0, "/usr/share/color/icc"}, // exactly the path and its zero byte
        {OSX::c_domainSystem, 20, -1, "unchanged"},
        {0, 1024, -1, "unchanged"},
        {-32764, 1024, -1, "unchanged"},
    };
    for (const Case& c : cases) {
        using BufferForm = int (*)(short, char*, unsigned);
        // The name is overloaded, so the cast to BufferForm is what picks the buffer form of each
        // class.
        for (BufferForm form : {BufferForm(&OSX::profileBasePath), BufferForm(&MAX::profileBasePath)}) {
            char buffer[1024];
            // Filled anew for every call, so that text from an earlier success cannot pass for a
            // result.
            std::strcpy(buffer, "unchanged");
            EXPECT_EQ(form(c.domain, buffer, c.size), c.result) << c.domain << " " << c.size;
            EXPECT_STREQ(buffer, c.text);
        }
    }
    EXPECT_EQ(OSX::profileBasePath(OSX::c_domainSystem, nullptr, 1024), -1);

    // The user folder: the ICC profile class does not make it, this class does.
    char buffer[1024] = {};
    // This call must come before the next one: once the user folder is there, this class finds it
    // too.
    EXPECT_EQ(MAX::profileBasePath(OSX::c_domainUser, buffer, sizeof buffer), -1);
    EXPECT_EQ(OSX::profileBasePath(OSX::c_domainUser, buffer, sizeof buffer), 0);
    EXPECT_EQ(QString::fromUtf8(buffer) + "/", userFolder);
}

TEST_F(ProfileFolders, FirmSubFolders) {
    const QString user = OSX::profileBasePath(IF::pd_User);
    ASSERT_FALSE(user.isEmpty());
    // The path may have been kept from an earlier test, in which case asking for it does not make
    // the folder.
    QDir().mkpath(user);
    struct Case {
        int type;
        QString base;
        QString expected;
    };
    // With a base given, the sub folder is appended and a missing slash put in, and an unknown
    // type such as 9 gives the base itself. With an empty base the user folder stands in, and its
    // sub folder counts only if it exists.
    const Case cases[] = {
        {IF::pt_Printer, "/opt/base/", "/opt/base/Tornell Profiles/Printer Profiles/"}, // need not exist
        {IF::pt_Video, "/opt/base", "/opt/base/Tornell Profiles/Video Profiles/"},
        {IF::pt_Root, "/opt/base/", "/opt/base/Tornell Profiles/"},
        {9, "/opt/base/", "/opt/base/"},
        {IF::pt_Printer, "", user}, // no such folder in the user folder
        {9, "", user},
        {-1, "", user},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IF::profileBasePath_tCM(IF::eProfileType(c.type), c.base), c.expected) << c.type;

    QDir().mkpath(user + "Tornell Profiles/Monitor Profiles");
    EXPECT_EQ(IF::profileBasePath_tCM(IF::pt_Monitor, ""), user + "Tornell Profiles/Monitor Profiles/");
    EXPECT_EQ(IF::profileBasePath_tCM(IF::pt_Camera, ""), user);
}

// Files are chosen by name alone: the extension matches in any case, hidden files and folders are
// passed over, and broken.icc is listed although it holds no profile.
TEST_F(ProfileFolders, RecursiveListing) {
    put(icc + "compatibleWithAdobeRGB1998.icc", userFolder + "adobe.icc");
    put(icc + "sRGB.icc", userFolder + "sub/SRGB.ICC");
    put(icc + "Gray.icc", userFolder + "sub/deeper/gray.Icm");
    put(icc + "sRGB.icc", userFolder + ".hidden/srgb.icc");
    put(icc + "sRGB.icc", userFolder + ".hidden.icc");
    write(userFolder + "notes.txt", "not a profile");
    write(userFolder + "broken.icc", QByteArray(300, 'x'));
    // A link back to the folder itself must not make the walk go round; a link to nothing is no profile,
    // a link to a profile is one.
    ASSERT_TRUE(QFile::link(userFolder, userFolder + "sub/loop"));
    ASSERT_TRUE(QFile::link(userFolder + "gone.icc", userFolder + "dangling.icc"));
    ASSERT_TRUE(QFile::link(icc + "sRGB.icc", userFolder + "sub/linked.icc"));

    // Deeper folders come before the files of the folder holding them, and names within a folder
    // are in case-sensitive order, so SRGB.ICC precedes linked.icc.
    const QStringList expected{userFolder + "sub/deeper/gray.Icm", userFolder + "sub/SRGB.ICC",
                               userFolder + "sub/linked.icc", userFolder + "adobe.icc", userFolder + "broken.icc"};
    EXPECT_EQ(MAX::getProfilePathList(userFolder).join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(MAX::getProfilePathList(userFolder + "missing/"), QStringList());
    EXPECT_EQ(MAX::getProfilePathList(QString()), QStringList());
}

TEST_F(ProfileFolders, ProfileListsOfTheUserFolders) {
    put(icc + "compatibleWithAdobeRGB1998.icc", userFolder + "adobe.icc");
    put(icc + "sRGB.icc", userFolder + "sub/SRGB.ICC");
    put(icc + "LStar-RGB.icc", legacyFolder + "lstar.icm");
    put(icc + "Gray.icc", userFolder + "gray.icc");
    put(icc + "ghostscript/default_cmyk.icc", userFolder + "printers/swop.icc");
    write(userFolder + "broken.icc", QByteArray(300, 'x'));

    // Descriptions as `iccdump -v3 -t desc` prints them; ordered case-sensitively ("L" < "s").
    const IF::ProfileInfoList rgb = IF::getColorSpaceProfileList({IF::cs_RGB});
    EXPECT_EQ(descriptions(rgb), QStringList({"Compatible with Adobe RGB (1998)", "Lstar-RGB.icc", "sRGB"}));
    EXPECT_EQ(paths(rgb),
              QStringList({userFolder + "adobe.icc", legacyFolder + "lstar.icm", userFolder + "sub/SRGB.ICC"}));

    EXPECT_EQ(descriptions(IF::getColorSpaceProfileList({IF::cs_GRAY})), QStringList{"Gray"});
    // Three RGB profiles and the grey one; the CMYK profile is an output profile and is missing
    // here even with no colour space asked for.
    EXPECT_EQ(descriptions(IF::getColorSpaceProfileList({})).size(), 4);
    EXPECT_EQ(paths(IF::getOutputProfileList({})), QStringList{userFolder + "printers/swop.icc"});
    EXPECT_EQ(descriptions(IF::getOutputProfileList({IF::cs_CMYK})), QStringList{"Artifex CMYK SWOP Profile"});
    EXPECT_TRUE(IF::getOutputProfileList({IF::cs_RGB}).isEmpty());
    EXPECT_TRUE(IF::getInputProfileList({}).isEmpty());
    // A profile must match both sets: three RGB and one CMYK pass, while the grey one is dropped
    // by its colour space.
    EXPECT_EQ(IF::getProfileList({IF::pc_mntr, IF::pc_prtr}, {IF::cs_RGB, IF::cs_CMYK}).size(), 4);
    // Empty sets restrict nothing. Six files were put in place, but broken.icc cannot be read as a
    // profile and is left out.
    EXPECT_EQ(IF::getProfileList({}, {}).size(), 5);

    // The path list is ordered by path.
    const QStringList all = MAX::getProfilePathList(MAX::ProfileClassSigSet{}, MAX::ColorSpaceSigSet{});
    QStringList sorted = all;
    sorted.sort(Qt::CaseSensitive);
    EXPECT_EQ(all, sorted);
    EXPECT_EQ(all.size(), 5);

    removeUserFolders();
    // Shows that the lists are read from disk anew and that profiles in the system folder are not
    // among them.
    EXPECT_TRUE(IF::getProfileList({}, {}).isEmpty());
}

TEST_F(ProfileFolders, DescriptionsTiesAndFallback) {
    // Two profiles with one description: the larger path comes first ('S' < 'a').
    put(icc + "sRGB.icc", userFolder + "SRGB.icc");
    put(icc + "sRGB.icc", userFolder + "a-copy.icc");

    // A profile without a description is listed by its file name up to the first dot.
    cmsHPROFILE bare = cmsCreate_sRGBProfile();
    ASSERT_NE(bare, nullptr);
    // Writing a null pointer makes lcms delete the tag.
    ASSERT_TRUE(cmsWriteTag(bare, cmsSigProfileDescriptionTag, nullptr));
    ASSERT_TRUE(cmsSaveProfileToFile(bare, QFile::encodeName(userFolder + "bare.v2.icc").constData()));
    cmsCloseProfile(bare);

    const IF::ProfileInfoList list = IF::getColorSpaceProfileList({IF::cs_RGB});
    EXPECT_EQ(descriptions(list), QStringList({"bare", "sRGB", "sRGB"}));
    EXPECT_EQ(paths(list),
              QStringList({userFolder + "bare.v2.icc", userFolder + "a-copy.icc", userFolder + "SRGB.icc"}));
}

TEST_F(ProfileFolders, FolderLookupsFromManyThreadsAgree) {
    std::vector<std::unique_ptr<QThread>> threads;
    // Sized before any thread starts, so each thread writes only its own elements and no lock is
    // needed; they are read after all threads have been waited for.
    std::vector<QString> users(8), systems(8);
    for (size_t i = 0; i < users.size(); ++i) {
        threads.emplace_back(QThread::create([&, i] {
            users[i] = IF::profileBasePath(IF::pd_User);
            systems[i] = MAX::profileBasePath(IF::pd_System);
        }));
    }
    // Started in a loop of their own, once all are created, so that the lookups have a better
    // chance to overlap.
    for (auto& thread : threads)
        thread->start();
    for (auto& thread : threads)
        thread->wait();
    for (size_t i = 0; i < users.size(); ++i) {
        EXPECT_EQ(users[i], userFolder);
        EXPECT_EQ(systems[i], icc);
    }
}
