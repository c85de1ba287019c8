#include "SplitView.h"

#include "AppConfig.h"
#include "CIEGraphWidget.h"
#include "Global.h"
#include "KXButton.h"
#include "KXDropdown.h"
#include "KXDropdownItem.h"
#include "KXLabel.h"
#include "KXTextInputControl.h"
#include "KXWidgetView.h"
#include "PointSampler.h"
#include "PreviewSettingsWidget.h"
#include "ProfileService.h"
#include "SettingsService.h"
#include "SplitViewHalfMessage.h"
#include "SplitViewImageView.h"
#include "SplitViewTextureWidget.h"
#include "ZoomSlider.h"
#include "svgwidget.h"

#include <QCursor>
#include <QFontMetrics>
#include <QStackedWidget>

#include <algorithm>

using KXPanZoomController::ImageViewState;
using KXPanZoomController::RenderState;
using KXPanZoomController::Vec2f;

namespace {

SettingsService* settings() {
    return Global::shared()->settingsService;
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
    : KXView(parent) {
    m_pipeline = new PreviewPipeline(this);

    setupUi();
    setupConnectors();
    setupProfileDropdown();
    setInteractionEnabled(false);
}

// The pipeline is a Qt child: it goes with the view, dropping queued work and waiting for running tasks.
SplitView::~SplitView() = default;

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

    const PreviewPipeline* road = m_pipeline;
    connect(road, &PreviewPipeline::stageChanged, this, &SplitView::onStageChanged);
    connect(road, &PreviewPipeline::imageArrived, this, &SplitView::onImageArrived);
    connect(road, &PreviewPipeline::reconverting, this, &SplitView::onReconverting);
    connect(road, &PreviewPipeline::originalReady, this, &SplitView::onOriginalShown);
    connect(road, &PreviewPipeline::previewPending, this, &SplitView::onPreviewAwaited);
    connect(road, &PreviewPipeline::previewReady, this, &SplitView::onPreviewShown);
    connect(road, &PreviewPipeline::failed, this, &SplitView::onFailed);
    connect(road, &PreviewPipeline::previewFailed, this, &SplitView::onPreviewFailed);
    connect(road, &PreviewPipeline::credentialsChecked, this, &SplitView::onCredentialsChecked);
    connect(road, &PreviewPipeline::sampleReady, this, &SplitView::onSampleTaken);
    connect(road, &PreviewPipeline::samplerPositionDue, this, &SplitView::processSamplerUpdate);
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
    wantPreviewsOnceWired();
}

void SplitView::setCieGraphRef(CIEGraphWidget* graph) {
    cieGraphRef = graph;
}

void SplitView::setPreviewSettingsRef(PreviewSettingsWidget* panel) {
    previewSettingsRef = panel;
    wantPreviewsOnceWired();
}

void SplitView::wantPreviewsOnceWired() {
    m_pipeline->setPreviewsWanted(mainWindowRef && previewSettingsRef);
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

double SplitView::imagePixelScale() const {
    const double ratio = originalView ? originalView->devicePixelRatioF() : 1.0;
    return ratio >= 1.0 ? ratio : 1.0;
}

Vec2f SplitView::imageSize() const {
    // In the screen's logical pixels: at a scale of 1 each image pixel lands on one device pixel.
    const QImage& image = m_pipeline->image();
    const double scale = imagePixelScale();
    return {float(image.width() / scale), float(image.height() / scale)};
}

Vec2f SplitView::leftHalfSize() const {
    return {float(originalView->width()), float(originalView->height())};
}

// What the user asks for.

void SplitView::loadImage(QString path, QPixmap placeholder) {
    if (!path.isEmpty() && path == m_pipeline->currentPath() && m_pipeline->stage() != PreviewPipeline::Stage::Failed) {
        fitToWindow();
        return;
    }
    viewState.reset();
    m_pipeline->select(path);
    originalMessage->hide();
    previewMessage->hide();

    if (path.isEmpty()) {
        originalView->clear();
        previewView->clear();
        inputProfileField->setText(QString());
        inputProfileField->backingWidget->setToolTip(QString());
        return;
    }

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
            const double scale = imagePixelScale();
            const ImageViewState fitted({float(thumbnail.width() / scale), float(thumbnail.height() / scale)},
                                        {float(leftWidth), float(rightHeight)});
            const RenderState state = fitted.getRenderState();
            for (SplitViewImageView* half : {originalView, previewView}) {
                half->textureWidget->setImagePixelScale(scale);
                half->setRenderState(state);
            }
        }
        originalView->setImage(thumbnail, QImage(), ProfileData());
        previewView->setImage(thumbnail, QImage(), ProfileData());
    }
    originalView->showActivityIndicator();
    previewView->showActivityIndicator();
}

