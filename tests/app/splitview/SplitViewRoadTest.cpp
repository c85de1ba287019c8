// The image road through the real loader, processor and colour services: the original half, then the proof, the
// preview cache, and which results and failures are taken.
#include "SplitViewTestSupport.h"

#include "Global.h"
#include "ImageProcessResult.h"
#include "ImageProcessor.h"
#include "KXActivityIndicator.h"
#include "KXDropdownItem.h"
#include "KXImageView.h"
#include "KXTextInputControl.h"
#include "PointSampler.h"
#include "SettingsService.h"
#include "SplitViewHalfMessage.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "svgwidget.h"

#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>

namespace {

using namespace SplitViewTestSupport;

SettingsService* settings() {
    return Global::shared()->settingsService;
}

bool spinning(const SplitViewImageView* half) {
    return half->activityIndicator->isAnimating();
}

bool badgeShown(const SplitViewImageView* half) {
    return !half->c2paBadge->backingWidget->isHidden();
}

QImage filled(const QColor& color) {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A profile record whose file is no profile: converting to it fails.
ProfileData brokenProfile(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(600, 'x'));
    ProfileData profile;
    profile.builtInProfile = BuiltInProfile::File;
    profile.origin = ProfileOrigin::FilePath;
    profile.type = ProfileType::Display;
    profile.colorSpace = ProfileColorSpace::Rgb;
    profile.path = path;
    profile.description = QStringLiteral("Broken");
    return profile;
}

using SplitViewRoad = SplitViewTest;

TEST_F(SplitViewRoad, ShowsTheOriginalThenTheProofWithTheSourceProfileInTheField) {
    const QString path = writeFixture(QStringLiteral("first.png"));
    view.loadImage(path, QPixmap());
    EXPECT_EQ(view.currentImagePath(), path);
    EXPECT_TRUE(spinning(view.originalView));
    EXPECT_TRUE(spinning(view.previewView));
    EXPECT_FALSE(view.isInteractionEnabled());
    ASSERT_TRUE(waitFor([this] { return isShown(); }));

    EXPECT_EQ(view.lastRequestId(), 2) << "one original and one proof";
    EXPECT_FALSE(spinning(view.originalView));
    EXPECT_FALSE(spinning(view.previewView));
    EXPECT_EQ(leftImage().size(), QSize(64, 48));
    EXPECT_EQ(rightImage().size(), QSize(64, 48));
    EXPECT_EQ(view.originalView->textureWidget->sourceImage(), view.loadedImage());
    EXPECT_EQ(view.previewView->textureWidget->sourceImage(), view.loadedImage());
    EXPECT_FALSE(view.originalView->pointSampler->isHidden());
    EXPECT_FALSE(view.previewView->pointSampler->isHidden());
    EXPECT_TRUE(view.isInteractionEnabled());
    EXPECT_TRUE(view.previewPipeline()->hasCachedPreview(view.currentPreviewKey()));
    EXPECT_EQ(view.previewPipeline()->cachedPreviewCount(), 1);

    // The embedded profile, elided to the field and whole in its tool tip.
    const QString description = view.loadedProfile().description;
    ASSERT_FALSE(description.isEmpty());
    const QFontMetrics metrics(view.inputProfileField->backingWidget->font());
    EXPECT_EQ(view.inputProfileField->text(), metrics.elidedText(description, Qt::ElideRight, 240 - 20));
    EXPECT_EQ(view.inputProfileField->backingWidget->toolTip(), description);

    // The diagram now draws outlines and samples; the image carries no credentials and none are on for exports.
    EXPECT_FALSE(graph.diagram->hideOverlays);
    EXPECT_FALSE(badgeShown(view.previewView));
    view.previewPipeline()->credentialPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(badgeShown(view.originalView));
}

TEST_F(SplitViewRoad, DropsResultsOfOlderRequestsAndOfOtherImages) {
    const QString first = writeFixture(QStringLiteral("a.png"));
    ASSERT_TRUE(showImage(first));
    const QImage proof = rightImage();
    ImageProcessResult stale;
    stale.requestId = 1;
    stale.sourcePath = first;
    stale.previewImage = filled(Qt::magenta);
    stale.originalImage = filled(Qt::magenta);
    view.onPreviewProcessed(stale);
    view.onOriginalProcessed(stale);
    EXPECT_EQ(rightImage(), proof);
    EXPECT_NE(leftImage(), stale.originalImage);

    // Two profiles picked one after the other: the proof for the first arrives too late to be shown or kept.
    const qint64 before = view.lastRequestId();
    pickOutputProfile(profileNamed("sRGB"));
    const QString superseded = view.currentPreviewKey();
    pickOutputProfile(profileNamed("Display P3"));
    const QString wanted = view.currentPreviewKey();
    EXPECT_EQ(view.lastRequestId(), before + 2);
    stale.requestId = before + 1;
    stale.cacheKey = superseded;
    view.onPreviewProcessed(stale);
    EXPECT_FALSE(view.previewPipeline()->hasCachedPreview(superseded));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(view.previewPipeline()->hasCachedPreview(superseded));
    ASSERT_TRUE(view.previewPipeline()->hasCachedPreview(wanted));
    EXPECT_NE(rightImage(), stale.previewImage);
    EXPECT_TRUE(isShown());

    // A result carrying the awaited number but the path of the image before is not this image's.
    const QString second = writeFixture(QStringLiteral("b.png"), 80, 40);
    bool taken = true;
    afterNextLoad([&] {
        stale.requestId = view.lastRequestId();
        stale.sourcePath = first;
        view.onOriginalProcessed(stale);
        taken = !leftImage().isNull();
    });
    view.loadImage(second, QPixmap());
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_FALSE(taken);
    EXPECT_EQ(leftImage().size(), QSize(80, 40));
}

TEST_F(SplitViewRoad, CacheHitsSendNoRequestAndAFifthKeyEvictsTheLeastRecentlyUsed) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("cache.png"))));
    const QString adobe = view.currentPreviewKey();
    QStringList keys{adobe};
    for (const char* name : {"sRGB", "Display P3", "ProPhoto RGB"}) {
        pickOutputProfile(profileNamed(name));
        ASSERT_TRUE(settle());
        keys.append(view.currentPreviewKey());
    }
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
    EXPECT_EQ(view.previewPipeline()->cachedPreviewCount(), 4);
    const QImage proPhotoProof = rightImage();

    const qint64 sent = view.lastRequestId();
    pickOutputProfile(profileNamed("Adobe RGB (1998)"));
    EXPECT_EQ(view.lastRequestId(), sent) << "a cached proof is shown at once";
    EXPECT_TRUE(isShown());
    EXPECT_NE(rightImage(), proPhotoProof);
    pickOutputProfile(profileNamed("ProPhoto RGB"));
    EXPECT_EQ(view.lastRequestId(), sent);
    EXPECT_EQ(rightImage(), proPhotoProof);
    // A cached proof holds no source image: sampling reads the left half's.
    EXPECT_TRUE(view.previewView->textureWidget->sourceImage().isNull());

    // sRGB is now the least recently used of the four.
    pickOutputProfile(profileNamed("Rec. 2020"));
    EXPECT_EQ(view.lastRequestId(), sent + 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view.previewPipeline()->cachedPreviewCount(), 4);
    EXPECT_FALSE(view.previewPipeline()->hasCachedPreview(keys[1]));
    for (const QString& key : {keys[0], keys[2], keys[3], view.currentPreviewKey()})
        EXPECT_TRUE(view.previewPipeline()->hasCachedPreview(key)) << key.toStdString();
}

