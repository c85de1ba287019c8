#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "DropGroupBox.h"
#include "ExportManager.h"
#include "ExportSettingsWidget.h"
#include "ExportSigning.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "MainWindow.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "StandInSigningServer.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailStatus.h"
#include "ThumbnailsWidget.h"
#include "WaitUntil.h"

#include <QColorSpace>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A small photograph-like picture: smooth gradients in every channel and a saturated patch.
QImage fixturePicture() {
    QImage image(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 3, 255 - x - y));
    QPainter painter(&image);
    painter.fillRect(QRect(80, 10, 30, 30), QColor(0, 200, 40));
    return image;
}

// A PNG without a profile, a JPEG with sRGB's and a 16-bit TIFF with Adobe RGB's, as a camera or an editor
// leaves them.
QStringList writeFixtures(const QString& folder) {
    const QImage picture = fixturePicture();
    const QString png = folder + QStringLiteral("/plain.png");
    const QString jpeg = folder + QStringLiteral("/tagged.jpg");
    const QString tiff = folder + QStringLiteral("/wide.tif");
    EXPECT_TRUE(picture.save(png));
    QImage tagged = picture;
    tagged.setColorSpace(QColorSpace::SRgb);
    EXPECT_TRUE(tagged.save(jpeg, "JPEG", 95));
    Global* global = Global::shared();
    const ProfileData adobe = global->profileService->getProfileByName(QStringLiteral("Adobe RGB (1998)"));
    EXPECT_TRUE(global->imageServicesWrapper->saveImage(picture, tiff, QStringLiteral("TIFF"), adobe));
    return {png, jpeg, tiff};
}

// Drags a folder over the widget and drops it there, as the file manager does.
void dropFolder(QWidget* target, const QString& folder) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

QStringList rowPaths(const ThumbnailModel* model) {
    QStringList paths;
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row)
        paths.append(model->data(model->index(row, 0), ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>().path);
    return paths;
}

bool allThumbnailsReady(const ThumbnailModel* model) {
    for (int row = 0; row < model->rowCount(QModelIndex()); ++row)
        if (model->data(model->index(row, 0), ThumbnailModel::ThumbnailDataRole).value<ThumbnailData>().status !=
            int(ThumbnailStatus::Ready))
            return false;
    return true;
}

// Start-up as the program does it: the services, then the window, shown.
std::unique_ptr<MainWindow> startApplication() {
    Global::shared()->initialize();
    auto window = std::make_unique<MainWindow>();
    window->show();
    return window;
}

} // namespace

TEST(EndToEnd, ImagesAddedToAnEmptyCatalogueAreShownAndComeBackAfterARestart) {
    DialogResponder responder; // no dialog is expected; one would be recorded here
    QTemporaryDir photos;
    std::unique_ptr<MainWindow> window = startApplication();
    ASSERT_TRUE(waitUntil([&] { return window->initialLoadStarted; }));
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->thumbnailModel->rowCount(QModelIndex()), 0) << "an empty catalogue";

    const QStringList files = writeFixtures(photos.path());
    dropFolder(strip->emptyDropBox, photos.path());
    ASSERT_TRUE(waitUntil([&] {
        return strip->thumbnailModel->rowCount(QModelIndex()) == files.size() &&
               allThumbnailsReady(strip->thumbnailModel);
    }));
    QStringList added = rowPaths(strip->thumbnailModel);
    added.sort();
    QStringList expected = files;
    expected.sort();
    EXPECT_EQ(added, expected);

    // Quit, and start again: the catalogue is read from its file.
    const QStringList before = rowPaths(strip->thumbnailModel);
    window.reset();
    window = startApplication();
    strip = window->thumbnailsWidget;
    ASSERT_TRUE(waitUntil([&] {
        return strip->thumbnailModel->rowCount(QModelIndex()) == files.size() &&
               allThumbnailsReady(strip->thumbnailModel);
    }));
    EXPECT_EQ(rowPaths(strip->thumbnailModel), before) << "restored in its order";
    EXPECT_TRUE(responder.presented.isEmpty());
    window.reset();
}

TEST(EndToEnd, ClosingTheWindowWhileASigningRequestStallsEndsTheExportAtOnce) {
    const char* token = "acct-window-token";
    const char* key = "hmac-key-40-bytes-window-0123456789abcde";
    StandInSigningServer server(StandInSigningServer::Options{token, key});
    ASSERT_TRUE(server.start());
    server.setSignReply(StandInSigningServer::SignReply::Stall);

    DialogResponder responder; // a failure report would be recorded here, not shown
    QTemporaryDir photos, exported;
    std::unique_ptr<MainWindow> window = startApplication();
    SettingsService* settings = Global::shared()->settingsService;
    settings->exportFolder = exported.path();
    settings->contentCredentials = {true, QStringLiteral("Ada Author"), QStringLiteral("https://ada.test"), false};
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    ASSERT_TRUE(waitUntil([&] { return window->initialLoadStarted; }));
    const QString photo = photos.filePath(QStringLiteral("signed.png"));
    ASSERT_TRUE(fixturePicture().save(photo));
    strip->onUrlsDropped({QUrl::fromLocalFile(photo)});
    ASSERT_TRUE(waitUntil([&] {
        return allThumbnailsReady(strip->thumbnailModel) && strip->thumbnailModel->rowCount(QModelIndex()) >= 1;
    }));

    // The queue signs through the stand-in, which takes the request and never answers; the wait itself would run
    // for two minutes.
    C2paConfiguration config;
    config.serviceBaseUrl = server.baseUrl().toUtf8();
    config.publicCertPath = "/api/public-cert-chain";
    config.signPath = "/api/sign/";
    config.authToken1 = token;
    config.hmacKey = key;
    config.deviceId = settings->deviceID().toUtf8();
    config.replyTimeoutMs = 120000;
    ExportManager* queue = window->exportSettingsWidget->exportManager();
    queue->setSigner(
        [config](const ExportSigningRequest& request) { return ExportSigning::signWith(config, request); });
    bool embedding = false;
    QObject::connect(queue, &ExportManager::updateSlot, [&](int, const QString&, const QString& step) {
        embedding = embedding || step == AppConfig::shared()->strings.exportProcess.embedding;
    });
    window->exportSettingsWidget->onExportAllButtonClicked();
    ASSERT_TRUE(waitUntil([&] { return embedding && server.requestCount() >= 2; }, 60000));

    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();
    EXPECT_LT(clock.elapsed(), 5000) << "the raised cancel flag, not a time-out, ended the wait";
    EXPECT_TRUE(QDir(exported.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    settings->contentCredentials = {};
    settings->save();
}
