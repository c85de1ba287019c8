#include "FakeDisplayPlatform.h"
#include "tCM_ColorProfileIF.h"
#include "tCM_ColorProfile_OSX.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString adobePath = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
const QString srgbPath = QStringLiteral("/usr/share/color/icc/sRGB.icc");

// Descriptions as `iccdump -v3 -t desc` prints them.
const QString adobeDescription = QStringLiteral("Compatible with Adobe RGB (1998)");
const QString srgbDescription = QStringLiteral("sRGB");

using Profile = std::unique_ptr<tCM_ColorProfileIF>;

class DisplayProfiles : public ::testing::Test {
protected:
    FakeDisplayPlatform platform;

    void SetUp() override {
        platform.profilePaths[FakeDisplayPlatform::leftId] = adobePath;
        platform.profilePaths[FakeDisplayPlatform::rightId] = srgbPath;
    }

    static QString descriptionOf(const Profile& profile) { return profile ? profile->description() : "(null)"; }
};

} // namespace

TEST_F(DisplayProfiles, GetSysProfileByPositionInTheDisplayList) {
    struct Case {
        unsigned index;
        bool found;
        QString path;
    };
    const Case cases[] = {{0, true, adobePath}, {1, true, srgbPath}, {2, false, {}}, {5, false, {}}};
    for (const Case& c : cases) {
        QString path = QStringLiteral("untouched");
        int err = 42;
        EXPECT_EQ(tCM_ColorProfileIF::getSysProfile(c.index, &path, &err), c.found) << c.index;
        EXPECT_EQ(err, c.found ? 0 : -1) << c.index;
        EXPECT_EQ(path, c.found ? c.path : QStringLiteral("untouched")) << c.index;
    }

    // A display without a profile.
    platform.profilePaths.remove(FakeDisplayPlatform::rightId);
    QString path = QStringLiteral("untouched");
    int err = 42;
    EXPECT_FALSE(tCM_ColorProfileIF::getSysProfile(1, &path, &err));
    EXPECT_EQ(err, -1);
    EXPECT_EQ(path, "untouched");
    // Without outputs it only answers.
    EXPECT_TRUE(tCM_ColorProfileIF::getSysProfile(0, nullptr, nullptr));
}

TEST_F(DisplayProfiles, ProfilesOfDisplays) {
    EXPECT_EQ(descriptionOf(Profile(tCM_ColorProfileIF::createSysProfile())), adobeDescription);
    EXPECT_EQ(descriptionOf(Profile(tCM_ColorProfileIF::createMonitorProfileFromId(1))), srgbDescription);
    EXPECT_FALSE(Profile(tCM_ColorProfileIF::createMonitorProfileFromId(2)));

    // A profile file that went away, or a file that is no profile.
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.icc");
    ASSERT_TRUE(QFile::copy(srgbPath, gone));
    platform.profilePaths[FakeDisplayPlatform::rightId] = gone;
    EXPECT_TRUE(Profile(tCM_ColorProfileIF::createMonitorProfileFromId(1)));
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_FALSE(Profile(tCM_ColorProfileIF::createMonitorProfileFromId(1)));
    platform.profilePaths[FakeDisplayPlatform::rightId] = "/usr/share/color/icc/FOGRA39L.ti3";
    EXPECT_FALSE(Profile(tCM_ColorProfileIF::createMonitorProfileFromId(1)));

    // The main display without a profile: no system profile.
    platform.profilePaths.remove(FakeDisplayPlatform::leftId);
    EXPECT_FALSE(Profile(tCM_ColorProfileIF::createSysProfile()));
    platform.displays.clear();
    EXPECT_FALSE(Profile(tCM_ColorProfileIF::createSysProfile()));
}

TEST_F(DisplayProfiles, MonitorProfileOfThePointsDisplay) {
    struct Case {
        QPoint point;
        QString description;
    };
    const Case cases[] = {
        {{100, 100}, adobeDescription},   {{959, 1079}, adobeDescription},
        {{960, 0}, srgbDescription},      {{1919, 500}, srgbDescription}, // right edge of the right display, included
        {{5000, 5000}, adobeDescription},                                 // on no display: the main display
        {{-1, 10}, adobeDescription},
    };
    for (const Case& c : cases)
        EXPECT_EQ(descriptionOf(Profile(tCM_ColorProfileIF::createMonitorProfile(c.point))), c.description)
            << c.point.x() << "," << c.point.y();

    // Overlapping displays: the later one in the list wins on the shared column.
    platform.display(FakeDisplayPlatform::rightId).geometry = QRect(959, 0, 960, 1080);
    EXPECT_EQ(descriptionOf(Profile(tCM_ColorProfileIF::createMonitorProfile(QPoint(959, 10)))), srgbDescription);

    // The profile is that of the display under the point, whatever the order of the list.
    std::swap(platform.displays[0], platform.displays[1]);
    platform.display(FakeDisplayPlatform::leftId).geometry = QRect(0, 0, 960, 1080);
    platform.display(FakeDisplayPlatform::rightId).geometry = QRect(960, 0, 960, 1080);
    EXPECT_EQ(descriptionOf(Profile(tCM_ColorProfileIF::createMonitorProfile(QPoint(10, 10)))), adobeDescription);
    EXPECT_EQ(descriptionOf(Profile(tCM_ColorProfileIF::createMonitorProfile(QPoint(1000, 10)))), srgbDescription);
}

TEST_F(DisplayProfiles, SettingADisplaysProfileFails) {
    int err = 42;
    EXPECT_FALSE(tCM_ColorProfileIF::setSysProfile(0, srgbPath, &err));
    EXPECT_EQ(err, 42);
    EXPECT_FALSE(tCM_ColorProfile_OSX::setSysProfile(unsigned(FakeDisplayPlatform::leftId), srgbPath, &err));
    EXPECT_EQ(err, -1);
    EXPECT_FALSE(tCM_ColorProfile_OSX::setSysProfile(0, srgbPath, nullptr));
}