TEST_F(SplitViewRoad, ACachedProofPickedWhileAnotherIsConvertedStaysShown) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("back.png"))));
    const QImage adobe = rightImage();
    pickOutputProfile(profileNamed("ProPhoto RGB"));
    const QString abandoned = view.currentPreviewKey();
    pickOutputProfile(profileNamed("Adobe RGB (1998)"));
    EXPECT_TRUE(isShown());
    view.previewPipeline()->imageProcessor()->threadPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(rightImage(), adobe) << "the proof asked for before is no longer wanted";
    EXPECT_FALSE(view.previewPipeline()->hasCachedPreview(abandoned));
    EXPECT_TRUE(isShown());
}

TEST_F(SplitViewRoad, AnOutputThatResetsTheIntentSendsTwoRequestsAndTheSecondIsShown) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("intent.png"))));
    pickOutputProfile(cmykProfile());
    ASSERT_TRUE(settle());
    pickIntent(RenderingIntent::RelativeColorimetric);
    ASSERT_TRUE(settle());
    EXPECT_EQ(settings()->previewIntent, RenderingIntent::RelativeColorimetric);

    const qint64 before = view.lastRequestId();
    pickOutputProfile(profileNamed("sRGB"));
    EXPECT_EQ(view.lastRequestId(), before + 2);
    EXPECT_EQ(settings()->previewIntent, RenderingIntent::Perceptual);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(isShown());
    ASSERT_TRUE(view.previewPipeline()->hasCachedPreview(view.currentPreviewKey()));
    EXPECT_TRUE(view.currentPreviewKey().endsWith(QStringLiteral("_Perceptual_GamutOff")));

    // The same profile again changes nothing and sends nothing.
    pickOutputProfile(profileNamed("sRGB"));
    KXDropdownItem stray(QStringLiteral("stray"), QVariant(42), QIcon());
    view.onOutputProfileSelected(&stray);
    view.onOutputProfileSelected(nullptr);
    EXPECT_EQ(view.lastRequestId(), before + 2);
    EXPECT_EQ(settings()->previewColorSpace, profileNamed("sRGB"));
}