void SplitView::updatePreview() {
    m_pipeline->updatePreview();
}

void SplitView::onGlobalSettingsChanged() {
    m_pipeline->followRawWorkingSpace();
}

void SplitView::onDisplayChanged() {
    m_pipeline->onDisplayChanged();
}

void SplitView::onOutputProfileSelected(KXDropdownItem* item) {
    if (!item || !item->variant().canConvert<ProfileData>())
        return;
    const ProfileData profile = item->variant().value<ProfileData>();
    SettingsService* s = settings();
    if (profile == s->previewColorSpace)
        return;
    s->previewColorSpace = profile;
    // Saving announces the change, and the pipeline asks for the proof. The panel may then reset the intent,
    // which is saved and announced in turn.
    s->save();
    if (previewSettingsRef)
        previewSettingsRef->updateControlsState();
}

void SplitView::onEmbedC2paToggled(bool enabled) {
    previewView->showC2paIcon(enabled);
}

// The services' results go to the pipeline, which decides whether they are still wanted.

void SplitView::onImageLoaded(ImageData data) {
    m_pipeline->onImageLoaded(data);
}

void SplitView::onImageLoadFailed(QString filePath, QString error) {
    m_pipeline->onImageLoadFailed(filePath, error);
}

void SplitView::onOriginalProcessed(ImageProcessResult result) {
    m_pipeline->onOriginalProcessed(result);
}

void SplitView::onPreviewProcessed(ImageProcessResult result) {
    m_pipeline->onPreviewProcessed(result);
}

void SplitView::onImageProcessFailed(QString sourcePath, qint64 requestId) {
    m_pipeline->onImageProcessFailed(sourcePath, requestId);
}

void SplitView::onSampleReady(SamplingResult result) {
    m_pipeline->onSampleReady(result);
}

// What the pipeline announces.

void SplitView::onStageChanged(PreviewPipeline::Stage stage) {
    setInteractionEnabled(stage == PreviewPipeline::Stage::Shown);
    if (currentImageFailed() != failedShown) {
        failedShown = currentImageFailed();
        emit currentImageFailedChanged(failedShown);
    }
}

void SplitView::onImageArrived() {
    originalView->showActivityIndicator();
    viewState.emplace(imageSize(), leftHalfSize());
    viewState->setZoomAnchorMode(KXPanZoomController::StoredAnchor);
}

void SplitView::onReconverting() {
    originalView->showActivityIndicator();
    previewView->showActivityIndicator();
}

void SplitView::onOriginalShown(const QImage& original, const ProfileData& inputProfile) {
    const QImage& source = m_pipeline->image();
    originalMessage->hide();
    previewMessage->hide();
    originalView->setImage(original, source, inputProfile);
    originalView->hideActivityIndicator();
    // The unproofed image stands in on the right, under its spinner, until the proof arrives.
    previewView->setImage(original, source, inputProfile);
    updateAllViewsFromController();
    showInputProfile(m_pipeline->profile());
    if (cieGraphRef) {
        cieGraphRef->setInputProfile(m_pipeline->profile());
        cieGraphRef->setRenderingIntent(settings()->previewIntent);
        cieGraphRef->diagram->hideOverlays = false;
        cieGraphRef->diagram->update();
    }
}

