#include "SplitView.h"

#include "AppConfig.h"
#include "CIEGraphWidget.h"
#include "DisplayService.h"
#include "Global.h"
#include "ImageLoader.h"
#include "ImageProcessTask.h"
#include "ImageProcessor.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXTextInputControl.h"
#include "KXWidgetView.h"
#include "PointSampler.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "SamplingManager.h"
#include "SettingsService.h"
#include "SplitViewCredentialCheck.h"
#include "SplitViewHalfMessage.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QCursor>
#include <QDebug>
#include <QFontMetrics>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

using KXPanZoomController::ImageViewState;
using KXPanZoomController::RenderState;
using KXPanZoomController::Vec2f;

namespace {

SettingsService* settings() {
    return Global::shared()->settingsService;
}

DisplayData currentDisplay() {
    const DisplayService* displays = Global::shared()->displayService;
    return displays ? displays->getCurrentDisplay() : DisplayData();
}

QPointF anchorOf(const RenderState& state) {
    return QPointF(state.anchorViewPos.x, state.anchorViewPos.y);
}

// Sets the zoom slider's range and value as code, without its valueChanged reaching the view.
class SilentSlider {
public:
    explicit SilentSlider(ZoomSlider* slider)
        : slider(slider)
        , wasBlocked(slider->blockSignals(true)) {}
    ~SilentSlider() { slider->blockSignals(wasBlocked); }
    SilentSlider(const SilentSlider&) = delete;
    SilentSlider& operator=(const SilentSlider&) = delete;

private:
    ZoomSlider* slider;
    bool wasBlocked;
};

} // namespace

SplitView::SplitView(KXView* parent)
    : KXView(parent)
    , previewCache(previewCacheSize) {
    imageLoader = new ImageLoader(this);
    imageProcessor = new ImageProcessor(this);
    credentialPool = new QThreadPool(this);
    credentialPool->setMaxThreadCount(1);
    Global::shared()->registerWorkerPool(credentialPool);
    throttleTimer = new QTimer(this);
    throttleTimer->setInterval(throttleMilliseconds);
    throttleTimer->setSingleShot(false);

    setupUi();
    setupConnectors();
    setupProfileDropdown();
    setInteractionEnabled(false);
}

SplitView::~SplitView() {
    delete viewState;
    viewState = nullptr;
    previewCache.clear();
}

void SplitView::setupUi() {
    const AppConfig* config = AppConfig::shared();
    const AppStrings::Panels::SplitView& texts = config->strings.panels.splitView;

    originalLabel = new KXLabel(texts.originalImageLabel, this);
    originalLabel->setFont(style()->fonts[3]);
    originalLabel->setLineBreakMode(KXLabel::WordWrap);

    KXTextInputControl::Options fieldOptions;
    // Empty but not null, so that the style's placeholder is not shown either.
    fieldOptions.placeholderText = QString(0, QChar());
    fieldOptions.backgroundColor = QColor(0xEE, 0xEE, 0xEE);
    inputProfileField = new KXTextInputControl(fieldOptions, this);
    inputProfileField->setEnabled(false);

    previewLabel = new KXLabel(texts.previewImageLabel, this);
    previewLabel->setFont(style()->fonts[3]);
    previewLabel->setLineBreakMode(KXLabel::WordWrap);

    outputProfileDropdown = new KXDropdown(KXDropdown::DropdownStyle(-1), this);
    outputProfileDropdown->setPopupMaxHeight(config->dropdownPopupMaxHeight);
    outputProfileDropdown->setContentMode(KXDropdown::TruncateFitWidest);
    outputProfileDropdown->setTooltipsEnabled(true);
    outputProfileDropdown->setPopupMaxWidth(config->dropdownPopupMaxWidth);

    halvesStack = new QStackedWidget;
    halvesStack->setStyleSheet(QStringLiteral("background: transparent;"));
    // The page places the halves itself (layoutHalves), so that both always have the very same size.
    auto* page = new QWidget;
    originalView = new SplitViewImageView(true, page);
    previewView = new SplitViewImageView(false, page);
    halvesStack->addWidget(page);
    halvesHost = new KXWidgetView(halvesStack, this);
    originalMessage = new SplitViewHalfMessage(originalView);
    previewMessage = new SplitViewHalfMessage(previewView);

    fitButton = new KXButton(texts.fitToWindowButton, KXButton::Secondary, this);

    zoomSlider = new ZoomSlider(this);
    zoomSlider->setRange(100, 999);
    zoomSlider->setValue(100);
}

