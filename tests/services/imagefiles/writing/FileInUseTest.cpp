#include "writing/FileInUse.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

bool touch(const QString& path) {
    return ImageFixtures::writeBytes(path, "working file");
}

} // namespace

TEST(FileInUse, RemovalWaitsForTheLastUser) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("working.tiff");
    ASSERT_TRUE(touch(path));

    auto first = std::make_unique<FileInUse>(path);
    {
        // Another spelling of the same path is the same file.
        const FileInUse second(dir.path() + "/./working.tiff");
        EXPECT_TRUE(FileInUse::isInUse(path));
        EXPECT_FALSE(FileInUse::removeWhenUnused(path));
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_TRUE(QFileInfo::exists(path)); // one user is left
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(FileInUse::isInUse(path));

    // Once carried out, the removal is forgotten: a later user's file stays.
    ASSERT_TRUE(touch(path));
    { const FileInUse again(path); }
    EXPECT_TRUE(QFileInfo::exists(path));

    // Nobody uses it: it goes at once; asking again for a file that is gone is harmless.
    EXPECT_TRUE(FileInUse::removeWhenUnused(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(FileInUse::removeWhenUnused(path));
}

// A load develops the RAW file into its working TIFF and reads it back. Removals of that file, as the catalogue
// asks for them when assets are cleared, must never make the load fail in between.
TEST(FileInUse, RemovingTheWorkingFileNeverFailsARunningLoad) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dng = dir.filePath("shot.dng");
    ASSERT_TRUE(ImageFixtures::writeCfaDng(dng, 96, 64, 0.18, {0.5, 0.2, 0.1}));
    ImageLoading::Catalogue catalogue;
    catalogue.rawCacheFolder = dir.filePath("raw_cache/");
    catalogue.defaultRawProfile = [] {
        ProfileData profile;
        profile.builtInProfile = BuiltInProfile::SRgb;
        profile.colorSpace = ProfileColorSpace::Rgb;
        profile.description = profile.originalDescription = QStringLiteral("sRGB");
        return profile;
    };
    catalogue.noProfileText = QStringLiteral("No Profile");
    const QString workingFile = ImageLoading::rawWorkingFilePath(catalogue.rawCacheFolder, dng);

    constexpr int kLoads = 24;
    QAtomicInt done = 0;
    QAtomicInt failures = 0;
    std::unique_ptr<QThread> loader(QThread::create([&] {
        for (int i = 0; i < kLoads; ++i) {
            bool isRaw = false;
            ProfileData profile;
            if (ImageLoading::load(dng, isRaw, profile, catalogue).isNull())
                failures.ref();
        }
        done.storeRelease(1);
    }));
    loader->start();
    int removals = 0;
    while (!done.loadAcquire()) {
        FileInUse::removeWhenUnused(workingFile);
        ++removals;
    }
    loader->wait();
    EXPECT_EQ(failures.loadRelaxed(), 0) << "after " << removals << " removals";
    FileInUse::removeWhenUnused(workingFile);
    EXPECT_FALSE(QFileInfo::exists(workingFile));
}
