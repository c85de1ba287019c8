#include "ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VD_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VD_OWN_ALLOCATOR 1
#endif
#endif

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Runs the work on as many threads as the program's pools have at once, each with an arena of its own.
template <typename Work>
void onWorkerThreads(int count, Work work) {
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&work, i] { work(i); });
    for (std::thread& thread : threads)
        thread.join();
}

[[maybe_unused]] void* touched(size_t bytes) {
    void* block = std::malloc(bytes);
    if (block)
        std::memset(block, 0x5a, bytes);
    return block;
}

} // namespace

// Pictures and bands of some megabytes, made and freed on worker threads after a larger one has been freed (which
// raises glibc's mmap threshold in a process left as it is): the resident size comes back to where it was, and
// small blocks freed around a few that stay are returned to the system too.
TEST(ProcessMemory, WhatWorkerThreadsFreeGoesBackToTheSystem) {
#ifdef VD_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator holds freed memory in quarantine";
#elif !defined(__GLIBC__)
    GTEST_SKIP() << "glibc's allocator only";
#else
    // A whole picture freed, as the first preview frees it: glibc would now keep blocks up to this size in arenas.
    std::free(touched(size_t(30 * MiB)));
    ProcessMemory::tuneAllocator();
    ASSERT_GT(ProcessMemory::residentBytes(), 0);

    const qint64 before = ProcessMemory::residentBytes();
    onWorkerThreads(8, [](int) {
        std::vector<void*> blocks;
        for (int i = 0; i < 6; ++i)
            blocks.push_back(touched(size_t(8 * MiB + i * 4096)));
        for (void* block : blocks)
            std::free(block);
    });
    const qint64 afterLarge = ProcessMemory::residentBytes();
    EXPECT_LT(afterLarge - before, 24 * MiB) << "8 threads x 48 MiB of freed pictures are still resident";

    // Bands below the threshold, most freed and a few kept, which pin the arenas' memory around the holes.
    std::vector<std::vector<void*>> kept(8);
    onWorkerThreads(8, [&kept](int thread) {
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i)
            blocks.push_back(touched(100 * 1024));
        for (size_t i = 0; i < blocks.size(); ++i) {
            if (i % 50 == 49)
                kept[size_t(thread)].push_back(blocks[i]);
            else
                std::free(blocks[i]);
        }
    });
    const qint64 holding = ProcessMemory::residentBytes();
    ProcessMemory::giveBack();
    const qint64 given = ProcessMemory::residentBytes();
    EXPECT_GT(holding - given, 100 * MiB) << "of some 230 MiB freed around the kept blocks";
    for (const std::vector<void*>& blocks : kept)
        for (void* block : blocks)
            std::free(block);
#endif
}