void SplitView::setupConnectors() {
    const Global* global = Global::shared();
    if (global->displayService)
        connect(global->displayService, &DisplayService::displayChanged, this, &SplitView::onDisplayChanged);
    connect(imageLoader, &ImageLoader::imageReady, this, &SplitView::onImageLoaded);
    connect(imageLoader, &ImageLoader::imageLoadFailed, this, &SplitView::onImageLoadFailed);
    connect(imageProcessor, &ImageProcessor::originalReady, this, &SplitView::onOriginalProcessed);
    connect(imageProcessor, &ImageProcessor::previewReady, this, &SplitView::onPreviewProcessed);
    connect(imageProcessor, &ImageProcessor::imageProcessFailed, this, &SplitView::onImageProcessFailed);
    connect(fitButton, &KXButton::clicked, this, &SplitView::fitToWindow);
    connect(zoomSlider, &ZoomSlider::valueChanged, this, &SplitView::adjustZoom);
    for (SplitViewImageView* half : {originalView, previewView})
        connect(half, &SplitViewImageView::pannedBy, this, &SplitView::onPanned);
    for (SplitViewImageView* half : {originalView, previewView})
        connect(half, &SplitViewImageView::wheelZoom, this, &SplitView::onWheelZoom);
    for (SplitViewImageView* half : {originalView, previewView})
        connect(half, &SplitViewImageView::updatePointSamplers, this, &SplitView::updatePointSamplers);
    for (SplitViewImageView* half : {originalView, previewView})
        connect(half, &SplitViewImageView::samplerMoved, this, &SplitView::onSamplerMoved);
    for (SplitViewImageView* half : {originalView, previewView}) {
        connect(half, &SplitViewImageView::dragStarted, this, &SplitView::onSamplerDragStarted);
        connect(half, &SplitViewImageView::dragFinished, this, &SplitView::onSamplerDragFinished);
    }
    for (SplitViewImageView* half : {originalView, previewView})
        connect(half->textureWidget, &SplitViewTextureWidget::rightClicked, this, &SplitView::onRightClicked);
    connect(outputProfileDropdown, &KXDropdown::itemSelected, this, &SplitView::onOutputProfileSelected);
    connect(throttleTimer, &QTimer::timeout, this, &SplitView::onThrottleTimerFired);
    if (global->samplingManager)
        connect(global->samplingManager, &SamplingManager::sampleReady, this, &SplitView::onSampleReady);
}

void SplitView::setupProfileDropdown() {
    const Global* global = Global::shared();
    if (!global->profileService || !global->settingsService)
        return;
    outputProfileDropdown->setItems(global->profileService->getProfileList(ProfileListType::WithoutOther));
    outputProfileDropdown->setSelectedData(QVariant::fromValue(global->settingsService->previewColorSpace));
}

void SplitView::setMainWindowRef(MainWindow* mainWindow) {
    mainWindowRef = mainWindow;
}

void SplitView::setCieGraphRef(CIEGraphWidget* graph) {
    cieGraphRef = graph;
}

void SplitView::setPreviewSettingsRef(PreviewSettingsWidget* panel) {
    if (previewSettingsRef)
        disconnect(previewSettingsRef, &PreviewSettingsWidget::settingsChanged, this, &SplitView::updatePreview);
    previewSettingsRef = panel;
    if (panel)
        connect(panel, &PreviewSettingsWidget::settingsChanged, this, &SplitView::updatePreview);
}

void SplitView::updateEmptyImageColor() {
    originalView->textureWidget->update();
    previewView->textureWidget->update();
}

void SplitView::setInteractionEnabled(bool enabled) {
    if (enabled == interactionEnabled)
        return;
    interactionEnabled = enabled;
    zoomSlider->setEnabled(enabled);
    fitButton->setEnabled(enabled);
    originalView->pointSampler->setEnabled(enabled);
    previewView->pointSampler->setEnabled(enabled);
}

QSize SplitView::halfSize() const {
    return QSize(std::max(0, (width() - halvesGap) / 2),
                 std::max(0, height() - headerHeight - footerHeight - halvesGap));
}

