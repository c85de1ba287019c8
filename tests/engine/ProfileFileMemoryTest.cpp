#include "IccTestSupport.h"
#include "tCM_ColorProfileIF.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace IccTestSupport;

// Opening a profile file costs memory in proportion to the file, not to the largest file accepted: the
// application opens every profile of the profile folders, and each once took hundreds of megabytes.
TEST(ProfileFileMemory, ReadingAProfileFileReservesOnlyItsSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray srgb = readFile(systemProfile("sRGB.icc"));
    ASSERT_FALSE(srgb.isEmpty());
    const QString path = dir.filePath(QStringLiteral("small.icc"));
    ASSERT_TRUE(writeFile(path, srgb));
    std::unique_ptr<tCM_ColorProfileIF> profile(tCM_ColorProfileIF::createProfile(path, false));
    ASSERT_TRUE(profile);
    const QByteArray bytes = profile->buffer();
    EXPECT_EQ(bytes, srgb);
    EXPECT_LT(bytes.capacity(), 4 * srgb.size());
}
