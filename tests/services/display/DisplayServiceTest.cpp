#include "DisplayService.h"
#include "DisplayBridge.h"
#include "DisplayProfileWatcher.h"
#include "FakeDisplayPlatform.h"

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Collects warnings and infos while alive.
class LogCapture {
public:
    LogCapture() {
        instance = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    QStringList warnings;
    QStringList infos;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg)
            instance->warnings.append(message);
        else if (type == QtInfoMsg)
            instance->infos.append(message);
    }
    static inline LogCapture* instance = nullptr;
    QtMessageHandler previous = nullptr;
};

// Counts emissions of DisplayService::displayChanged.
class ChangeCounter {
public:
    explicit ChangeCounter(DisplayService& service) {
        QObject::connect(&service, &DisplayService::displayChanged, &receiver, [this] { ++emitted; });
    }
    int count() const { return emitted; }
    void clear() { emitted = 0; }

private:
    QObject receiver;
    int emitted = 0;
};

void pumpFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMilliseconds = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMilliseconds)
        pumpFor(5);
    return done();
}

class DisplayTracking : public ::testing::Test {
protected:
    FakeDisplayPlatform platform;
    QWidget window;

    void SetUp() override {
        window.resize(400, 300);
        placeCentreAt(480, 540);
    }

    // Moves the window so that its frame's centre lies at the point.
    void placeCentreAt(int x, int y) {
        const QRect frame = window.frameGeometry();
        window.move(x - frame.width() / 2, y - frame.height() / 2);
    }

    void showWindow() {
        window.show();
        pumpFor(0);
    }
};

} // namespace

TEST_F(DisplayTracking, BridgeReadsTheDisplayUnderTheWindowCentre) {
    showWindow();
    LogCapture log;

    DisplayData left = getDisplayDataForWindow(&window);
    EXPECT_EQ(left.id, FakeDisplayPlatform::leftId);
    EXPECT_EQ(left.name, "Left Monitor");
    EXPECT_EQ(left.profilePath, "/profiles/left.icc");

    // Most of the window on the left display, its centre just across the border: the right display.
    window.resize(900, 300);
    placeCentreAt(961, 540);
    ASSERT_LT(window.frameGeometry().left(), 960 - 400);
    EXPECT_EQ(getDisplayDataForWindow(&window).id, FakeDisplayPlatform::rightId);
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
}

TEST_F(DisplayTracking, BridgeFallsBackToTheMainDisplay) {
    LogCapture log;
    // Null and hidden windows: the main display, silently.
    EXPECT_EQ(getDisplayDataForWindow(nullptr).id, FakeDisplayPlatform::leftId);
    placeCentreAt(1400, 500);
    EXPECT_EQ(getDisplayDataForWindow(&window).id, FakeDisplayPlatform::leftId);
    EXPECT_TRUE(log.warnings.isEmpty());

    // A visible window whose centre lies on no display.
    showWindow();
    platform.displays[1].geometry = QRect(2000, 0, 960, 1080);
    const DisplayData data = getDisplayDataForWindow(&window);
    EXPECT_EQ(data.id, FakeDisplayPlatform::leftId);
    EXPECT_EQ(data.profilePath, "/profiles/left.icc");
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(log.warnings[0], "[MacDisplayBridge] Could not find a display for the window's center point. "
                               "Falling back to main display.");
}

TEST_F(DisplayTracking, BridgeNamesAndProfileFailures) {
    LogCapture log;
    platform.displays[0].name.clear();
    platform.profilePaths.remove(FakeDisplayPlatform::leftId);
    DisplayData data = getDisplayDataForWindow(nullptr);
    EXPECT_EQ(data.id, FakeDisplayPlatform::leftId);
    EXPECT_EQ(data.name, "Unknown Display");
    EXPECT_TRUE(data.profilePath.isEmpty());
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(log.warnings[0],
              "[MacDisplayBridge] Iteration finished but no active profile was found for display ID: 1001");

    log.warnings.clear();
    platform.unwritableProfiles.append(FakeDisplayPlatform::leftId);
    data = getDisplayDataForWindow(nullptr);
    EXPECT_TRUE(data.profilePath.isEmpty());
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_EQ(log.warnings[0], "[MacDisplayBridge] Could not convert profile URL to file system path.");

    // No display at all: the invalid record.
    platform.displays.clear();
    EXPECT_EQ(getDisplayDataForWindow(nullptr).id, -1);
}

