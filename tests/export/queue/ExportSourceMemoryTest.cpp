// What an export holds of a source its loader reads whole (a tiled TIFF: its tiles are not rows to read a band at a
// time): the picture once, converted and written in bands from there. Before, a TIFF above the size Qt's reader
// takes was held as libtiff's raster and a copy, and the copy once more as 32-bit RGB.
#include "ExportTestSupport.h"
#include "ReadingBudget.h"
#include "TiffFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ExportTestSupport;

TEST(ExportSourceMemory, ASourceReadWholeIsHeldOnce) {
    constexpr int kSide = 6000;
    constexpr qint64 kOneCopy = qint64(kSide) * kSide * 4;
    // Two bands of source and of result pixels, 16 MB, and what the JPEG writer keeps between bands; besides them the
    // picture and half as much again, for what the allocator and the sanitizers add, short of a second copy.
    constexpr qint64 kBands = qint64(48) << 20;
    QTemporaryDir sources, folder;
    ASSERT_TRUE(sources.isValid() && folder.isValid());
    const QString path = sources.filePath("tiled.tif");
    ASSERT_TRUE(TiffFixtures::write(path, kSide, kSide, {.tile = 256, .compression = 8}));
    ExportResult result;
    {
        const ReadingBudget budget(qint64(3) << 29);
        result = runExport(job(path, folder.path(), "JPEG", catalogueProfile("Adobe RGB (1998)")));
        EXPECT_LT(budget.residentGrowth(), kOneCopy * 3 / 2 + kBands);
    }
    EXPECT_TRUE(result.success) << result.errorMessage.toStdString();
    EXPECT_EQ(filesIn(folder.path()).size(), 1);
}