void SplitView::followPreviewSettings() {
    const SettingsService* s = settings();
    previewView->showC2paIcon(s->contentCredentials.enabled);
    if (cieGraphRef) {
        cieGraphRef->setOutputProfile(s->previewColorSpace);
        cieGraphRef->setRenderingIntent(s->previewIntent);
    }
}

void SplitView::onPreviewAwaited() {
    followPreviewSettings();
    previewView->showActivityIndicator();
}

void SplitView::onPreviewShown(const QImage& preview, bool fromCache, bool firstOfImage) {
    if (fromCache)
        followPreviewSettings();
    previewMessage->hide();
    if (fromCache) {
        // A cached proof holds no source image: sampling reads the left half's.
        previewView->setImage(preview, QImage(), ProfileData());
    } else {
        previewView->setImage(preview, m_pipeline->image(), m_pipeline->profile());
    }
    previewView->hideActivityIndicator();
    if (firstOfImage && viewState) {
        viewState->setSizes(imageSize(), leftHalfSize());
        updateZoomSliderRange();
    }
    // Also after a failed proof, which hid the right ring.
    originalView->pointSampler->show();
    previewView->pointSampler->show();
    if (!fromCache)
        updateAllViewsFromController();
    triggerSamplerUpdate();
}

void SplitView::onFailed(const QString& message) {
    originalView->hideActivityIndicator();
    previewView->hideActivityIndicator();
    originalView->clear();
    previewView->clear();
    originalMessage->show(message);
    previewMessage->show(message);
    // The field would otherwise still name the profile of the image before, and the graph show its gamut and
    // samples as if they were this file's.
    showInputProfile(ProfileData());
    if (cieGraphRef)
        cieGraphRef->clearImage();
}

void SplitView::onPreviewFailed(const QString& message) {
    previewView->clear();
    previewMessage->show(message);
}

void SplitView::onCredentialsChecked(bool hasManifest) {
    originalView->showC2paIcon(hasManifest);
}

void SplitView::onSampleTaken(const SamplingResult& result) {
    // A sample of the image before, arriving after this one failed, is not this file's.
    if (!cieGraphRef || currentImageFailed())
        return;
    cieGraphRef->originalPixelRead(float(result.sourceXyY.x), float(result.sourceXyY.y), float(result.sourceXyY.Y));
    cieGraphRef->previewPixelRead(float(result.targetXyY.x), float(result.targetXyY.y), float(result.targetXyY.Y));
}

void SplitView::showInputProfile(const ProfileData& profile) {
    const QFontMetrics metrics(inputProfileField->backingWidget->font());
    const int available = std::max(0, inputProfileField->width() - 20);
    inputProfileField->setText(metrics.elidedText(profile.description, Qt::ElideRight, available));
    inputProfileField->backingWidget->setToolTip(profile.description);
}

// Pan and zoom.

void SplitView::updateAllViewsFromController() {
    if (!viewState)
        return;
    const RenderState state = viewState->getRenderState();
    for (SplitViewImageView* half : {originalView, previewView}) {
        half->textureWidget->setImagePixelScale(imagePixelScale());
        half->setRenderState(state);
    }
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
    m_pipeline->samplerThrottle()->moved(scenePos);
}

void SplitView::onSamplerDragStarted() {
    m_pipeline->samplerThrottle()->dragStarted();
}

void SplitView::onThrottleTimerFired() {
    m_pipeline->samplerThrottle()->tick();
}

void SplitView::onSamplerDragFinished() {
    m_pipeline->samplerThrottle()->dragFinished();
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
    if (!viewState || !originalView || !interactionEnabled)
        return;
    const SplitViewTextureWidget* texture = originalView->textureWidget;
    const QPointF pixel = texture->convertWidgetPosToSourceImagePos(anchorOf(viewState->getRenderState()));
    // The sampling position is outside the part of the image on view.
    if (pixel.x() < 0)
        return;
    m_pipeline->requestSample(texture->sourceImage(), texture->sourceProfile(),
                              QPoint(qRound(pixel.x()), qRound(pixel.y())));
}
