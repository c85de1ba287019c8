#include "AssetDatabaseService.h"
#include "DialogResponder.h"
#include "DropGroupBox.h"
#include "Global.h"
#include "ImageServicesWrapper.h"
#include "MainWindow.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "ThumbnailData.h"
#include "ThumbnailModel.h"
#include "ThumbnailStatus.h"
#include "ThumbnailsWidget.h"
#include "WaitUntil.h"

#include <QColorSpace>
#include <QDragEnterEvent>
#include <QDropEvent>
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
