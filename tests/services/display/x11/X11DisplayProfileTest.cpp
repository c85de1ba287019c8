#include "DisplayBridge.h"
#include "DisplayPlatform.h"
#include "DisplayProfileCache.h"
#include "DisplayProfileWatcher.h"
#include "DisplayService.h"
#include "X11ProfilePublisher.h"
#include "tCM_ColorProfileIF.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class X11DisplayProfile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "this test must run on an X server";
        ASSERT_FALSE(main.id < 0);
    }
    void TearDown() override { publisher.withdraw("_ICC_PROFILE"); }

    // A shown window that a display service follows, the changes it announces counted.
    struct TrackedWindow {
        QWidget window;
        DisplayService service;
        int changes = 0;
        TrackedWindow() {
            window.resize(320, 240);
            window.show();
            QObject::connect(&service, &DisplayService::displayChanged, &window, [this] { ++changes; });
            service.trackWindow(&window);
        }
    };

    // Lets the display service's debounce run out, and what it reads arrive.
    static void settle() {
        pumpUntil([] { return false; }, DisplayService::debounceMilliseconds + 250);
    }

    // Lets events arrive until the condition holds; false when it did not within the time.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    }

    X11ProfilePublisher publisher;
    DisplayPlatform& platform = DisplayPlatform::instance();
    const DisplayInfo main = platform.mainDisplay();
};

} // namespace

TEST_F(X11DisplayProfile, RootWindowPropertyBecomesTheDisplaysProfileFile) {
    const QByteArray adobe = readFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(adobe.isEmpty());
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE", adobe));

    const DisplayPlatform::ProfileLookup lookup = platform.displayProfile(main.id);
    ASSERT_EQ(lookup.status, DisplayPlatform::ProfileStatus::Found);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(adobe, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(lookup.path, DisplayProfileCache::folder() + md5 + ".icc");
    EXPECT_EQ(readFile(lookup.path), adobe);

    const DisplayData display = getDisplayDataForWindow(nullptr);
    EXPECT_EQ(display.id, main.id);
    EXPECT_FALSE(display.name.isEmpty());
    EXPECT_EQ(display.profilePath, lookup.path);

    // Another profile, another path; the first file stays as it was.
    const QByteArray srgb = readFile("/usr/share/color/icc/sRGB.icc");
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE", srgb));
    const QString second = getDisplayDataForWindow(nullptr).profilePath;
    EXPECT_NE(second, lookup.path);
    EXPECT_EQ(readFile(second), srgb);
    EXPECT_EQ(readFile(lookup.path), adobe);

    // A cache file that went missing is written again.
    ASSERT_TRUE(QFile::remove(second));
    EXPECT_EQ(getDisplayDataForWindow(nullptr).profilePath, second);
    EXPECT_EQ(readFile(second), srgb);
}

TEST_F(X11DisplayProfile, NoPropertyOrNoProfileInItMeansNoProfile) {
    publisher.withdraw("_ICC_PROFILE");
    EXPECT_EQ(platform.displayProfile(main.id).status, DisplayPlatform::ProfileStatus::NoProfile);
    EXPECT_TRUE(getDisplayDataForWindow(nullptr).profilePath.isEmpty());

    // Bytes that are not an ICC profile: a header's worth of zeros, and a real profile cut short.
    const QByteArray srgb = readFile("/usr/share/color/icc/sRGB.icc");
    for (const QByteArray& junk : {QByteArray(200, '\0'), srgb.left(srgb.size() / 2)}) {
        ASSERT_TRUE(publisher.publish("_ICC_PROFILE", junk));
        EXPECT_EQ(platform.displayProfile(main.id).status, DisplayPlatform::ProfileStatus::NoProfile);
    }

    // A profile published for a display that does not exist belongs to no display.
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE_1", srgb));
    EXPECT_EQ(platform.displayProfile(main.id).status, DisplayPlatform::ProfileStatus::NoProfile);
    publisher.withdraw("_ICC_PROFILE_1");
}

TEST_F(X11DisplayProfile, TheEngineMakesProfilesOfTheDisplay) {
    const QByteArray adobe = readFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE", adobe));

    QString path;
    int err = 42;
    ASSERT_TRUE(tCM_ColorProfileIF::getSysProfile(0, &path, &err));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(readFile(path), adobe);

    // The description as `iccdump -v3 -t desc` prints it.
    const std::unique_ptr<tCM_ColorProfileIF> system(tCM_ColorProfileIF::createSysProfile());
    ASSERT_TRUE(system);
    EXPECT_EQ(system->description(), "Compatible with Adobe RGB (1998)");
    EXPECT_EQ(system->profileClass(), tCM_ColorProfileIF::pc_mntr);
    const QPoint inside = main.geometry.center();
    const std::unique_ptr<tCM_ColorProfileIF> monitor(tCM_ColorProfileIF::createMonitorProfile(inside));
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->description(), system->description());

    ASSERT_TRUE(publisher.withdraw("_ICC_PROFILE"));
    EXPECT_FALSE(std::unique_ptr<tCM_ColorProfileIF>(tCM_ColorProfileIF::createSysProfile()));
    EXPECT_FALSE(tCM_ColorProfileIF::getSysProfile(0, &path, &err));
    EXPECT_EQ(err, -1);
}

