// A row writer that runs out of memory says so with std::bad_alloc rather than as a failed write, so that an export
// can tell the user why; the writer is then done for, and leaves nothing behind.
#include "FailingAllocation.h"
#include "ImageFixtures.h"
#include "ImageServices.h"
#include "png/PngRowWriter.h"
#include "writing/ImageRowWriter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <new>

namespace {

using Open = std::function<std::unique_ptr<ImageRowWriter>(const QString& path, int width, int height)>;

struct WriterCase {
    const char* name;
    const char* fileName;
    Open open;
};

} // namespace

TEST(RowWriterMemory, AWriterThatRunsOutOfMemoryThrowsFailsFromThenOnAndLeavesNothing) {
    if (!FailingAllocation::available())
        GTEST_SKIP() << "no failing allocation under AddressSanitizer";
    // 2048 x 300 pixels go to each writer in one call: the filtered rows of the PNG (1.8 MB) and the 16-bit samples
    // of the TIFF (3.7 MB) are each the one allocation of a megabyte or more the call makes.
    const WriterCase cases[] = {
        {"PNG", "rows.png",
         [](const QString& path, int width, int height) -> std::unique_ptr<ImageRowWriter> {
             return PngRowWriter::open(path, width, height, ImageFixtures::solid(1, 1, 0xff808080u), QByteArray());
         }},
        {"TIFF", "rows.tif",
         [](const QString& path, int width, int height) {
             return ImageServices::openTiffRows(path, ImageFixtures::srgbProfilePath(), width, height);
         }},
    };
    const QImage image = ImageFixtures::photo(2048, 300).convertToFormat(QImage::Format_RGB32);
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(c.fileName);
        std::unique_ptr<ImageRowWriter> writer = c.open(path, image.width(), image.height());
        ASSERT_TRUE(writer);
        {
            const FailingAllocation::Armed armed(1024 * 1024);
            EXPECT_THROW(writer->writeRows(image.constBits(), image.bytesPerLine(), image.height()), std::bad_alloc);
            EXPECT_TRUE(FailingAllocation::happened());
        }
        // Memory is back, but the file is cut short: nothing more is written, nothing is committed.
        EXPECT_FALSE(writer->writeRows(image.constBits(), image.bytesPerLine(), 1));
        EXPECT_FALSE(writer->commit());
        writer.reset();
        EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}
