#pragma once

#include "ImageData.h"
#include "ImageProcessRequest.h"
#include "ImageProcessResult.h"
#include "KXPanZoomController.h"
#include "KXView.h"
#include "ProfileData.h"
#include "SamplingResult.h"

#include <QCache>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>

class CIEGraphWidget;
class ImageLoader;
class ImageProcessor;
class KXButton;
class KXDropdown;
class KXDropdownItem;
class KXLabel;
class KXTextInputControl;
class KXWidgetView;
class MainWindow;
class PreviewSettingsWidget;
class QStackedWidget;
class QThreadPool;
class QTimer;
class SplitViewHalfMessage;
class SplitViewImageView;
class ZoomSlider;

// The two halves of the preview: the selected image as its file holds it (left) and proofed through the chosen
// output profile with the preview intent and, when enabled, the gamut warning (right), under the captions, the
// source-profile field and the output-profile drop-down, above the fit button and the zoom slider.
//
// It drives the image road on the GUI thread: the loader reads the image, the processor converts the original half
// and then the proofed half, the last four proofs of the image are cached. Every processing request is numbered,
// and a result or failure is taken only when it carries the newest number and the path of the image shown; samples
// older than the newest one seen are dropped. One pan/zoom state and one sampling position are shared by both
// halves; while a sampling ring is dragged, the state and the samples change at most once per 50 ms.
class SplitView : public KXView {
    Q_OBJECT

public:
    static constexpr int throttleMilliseconds = 50;
    static constexpr int previewCacheSize = 4;
    static constexpr int headerHeight = 68;
    static constexpr int footerHeight = 46;
    static constexpr int halvesGap = 8;

    explicit SplitView(KXView* parent = nullptr);
    ~SplitView() override;

    // Previews are requested only once the main window has handed itself over; it is never dereferenced here.
    void setMainWindowRef(MainWindow* mainWindow);
    void setCieGraphRef(CIEGraphWidget* graph);
    // Connects the panel's settingsChanged to updatePreview.
    void setPreviewSettingsRef(PreviewSettingsWidget* settings);

    // The path last asked for: the image shown or being loaded; empty when the view is empty.
    QString currentImagePath() const { return m_currentImagePath; }
    // Repaints both halves, which read the background colour from the settings at every paint.
    void updateEmptyImageColor();

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    // The size both halves and the pan/zoom state share: half the width left beside the gap, the height between
    // header and footer.
    QSize halfSize() const;

    // What the view is doing, for the main window's export panel and for tests.
    bool isImageLoaded() const { return imageLoaded; }
    bool isInteractionEnabled() const { return interactionEnabled; }
    qint64 lastRequestId() const { return requestCounter; }
    bool isOriginalPending() const { return pendingOriginalId != 0; }
    bool isPreviewPending() const { return pendingPreviewId != 0; }
    qint64 lastSampleRequestId() const { return lastSampleRequest; }
    const KXPanZoomController::ImageViewState* panZoomState() const { return viewState; }
    bool hasCachedPreview(const QString& key) const { return previewCache.contains(key); }
    int cachedPreviewCount() const { return previewCache.count(); }
    // The key under which the proof for the current settings is cached.
    QString currentPreviewKey() const;
    const QImage& loadedImage() const { return currentImage; }
    const ProfileData& loadedProfile() const { return currentProfile; }

