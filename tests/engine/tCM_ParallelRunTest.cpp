// The shared threads of the colour road: phases open only when those they wait for have finished, whichever
// thread takes which piece; a failure stops what has not started; and no pool thread waits, so that a run whose
// phase is held up leaves the pool free for another.

#include "tCM_ParallelRun.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Phase = tCM_ParallelRun::Phase;
using Clock = std::chrono::steady_clock;

// Runs with the threads a test names and puts the default back.
struct Threads {
    explicit Threads(int n) { tCM_ParallelRun::setMaxThreads(n); }
    ~Threads() { tCM_ParallelRun::setMaxThreads(0); }
};

// A phase that counts its pieces done and checks, as each piece starts, that every piece of the phases it waits
// for has finished.
struct Counted {
    int pieces = 0;
    std::vector<int> after;
    std::atomic<int> done{0};
    std::atomic<int> early{0};
};

Phase countedPhase(std::vector<std::unique_ptr<Counted>>& all, std::size_t i) {
    Phase phase;
    phase.pieces = all[i]->pieces;
    phase.after = all[i]->after;
    phase.work = [&all, i](int) {
        for (int before : all[i]->after)
            if (all[std::size_t(before)]->done.load() != all[std::size_t(before)]->pieces)
                ++all[i]->early;
        // Long enough for other threads to take pieces of whatever else is open meanwhile.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++all[i]->done;
        return true;
    };
    return phase;
}

TEST(ParallelRun, PhasesOpenOnlyOnceThoseTheyWaitForHaveFinished) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::vector<int>>> phases; // pieces, after
    } cases[] = {
        {"one phase", {{40, {}}}},
        {"a chain", {{3, {}}, {30, {0}}, {5, {1}}}},
        {"the road's shape", {{2, {}}, {12, {}}, {1, {1}}, {60, {1, 2}}, {60, {0, 3}}}},
        {"an empty phase in between", {{4, {}}, {0, {0}}, {9, {1}}}},
        {"a wide join", {{7, {}}, {1, {}}, {11, {}}, {5, {0, 1, 2}}}},
    };
    for (int threads : {1, 2, 0}) {
        const Threads use(threads);
        for (const auto& c : cases) {
            std::vector<std::unique_ptr<Counted>> all;
            for (const auto& [pieces, after] : c.phases) {
                all.push_back(std::make_unique<Counted>());
                all.back()->pieces = pieces;
                all.back()->after = after;
            }
            std::vector<Phase> phases;
            for (std::size_t i = 0; i < all.size(); ++i)
                phases.push_back(countedPhase(all, i));
            EXPECT_TRUE(tCM_ParallelRun::run(std::move(phases))) << c.name;
            for (std::size_t i = 0; i < all.size(); ++i) {
                EXPECT_EQ(all[i]->done.load(), all[i]->pieces) << c.name << " phase " << i << ", " << threads;
                EXPECT_EQ(all[i]->early.load(), 0) << c.name << " phase " << i << ", " << threads;
            }
        }
    }
}

TEST(ParallelRun, ACountAskedWhenThePhaseOpensSeesWhatThePhasesBeforeLeft) {
    std::atomic<int> wanted{0};
    std::atomic<int> done{0};
    int asked = -1;
    std::vector<Phase> phases(2);
    phases[0].pieces = 8;
    phases[0].work = [&](int i) {
        if (i == 5)
            wanted = 17;
        return true;
    };
    phases[1].count = [&] { return asked = wanted.load(); };
    phases[1].work = [&](int) {
        ++done;
        return true;
    };
    phases[1].after = {0};
    EXPECT_TRUE(tCM_ParallelRun::run(std::move(phases)));
    EXPECT_EQ(asked, 17);
    EXPECT_EQ(done.load(), 17);
}

