#include "SplitViewTestSupport.h"

#include "DisplayService.h"
#include "FakeDisplayPlatform.h"
#include "Global.h"
#include "ImageLoader.h"
#include "ImageProcessTask.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace SplitViewTestSupport {

void initializeServices() {
    static const bool initialized = [] {
        // Where the catalogue looks for the user's own profiles: a printer profile found there is listed.
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icc/");
        QDir().mkpath(folder);
        QFile::copy(QString::fromLatin1(cmykProfileFile), folder + QStringLiteral("default_cmyk.icc"));
        Global::shared()->initialize();
        return true;
    }();
    (void)initialized;
}

ProfileData profileNamed(const char* name) {
    return Global::shared()->profileService->getProfileByName(QString::fromLatin1(name));
}

ProfileData cmykProfile() {
    for (const ProfileData& profile : Global::shared()->profileService->profiles)
        if (QFileInfo(profile.path).fileName() == QLatin1String("default_cmyk.icc"))
            return profile;
    return ProfileData();
}

void resetSettings() {
    SettingsService* s = Global::shared()->settingsService;
    s->gamutWarningEnabled = false;
    s->gamutWarningColor = QColor(0xFF, 0x00, 0x00);
    s->previewIntent = RenderingIntent::Perceptual;
    s->previewColorSpace = profileNamed("Adobe RGB (1998)");
    s->contentCredentials = ContentCredentialsSettings();
    s->setPreviewImageResolution(PreviewResolution::Full);
    s->setDefaultRawColorSpace(profileNamed("ProPhoto RGB"));
    s->save();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePng(const QString& path, const QImage& image, const QByteArray& icc) {
    QImage copy = image;
    if (!icc.isEmpty())
        copy.setColorSpace(QColorSpace::fromIccProfile(icc));
    return copy.save(path, "PNG");
}

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb(40 + (x * 170) / std::max(1, width - 1), 40 + (y * 170) / std::max(1, height - 1),
                                (x * 7 + y * 13) % 200 + 30));
    return image;
}

QImage convertedApart(const QString& path, const QImage& image, const ProfileData& profile, bool proof) {
    if (image.isNull())
        return QImage();
    const SettingsService* s = Global::shared()->settingsService;
    ImageProcessRequest request;
    request.sourcePath = path;
    request.image = image;
    request.inputProfile = profile;
    request.display = Global::shared()->displayService->getCurrentDisplay();
    request.targetProfile = s->previewColorSpace;
    request.intent = s->previewIntent;
    request.gamutWarning = s->gamutWarningEnabled;
    request.gamutWarningColor = s->gamutWarningColor;
    ImageProcessTask task(request, proof ? ImageProcessTask::PreviewOnly : ImageProcessTask::OriginalOnly);
    task.setAutoDelete(false);
    QImage converted;
    QObject::connect(
        &task, &ImageProcessTask::originalReady, &task,
        [&](const ImageProcessResult& result) { converted = result.originalImage; }, Qt::DirectConnection);
    QObject::connect(
        &task, &ImageProcessTask::previewReady, &task,
        [&](const ImageProcessResult& result) { converted = result.previewImage; }, Qt::DirectConnection);
    task.run();
    return converted;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

ChosenDisplay::ChosenDisplay()
    : m_displays(std::make_unique<FakeDisplayPlatform>()) {}

ChosenDisplay::~ChosenDisplay() {
    m_displays.reset();
    reevaluate();
}

void ChosenDisplay::setProfile(const QString& path) {
    m_displays->profilePaths[FakeDisplayPlatform::leftId] = path;
    reevaluate();
}

void ChosenDisplay::reevaluate() {
    DisplayService* service = Global::shared()->displayService;
    service->trackWindow(&m_window);
    service->trackWindow(nullptr);
}

} // namespace SplitViewTestSupport

using namespace SplitViewTestSupport;

SplitViewTest::SplitViewTest() {
    view.setFrame(QRectF(0, 0, 892, 550));
    // The split view only keeps the main window's address; nothing here reads through it.
    view.setMainWindowRef(reinterpret_cast<MainWindow*>(&mainWindowStandIn));
    view.setCieGraphRef(&graph);
    view.setPreviewSettingsRef(&panel);
}

SplitViewTest::~SplitViewTest() {
    // Requests still on their way are answered to nobody.
    view.loadImage(QString(), QPixmap());
}

QString SplitViewTest::writeFixture(const QString& name, int width, int height, const QString& iccFile) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writePng(path, picture(width, height), iccFile.isEmpty() ? QByteArray() : readFile(iccFile)));
    return path;
}

bool SplitViewTest::isShown() const {
    return view.isImageLoaded() && view.isInteractionEnabled() && !view.isOriginalPending() && !view.isPreviewPending();
}

::testing::AssertionResult SplitViewTest::showImage(const QString& path) {
    view.loadImage(path, QPixmap());
    if (waitFor([this] { return isShown(); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "both halves were not shown for " << path.toStdString();
}

::testing::AssertionResult SplitViewTest::settle() {
    if (waitFor([this] { return !view.isOriginalPending() && !view.isPreviewPending(); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "requests still awaited";
}

KXDropdownItem* SplitViewTest::outputItem(const ProfileData& profile) const {
    return KXDropdown::findItemByData(QVariant::fromValue(profile), view.outputProfileDropdown->items());
}

void SplitViewTest::pickOutputProfile(const ProfileData& profile) {
    KXDropdownItem* item = outputItem(profile);
    ASSERT_NE(item, nullptr) << profile.description.toStdString() << " is not in the drop-down";
    view.outputProfileDropdown->setSelectedData(QVariant::fromValue(profile));
    emit view.outputProfileDropdown->itemSelected(item);
}

void SplitViewTest::pickIntent(RenderingIntent intent) {
    KXDropdownItem* item = KXDropdown::findItemByData(QVariant::fromValue(intent), panel.intentDropdown->items());
    ASSERT_NE(item, nullptr);
    emit panel.intentDropdown->itemSelected(item);
}

void SplitViewTest::afterNextLoad(const std::function<void()>& action) {
    // Connected after the view's own slot, so it runs right behind it in the same emission.
    QObject::connect(
        view.previewPipeline()->imageLoader(), &ImageLoader::imageReady, &view,
        [action](const ImageData&) { action(); }, Qt::SingleShotConnection);
}

const QImage& SplitViewTest::leftImage() const {
    return view.originalView->textureWidget->displayImage();
}

const QImage& SplitViewTest::rightImage() const {
    return view.previewView->textureWidget->displayImage();
}
