#include "IccFile.h"
#include "ImageServices.h"
#include "LogCapture.h"
#include "ReadingBudget.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Files the fuzzers found. Each must be refused before anything the size of what it declares is allocated
// or decoded; the message of the library that would have done so shows that it did.
struct HostileFile {
    const char* name;
    QImage (*load)(const QString&);
    const char* what;
    const char* messageOfTheFault;
};

const HostileFile kFiles[] = {
    {"grid-with-oversized-tile.heic", ImageServices::loadHEICImage,
     "an 8 x 6 grid whose tile declares 28530 x 28518 pixels", "Decoder plugin generated an error"},
};

} // namespace

TEST(HostileImageFiles, AreRefusedBeforeDecoding) {
    for (const HostileFile& file : kFiles) {
        const QString path = QStringLiteral(VD_TEST_DATA_DIR "/") + QLatin1String(file.name);
        ASSERT_TRUE(QFile::exists(path)) << file.name;
        LogCapture log;
        EXPECT_TRUE(file.load(path).isNull()) << file.what;
        EXPECT_FALSE(log.all().contains(QLatin1String(file.messageOfTheFault))) << file.what << "\n"
                                                                                << qPrintable(log.all());
    }
}

// A colour description whose values libheif does not know: the pixels are read, the profile is not, and
// the record libheif hands over with its refusal is released (make test-asan checks that no byte leaks).
TEST(HostileImageFiles, UnknownNclxValuesGiveThePixelsWithoutAProfile) {
    const QImage image =
        ImageServices::loadHEICImage(QStringLiteral(VD_TEST_DATA_DIR "/nclx-with-unknown-values.heic"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(8, 6));
    EXPECT_FALSE(image.colorSpace().isValid());
}

// A profile file is read into a buffer of its own size, not of the largest size a profile may have (which every
// profile read from a file, and every image written with one, would have kept).
TEST(HostileImageFiles, ProfileFilesAreReadIntoBuffersOfTheirSize) {
    const QString path = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    const ReadingBudget budget(qint64(16) << 20);
    ASSERT_TRUE(budget.isLimited());
    const QByteArray icc = IccFile::read(path);
    EXPECT_EQ(icc.size(), QFileInfo(path).size());
    EXPECT_LT(icc.capacity(), 2 * icc.size());
}