TEST_F(X11DisplayProfile, TrackingARealWindowNoticesANewProfileOnce) {
    const QByteArray srgb = readFile("/usr/share/color/icc/sRGB.icc");
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE", srgb));
    TrackedWindow tracked;
    QWidget& window = tracked.window;
    DisplayService& service = tracked.service;
    int& changes = tracked.changes;
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(readFile(service.getCurrentDisplay().profilePath), srgb);

    // A colour manager installs another profile; the next move of the window brings it in.
    const QByteArray adobe = readFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE", adobe));
    window.move(window.pos() + QPoint(30, 20));
    service.onWindowMoved();
    service.onWindowMoved();
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service.getCurrentDisplay().id, main.id);
    EXPECT_EQ(readFile(service.getCurrentDisplay().profilePath), adobe);
}

namespace {

// The events this client selects on the root window, as the server holds them for Qt's connection.
uint32_t rootEventMask() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    const uint32_t mask = reply != nullptr ? reply->your_event_mask : 0;
    std::free(reply);
    return mask;
}

} // namespace

TEST_F(X11DisplayProfile, TheWatcherTellsOfEveryDisplaysProfileAndOfNothingElse) {
    const uint32_t before = rootEventMask();
    DisplayProfileWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    const uint32_t after = rootEventMask();
    EXPECT_EQ(after & before, before) << "what Qt selected on the root window stays selected";
    EXPECT_NE(after & XCB_EVENT_MASK_PROPERTY_CHANGE, 0u);

    int changes = 0;
    QObject::connect(&watcher, &DisplayProfileWatcher::profileChanged, &watcher, [&] { ++changes; });
    // What the test before left in the queue (its profile withdrawn) arrives first.
    pumpUntil([] { return false; }, 150);
    const QByteArray srgb = readFile("/usr/share/color/icc/sRGB.icc");
    const struct {
        const char* property;
        bool publish;
        bool told;
    } steps[] = {
        {"_ICC_PROFILE", true, true},
        {"_ICC_PROFILE", true, true},
        {"_ICC_PROFILE_1", true, true},
        {"_ICC_PROFILE_1", false, true},
        {"_ICC_PROFILE", false, true},
        {"_VD_SOMETHING_ELSE", true, false},
        {"_ICC_PROFILE_IN_X_VERSION", true, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.publish ? "publish " : "withdraw ") + step.property);
        changes = 0;
        ASSERT_TRUE(step.publish ? publisher.publish(step.property, srgb) : publisher.withdraw(step.property));
        if (step.told) {
            EXPECT_TRUE(pumpUntil([&] { return changes > 0; }, 2000));
            EXPECT_EQ(changes, 1);
        } else {
            pumpUntil([] { return false; }, 200);
            EXPECT_EQ(changes, 0);
        }
    }
    publisher.withdraw("_VD_SOMETHING_ELSE");
    publisher.withdraw("_ICC_PROFILE_IN_X_VERSION");
}

// A colour manager installs a new calibration while the window stays where it is: the display is read again once the
// property has rested for the debounce, within half a second, and a profile rewritten with the same bytes is no change.
TEST_F(X11DisplayProfile, ARewrittenProfileIsFollowedWithoutAMove) {
    const QByteArray adobe = readFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    const QByteArray srgb = readFile("/usr/share/color/icc/sRGB.icc");
    ASSERT_TRUE(publisher.publish("_ICC_PROFILE", adobe));
    TrackedWindow tracked;
    const DisplayService& service = tracked.service;
    int& changes = tracked.changes;
    settle();
    ASSERT_EQ(changes, 0);
    ASSERT_EQ(readFile(service.getCurrentDisplay().profilePath), adobe);

    const struct {
        const char* what;
        QByteArray bytes;
        bool announced;
    } calibrations[] = {
        {"to sRGB", srgb, true},
        {"the same bytes again", srgb, false},
        {"back to Adobe RGB", adobe, true},
        {"withdrawn", QByteArray(), true},
    };
    for (const auto& c : calibrations) {
        SCOPED_TRACE(c.what);
        changes = 0;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(c.bytes.isEmpty() ? publisher.withdraw("_ICC_PROFILE")
                                      : publisher.publish("_ICC_PROFILE", c.bytes));
        if (c.announced) {
            ASSERT_TRUE(pumpUntil([&] { return changes > 0; }, 3000));
            const qint64 elapsed = clock.elapsed();
            EXPECT_GE(elapsed, DisplayService::debounceMilliseconds - 10);
            EXPECT_LT(elapsed, 500);
            RecordProperty(std::string("ms ") + c.what, int(elapsed));
        }
        settle();
        EXPECT_EQ(changes, c.announced ? 1 : 0);
        const QString path = service.getCurrentDisplay().profilePath;
        if (c.bytes.isEmpty())
            EXPECT_TRUE(path.isEmpty());
        else
            EXPECT_EQ(readFile(path), c.bytes);
    }
}
