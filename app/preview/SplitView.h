#pragma once

#include "ImageData.h"
#include "ImageProcessResult.h"
#include "KXPanZoomController.h"
#include "KXView.h"
#include "PreviewPipeline.h"
#include "ProfileData.h"
#include "SamplerThrottle.h"
#include "SamplingResult.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>

class CIEGraphWidget;
class KXButton;
class KXDropdown;
class KXDropdownItem;
class KXLabel;
class KXTextInputControl;
class KXWidgetView;
class MainWindow;
class PreviewSettingsWidget;
class QStackedWidget;
class SplitViewHalfMessage;
class SplitViewImageView;
class ZoomSlider;

// The two halves of the preview: the selected image as its file holds it (left) and proofed through the chosen
// output profile with the preview intent and, when enabled, the gamut warning (right), under the captions, the
// source-profile field and the output-profile drop-down, above the fit button and the zoom slider.
//
// The image road itself is its PreviewPipeline: the view hands it what the user asks for and shows what it
// announces. What stays here is what is on screen: one pan/zoom state shared by both halves, which lives from the
// arrival of an image until the next one is asked for, and one sampling position, marked by a ring on each half.
// The controls respond only while both halves are shown.
class SplitView : public KXView {
    Q_OBJECT

public:
    static constexpr int throttleMilliseconds = SamplerThrottle::intervalMilliseconds;
    static constexpr int previewCacheSize = PreviewPipeline::previewCacheSize;
    static constexpr int headerHeight = 68;
    static constexpr int footerHeight = 46;
    static constexpr int halvesGap = 8;

    explicit SplitView(KXView* parent = nullptr);
    ~SplitView() override;

    // Previews are requested only once the main window has handed itself over; it is never dereferenced here.
    void setMainWindowRef(MainWindow* mainWindow);
    void setCieGraphRef(CIEGraphWidget* graph);
    // Previews are requested only once the preview settings panel is set too. Its changes reach the pipeline
    // through the settings service, not through the panel.
    void setPreviewSettingsRef(PreviewSettingsWidget* settings);

    // The path last asked for: the image shown or being loaded; empty when the view is empty.
    QString currentImagePath() const { return m_pipeline->currentPath(); }
    // Repaints both halves, which read the background colour from the settings at every paint.
    void updateEmptyImageColor();

    void layoutSubviews() override;
    QSizeF calculateOptimalSize() const override;

    // The size both halves and the pan/zoom state share: half the width left beside the gap, the height between
    // header and footer.
    QSize halfSize() const;

    // What the view is doing, for the main window's export panel and for tests.
    PreviewPipeline* previewPipeline() const { return m_pipeline; }
    bool isImageLoaded() const { return m_pipeline->isImageShown(); }
    // The image asked for last could not be loaded or converted: there is nothing of it to export until another
    // image (or this one, asked for again) loads.
    bool currentImageFailed() const { return m_pipeline->stage() == PreviewPipeline::Stage::Failed; }
    bool isInteractionEnabled() const { return interactionEnabled; }
    qint64 lastRequestId() const { return m_pipeline->lastRequestId(); }
    bool isOriginalPending() const { return m_pipeline->isOriginalPending(); }
    bool isPreviewPending() const { return m_pipeline->isPreviewPending(); }
    qint64 lastSampleRequestId() const { return m_pipeline->lastSampleRequestId(); }
    const KXPanZoomController::ImageViewState* panZoomState() const { return viewState ? &*viewState : nullptr; }
    // The key under which the proof for the current settings is cached.
    QString currentPreviewKey() const { return m_pipeline->previewKey(); }
    const QImage& loadedImage() const { return m_pipeline->image(); }
    const ProfileData& loadedProfile() const { return m_pipeline->profile(); }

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

signals:
    // currentImageFailed() changed.
    void currentImageFailedChanged(bool failed);

public slots:
    void loadImage(QString imageRawPath, QPixmap placeholder);
    void onEmbedC2paToggled(bool enabled);
    void onGlobalSettingsChanged();
    void onDisplayChanged();
    void updatePreview();
    // The services' results, as the pipeline takes them.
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
    // What the pipeline announces.
    void onStageChanged(PreviewPipeline::Stage stage);
    void onImageArrived();
    void onReconverting();
    void onOriginalShown(const QImage& original, const ProfileData& inputProfile);
    void onPreviewAwaited();
    void onPreviewShown(const QImage& preview, bool fromCache, bool firstOfImage);
    void onFailed(const QString& message);
    void onPreviewFailed(const QString& message);
    void onCredentialsChecked(bool hasManifest);
    void onSampleTaken(const SamplingResult& result);

private:
    void setupUi();
    void setupConnectors();
    void setupProfileDropdown();
    void setInteractionEnabled(bool enabled);
    void layoutHalves();
    void wantPreviewsOnceWired();

    // Device pixels per logical pixel of the halves (at least 1): the image's pixels per unit of the pan/zoom state.
    double imagePixelScale() const;
    KXPanZoomController::Vec2f imageSize() const;
    KXPanZoomController::Vec2f leftHalfSize() const;

    void updateAllViewsFromController();
    void updateZoomSliderRange();
    void processSamplerUpdate(QPointF pos);
    void triggerSamplerUpdate();
    void showInputProfile(const ProfileData& profile);
    // The proofed half's badge and the CIE graph follow the preview settings a proof is shown or asked for with.
    void followPreviewSettings();

    PreviewPipeline* m_pipeline = nullptr;
    bool interactionEnabled = true;
    bool failedShown = false;
    std::optional<KXPanZoomController::ImageViewState> viewState;
    MainWindow* mainWindowRef = nullptr;
    CIEGraphWidget* cieGraphRef = nullptr;
    PreviewSettingsWidget* previewSettingsRef = nullptr;
};
