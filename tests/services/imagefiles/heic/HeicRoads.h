#pragma once

#include "AssetData.h"
#include "Global.h"
#include "ImageData.h"
#include "ImageFixtures.h"
#include "ImageLoading.h"
#include "ImageServicesWrapper.h"
#include "ImageTask.h"
#include "ProfileData.h"
#include "ReadingBudget.h"
#include "ThumbnailTask.h"
#include "heic/HeicImageReader.h"
#include "reading/ImageFit.h"
#include "reading/ImageReadFailure.h"

#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

struct Road {
    QImage image;
    QString reason;
};

// Every road a HEIC file is read by, each with the reason it fails with: the reader's full and fitting reads, the
// preview's loading task, what the export reads before it converts, the catalogue's thumbnail task.
class HeicRoads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Global::shared()->settingsService || !Global::shared()->imageServicesWrapper)
            Global::shared()->initialize();
    }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".heic"));
        return !bytes.isEmpty() && ImageFixtures::writeBytes(path, bytes) ? path : QString();
    }

    // The full read and the fitting read, with the reason each noted.
    static Road fullRead(const QString& path) {
        const ImageReadFailure::Scope reading;
        const QImage image = HeicImageReader::read(path);
        return {image, reading.reason()};
    }
    static Road fittingRead(const QString& path) {
        const ImageReadFailure::Scope reading;
        const QImage image = HeicImageReader::readFitting(path, QSize(320, 240));
        return {image, reading.reason()};
    }
    // The preview's loading task, with the text it fails with.
    static Road preview(const QString& path) {
        ImageTask task(path);
        task.setAutoDelete(false);
        Road road;
        QObject::connect(&task, &ImageTask::resultReady, [&](const ImageData& data) { road.image = data.image; });
        QObject::connect(&task, &ImageTask::loadFailed,
                         [&](const QString&, const QString& error) { road.reason = error; });
        task.run();
        return road;
    }
    // What the export reads of a file before it converts it: the size it asks for, then the image.
    static Road exportRead(const QString& path) {
        const ImageServicesWrapper images;
        Road road;
        if (images.declaredSize(path).isValid())
            road.reason = QStringLiteral("a size was told");
        bool isRaw = false;
        ProfileData profile;
        QString failure;
        road.image = images.loadImage(path, isRaw, profile, &failure);
        road.reason += failure;
        return road;
    }
    // The catalogue's thumbnail task of a new asset, with the reason it explains its failure by.
    static Road thumbnail(const QString& path) {
        AssetData asset;
        asset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        asset.path = path;
        ThumbnailTask task(asset);
        task.setAutoDelete(false);
        Road road;
        QObject::connect(&task, &ThumbnailTask::resultReady,
                         [&](const QString&, const QImage& image) { road.image = image; });
        QObject::connect(&task, &ThumbnailTask::failureExplained,
                         [&](const QString&, const QString& reason) { road.reason = reason; });
        task.run();
        return road;
    }

    // Every road fails at once saying why, within a few megabytes; the catalogue's share of the file is nothing and
    // the export is told no size.
    static void expectRefused(const QString& path, const char* reason) {
        const ReadingBudget budget(qint64(1) << 30);
        for (const auto& [road, result] : {std::pair{"full read", fullRead(path)},
                                           {"fitting read", fittingRead(path)},
                                           {"preview", preview(path)},
                                           {"export", exportRead(path)},
                                           {"thumbnail", thumbnail(path)}}) {
            EXPECT_TRUE(result.image.isNull())
                << road << ": " << result.image.width() << " x " << result.image.height();
            EXPECT_TRUE(result.reason.contains(QLatin1String(reason))) << road << ": " << qPrintable(result.reason);
        }
        // Nothing of the picture's size was ever allocated.
        EXPECT_LT(budget.residentGrowth(), qint64(64) << 20);
        EXPECT_EQ(ImageLoading::thumbnailMemory(path), 0);
        EXPECT_FALSE(ImageLoading::declaredSize(path).isValid());
    }
    // Every road gives the picture, of that size (fitted, on the fitting read), and the catalogue has a share of it.
    static void expectOpens(const QString& path, const QSize& size) {
        const Road full = fullRead(path);
        EXPECT_EQ(full.image.size(), size) << qPrintable(full.reason);
        const Road fitted = fittingRead(path);
        EXPECT_EQ(fitted.image.size(), ImageFit::within(size, QSize(320, 240)).boundedTo(size))
            << qPrintable(fitted.reason);
        for (const auto& [road, result] :
             {std::pair{"preview", preview(path)}, {"export", exportRead(path)}, {"thumbnail", thumbnail(path)}})
            EXPECT_FALSE(result.image.isNull()) << road << ": " << qPrintable(result.reason);
        EXPECT_GT(ImageLoading::thumbnailMemory(path), 0);
        EXPECT_EQ(ImageLoading::declaredSize(path), size);
    }

    QTemporaryDir dir;
};
