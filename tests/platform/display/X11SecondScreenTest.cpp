// A window on the second screen of an X server (DISPLAY=:N.1) is shown through that screen's display profile, which
// the convention publishes as _ICC_PROFILE_1 on that screen's root window, and follows it, never the first screen's.
// The test starts its own Xvfb of two screens and opens the application on the second; without Xvfb it is skipped.
#include "DisplayBridge.h"
#include "DisplayPlatform.h"
#include "DisplayService.h"
#include "TestEnvironment.h"
#include "X11IccProfile.h"
#include "X11ProfilePublisher.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace {

QString skipReason;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool pumpUntil(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return done();
}

void settle() {
    pumpUntil([] { return false; }, DisplayService::debounceMilliseconds + 300);
}

// sRGB grown to the size with a tail no tag points at, the header's size made to match.
QByteArray grownProfile(const QByteArray& profile, qsizetype size) {
    QByteArray bytes = profile + QByteArray(size - profile.size(), '\x5a');
    qToBigEndian<quint32>(quint32(bytes.size()), bytes.data());
    return bytes;
}

class X11SecondScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "Qt sees both X screens";
        ASSERT_FALSE(srgb.isEmpty() || adobe.isEmpty() || lstar.isEmpty());
    }
    void TearDown() override {
        for (int screen : {0, 1})
            for (const char* name : {"_ICC_PROFILE", "_ICC_PROFILE_1"})
                publisher.withdraw(screen, name);
    }

    const QByteArray srgb = readFile(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    const QByteArray adobe = readFile(QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"));
    const QByteArray lstar = readFile(QStringLiteral("/usr/share/color/icc/LStar-RGB.icc"));
    X11ProfilePublisher publisher;
    DisplayPlatform& platform = DisplayPlatform::instance();
};

} // namespace

TEST_F(X11SecondScreen, AWindowOnTheSecondScreenFollowsThatScreensOwnProfile) {
    // The application opened on the second screen: its main display is that screen's, apart from the first's.
    const QList<DisplayInfo> displays = platform.activeDisplays();
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].desktop, 1);
    EXPECT_EQ(displays[1].desktop, 0);
    EXPECT_NE(displays[0].id, displays[1].id) << "outputs of one name on two screens are two displays";

    // The first screen's profile, and a _ICC_PROFILE_1 on the first screen's root (a monitor of that screen), are
    // not the second screen's.
    ASSERT_TRUE(publisher.publish(0, "_ICC_PROFILE", srgb));
    ASSERT_TRUE(publisher.publish(0, "_ICC_PROFILE_1", lstar));
    ASSERT_TRUE(publisher.publish(1, "_ICC_PROFILE_1", adobe));

    QWidget window;
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
    EXPECT_EQ(platform.desktopOf(window.windowHandle()), 1);
    DisplayService service;
    int changes = 0;
    QObject::connect(&service, &DisplayService::displayChanged, &window, [&] { ++changes; });
    service.trackWindow(&window);
    settle();
    EXPECT_EQ(service.getCurrentDisplay().id, displays[0].id);
    EXPECT_EQ(readFile(service.getCurrentDisplay().profilePath), adobe);

    // A new calibration of the second screen is followed without a move.
    changes = 0;
    ASSERT_TRUE(publisher.publish(1, "_ICC_PROFILE_1", lstar));
    EXPECT_TRUE(pumpUntil([&] { return changes > 0; }, 3000));
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(readFile(service.getCurrentDisplay().profilePath), lstar);

    // The first screen's profile changing changes nothing here.
    changes = 0;
    ASSERT_TRUE(publisher.publish(0, "_ICC_PROFILE", adobe));
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(readFile(service.getCurrentDisplay().profilePath), lstar);

    // Withdrawn from the second screen, the display has no profile, whatever the first screen has.
    ASSERT_TRUE(publisher.withdraw(1, "_ICC_PROFILE_1"));
    EXPECT_TRUE(pumpUntil([&] { return changes > 0; }, 3000));
    EXPECT_TRUE(service.getCurrentDisplay().profilePath.isEmpty());
}

TEST_F(X11SecondScreen, AWindowPutOnTheFirstScreenIsShownThroughThatScreensProfile) {
    ASSERT_TRUE(publisher.publish(0, "_ICC_PROFILE", srgb));
    ASSERT_TRUE(publisher.publish(1, "_ICC_PROFILE_1", adobe));
    QScreen* first = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            first = screen;
    ASSERT_TRUE(first);
    QWidget window;
    window.setScreen(first);
    window.resize(320, 240);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
    EXPECT_EQ(platform.desktopOf(window.windowHandle()), 0);
    const DisplayData display = getDisplayDataForWindow(&window);
    EXPECT_EQ(display.id, platform.activeDisplays()[1].id);
    EXPECT_EQ(readFile(display.profilePath), srgb);
    // The window on the second screen, meanwhile, is shown through the second screen's.
    EXPECT_EQ(readFile(getDisplayDataForWindow(nullptr).profilePath), adobe);
}

TEST_F(X11SecondScreen, AProfileOfManyPartsIsReadWholeAndOneOverTheBoundIsRefused) {
    const DisplayInfo main = platform.mainDisplay();
    // An odd size, so that the last part is short of a 32-bit unit.
    const QByteArray large = grownProfile(srgb, 5 * X11IccProfile::partSize + 3);
    ASSERT_TRUE(publisher.publish(1, "_ICC_PROFILE_1", large));
    const DisplayPlatform::ProfileLookup found = platform.displayProfile(main.id);
    ASSERT_EQ(found.status, DisplayPlatform::ProfileStatus::Found);
    EXPECT_TRUE(readFile(found.path) == large);
    // Asked again, unchanged: the same file.
    EXPECT_EQ(platform.displayProfile(main.id).path, found.path);

    const QByteArray tooLarge = grownProfile(srgb, X11IccProfile::maxProfileSize + 4);
    ASSERT_TRUE(publisher.publish(1, "_ICC_PROFILE_1", tooLarge));
    EXPECT_EQ(platform.displayProfile(main.id).status, DisplayPlatform::ProfileStatus::NoProfile);
    // Back to the profile of many parts: its file again.
    ASSERT_TRUE(publisher.publish(1, "_ICC_PROFILE_1", large));
    EXPECT_EQ(platform.displayProfile(main.id).path, found.path);
}

// Starts an X server of two screens for the application to open on the second; without Xvfb the tests are skipped.
int main(int argc, char** argv) {
    TestEnvironment::prepare();
    QProcess server;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QByteArray display;
    if (xvfb.isEmpty()) {
        skipReason = QStringLiteral("Xvfb is not installed: no X server of two screens to test on");
    } else {
        // -displayfd 1: the server takes a free display number and tells it on its standard output.
        server.start(xvfb,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x1024x24"), QStringLiteral("-screen"), QStringLiteral("1"),
                      QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QElapsedTimer clock;
        clock.start();
        while (server.state() != QProcess::NotRunning && !display.contains('\n') && clock.elapsed() < 20000) {
            server.waitForReadyRead(100);
            display += server.readAllStandardOutput();
        }
        display = display.trimmed();
        if (display.isEmpty())
            skipReason = QStringLiteral("Xvfb did not start");
    }
    if (skipReason.isEmpty()) {
        qputenv("DISPLAY", ":" + display + ".1");
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    }
    return skipReason.isEmpty() ? result : 77;
}