TEST(ParallelRun, AFailedPieceStopsWhatHasNotStarted) {
    for (int threads : {1, 0}) {
        const Threads use(threads);
        std::atomic<int> later{0};
        std::vector<Phase> phases(2);
        phases[0].pieces = 6;
        phases[0].work = [](int i) { return i != 2; };
        phases[1].pieces = 50;
        phases[1].after = {0};
        phases[1].work = [&](int) {
            ++later;
            return true;
        };
        EXPECT_FALSE(tCM_ParallelRun::run(std::move(phases))) << threads;
        EXPECT_EQ(later.load(), 0) << threads;
    }
    // A phase may wait only for one before it.
    std::vector<Phase> backwards(2);
    backwards[0].pieces = 1;
    backwards[0].after = {1};
    backwards[0].work = [](int) { return true; };
    backwards[1].pieces = 1;
    backwards[1].work = [](int) { return true; };
    EXPECT_FALSE(tCM_ParallelRun::run(std::move(backwards)));
}

TEST(ParallelRun, PiecesCoverTheRangeOnceAndRunsNest) {
    std::vector<std::atomic<int>> seen(1000);
    EXPECT_TRUE(tCM_ParallelRun::run(1000, 37, [&](int first, int count) {
        // Each piece starts a run of its own, as a build that builds several transforms at once does.
        return tCM_ParallelRun::run(count, 1, [&](int i, int n) {
            for (int k = i; k < i + n; ++k)
                ++seen[std::size_t(first + k)];
            return true;
        });
    }));
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i].load(), 1) << i;
    int calls = 0;
    EXPECT_TRUE(tCM_ParallelRun::run(0, 8, [&](int first, int count) {
        ++calls;
        return first == 0 && count == 0;
    }));
    EXPECT_EQ(calls, 1);
}

// Two pieces that each wait up to `patience` for the other to start: they meet only when they run at once, on
// two threads.
bool twoPiecesMeet(std::chrono::milliseconds patience) {
    std::mutex mutex;
    std::condition_variable arrived;
    int here = 0;
    std::atomic<int> met{0};
    tCM_ParallelRun::run(2, 1, [&](int, int) {
        std::unique_lock<std::mutex> lock(mutex);
        ++here;
        arrived.notify_all();
        if (arrived.wait_for(lock, patience, [&] { return here == 2; }))
            ++met;
        return true;
    });
    return met.load() == 2;
}

TEST(ParallelRun, APhaseHeldUpLeavesThePoolToOtherRuns) {
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: no pool threads";
    // Run A: builds, one of them held up until the test lets it go, then many bands that need them. The other
    // builds bring pool threads in. A scheduler whose threads, finding no piece ready, park until the builds are
    // done (as the bands once waited for the builds on a condition variable, deadlock-free only because pieces were
    // handed out in index order) would hold every pool thread here, and run B below, which needs two threads at
    // once, could never meet.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<bool> holding{false};
    std::atomic<int> bands{0};
    std::thread runA([&] {
        std::vector<Phase> phases(2);
        phases[0].pieces = 4 * QThread::idealThreadCount();
        phases[0].work = [&](int i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return true;
            }
            holding = true;
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
            return true;
        };
        phases[1].pieces = 200;
        phases[1].after = {0};
        phases[1].work = [&](int) {
            ++bands;
            return true;
        };
        tCM_ParallelRun::run(std::move(phases));
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Threads A asked for may still be on their way back to the pool: try for a while.
    bool met = false;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!met && Clock::now() < deadline)
        met = twoPiecesMeet(std::chrono::milliseconds(100));
    EXPECT_TRUE(met) << "run B found no pool thread while run A's build was held up";
    EXPECT_EQ(bands.load(), 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    runA.join();
    EXPECT_EQ(bands.load(), 200);
}

TEST(ParallelRun, OneThreadKeepsEveryPieceOnTheCaller) {
    const Threads use(1);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<Phase> phases(3);
    for (int i = 0; i < 3; ++i) {
        phases[std::size_t(i)].pieces = 20;
        phases[std::size_t(i)].work = [&](int) {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
            return true;
        };
    }
    phases[2].after = {0, 1};
    EXPECT_TRUE(tCM_ParallelRun::run(std::move(phases)));
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

} // namespace