void SplitView::layoutSubviews() {
    KXView::layoutSubviews();
    const int w = width();
    const int h = height();
    const double hw = w * 0.5;
    const double captionWidth = std::max(0.0, hw - 250);
    originalLabel->setFrame(QRectF(5, 4, captionWidth, 56));
    inputProfileField->setFrame(QRectF(hw - 245, 8, 240, 48));
    previewLabel->setFrame(QRectF(hw + 5, 4, captionWidth, 56));
    outputProfileDropdown->setFrame(QRectF(w - 245, 8, 240, 48));
    const QSizeF button = fitButton->getEffectiveOptimalSize();
    fitButton->setFrame(
        QRectF(1, (h - footerHeight) + (footerHeight - button.height()) * 0.5, button.width(), button.height()));
    zoomSlider->setFrame(QRectF(w - 305, h - 45, 300, 44));
    halvesHost->setFrame(QRectF(0, headerHeight, w, std::max(0, h - headerHeight - footerHeight - halvesGap)));
    layoutHalves();
    if (viewState) {
        const QSize half = halfSize();
        viewState->setViewSize({float(half.width()), float(half.height())});
        updateZoomSliderRange();
        updateAllViewsFromController();
    }
}

void SplitView::layoutHalves() {
    // Both halves get the same whole-pixel size; an odd width leaves the spare pixel in the gap.
    const QSize half = halfSize();
    QWidget* page = originalView->parentWidget();
    page->setGeometry(0, 0, width(), half.height());
    originalView->setGeometry(0, 0, half.width(), half.height());
    previewView->setGeometry(std::max(0, width() - half.width()), 0, half.width(), half.height());
}

QSizeF SplitView::calculateOptimalSize() const {
    return QSizeF(800, 600);
}

Vec2f SplitView::imageSize() const {
    return {float(currentImage.width()), float(currentImage.height())};
}

Vec2f SplitView::leftHalfSize() const {
    return {float(originalView->width()), float(originalView->height())};
}

// The image road.

ImageProcessRequest SplitView::originalRequest() const {
    ImageProcessRequest request;
    request.sourcePath = loadedImagePath;
    request.image = currentImage;
    request.inputProfile = currentProfile;
    request.display = currentDisplay();
    return request;
}

ImageProcessRequest SplitView::previewRequest() const {
    ImageProcessRequest request = originalRequest();
    const SettingsService* s = settings();
    request.targetProfile = s->previewColorSpace;
    request.intent = s->previewIntent;
    request.gamutWarning = s->gamutWarningEnabled;
    request.gamutWarningColor = s->gamutWarningColor;
    return request;
}

QString SplitView::currentPreviewKey() const {
    return ImageProcessTask::cacheKey(previewRequest());
}

void SplitView::requestOriginal() {
    ImageProcessRequest request = originalRequest();
    request.requestId = ++requestCounter;
    pendingOriginalId = request.requestId;
    // The proof is asked for again once the original has arrived.
    pendingPreviewId = 0;
    imageProcessor->requestOriginalProcessing(request);
}

void SplitView::loadImage(QString path, QPixmap placeholder) {
    if (!path.isEmpty() && path == m_currentImagePath && !currentImageFailed) {
        fitToWindow();
        return;
    }
    setInteractionEnabled(false);
    delete viewState;
    viewState = nullptr;
    if (SamplingManager* sampling = Global::shared()->samplingManager)
        sampling->cancelAll();
    // Samples asked for until now belong to the image before.
    sampleFloor = lastSampleRequest;
    ++credentialCheckCounter;
    pendingOriginalId = 0;
    pendingPreviewId = 0;
    currentImageFailed = false;
    originalMessage->hide();
    previewMessage->hide();

    if (path.isEmpty()) {
        m_currentImagePath.clear();
        loadedImagePath.clear();
        currentImage = QImage();
        imageLoaded = false;
        currentImageIsRaw = false;
        previewCache.clear();
        originalView->clear();
        previewView->clear();
        inputProfileField->setText(QString());
        inputProfileField->backingWidget->setToolTip(QString());
        return;
    }

    m_currentImagePath = path;
    imageLoaded = false;
    currentImageIsRaw = false;
    previewCache.clear();
    for (SplitViewImageView* half : {originalView, previewView}) {
        half->pointSampler->hide();
        half->showC2paIcon(false);
        half->clear();
    }
    if (!placeholder.isNull()) {
        const QImage thumbnail = placeholder.toImage();
        const int leftWidth = originalView->width();
        const int rightHeight = previewView->height();
        if (leftWidth > 0 && rightHeight > 0) {
            const ImageViewState fitted({float(thumbnail.width()), float(thumbnail.height())},
                                        {float(leftWidth), float(rightHeight)});
            const RenderState state = fitted.getRenderState();
            originalView->setRenderState(state);
            previewView->setRenderState(state);
        }
        originalView->setImage(thumbnail, QImage(), ProfileData());
        previewView->setImage(thumbnail, QImage(), ProfileData());
    }
    originalView->showActivityIndicator();
    previewView->showActivityIndicator();
    imageLoader->requestImage(path);
}

