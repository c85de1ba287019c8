// An export that runs out of memory fails alone, with a message that says so: the allocations of this test program
// can be made to fail, once, from a size on, on whichever thread makes the next one (the stages of an export, its
// band threads, the writers' own).
#include "ExportManager.h"
#include "ExportTestSupport.h"
#include "FailingAllocation.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ExportTestSupport;

namespace {

struct MemoryCase {
    const char* where;
    const char* format;
    std::size_t failFrom;
};

// Sources of 1024 x 768 8-bit pixels, one band each: the reader holds 3 bytes a pixel of a band (2.4 MB), the
// 16-bit TIFF writer 6 (4.7 MB). The smaller limit is met by the first export's reader, the larger one passes every
// reader and is met by the first export's writer.
const MemoryCase kCases[] = {
    {"the source's band", "TIFF", 2 * 1024 * 1024},
    {"the writer's samples", "TIFF", 4 * 1024 * 1024},
};

} // namespace

TEST(ExportMemoryTest, AnExportThatRunsOutOfMemoryFailsAloneAndLeavesNothing) {
    if (!FailingAllocation::available())
        GTEST_SKIP() << "no failing allocation under AddressSanitizer";
    for (const MemoryCase& c : kCases) {
        SCOPED_TRACE(c.where);
        QTemporaryDir sources, folder;
        ASSERT_TRUE(sources.isValid() && folder.isValid());
        QList<ExportJob> jobs;
        for (int i = 0; i < 2; ++i) {
            const QString path = sources.filePath(QStringLiteral("photo%1.tif").arg(i));
            ASSERT_TRUE(writeRgbTiff(testImage(1024, 768), path, QByteArray()));
            jobs.append(job(path, folder.path(), c.format, catalogueProfile("Adobe RGB (1998)")));
        }
        ExportManager manager;
        QStringList failures;
        int succeeded = -1;
        QObject::connect(
            &manager, &ExportManager::exportFailed,
            [&](const QString&, const QString& error, ExportResult::C2paErrorType) { failures.append(error); });
        QObject::connect(&manager, &ExportManager::exportFinished, [&](int s, int) { succeeded = s; });
        {
            const FailingAllocation::Armed armed(c.failFrom);
            manager.startExport(jobs);
            ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded >= 0; }, 60000));
            EXPECT_TRUE(FailingAllocation::happened());
        }
        EXPECT_EQ(succeeded, 1);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.first().contains("not enough memory")) << failures.first().toStdString();
        EXPECT_EQ(filesIn(folder.path()).size(), 1);
        EXPECT_TRUE(exportCacheEntries().isEmpty());
    }
}