    KXLabel* originalLabel = nullptr;
    KXTextInputControl* inputProfileField = nullptr;
    KXLabel* previewLabel = nullptr;
    KXDropdown* outputProfileDropdown = nullptr;
    QStackedWidget* halvesStack = nullptr;
    KXWidgetView* halvesHost = nullptr;
    SplitViewImageView* originalView = nullptr;
    SplitViewImageView* previewView = nullptr;
    // Why a half is empty after a failure, over that half.
    SplitViewHalfMessage* originalMessage = nullptr;
    SplitViewHalfMessage* previewMessage = nullptr;
    KXButton* fitButton = nullptr;
    ZoomSlider* zoomSlider = nullptr;
    ImageLoader* imageLoader = nullptr;
    ImageProcessor* imageProcessor = nullptr;
    // Reads opened files for content credentials, off the GUI thread: a large or hostile file never stalls it.
    QThreadPool* credentialPool = nullptr;
    QTimer* throttleTimer = nullptr;

public slots:
    void loadImage(QString imageRawPath, QPixmap placeholder);
    void onEmbedC2paToggled(bool enabled);
    void onGlobalSettingsChanged();
    void onDisplayChanged();
    void updatePreview();
    void onImageLoaded(ImageData data);
    void onImageLoadFailed(QString filePath, QString error);
    void onOriginalProcessed(ImageProcessResult result);
    void onPreviewProcessed(ImageProcessResult result);
    void onImageProcessFailed(QString sourcePath, qint64 requestId);
    void onSampleReady(SamplingResult result);
    void adjustZoom(int value);
    void fitToWindow();
    void updatePointSamplers(QPointF scenePos);
    void onSamplerMoved(QPointF scenePos, SplitViewImageView* source);
    void onSamplerDragStarted();
    void onSamplerDragFinished();
    void onThrottleTimerFired();
    void onOutputProfileSelected(KXDropdownItem* item);
    void onPanned(QPointF viewDelta, QPointF viewPos);
    void onWheelZoom(float factor, QPointF viewPos);
    void onRightClicked(QPointF viewPos);

private slots:
    void onCredentialCheckFinished(QString path, qint64 checkNumber, bool hasManifest);

private:
    void setupUi();
    void setupConnectors();
    void setupProfileDropdown();
    void setInteractionEnabled(bool enabled);
    void layoutHalves();

    ImageProcessRequest originalRequest() const;
    ImageProcessRequest previewRequest() const;
    void requestOriginal();
    // The result answers the request of its kind still awaited, for the image shown.
    bool answersAwaited(const ImageProcessResult& result, qint64 awaitedId) const;
    void startCredentialCheck();
    // The image shown could not be read or converted: both halves empty, each with the reason.
    void showFailure(const QString& message);
    KXPanZoomController::Vec2f imageSize() const;
    KXPanZoomController::Vec2f leftHalfSize() const;

    void updateAllViewsFromController();
    void updateZoomSliderRange();
    void processSamplerUpdate(QPointF pos);
    void triggerSamplerUpdate();
    void showInputProfile(const ProfileData& profile);

    QString m_currentImagePath;
    QString loadedImagePath;
    QImage currentImage;
    ProfileData currentProfile;
    bool imageLoaded = false;
    bool currentImageIsRaw = false;
    // The load or the original conversion of the current path failed: selecting it again tries anew.
    bool currentImageFailed = false;
    QCache<QString, QImage> previewCache;
    qint64 requestCounter = 0;
    // The numbers of the original and of the proofed conversion still awaited (0: none). A newer request of a kind
    // replaces the older one; an original request also drops the awaited proof, which its arrival asks for anew.
    qint64 pendingOriginalId = 0;
    qint64 pendingPreviewId = 0;
    bool interactionEnabled = true;
    bool samplerDragging = false;
    bool samplerUpdatePending = false;
    QPointF pendingSamplerPos;
    // Numbers of the sampling requests: the last one sent, the newest result passed on, and the last one sent
    // before the image changed (results up to it belong to another image).
    qint64 lastSampleRequest = 0;
    qint64 newestSampleSeen = 0;
    qint64 sampleFloor = 0;
    // Only the newest content-credential check counts.
    qint64 credentialCheckCounter = 0;
    KXPanZoomController::ImageViewState* viewState = nullptr;
    MainWindow* mainWindowRef = nullptr;
    CIEGraphWidget* cieGraphRef = nullptr;
    PreviewSettingsWidget* previewSettingsRef = nullptr;
};
