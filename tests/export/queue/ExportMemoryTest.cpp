// An export that runs out of memory fails alone: the allocations of this test program can be made to fail, once,
// from a size on, on whichever thread makes the next one (the stages of an export, its band threads).
#include "ExportManager.h"
#include "ExportTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// AddressSanitizer brings allocation functions of its own, which a replacement here would mix with: the failing
// allocation is then left out and the test skipped.
#if defined(__SANITIZE_ADDRESS__)
#define VD_FAILING_ALLOCATION 0
#else
#define VD_FAILING_ALLOCATION 1
#endif

namespace {

// 0: every allocation is served; otherwise the next one of at least this many bytes fails (and disarms).
std::atomic<std::size_t> gFailFrom{0};

[[maybe_unused]] void* allocate(std::size_t size) {
    std::size_t from = gFailFrom.load(std::memory_order_relaxed);
    if (from != 0 && size >= from && gFailFrom.compare_exchange_strong(from, 0))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

#if VD_FAILING_ALLOCATION
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

using namespace ExportTestSupport;

TEST(ExportMemoryTest, AnExportThatRunsOutOfMemoryFailsAloneAndLeavesNothing) {
    if (!VD_FAILING_ALLOCATION)
        GTEST_SKIP() << "no failing allocation under AddressSanitizer";
    QTemporaryDir sources, folder;
    ASSERT_TRUE(sources.isValid() && folder.isValid());
    // TIFFs read in bands: a band's samples, as the writer's, take more than the limit below.
    QList<ExportJob> jobs;
    for (int i = 0; i < 2; ++i) {
        const QString path = sources.filePath(QStringLiteral("photo%1.tif").arg(i));
        ASSERT_TRUE(writeRgbTiff(testImage(1024, 768), path, QByteArray()));
        jobs.append(job(path, folder.path(), "TIFF", catalogueProfile("Adobe RGB (1998)")));
    }
    ExportManager manager;
    QStringList failures;
    int succeeded = -1;
    QObject::connect(
        &manager, &ExportManager::exportFailed,
        [&](const QString&, const QString& error, ExportResult::C2paErrorType) { failures.append(error); });
    QObject::connect(&manager, &ExportManager::exportFinished, [&](int s, int) { succeeded = s; });
    gFailFrom.store(2 * 1024 * 1024);
    manager.startExport(jobs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded >= 0; }, 60000));
    gFailFrom.store(0);
    EXPECT_EQ(succeeded, 1);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains("not enough memory")) << failures.first().toStdString();
    EXPECT_EQ(filesIn(folder.path()).size(), 1);
    EXPECT_TRUE(exportCacheEntries().isEmpty());
}