void SplitView::onImageLoaded(ImageData data) {
    if (data.filePath != m_currentImagePath)
        return;
    if (data.image.isNull()) {
        onImageLoadFailed(data.filePath, AppConfig::shared()->strings.exportProcess.couldNotLoad);
        return;
    }
    loadedImagePath = data.filePath;
    currentImage = data.image;
    currentProfile = data.profile;
    currentImageIsRaw = data.isRaw;
    previewCache.clear();
    originalView->showActivityIndicator();
    delete viewState;
    viewState = new ImageViewState(imageSize(), leftHalfSize());
    viewState->setZoomAnchorMode(KXPanZoomController::StoredAnchor);
    requestOriginal();
}

void SplitView::onImageLoadFailed(QString filePath, QString error) {
    if (filePath != m_currentImagePath)
        return;
    qWarning() << "Failed to load image" << filePath << ":" << error;
    showFailure(error);
}

void SplitView::showFailure(const QString& message) {
    pendingOriginalId = 0;
    pendingPreviewId = 0;
    ++credentialCheckCounter;
    currentImageFailed = true;
    imageLoaded = false;
    setInteractionEnabled(false);
    originalView->hideActivityIndicator();
    previewView->hideActivityIndicator();
    originalView->clear();
    previewView->clear();
    originalMessage->show(message);
    previewMessage->show(message);
    // The field would otherwise still name the profile of the image before.
    showInputProfile(ProfileData());
}

bool SplitView::answersAwaited(const ImageProcessResult& result, qint64 awaitedId) const {
    return awaitedId != 0 && result.requestId == awaitedId && result.sourcePath == m_currentImagePath;
}

void SplitView::onOriginalProcessed(ImageProcessResult result) {
    if (!answersAwaited(result, pendingOriginalId))
        return;
    if (result.originalImage.isNull()) {
        onImageProcessFailed(result.sourcePath, result.requestId);
        return;
    }
    pendingOriginalId = 0;
    originalMessage->hide();
    previewMessage->hide();
    originalView->setImage(result.originalImage, currentImage, result.inputProfile);
    originalView->hideActivityIndicator();
    // The unproofed image stands in on the right, under its spinner, until the proof arrives.
    previewView->setImage(result.originalImage, currentImage, result.inputProfile);
    updateAllViewsFromController();
    startCredentialCheck();
    showInputProfile(result.inputProfile);
    if (cieGraphRef) {
        cieGraphRef->setInputProfile(currentProfile);
        cieGraphRef->setRenderingIntent(settings()->previewIntent);
        cieGraphRef->diagram->hideOverlays = false;
        cieGraphRef->diagram->update();
    }
    updatePreview();
}

void SplitView::showInputProfile(const ProfileData& profile) {
    const QFontMetrics metrics(inputProfileField->backingWidget->font());
    const int available = std::max(0, inputProfileField->width() - 20);
    inputProfileField->setText(metrics.elidedText(profile.description, Qt::ElideRight, available));
    inputProfileField->backingWidget->setToolTip(profile.description);
}

void SplitView::startCredentialCheck() {
    auto* check = new SplitViewCredentialCheck(m_currentImagePath, ++credentialCheckCounter);
    connect(check, &SplitViewCredentialCheck::finished, this, &SplitView::onCredentialCheckFinished);
    credentialPool->start(check);
}

void SplitView::onCredentialCheckFinished(QString path, qint64 checkNumber, bool hasManifest) {
    if (checkNumber != credentialCheckCounter || path != m_currentImagePath)
        return;
    originalView->showC2paIcon(hasManifest);
}

void SplitView::updatePreview() {
    if (currentImage.isNull() || !previewSettingsRef || !mainWindowRef || !viewState)
        return;
    // The original's arrival asks for the proof; asking now would only convert the same image twice.
    if (pendingOriginalId != 0)
        return;
    const SettingsService* s = settings();
    previewView->showC2paIcon(s->contentCredentials.enabled);
    if (cieGraphRef) {
        cieGraphRef->setOutputProfile(s->previewColorSpace);
        cieGraphRef->setRenderingIntent(s->previewIntent);
    }
    ImageProcessRequest request = previewRequest();
    if (const QImage* cached = previewCache.object(ImageProcessTask::cacheKey(request))) {
        // A proof still on its way is no longer wanted.
        pendingPreviewId = 0;
        previewMessage->hide();
        previewView->setImage(*cached, QImage(), ProfileData());
        previewView->hideActivityIndicator();
        setInteractionEnabled(true);
        triggerSamplerUpdate();
        return;
    }
    setInteractionEnabled(false);
    previewView->showActivityIndicator();
    request.requestId = ++requestCounter;
    pendingPreviewId = request.requestId;
    imageProcessor->requestPreviewProcessing(request);
}