TEST_F(SplitViewRoad, AFailedProofSaysSoAndNeverShowsTheImageUnproofed) {
    const QString path = writeFixture(QStringLiteral("proof.png"));
    ASSERT_TRUE(showImage(path));
    const QImage original = leftImage();
    const ProfileData broken = brokenProfile(dir.filePath(QStringLiteral("broken.icc")));
    KXDropdownItem item(broken.description, QVariant::fromValue(broken), QIcon());
    view.onOutputProfileSelected(&item);
    const qint64 failedRequest = view.lastRequestId();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(rightImage().isNull());
    EXPECT_TRUE(view.previewMessage->isShown());
    EXPECT_EQ(view.previewMessage->text(), QStringLiteral("Color transformation failed."));
    EXPECT_FALSE(spinning(view.previewView));
    EXPECT_FALSE(view.isInteractionEnabled());
    // The original is right and stays.
    EXPECT_EQ(leftImage(), original);
    EXPECT_FALSE(view.originalMessage->isShown());

    // Another output shows its proof again, with both rings; a late failure of the broken request changes nothing.
    pickOutputProfile(profileNamed("sRGB"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(isShown());
    EXPECT_FALSE(view.previewMessage->isShown());
    EXPECT_FALSE(view.previewView->pointSampler->isHidden());
    const QImage proof = rightImage();
    view.onImageProcessFailed(path, failedRequest);
    EXPECT_EQ(rightImage(), proof);
    EXPECT_TRUE(isShown());

    // The broken output picked and left at once: its failure arrives for a request no longer awaited.
    view.onOutputProfileSelected(&item);
    pickOutputProfile(profileNamed("Display P3"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(isShown());
    EXPECT_FALSE(rightImage().isNull());
    EXPECT_FALSE(view.previewMessage->isShown());
}

TEST_F(SplitViewRoad, AFailedOriginalEmptiesBothHalvesAndSelectingAgainRetries) {
    const QString path = writeFixture(QStringLiteral("original.png"));
    ASSERT_TRUE(showImage(path));
    view.onDisplayChanged();
    ASSERT_TRUE(view.isOriginalPending());
    view.onImageProcessFailed(path, view.lastRequestId());
    for (const SplitViewImageView* half : {view.originalView, view.previewView}) {
        EXPECT_TRUE(half->textureWidget->displayImage().isNull());
        EXPECT_FALSE(spinning(half));
    }
    EXPECT_EQ(view.originalMessage->text(), QStringLiteral("Color transformation failed."));
    EXPECT_TRUE(view.originalMessage->isShown());
    EXPECT_TRUE(view.previewMessage->isShown());
    EXPECT_FALSE(view.isImageLoaded());
    EXPECT_FALSE(view.isInteractionEnabled());
    // The real original, when it comes, is no longer awaited.
    view.previewPipeline()->imageProcessor()->threadPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(leftImage().isNull());

    const qint64 before = view.lastRequestId();
    ASSERT_TRUE(showImage(path));
    EXPECT_EQ(view.lastRequestId(), before + 2);
    EXPECT_FALSE(view.originalMessage->isShown());
    EXPECT_FALSE(view.previewMessage->isShown());
}

TEST_F(SplitViewRoad, AFailedLoadSaysSoAndSelectingTheImageAgainLoadsIt) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("before.png"))));
    ASSERT_FALSE(view.inputProfileField->text().isEmpty());
    const QString path = dir.filePath(QStringLiteral("later.png"));
    view.loadImage(path, QPixmap());
    ASSERT_TRUE(waitFor([this] { return view.originalMessage->isShown(); }));
    EXPECT_EQ(view.originalMessage->text(), QStringLiteral("Could not load image data."));
    EXPECT_EQ(view.previewMessage->text(), QStringLiteral("Could not load image data."));
    EXPECT_TRUE(leftImage().isNull());
    EXPECT_TRUE(rightImage().isNull());
    EXPECT_FALSE(spinning(view.originalView));
    EXPECT_EQ(view.currentImagePath(), path) << "the export panel still sees the path";
    EXPECT_TRUE(view.inputProfileField->text().isEmpty()) << "no profile of the image before";
    EXPECT_TRUE(view.inputProfileField->backingWidget->toolTip().isEmpty());
    EXPECT_FALSE(view.isInteractionEnabled());

    ASSERT_TRUE(writePng(path, picture(64, 48)));
    ASSERT_TRUE(showImage(path));
    EXPECT_FALSE(view.originalMessage->isShown());
}

