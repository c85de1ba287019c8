// An export whose source's name stands for no regular file (a pipe, a device, a folder, a link to one of them) fails
// at once with "Could not load image data." and why, signed or not: nothing reads the name, nothing is written to
// the export folder or left in the export's working folder, and cancelling is never needed to end it.
#include "ExportTask.h"
#include "ExportTestSupport.h"
#include "NonRegularFiles.h"
#include "ReadingBudget.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ExportNonRegularSource, FailsAtOnceWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* format : {"TIFF", "JPEG"}) {
        for (const NonRegularFiles::Case& kind : NonRegularFiles::kinds()) {
            for (const bool signing : {false, true}) {
                SCOPED_TRACE(std::string(format) + ", " + kind.name + (signing ? ", signed" : ""));
                const QString source = dir.filePath(QStringLiteral("photo.tif"));
                const QString pipe = NonRegularFiles::make(kind.kind, source);
                ExportJob job = ExportTestSupport::job(source, folder, QLatin1String(format),
                                                       ExportTestSupport::catalogueProfile(QStringLiteral("sRGB")));
                job.embedC2pa = signing;
                QElapsedTimer timer;
                timer.start();
                ExportResult result;
                {
                    const NonRegularFiles::PipeWatchdog watchdog({pipe}, 3000);
                    const ReadingBudget budget(256 * 1024 * 1024);
                    result = ExportTestSupport::runExport(job);
                    EXPECT_EQ(watchdog.releases(), 0);
                }
                EXPECT_LT(timer.elapsed(), 2000);
                EXPECT_FALSE(result.success);
                EXPECT_TRUE(result.errorMessage.startsWith(QStringLiteral("Could not load image data.")))
                    << result.errorMessage.toStdString();
                EXPECT_TRUE(result.errorMessage.contains(QStringLiteral("not a regular file")))
                    << result.errorMessage.toStdString();
                EXPECT_TRUE(ExportTestSupport::filesIn(folder).isEmpty());
                EXPECT_TRUE(ExportTestSupport::exportCacheEntries().isEmpty());
                NonRegularFiles::remove(source);
            }
        }
    }
}
