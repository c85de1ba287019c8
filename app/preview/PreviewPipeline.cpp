#include "PreviewPipeline.h"

#include "AppConfig.h"
#include "DisplayService.h"
#include "Global.h"
#include "ImageLoader.h"
#include "ImageProcessTask.h"
#include "ImageProcessor.h"
#include "ProcessMemory.h"
#include "SamplerThrottle.h"
#include "SamplingManager.h"
#include "SamplingRequest.h"
#include "SettingsService.h"
#include "SplitViewCredentialCheck.h"

#include <QDebug>
#include <QThreadPool>

namespace {

SettingsService* settings() {
    return Global::shared()->settingsService;
}

DisplayData currentDisplay() {
    const DisplayService* displays = Global::shared()->displayService;
    return displays ? displays->getCurrentDisplay() : DisplayData();
}

} // namespace

PreviewPipeline::PreviewPipeline(QObject* parent)
    : QObject(parent)
    , previewCache(previewCacheSize) {
    loader = new ImageLoader(this);
    processor = new ImageProcessor(this);
    credentials = new QThreadPool(this);
    credentials->setMaxThreadCount(1);
    Global::shared()->registerWorkerPool(credentials);
    throttle = new SamplerThrottle(this);

    const Global* global = Global::shared();
    if (global->displayService)
        connect(global->displayService, &DisplayService::displayChanged, this, &PreviewPipeline::onDisplayChanged);
    connect(loader, &ImageLoader::imageReady, this, &PreviewPipeline::onImageLoaded);
    connect(loader, &ImageLoader::imageLoadFailed, this, &PreviewPipeline::onImageLoadFailed);
    connect(processor, &ImageProcessor::originalReady, this, &PreviewPipeline::onOriginalProcessed);
    connect(processor, &ImageProcessor::previewReady, this, &PreviewPipeline::onPreviewProcessed);
    connect(processor, &ImageProcessor::imageProcessFailed, this, &PreviewPipeline::onImageProcessFailed);
    connect(throttle, &SamplerThrottle::positionDue, this, &PreviewPipeline::samplerPositionDue);
    if (global->samplingManager)
        connect(global->samplingManager, &SamplingManager::sampleReady, this, &PreviewPipeline::onSampleReady);
    if (global->settingsService)
        connect(global->settingsService, &SettingsService::changed, this, &PreviewPipeline::onSettingsChanged);
}

PreviewPipeline::~PreviewPipeline() {
    previewCache.clear();
    // A check that does not end soon is left to the registry: closing the window is never held for good.
    Global::shared()->retireWorkerPool(credentials);
}

void PreviewPipeline::setStage(Stage stage) {
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChanged(stage);
}

void PreviewPipeline::setPreviewsWanted(bool wanted) {
    previewsWanted = wanted;
}

ImageProcessRequest PreviewPipeline::originalRequest() const {
    ImageProcessRequest request;
    request.sourcePath = loadedPath;
    request.image = m_image;
    request.inputProfile = m_profile;
    request.display = currentDisplay();
    return request;
}

ImageProcessRequest PreviewPipeline::previewRequest() const {
    ImageProcessRequest request = originalRequest();
    if (const SettingsService* s = settings()) {
        request.targetProfile = s->previewColorSpace;
        request.intent = s->previewIntent;
        request.gamutWarning = s->gamutWarningEnabled;
        request.gamutWarningColor = s->gamutWarningColor;
    }
    return request;
}

QString PreviewPipeline::previewKey() const {
    return ImageProcessTask::cacheKey(previewRequest());
}

void PreviewPipeline::requestOriginal() {
    ImageProcessRequest request = originalRequest();
    request.requestId = ++requestCounter;
    awaitedOriginal = request.requestId;
    // The proof is asked for again once the original has arrived.
    awaitedPreview = 0;
    previewInView.clear();
    setStage(Stage::OriginalPending);
    processor->requestOriginalProcessing(request);
}

bool PreviewPipeline::answersAwaited(const ImageProcessResult& result, qint64 awaitedId) const {
    return awaitedId != 0 && result.requestId == awaitedId && result.sourcePath == m_currentPath;
}

void PreviewPipeline::select(const QString& path) {
    if (SamplingManager* sampling = Global::shared()->samplingManager)
        sampling->cancelAll();
    // Samples asked for until now belong to the image before.
    sampleFloor = lastSampleRequest;
    ++credentialCheckCounter;
    awaitedOriginal = 0;
    awaitedPreview = 0;
    m_currentPath = path;
    loadedPath.clear();
    m_image = QImage();
    m_profile = ProfileData();
    m_isRaw = false;
    imageShown = false;
    previewCache.clear();
    previewInView.clear();
    if (path.isEmpty()) {
        setStage(Stage::Empty);
        return;
    }
    setStage(Stage::Loading);
    loader->requestImage(path);
}

void PreviewPipeline::onImageLoaded(ImageData data) {
    if (data.filePath != m_currentPath)
        return;
    if (data.image.isNull()) {
        onImageLoadFailed(data.filePath, AppConfig::shared()->strings.exportProcess.couldNotLoad);
        return;
    }
    loadedPath = data.filePath;
    m_image = data.image;
    m_profile = data.profile;
    m_isRaw = data.isRaw;
    previewCache.clear();
    emit imageArrived();
    requestOriginal();
}

void PreviewPipeline::onImageLoadFailed(QString filePath, QString error) {
    if (filePath != m_currentPath)
        return;
    qWarning() << "Failed to load image" << filePath << ":" << error;
    fail(error);
}

