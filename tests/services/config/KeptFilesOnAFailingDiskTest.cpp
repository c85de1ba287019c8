// What the program keeps for the user (the catalogue, the settings, the profile and thumbnail caches, a display's
// profile, profiles taken out of images) on a disk that fails while the file is written: the write reports the failure,
// the file that stood there stays byte for byte, nothing is left beside it, and the next write, once the disk has room
// again, writes the whole new file. Two disks: a real full file system (a tmpfs; root only) and a device that
// fails mid-write (a file-size limit), the last bytes of a small file being the ones Qt's buffered writes lose.
#include "AssetDatabaseService.h"
#include "DisplayProfileCache.h"
#include "FailingDisks.h"
#include "ImageServices.h"
#include "MiscServices.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "ThumbnailTask.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One kind of kept file: where it lives, how it comes to stand there, and one change that writes it again.
struct Road {
    const char* name;
    std::function<QString()> folder;
    std::function<void()> writeOld;
    std::function<bool()> change; // true when the write reported success
    std::function<QString()> file;
    std::function<bool(const QByteArray&)> isWholeNewFile;
};

class KeptFilesOnAFailingDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    std::vector<Road> roads() {
        std::vector<Road> all;

        all.push_back({"database.json", [] { return MiscServices::vistrelLocation(VT_Config); },
                       [this] {
                           QFile::remove(catalogueFile());
                           catalogue = std::make_unique<AssetDatabaseService>();
                           catalogue->addFilePaths({scratch.filePath("first.png"), scratch.filePath("second.png")});
                           catalogue->waitForWrites();
                       },
                       [this] {
                           QSignalSpy failed(catalogue.get(), &AssetDatabaseService::saveFailed);
                           catalogue->addFilePaths({scratch.filePath(QUuid::createUuid().toString() + ".png")});
                           catalogue->saveDatabase();
                           return failed.isEmpty();
                       },
                       [this] {
                           catalogue->waitForWrites();
                           return catalogueFile();
                       },
                       [this](const QByteArray& bytes) {
                           const QJsonArray stored = QJsonDocument::fromJson(bytes).object().value("assets").toArray();
                           return stored.size() == catalogue->getAssets().size() && stored.size() >= 3;
                       }});

        all.push_back({"config.json", [] { return MiscServices::vistrelLocation(VT_Config); },
                       [this] {
                           QFile::remove(settingsFile());
                           settings = std::make_unique<SettingsService>();
                           settings->exportFormat = QStringLiteral("PNG");
                           ASSERT_TRUE(settings->save());
                       },
                       [this] {
                           settings->gamutWarningEnabled = !settings->gamutWarningEnabled;
                           return settings->save();
                       },
                       [this] { return settingsFile(); },
                       [this](const QByteArray& bytes) {
                           const QJsonObject stored = QJsonDocument::fromJson(bytes).object();
                           return stored.size() == 16 &&
                                  stored.value("gamutWarningEnabled").toBool() == settings->gamutWarningEnabled &&
                                  stored.value("deviceID").toString() == settings->deviceID();
                       }});

        // A built-in profile written out for a conversion that needs a file.
        all.push_back({"profile cache", [] { return MiscServices::vistrelLocation(VT_Profiles); },
                       [this] {
                           profiles = std::make_unique<ProfileService>();
                           QFile::remove(profileCacheFile());
                       },
                       [this] { return !profiles->resolveProfileToPath(adobe()).isEmpty(); },
                       [this] { return profileCacheFile(); },
                       [this](const QByteArray& bytes) { return bytes == profiles->getIccDataForProfile(adobe()); }});

        // A display's profile handed over as bytes, kept in the same cache.
        all.push_back({"display profile", [] { return DisplayProfileCache::folder(); },
                       [this] { QFile::remove(displayProfileFile()); },
                       [] { return !DisplayProfileCache::store(displayProfile()).isEmpty(); },
                       [this] { return displayProfileFile(); },
                       [](const QByteArray& bytes) { return bytes == displayProfile(); }});

