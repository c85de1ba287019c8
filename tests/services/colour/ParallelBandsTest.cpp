// Memory running short in a piece of parallel work, on the calling thread or on a pool thread.
#include "ParallelBands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace {

// Pieces that take a moment, so that pool threads take some of them; the piece chosen throws.
bool runThrowing(bool onPoolThread, std::atomic<int>& done) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> thrown{false};
    return ParallelBands::run(64, 1, [&](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool here = std::this_thread::get_id() == caller;
        if (here != onPoolThread && !thrown.exchange(true))
            throw std::bad_alloc();
        ++done;
        return true;
    });
}

} // namespace

TEST(ParallelBandsTest, MemoryRunningShortInAPieceFailsTheRunOnTheCallingThreadWhereverItRan) {
    ParallelBands::setMaxThreads(0);
    if (ParallelBands::maxThreads() < 2)
        GTEST_SKIP() << "one core: no pool thread takes a piece";
    for (const bool onPoolThread : {true, false}) {
        SCOPED_TRACE(onPoolThread ? "pool thread" : "calling thread");
        std::atomic<int> done{0};
        EXPECT_THROW(runThrowing(onPoolThread, done), std::bad_alloc);
        // Every piece had returned before the call did: none runs on after it.
        const int seen = done.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(done.load(), seen);
    }
    // A phase's piece and a count asked when a phase opens.
    ParallelBands::Phase first;
    first.pieces = 4;
    first.work = [](int index) {
        if (index == 2)
            throw std::bad_alloc();
        return true;
    };
    EXPECT_THROW(ParallelBands::run({first}), std::bad_alloc);
    ParallelBands::Phase counted;
    counted.count = []() -> int { throw std::bad_alloc(); };
    counted.work = [](int) { return true; };
    counted.after = {0};
    ParallelBands::Phase fine;
    fine.pieces = 2;
    fine.work = [](int) { return true; };
    EXPECT_THROW(ParallelBands::run({fine, counted}), std::bad_alloc);
    // Without a failure nothing changes.
    EXPECT_TRUE(ParallelBands::run(8, 1, [](int, int) { return true; }));
    EXPECT_FALSE(ParallelBands::run(8, 1, [](int first, int) { return first != 3; }));
}