void PreviewPipeline::fail(const QString& message) {
    awaitedOriginal = 0;
    awaitedPreview = 0;
    ++credentialCheckCounter;
    imageShown = false;
    previewInView.clear();
    setStage(Stage::Failed);
    emit failed(message);
}

void PreviewPipeline::onOriginalProcessed(ImageProcessResult result) {
    if (!answersAwaited(result, awaitedOriginal))
        return;
    if (result.originalImage.isNull()) {
        onImageProcessFailed(result.sourcePath, result.requestId);
        return;
    }
    awaitedOriginal = 0;
    setStage(Stage::PreviewPending);
    emit originalReady(result.originalImage, result.inputProfile);
    startCredentialCheck();
    updatePreview();
}

void PreviewPipeline::updatePreview() {
    // Before an original half is shown there is nothing to proof against; after a failure nothing is shown.
    if (!previewsWanted ||
        (m_stage != Stage::PreviewPending && m_stage != Stage::Shown && m_stage != Stage::PreviewFailed))
        return;
    ImageProcessRequest request = previewRequest();
    const QString key = ImageProcessTask::cacheKey(request);
    previewInView = key;
    if (const QImage* cached = previewCache.object(key)) {
        // A proof still on its way is no longer wanted.
        awaitedPreview = 0;
        setStage(Stage::Shown);
        emit previewReady(*cached, true, false);
        return;
    }
    request.requestId = ++requestCounter;
    awaitedPreview = request.requestId;
    setStage(Stage::PreviewPending);
    emit previewPending();
    processor->requestPreviewProcessing(request);
}

void PreviewPipeline::onPreviewProcessed(ImageProcessResult result) {
    if (!answersAwaited(result, awaitedPreview))
        return;
    if (result.previewImage.isNull()) {
        onImageProcessFailed(result.sourcePath, result.requestId);
        return;
    }
    awaitedPreview = 0;
    previewCache.insert(result.cacheKey, new QImage(result.previewImage), 1);
    previewInView = result.cacheKey;
    const bool first = !imageShown;
    imageShown = true;
    setStage(Stage::Shown);
    emit previewReady(result.previewImage, false, first);
    // The picture before this one, its halves and the tasks' bands are freed by now: what the arenas keep of them
    // goes back to the system, off this thread, so that the new picture's first paint does not wait for it.
    if (first)
        QThreadPool::globalInstance()->start(&ProcessMemory::giveBack);
}

void PreviewPipeline::onImageProcessFailed(QString sourcePath, qint64 requestId) {
    if (sourcePath != m_currentPath || requestId == 0)
        return;
    const QString message = AppConfig::shared()->strings.exportProcess.colorTransformFailed;
    if (requestId == awaitedOriginal) {
        qWarning() << "Failed to process image" << sourcePath;
        fail(message);
    } else if (requestId == awaitedPreview) {
        // The original half is right and stays; the proofed half says why it is empty, never shows it unproofed.
        qWarning() << "Failed to process image" << sourcePath;
        awaitedPreview = 0;
        setStage(Stage::PreviewFailed);
        emit previewFailed(message);
    }
}

void PreviewPipeline::onDisplayChanged() {
    // Once the image is in, every conversion of it asked for until now was made for the display before, also one
    // still under way; while it loads, the original will be asked for on the new display anyway.
    if (m_stage != Stage::OriginalPending && m_stage != Stage::PreviewPending && m_stage != Stage::Shown &&
        m_stage != Stage::PreviewFailed)
        return;
    previewCache.clear();
    emit reconverting();
    requestOriginal();
}

void PreviewPipeline::followRawWorkingSpace() {
    const SettingsService* s = settings();
    if (!s || !m_isRaw || m_image.isNull())
        return;
    const ProfileData raw = s->defaultRawColorSpace();
    if (m_profile == raw)
        return;
    // The loaded pixels stay; only the profile they are read in changes.
    m_profile = raw;
    previewCache.clear();
    emit reconverting();
    requestOriginal();
}

void PreviewPipeline::onSettingsChanged() {
    followRawWorkingSpace();
    // Only a setting that changes the proof asks for another: saving the export folder converts nothing.
    if (previewKey() != previewInView)
        updatePreview();
}

void PreviewPipeline::startCredentialCheck() {
    auto* check = new SplitViewCredentialCheck(m_currentPath, ++credentialCheckCounter);
    connect(check, &SplitViewCredentialCheck::finished, this, &PreviewPipeline::onCredentialCheckFinished);
    credentials->start(check);
}

void PreviewPipeline::onCredentialCheckFinished(QString path, qint64 checkNumber, bool hasManifest) {
    if (checkNumber != credentialCheckCounter || path != m_currentPath)
        return;
    emit credentialsChecked(hasManifest);
}

void PreviewPipeline::requestSample(const QImage& image, const ProfileData& profile, QPoint pixel) {
    SamplingManager* sampling = Global::shared()->samplingManager;
    const SettingsService* s = settings();
    if (!sampling || !s)
        return;
    SamplingRequest request;
    request.image = image;
    request.sourceProfile = profile;
    request.targetProfile = s->previewColorSpace;
    request.intent = s->previewIntent;
    request.display = currentDisplay();
    request.x = pixel.x();
    request.y = pixel.y();
    lastSampleRequest = sampling->requestSample(request);
}

void PreviewPipeline::onSampleReady(SamplingResult result) {
    // Samples arrive in the order they finish: one older than the newest seen, or asked for before the image
    // changed, would move the markers back to where the point was.
    if (result.requestId <= sampleFloor || result.requestId <= newestSampleSeen)
        return;
    newestSampleSeen = result.requestId;
    emit sampleReady(result);
}