void SplitView::onPreviewProcessed(ImageProcessResult result) {
    if (!answersAwaited(result, pendingPreviewId))
        return;
    if (result.previewImage.isNull()) {
        onImageProcessFailed(result.sourcePath, result.requestId);
        return;
    }
    pendingPreviewId = 0;
    previewCache.insert(result.cacheKey, new QImage(result.previewImage), 1);
    previewMessage->hide();
    previewView->setImage(result.previewImage, currentImage, currentProfile);
    previewView->hideActivityIndicator();
    setInteractionEnabled(true);
    if (!imageLoaded) {
        imageLoaded = true;
        if (viewState) {
            viewState->setSizes(imageSize(), leftHalfSize());
            updateZoomSliderRange();
        }
    }
    // Also after a failed proof, which hid the right ring.
    originalView->pointSampler->show();
    previewView->pointSampler->show();
    updateAllViewsFromController();
    triggerSamplerUpdate();
}

void SplitView::onImageProcessFailed(QString sourcePath, qint64 requestId) {
    if (sourcePath != m_currentImagePath || requestId == 0)
        return;
    const QString message = AppConfig::shared()->strings.exportProcess.colorTransformFailed;
    if (requestId == pendingOriginalId) {
        qWarning() << "Failed to process image" << sourcePath;
        showFailure(message);
    } else if (requestId == pendingPreviewId) {
        // The original half is right and stays; the proof half shows why it is empty, never the image unproofed.
        qWarning() << "Failed to process image" << sourcePath;
        pendingPreviewId = 0;
        setInteractionEnabled(false);
        previewView->clear();
        previewMessage->show(message);
    }
}

void SplitView::onEmbedC2paToggled(bool enabled) {
    previewView->showC2paIcon(enabled);
}

void SplitView::onGlobalSettingsChanged() {
    if (!currentImageIsRaw || currentImage.isNull())
        return;
    const ProfileData raw = settings()->defaultRawColorSpace();
    if (currentProfile == raw)
        return;
    // The loaded pixels stay; only the profile they are read in changes.
    currentProfile = raw;
    setInteractionEnabled(false);
    previewCache.clear();
    originalView->showActivityIndicator();
    previewView->showActivityIndicator();
    requestOriginal();
}

void SplitView::onDisplayChanged() {
    if (!imageLoaded)
        return;
    setInteractionEnabled(false);
    previewCache.clear();
    originalView->showActivityIndicator();
    previewView->showActivityIndicator();
    requestOriginal();
}

void SplitView::onOutputProfileSelected(KXDropdownItem* item) {
    if (!item || !item->variant().canConvert<ProfileData>())
        return;
    const ProfileData profile = item->variant().value<ProfileData>();
    SettingsService* s = settings();
    if (profile == s->previewColorSpace)
        return;
    s->previewColorSpace = profile;
    s->save();
    // The panel may reset the intent, which announces itself and so runs updatePreview at once.
    if (previewSettingsRef)
        previewSettingsRef->updateControlsState();
    updatePreview();
}

// Pan and zoom.

void SplitView::updateAllViewsFromController() {
    if (!viewState)
        return;
    const RenderState state = viewState->getRenderState();
    originalView->setRenderState(state);
    previewView->setRenderState(state);
    const QPointF anchor = anchorOf(viewState->getRenderState());
    originalView->movePointSampler(anchor);
    previewView->movePointSampler(anchor);
}

void SplitView::updateZoomSliderRange() {
    if (!viewState)
        return;
    // The lowest scale the state allows is its fit, bounded below. A small image fits above the slider's top: the
    // range then closes at the top instead of turning over.
    constexpr int top = 999;
    const float lowest = std::max(viewState->fitScale, viewState->minScale);
    const int bottom = std::min(qRound(lowest * 100.0f), top);
    const SilentSlider silent(zoomSlider);
    zoomSlider->setRange(bottom, top);
    zoomSlider->setValue(qRound(viewState->scale * 100.0f));
}