TEST_F(DisplayTracking, ServiceStartsOnTheMainDisplayAndIgnoresMovesUntilTracking) {
    DisplayService service;
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::leftId);
    EXPECT_EQ(service.getCurrentDisplay().profilePath, "/profiles/left.icc");

    platform.lookupTimes.clear();
    service.onWindowMoved();
    pumpFor(400);
    EXPECT_TRUE(platform.lookupTimes.isEmpty());
}

TEST_F(DisplayTracking, TenMovesGiveOneEvaluationAfterTheLast) {
    showWindow();
    DisplayService service;
    ChangeCounter changed(service);
    service.trackWindow(&window);
    pumpUntil([&] { return platform.lookupTimes.size() >= 3; }, 600);
    // Construction and trackWindow evaluate at once; the timer trackWindow started adds one more.
    ASSERT_EQ(platform.lookupTimes.size(), 3);

    platform.lookupTimes.clear();
    qint64 lastMove = 0;
    for (int i = 0; i < 10; ++i) {
        lastMove = platform.clock.elapsed();
        service.onWindowMoved();
        pumpFor(100);
    }
    EXPECT_TRUE(platform.lookupTimes.isEmpty()) << "evaluated while the window was still moving";
    ASSERT_TRUE(pumpUntil([&] { return !platform.lookupTimes.isEmpty(); }));
    pumpFor(400);
    ASSERT_EQ(platform.lookupTimes.size(), 1);
    const qint64 delay = platform.lookupTimes[0] - lastMove;
    EXPECT_GE(delay, 250);
    EXPECT_LT(delay, 500);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(DisplayTracking, ChangesOfDisplayOrProfileAreAnnouncedOnce) {
    showWindow();
    DisplayService service;
    ChangeCounter changed(service);
    service.trackWindow(&window);
    pumpFor(350);
    EXPECT_EQ(changed.count(), 0);

    const auto moveAndSettle = [&](int x) {
        changed.clear();
        for (int step = 0; step < 5; ++step) {
            placeCentreAt(x - 40 + step * 10, 540);
            service.onWindowMoved();
            pumpFor(20);
        }
        pumpFor(450);
    };

    // Onto the right display and back.
    LogCapture log;
    moveAndSettle(1400);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::rightId);
    EXPECT_EQ(service.getCurrentDisplay().name, "Right Monitor");
    EXPECT_EQ(service.getCurrentDisplay().profilePath, "/profiles/right.icc");
    ASSERT_EQ(log.infos.size(), 1);
    EXPECT_EQ(log.infos[0], "[DisplayService] (Debounced) Display changed. New display data: [DisplayData] ID: "
                            "2002, Name: 'Right Monitor', Profile: 'right.icc'");
    moveAndSettle(400);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::leftId);

    // The same display with another profile.
    platform.profilePaths[FakeDisplayPlatform::leftId] = "/profiles/left-recalibrated.icc";
    moveAndSettle(420);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(service.getCurrentDisplay().profilePath, "/profiles/left-recalibrated.icc");

    // A new name alone is neither stored nor announced; moving within the display neither.
    platform.displays[0].name = "Renamed Monitor";
    moveAndSettle(380);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(service.getCurrentDisplay().name, "Left Monitor");
}

