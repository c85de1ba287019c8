/*
 * Starts the shared services, puts their settings back to fixed values and makes the images, rows
 * and checks the tests need. The suite set-up initialises Global::shared() before any test, and
 * settings() and catalogueProfile() rely on that. The settings object is shared by all tests of
 * the process, so each SetUp overwrites it and saves it; a fixture with its own SetUp must call
 * this one before building a screen.
 */
#include "ScreensTestSupport.h"

#include "Global.h"
#include "ProfileService.h"
#include "SettingsService.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace ScreensTestSupport {

SettingsService* settings() {
    return Global::shared()->settingsService;
}

ProfileData catalogueProfile(const QString& name) {
    return Global::shared()->profileService->getProfileByName(name);
}

void resetSettings(const QString& folder) {
    SettingsService* s = settings();
    s->contentCredentials = ContentCredentialsSettings();
    s->exportFolder = folder;
    s->exportFormat = QStringLiteral("TIFF");
    s->usePreviewColorSpaceForExport = true;
    s->usePreviewIntentForExport = true;
    s->exportColorSpace = catalogueProfile(QStringLiteral("sRGB"));
    // Export and preview values differ on purpose, so a test can tell which of them was used.
    s->exportIntent = RenderingIntent::RelativeColorimetric;
    s->previewColorSpace = catalogueProfile(QStringLiteral("Adobe RGB (1998)"));
    s->previewIntent = RenderingIntent::Perceptual;
    s->defaultIntent = RenderingIntent::Perceptual;
    ASSERT_TRUE(s->save());
}

QString writeImage(const QString& folder, const QString& name, int seed) {
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // Each channel wraps at 256: the first pixel is (0, 0, 0) for seed 0 and (40, 13, 1) for
        // seed 1.
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 5 + seed * 40) % 256, (y * 7 + seed * 13) % 256, (x + y + seed) % 256));
    }
    const QString path = QDir(folder).filePath(name);
    // An EXPECT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(image.save(path, "PNG")) << qPrintable(path);
    return path;
}

ThumbnailData row(const QString& path, const QPixmap& thumbnail) {
    ThumbnailData data;
    data.assetId = path;
    data.path = path;
    data.fileName = QFileInfo(path).fileName();
    // The status follows from the pixmap: a row without one counts as still loading.
    data.status = qint32(thumbnail.isNull() ? ThumbnailStatus::Loading : ThumbnailStatus::Ready);
    data.thumbnail = thumbnail;
    return data;
}

void expectCannotEnableMessage(const DialogResponder::Presented& presented) {
    EXPECT_EQ(presented.className, QStringLiteral("InfoDialog"));
    EXPECT_EQ(presented.windowTitle, QStringLiteral("Information"));
    EXPECT_EQ(presented.heading, QStringLiteral("Incomplete Credentials"));
    EXPECT_EQ(presented.body, QStringLiteral("Content credentials cannot be enabled without a name and website. The "
                                             "feature has been disabled."));
}

void FakeStrip::addPaths(const QStringList& paths) {
    QList<ThumbnailData> rows;
    for (const QString& path : paths)
        rows.append(row(path));
    thumbnailModel->addThumbnails(rows);
}

void ScreensTest::SetUpTestSuite() {
    // Once per process, after the screens' setup has installed the translator the configuration record needs.
    static const bool started = [] {
        Global::shared()->initialize();
        return true;
    }();
    (void)started;
}

void ScreensTest::SetUp() {
    // A fatal failure here keeps gtest from running the test body.
    ASSERT_TRUE(folder.isValid());
    resetSettings(folder.path());
}

} // namespace ScreensTestSupport