void SplitView::fitToWindow() {
    if (!viewState)
        return;
    viewState->setSizes(imageSize(), leftHalfSize());
    updateZoomSliderRange();
    updateAllViewsFromController();
    triggerSamplerUpdate();
}

void SplitView::adjustZoom(int value) {
    if (!viewState || !interactionEnabled)
        return;
    const QPointF cursor = originalView->mapFromGlobal(QCursor::pos());
    viewState->zoom(float(value) / 100.0f / viewState->scale, {float(cursor.x()), float(cursor.y())});
    updateAllViewsFromController();
    if (zoomSlider->value() != value) {
        const SilentSlider silent(zoomSlider);
        zoomSlider->setValue(value);
    }
}

void SplitView::onWheelZoom(float factor, QPointF viewPos) {
    if (!viewState || !interactionEnabled)
        return;
    viewState->zoom(factor, {float(viewPos.x()), float(viewPos.y())});
    updateAllViewsFromController();
    const SilentSlider silent(zoomSlider);
    zoomSlider->setValue(qRound(viewState->scale * 100.0f));
}

void SplitView::onPanned(QPointF viewDelta, QPointF) {
    if (!viewState || !interactionEnabled)
        return;
    // The image follows the mouse.
    viewState->pan({float(-viewDelta.x()), float(-viewDelta.y())});
    updateAllViewsFromController();
}

// The sampling position.

void SplitView::processSamplerUpdate(QPointF pos) {
    if (!interactionEnabled || !viewState)
        return;
    viewState->setAnchor({float(pos.x()), float(pos.y())});
    updateAllViewsFromController();
    triggerSamplerUpdate();
}

void SplitView::onSamplerMoved(QPointF scenePos, SplitViewImageView* source) {
    if (!interactionEnabled)
        return;
    SplitViewImageView* other = source == originalView ? previewView : originalView;
    other->movePointSampler(scenePos);
    pendingSamplerPos = scenePos;
    if (samplerDragging)
        samplerUpdatePending = true;
    else
        processSamplerUpdate(scenePos);
}

void SplitView::onSamplerDragStarted() {
    samplerDragging = true;
    throttleTimer->start();
}

void SplitView::onThrottleTimerFired() {
    if (!samplerUpdatePending)
        return;
    samplerUpdatePending = false;
    processSamplerUpdate(pendingSamplerPos);
}

void SplitView::onSamplerDragFinished() {
    samplerDragging = false;
    throttleTimer->stop();
    // The position the ring was let go at is always applied.
    onThrottleTimerFired();
}

void SplitView::onRightClicked(QPointF viewPos) {
    processSamplerUpdate(viewPos);
}

void SplitView::updatePointSamplers(QPointF) {
    if (!viewState)
        return;
    const QPointF anchor = anchorOf(viewState->getRenderState());
    originalView->movePointSampler(anchor);
    previewView->movePointSampler(anchor);
}

void SplitView::triggerSamplerUpdate() {
    SamplingManager* sampling = Global::shared()->samplingManager;
    if (!viewState || !originalView || !interactionEnabled || !sampling)
        return;
    const SplitViewTextureWidget* texture = originalView->textureWidget;
    const QPointF pixel = texture->convertWidgetPosToSourceImagePos(anchorOf(viewState->getRenderState()));
    // The sampling position is outside the part of the image on view.
    if (pixel.x() < 0)
        return;
    const SettingsService* s = settings();
    SamplingRequest request;
    request.image = texture->sourceImage();
    request.sourceProfile = texture->sourceProfile();
    request.targetProfile = s->previewColorSpace;
    request.intent = s->previewIntent;
    request.display = currentDisplay();
    request.x = qRound(pixel.x());
    request.y = qRound(pixel.y());
    lastSampleRequest = sampling->requestSample(request);
}

void SplitView::onSampleReady(SamplingResult result) {
    // Samples arrive in the order they finish: one older than the newest seen, or asked for before the image
    // changed, would move the markers back to where the point was.
    if (result.requestId <= sampleFloor || result.requestId <= newestSampleSeen)
        return;
    newestSampleSeen = result.requestId;
    if (!cieGraphRef)
        return;
    cieGraphRef->originalPixelRead(float(result.sourceXyY.x), float(result.sourceXyY.y), float(result.sourceXyY.Y));
    cieGraphRef->previewPixelRead(float(result.targetXyY.x), float(result.targetXyY.y), float(result.targetXyY.Y));
}