// A colour manager installing profiles is taken as the window moving: a run of changes is read once, 250 ms after the
// last, and only a profile that is really another is announced.
TEST_F(DisplayTracking, AProfileChangedInPlaceIsReadOnceAfterTheDebounce) {
    showWindow();
    DisplayService service;
    ChangeCounter changed(service);
    service.trackWindow(&window);
    pumpFor(350);
    ASSERT_EQ(changed.count(), 0);

    platform.profilePaths[FakeDisplayPlatform::leftId] = "/profiles/left-recalibrated.icc";
    platform.lookupTimes.clear();
    const qint64 last = platform.clock.elapsed();
    for (int i = 0; i < 3; ++i)
        service.onDisplayProfileChanged();
    ASSERT_TRUE(pumpUntil([&] { return changed.count() == 1; }, 1000));
    ASSERT_EQ(platform.lookupTimes.size(), 1);
    EXPECT_GE(platform.lookupTimes[0] - last, 250);
    EXPECT_LT(platform.lookupTimes[0] - last, 500);
    EXPECT_EQ(service.getCurrentDisplay().profilePath, "/profiles/left-recalibrated.icc");

    // The same profile published again: read, not announced.
    service.onDisplayProfileChanged();
    pumpFor(400);
    EXPECT_EQ(platform.lookupTimes.size(), 2);
    EXPECT_EQ(changed.count(), 1);

    // Untracked, as with moves, nothing is read.
    service.trackWindow(nullptr);
    platform.lookupTimes.clear();
    service.onDisplayProfileChanged();
    pumpFor(400);
    EXPECT_TRUE(platform.lookupTimes.isEmpty());
}

// Without X11 there is nothing to watch; the names are those of the convention's profile properties only.
TEST(DisplayProfileWatcher, WatchesNothingOffscreenAndKnowsTheProfileProperties) {
    EXPECT_FALSE(DisplayProfileWatcher().isWatching());
    const struct {
        const char* name;
        bool isProfile;
    } cases[] = {{"_ICC_PROFILE", true},     {"_ICC_PROFILE_1", true},      {"_ICC_PROFILE_12", true},
                 {"_ICC_PROFILE_", false},   {"_ICC_PROFILE_1a", false},    {"_ICC_PROFILE_IN_X_VERSION", false},
                 {"_ICC_PROFILE_-1", false}, {"_NET_ACTIVE_WINDOW", false}, {"ICC_PROFILE", false},
                 {"_ICC_PROFILE1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DisplayProfileWatcher::isProfileProperty(c.name), c.isProfile) << c.name;
}

TEST_F(DisplayTracking, TrackingAHiddenWindowEvaluatesTheMainDisplayThenTheWindow) {
    placeCentreAt(1400, 540);
    DisplayService service;
    ChangeCounter changed(service);
    LogCapture log;
    platform.lookupTimes.clear();
    service.trackWindow(&window);
    EXPECT_EQ(platform.lookupTimes.size(), 1);
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::leftId);
    EXPECT_EQ(changed.count(), 0);

    // Shown before the timer runs out: the first real evaluation finds the right display.
    window.show();
    pumpFor(150);
    EXPECT_EQ(platform.lookupTimes.size(), 1);
    ASSERT_TRUE(pumpUntil([&] { return changed.count() == 1; }, 1000));
    EXPECT_EQ(platform.lookupTimes.size(), 2);
    EXPECT_GE(platform.lookupTimes[1] - platform.lookupTimes[0], 250);
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::rightId);
    EXPECT_TRUE(log.warnings.isEmpty());
}

TEST_F(DisplayTracking, TrackingNullEndsTheTracking) {
    showWindow();
    DisplayService service;
    ChangeCounter changed(service);
    service.trackWindow(&window);
    placeCentreAt(1400, 540);
    service.onWindowMoved();
    service.trackWindow(nullptr);
    platform.lookupTimes.clear();
    service.onWindowMoved();
    pumpFor(400);
    EXPECT_TRUE(platform.lookupTimes.isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::leftId);
}

TEST_F(DisplayTracking, InvalidDisplayDataLeavesTheCurrentDisplay) {
    showWindow();
    DisplayService service;
    ChangeCounter changed(service);
    service.trackWindow(&window);
    pumpFor(350);

    LogCapture log;
    platform.displays.clear();
    service.processDebouncedDisplayChange();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(service.getCurrentDisplay().id, FakeDisplayPlatform::leftId);
    EXPECT_TRUE(log.warnings.contains("[DisplayService] Bridge function returned invalid display data."));
}

TEST_F(DisplayTracking, AWindowDestroyedWhileSettlingIsForgotten) {
    auto* transient = new QWidget;
    transient->show();
    DisplayService service;
    service.trackWindow(transient);
    service.onWindowMoved();
    delete transient;
    platform.lookupTimes.clear();
    pumpFor(400);
    EXPECT_TRUE(platform.lookupTimes.isEmpty());
}
