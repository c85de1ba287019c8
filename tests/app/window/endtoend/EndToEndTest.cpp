#include "AppConfig.h"
#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "DropGroupBox.h"
#include "ExportManager.h"
#include "ExportSettingsWidget.h"
#include "ExportSigning.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "MainWindow.h"
#include "PannableListView.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitView.h"
#include "SplitViewImageView.h"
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
#include <QTest>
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

bool halvesShown(const SplitView* view) {
    return view->isImageLoaded() && view->isInteractionEnabled() && !view->isPreviewPending();
}

// The share of a half's pixels that differ from the background behind the images.
double coverage(const QImage& image) {
    const QRgb background = Global::shared()->settingsService->backgroundColor.rgb() & 0xFFFFFF;
    qint64 other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            other += (image.pixel(x, y) & 0xFFFFFF) != background ? 1 : 0;
    return image.isNull() ? 0 : double(other) / (qint64(image.width()) * image.height());
}

// Start-up as the program does it: the services, then the window, shown.
std::unique_ptr<MainWindow> startApplication() {
    Global::shared()->initialize();
    auto window = std::make_unique<MainWindow>();
    window->show();
    return window;
}

} // namespace

TEST(EndToEnd, AddShowProofExportQuitAndFindTheCatalogueAgain) {
    DialogResponder responder; // no dialog is expected; one would be recorded here
    QTemporaryDir photos, exported;
    Global::shared()->initialize();
    Global::shared()->settingsService->exportFolder = exported.path();
    Global::shared()->settingsService->save();
    std::unique_ptr<MainWindow> window = startApplication();
    ASSERT_TRUE(waitUntil([&] { return window->initialLoadStarted; }));
    ThumbnailsWidget* strip = window->thumbnailsWidget;
    SplitView* split = window->splitView;
    QCoreApplication::processEvents();
    EXPECT_EQ(strip->thumbnailModel->rowCount(QModelIndex()), 0) << "an empty catalogue";

    // Add: a folder of three files dropped on the empty strip.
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

    // Select the TIFF: both halves appear.
    const int tiffRow = int(rowPaths(strip->thumbnailModel).indexOf(files.at(2)));
    ASSERT_GE(tiffRow, 0);
    const QRect cell = strip->listView->visualRect(strip->thumbnailModel->index(tiffRow, 0));
    QTest::mouseClick(strip->listView->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(waitUntil([&] { return split->currentImagePath() == files.at(2) && halvesShown(split); }, 30000));
    EXPECT_EQ(split->loadedProfile().description, QStringLiteral("Adobe RGB (1998)"));
    EXPECT_GT(coverage(split->originalView->grab().toImage()), 0.3) << "the original half shows the image";
    EXPECT_GT(coverage(split->previewView->grab().toImage()), 0.3) << "the preview half shows the image";

    // Switch the output profile to Display P3: it is stored and the proof is made again.
    KXDropdownItem* p3 = KXDropdown::findItemByData(
        QVariant::fromValue(Global::shared()->profileService->getProfileByName(QStringLiteral("Display P3"))),
        split->outputProfileDropdown->items());
    ASSERT_NE(p3, nullptr);
    const qint64 before = split->lastRequestId();
    split->outputProfileDropdown->onPopupItemSelected(p3);
    ASSERT_TRUE(waitUntil([&] { return split->lastRequestId() > before && halvesShown(split); }, 30000));
    EXPECT_EQ(Global::shared()->settingsService->previewColorSpace.description, QStringLiteral("Display P3"));

    // Export the image on screen: one TIFF in the chosen folder, in Display P3 (the preview's output profile).
    ExportSettingsWidget* panel = window->exportSettingsWidget;
    ASSERT_TRUE(waitUntil([&] { return panel->exportImageButton->isEnabled(); }));
    bool finished = false;
    int succeeded = -1;
    QObject::connect(panel->exportManager(), &ExportManager::exportFinished, [&](int ok, int) {
        succeeded = ok;
        finished = true;
    });
    KXButton* exportButton = panel->exportImageButton;
    QTest::mouseClick(exportButton->backingWidget, Qt::LeftButton, Qt::NoModifier,
                      exportButton->backingWidget->rect().center());
    ASSERT_TRUE(waitUntil([&] { return finished; }, 60000));
    EXPECT_EQ(succeeded, 1);
    const QStringList written = QDir(exported.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().startsWith(QStringLiteral("wide_")) &&
                written.first().endsWith(QStringLiteral(".tiff")))
        << qPrintable(written.first());
    bool isRaw = false;
    ProfileData embedded;
    const QImage back =
        Global::shared()->imageServicesWrapper->loadImage(exported.filePath(written.first()), isRaw, embedded);
    EXPECT_EQ(back.size(), fixturePicture().size());
    EXPECT_EQ(embedded.description, QStringLiteral("Display P3"));

    // Quit, and start again: the catalogue is read from its file.
    const QStringList rows = rowPaths(strip->thumbnailModel);
    window.reset();
    window = startApplication();
    strip = window->thumbnailsWidget;
    ASSERT_TRUE(waitUntil([&] {
        return strip->thumbnailModel->rowCount(QModelIndex()) == files.size() &&
               allThumbnailsReady(strip->thumbnailModel);
    }));
    EXPECT_EQ(rowPaths(strip->thumbnailModel), rows) << "restored in its order";
    EXPECT_EQ(Global::shared()->settingsService->previewColorSpace.description, QStringLiteral("Display P3"));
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