TEST_F(SplitViewRoad, SelectingTheShownImageRefitsWithoutConvertingAndDoesNothingWhileItLoads) {
    const QString path = writeFixture(QStringLiteral("refit.png"), 400, 300);
    ASSERT_TRUE(showImage(path));
    for (int i = 0; i < 3; ++i)
        view.onWheelZoom(SplitViewTextureWidget::wheelStep, QPointF(100, 100));
    view.onRightClicked(QPointF(30, 40));
    const KXPanZoomController::ImageViewState* state = view.panZoomState();
    ASSERT_GT(state->scale, state->fitScale);
    const qint64 requests = view.lastRequestId();
    const qint64 samples = view.lastSampleRequestId();
    view.loadImage(path, QPixmap());
    EXPECT_EQ(view.lastRequestId(), requests);
    EXPECT_FLOAT_EQ(state->scale, state->fitScale);
    EXPECT_FLOAT_EQ(state->anchorImagePos.x, 200);
    EXPECT_FLOAT_EQ(state->anchorImagePos.y, 150);
    EXPECT_GT(view.lastSampleRequestId(), samples) << "the centre is sampled";

    const QString other = writeFixture(QStringLiteral("other.png"));
    view.loadImage(other, QPixmap());
    view.loadImage(other, QPixmap());
    EXPECT_EQ(view.panZoomState(), nullptr);
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(view.lastRequestId(), requests + 2);
}

TEST_F(SplitViewRoad, ThePlaceholderIsShownFittedWhileTheImageLoads) {
    QPixmap thumbnail(160, 40);
    thumbnail.fill(Qt::darkGreen);
    view.loadImage(writeFixture(QStringLiteral("placeholder.png")), thumbnail);
    EXPECT_EQ(leftImage().size(), QSize(160, 40));
    EXPECT_EQ(rightImage().size(), QSize(160, 40));
    EXPECT_TRUE(view.originalView->textureWidget->sourceImage().isNull());
    // Fitted into a 442 x 428 half: the full width, centred vertically.
    const KXPanZoomController::RenderState& state = view.originalView->textureWidget->renderState();
    EXPECT_FLOAT_EQ(state.targetRect.width, 442);
    EXPECT_FLOAT_EQ(state.targetRect.y, (428 - 442 / 4.0f) * 0.5f);
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(leftImage().size(), QSize(64, 48));
}

TEST_F(SplitViewRoad, RemovingTheImageEmptiesTheViewAndLaterChangesConvertNothing) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("removed.png"))));
    view.loadImage(QString(), QPixmap());
    EXPECT_TRUE(view.currentImagePath().isEmpty());
    EXPECT_TRUE(leftImage().isNull());
    EXPECT_TRUE(rightImage().isNull());
    EXPECT_TRUE(view.inputProfileField->text().isEmpty());
    EXPECT_TRUE(view.originalView->pointSampler->isHidden());
    EXPECT_FALSE(view.isInteractionEnabled());
    const qint64 requests = view.lastRequestId();
    view.onDisplayChanged();
    view.onGlobalSettingsChanged();
    view.updatePreview();
    view.fitToWindow();
    EXPECT_EQ(view.lastRequestId(), requests);
}

