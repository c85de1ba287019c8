// The sampling position's throttle: sequences of ring events and the positions that go through.
#include "SamplerThrottle.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One event: a move to (x, 0), a press that starts a drag, a tick of the drag's timer, a release.
struct Event {
    enum Kind { Move, Press, Tick, Release } kind;
    int x = 0;
};

Event move(int x) {
    return {Event::Move, x};
}
const Event press{Event::Press};
const Event tick{Event::Tick};
const Event release{Event::Release};

struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<int> through; // the positions that went through, in order
    bool ticking;             // the timer runs afterwards
};

TEST(SamplerThrottle, LetsTheNewestPositionThroughOncePerTickAndTheLastOneAtTheRelease) {
    const Case cases[] = {
        {"a move without a drag goes through at once", {move(1), move(2)}, {1, 2}, false},
        {"a drag's moves wait for the tick", {press, move(1), move(2)}, {}, true},
        {"the tick takes the newest", {press, move(1), move(2), tick}, {2}, true},
        {"a tick without a move lets nothing through", {press, move(1), tick, tick}, {1}, true},
        {"the release applies the position let go at",
         {press, move(1), tick, move(2), move(3), release},
         {1, 3},
         false},
        {"a release right after a tick adds nothing", {press, move(1), tick, release}, {1}, false},
        {"a press and release without a move", {press, release}, {}, false},
        {"after the release, moves go through at once again", {press, move(1), release, move(4)}, {1, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerThrottle throttle;
        QSignalSpy due(&throttle, &SamplerThrottle::positionDue);
        for (const Event& e : c.events) {
            switch (e.kind) {
            case Event::Move:
                throttle.moved(QPointF(e.x, 0));
                break;
            case Event::Press:
                throttle.dragStarted();
                break;
            case Event::Tick:
                throttle.tick();
                break;
            case Event::Release:
                throttle.dragFinished();
                break;
            }
        }
        std::vector<int> through;
        for (const QList<QVariant>& arguments : due)
            through.push_back(int(arguments.at(0).toPointF().x()));
        EXPECT_EQ(through, c.through);
        EXPECT_EQ(throttle.timer()->isActive(), c.ticking);
        EXPECT_EQ(throttle.timer()->interval(), SamplerThrottle::intervalMilliseconds);
    }
}

} // namespace