        // A smooth picture: its cached JPEG is small, as most are, so a buffered writer holds all of it at the end.
        all.push_back({"thumbnail cache", [] { return MiscServices::vistrelLocation(VT_ImageThumbnails); },
                       [this] {
                           QImage source(64, 48, QImage::Format_RGB32);
                           source.fill(QColor(90, 140, 200));
                           ASSERT_TRUE(source.save(scratch.filePath("photo.png")));
                           thumbnailAsset.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                           thumbnailAsset.path = scratch.filePath("photo.png");
                       },
                       [this] {
                           ThumbnailTask task(thumbnailAsset);
                           task.setAutoDelete(false);
                           task.run();
                           return QFileInfo::exists(AssetDatabaseService::thumbnailCachePath(thumbnailAsset.id));
                       },
                       [this] { return AssetDatabaseService::thumbnailCachePath(thumbnailAsset.id); },
                       [](const QByteArray& bytes) {
                           QImage image;
                           // The photograph's own size: a thumbnail is never enlarged.
                           return image.loadFromData(bytes, "JPEG") && image.size() == QSize(64, 48);
                       }});

        // A profile taken out of an image into a file the user named, over an older one.
        all.push_back(
            {"extracted profile", [this] { return scratch.filePath("profiles"); },
             [this] {
                 QImage image(8, 8, QImage::Format_RGB32);
                 image.fill(Qt::gray);
                 image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
                 ASSERT_TRUE(image.save(scratch.filePath("tagged.png")));
                 QDir().mkpath(scratch.filePath("profiles"));
                 QFile old(extractedFile());
                 ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                 old.write(QByteArray(3000, 'o'));
             },
             [this] { return ImageServices::extractEmbeddedICC(scratch.filePath("tagged.png"), extractedFile()); },
             [this] { return extractedFile(); },
             [](const QByteArray& bytes) {
                 return bytes == QColorSpace(QColorSpace::AdobeRgb).iccProfile() && !bytes.isEmpty();
             }});
        return all;
    }

    static QString catalogueFile() { return MiscServices::vistrelLocation(VT_Config) + "database.json"; }
    static QString settingsFile() { return MiscServices::vistrelLocation(VT_Config) + "config.json"; }
    QString extractedFile() const { return scratch.filePath("profiles/kept.icc"); }
    ProfileData adobe() const { return profiles->getProfileByName(QStringLiteral("Adobe RGB (1998)")); }
    static QByteArray displayProfile() { return readBytes(QStringLiteral("/usr/share/color/icc/sRGB.icc")); }
    QString displayProfileFile() const {
        return DisplayProfileCache::folder() +
               QString::fromLatin1(QCryptographicHash::hash(displayProfile(), QCryptographicHash::Md5).toHex()) +
               ".icc";
    }
    // Named by the MD5 digest of the bytes, in lower-case hex.
    QString profileCacheFile() const {
        const QByteArray bytes = profiles->getIccDataForProfile(adobe());
        return MiscServices::vistrelLocation(VT_Profiles) +
               QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + ".icc";
    }

    // The old file survives the failing write whole, and the next change writes the whole new one.
    void check(const Road& road, const std::function<void()>& failing, const std::function<void()>& recovered) {
        SCOPED_TRACE(road.name);
        road.writeOld();
        const QString file = road.file();
        const QByteArray old = file.isEmpty() ? QByteArray() : readBytes(file);
        const QStringList before = folderEntries(road.folder());

        bool reported = true;
        failing();
        reported = road.change();
        const QString afterFailure = road.file();
        EXPECT_FALSE(reported) << "a failed write reported success";
        EXPECT_EQ(afterFailure.isEmpty() ? QByteArray() : readBytes(afterFailure), old);
        EXPECT_EQ(folderEntries(road.folder()), before);

        recovered();
        EXPECT_TRUE(road.change());
        EXPECT_TRUE(road.isWholeNewFile(readBytes(road.file())));
        catalogue.reset();
        settings.reset();
        profiles.reset();
    }

    QTemporaryDir scratch;
    std::unique_ptr<AssetDatabaseService> catalogue;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<ProfileService> profiles;
    AssetData thumbnailAsset;
};

} // namespace

TEST_F(KeptFilesOnAFailingDisk, AFullFileSystemKeepsTheOldFile) {
    for (const Road& road : roads()) {
        FullFileSystem disk(road.folder());
        if (!disk.unavailable().isEmpty())
            GTEST_SKIP() << disk.unavailable().toStdString();
        check(
            road, [&] { ASSERT_TRUE(disk.fill()); }, [&] { disk.empty(); });
    }
}

TEST_F(KeptFilesOnAFailingDisk, ADeviceFailingMidWriteKeepsTheOldFile) {
    for (const Road& road : roads()) {
        // Well under each of these files: the write fails part of the way.
        std::unique_ptr<FileSizeLimit> limit;
        check(
            road,
            [&] {
                limit = std::make_unique<FileSizeLimit>(200);
                ASSERT_TRUE(limit->set());
            },
            [&] { limit.reset(); });
    }
}