TEST_F(SplitViewRoad, ADisplayChangeConvertsBothHalvesAgainButNotBeforeTheFirstProof) {
    qint64 sentAfterEarlyChange = -1;
    afterNextLoad([&] {
        view.onDisplayChanged();
        sentAfterEarlyChange = view.lastRequestId();
    });
    view.loadImage(writeFixture(QStringLiteral("display.png")), QPixmap());
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(sentAfterEarlyChange, 1) << "only the original";
    EXPECT_EQ(view.lastRequestId(), 2);

    view.onDisplayChanged();
    EXPECT_EQ(view.lastRequestId(), 3);
    EXPECT_EQ(view.previewPipeline()->cachedPreviewCount(), 0);
    EXPECT_TRUE(spinning(view.originalView));
    EXPECT_FALSE(view.isInteractionEnabled());
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(view.lastRequestId(), 4);
    EXPECT_FALSE(spinning(view.originalView));
}

TEST_F(SplitViewRoad, APreviewSettingChangedWhileTheOriginalIsConvertedLetsTheOriginalArrive) {
    qint64 sentAfterChange = -1;
    afterNextLoad([&] {
        settings()->gamutWarningEnabled = true;
        emit panel.settingsChanged();
        sentAfterChange = view.lastRequestId();
    });
    view.loadImage(writeFixture(QStringLiteral("early.png")), QPixmap());
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(sentAfterChange, 1) << "the original's arrival asks for the proof";
    EXPECT_EQ(view.lastRequestId(), 2);
    EXPECT_FALSE(leftImage().isNull());
    EXPECT_FALSE(spinning(view.originalView));
    EXPECT_TRUE(view.currentPreviewKey().contains(QStringLiteral("GamutOn_#ff0000")));
    EXPECT_TRUE(view.previewPipeline()->hasCachedPreview(view.currentPreviewKey()));
}

TEST_F(SplitViewRoad, ANewRawWorkingSpaceConvertsARawImageAgainInIt) {
    const QString path = writeFixture(QStringLiteral("raw.png"));
    ASSERT_TRUE(showImage(path));
    const qint64 requests = view.lastRequestId();
    view.onGlobalSettingsChanged();
    EXPECT_EQ(view.lastRequestId(), requests) << "not a RAW image";

    // The image as the loader hands over a developed RAW file.
    ImageData developed;
    developed.filePath = path;
    developed.status = 2;
    developed.image = picture(64, 48);
    developed.profile = profileNamed("ProPhoto RGB");
    developed.isRaw = true;
    view.onImageLoaded(developed);
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    const qint64 shown = view.lastRequestId();
    view.onGlobalSettingsChanged();
    EXPECT_EQ(view.lastRequestId(), shown) << "already in the working space";

    settings()->setDefaultRawColorSpace(profileNamed("Adobe RGB (1998)"));
    view.onGlobalSettingsChanged();
    EXPECT_EQ(view.lastRequestId(), shown + 1);
    EXPECT_EQ(view.loadedProfile(), profileNamed("Adobe RGB (1998)"));
    EXPECT_EQ(view.loadedImage(), developed.image) << "the pixels stay";
    ASSERT_TRUE(waitFor([this] { return isShown(); }));
    EXPECT_EQ(view.inputProfileField->backingWidget->toolTip(), QStringLiteral("Adobe RGB (1998)"));
}

TEST_F(SplitViewRoad, TheProofsBadgeFollowsTheContentCredentialSetting) {
    ASSERT_TRUE(showImage(writeFixture(QStringLiteral("badge.png"))));
    EXPECT_FALSE(badgeShown(view.previewView));
    settings()->contentCredentials.enabled = true;
    view.updatePreview();
    EXPECT_TRUE(badgeShown(view.previewView));
    view.onEmbedC2paToggled(false);
    EXPECT_FALSE(badgeShown(view.previewView));
    view.onEmbedC2paToggled(true);
    EXPECT_TRUE(badgeShown(view.previewView));
}

} // namespace
