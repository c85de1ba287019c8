#pragma once

#include "ImageData.h"
#include "ImageProcessRequest.h"
#include "ImageProcessResult.h"
#include "ProfileData.h"
#include "SamplingResult.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>

class ImageLoader;
class ImageProcessor;
class QThreadPool;
class SamplerThrottle;

// The image road of the preview, without a widget: the image asked for is loaded, converted for the original half
// and then proofed for the other, with the last four proofs of the image cached; the sampling position is sampled,
// throttled while it is dragged; whether the file carries content credentials is told beside it. Its signals say
// what there is to show; the split view shows it.
//
// Work runs on the services' pools and comes back as queued results, which are never cancelled: every processing
// request is numbered and a result is taken only when it answers the request of its kind still awaited, for the
// image asked for. The same holds for the content-credential check. A sample is passed on only when it is newer than
// every sample passed on before and was asked for about the image shown.
//
// It follows the settings service's changed(): a proof setting that no longer matches the proof shown asks for
// another, and a RAW image is converted again when its working space changed.
class PreviewPipeline : public QObject {
    Q_OBJECT

public:
    static constexpr int previewCacheSize = 4;

    // What the two halves are showing.
    enum class Stage {
        Empty,           // no image asked for
        Loading,         // the file is being read
        OriginalPending, // the original half is being converted (after a load, a display or working-space change)
        PreviewPending,  // the original half is shown; the proof is being converted
        Shown,           // both halves are shown
        Failed,          // the image could not be read or converted: nothing of it is shown
        PreviewFailed    // the original half is shown; its proof could not be made
    };
    Q_ENUM(Stage)

    explicit PreviewPipeline(QObject* parent = nullptr);
    ~PreviewPipeline() override;

    // Starts over with another image (an empty path: none). Results for anything asked before are dropped.
    void select(const QString& path);
    // Shows the proof for the preview settings in force: from the cache, or asked for. Nothing until an original
    // half is shown, nor while proofs are not wanted.
    void updatePreview();
    // Converts both halves again for the display now under the window, once the image has arrived.
    void onDisplayChanged();
    // Converts a RAW image again when the settings name another working space for it; its pixels stay.
    void followRawWorkingSpace();
    // Proofs are asked for only while wanted (the split view wants them once it is wired into the window).
    void setPreviewsWanted(bool wanted);

    // Samples the colour at that pixel of the image, converted for the preview settings in force.
    void requestSample(const QImage& image, const ProfileData& profile, QPoint pixel);
    // The drag throttle of the sampling position: its positionDue is re-emitted as samplerPositionDue.
    SamplerThrottle* samplerThrottle() const { return throttle; }

    Stage stage() const { return m_stage; }
    // The path last selected: the image shown, loading or failed; empty when none.
    const QString& currentPath() const { return m_currentPath; }
    // The loaded image and the profile its pixels are read in (the original is described by it); null until it has
    // arrived.
    const QImage& image() const { return m_image; }
    const ProfileData& profile() const { return m_profile; }
    bool isRaw() const { return m_isRaw; }
    // A proof of the current image has been shown (and nothing has failed since).
    bool isImageShown() const { return imageShown; }
    bool isOriginalPending() const { return awaitedOriginal != 0; }
    bool isPreviewPending() const { return awaitedPreview != 0; }
    qint64 lastRequestId() const { return requestCounter; }
    qint64 lastSampleRequestId() const { return lastSampleRequest; }
    // The key under which the proof for the settings in force is cached.
    QString previewKey() const;
    bool hasCachedPreview(const QString& key) const { return previewCache.contains(key); }
    int cachedPreviewCount() const { return previewCache.count(); }

    ImageLoader* imageLoader() const { return loader; }
    ImageProcessor* imageProcessor() const { return processor; }
    QThreadPool* credentialPool() const { return credentials; }

signals:
    void stageChanged(PreviewPipeline::Stage stage);
    // The loaded image is in (image(), profile()); its original half is converted next.
    void imageArrived();
    // Both halves are converted again: the display or the working space changed.
    void reconverting();
    void originalReady(const QImage& original, const ProfileData& inputProfile);
    // A proof was asked for; the proofed half waits.
    void previewPending();
    // The proof for the settings in force: from the cache, or just converted (the first one of the image, or not).
    void previewReady(const QImage& preview, bool fromCache, bool firstOfImage);
    // Nothing of the image can be shown, for this reason.
    void failed(const QString& message);
    // The original half stays; the proof could not be made.
    void previewFailed(const QString& message);
    void credentialsChecked(bool hasManifest);
    // A sample of the image shown, never one older than a sample passed on before.
    void sampleReady(const SamplingResult& result);
    // The sampling position to apply now (see SamplerThrottle).
    void samplerPositionDue(QPointF pos);

public slots:
    void onImageLoaded(ImageData data);
    void onImageLoadFailed(QString filePath, QString error);
    void onOriginalProcessed(ImageProcessResult result);
    void onPreviewProcessed(ImageProcessResult result);
    void onImageProcessFailed(QString sourcePath, qint64 requestId);
    void onSampleReady(SamplingResult result);
    void onSettingsChanged();

private slots:
    void onCredentialCheckFinished(QString path, qint64 checkNumber, bool hasManifest);

private:
    void setStage(Stage stage);
    ImageProcessRequest originalRequest() const;
    ImageProcessRequest previewRequest() const;
    void requestOriginal();
    // The result answers the request of its kind still awaited, for the image asked for.
    bool answersAwaited(const ImageProcessResult& result, qint64 awaitedId) const;
    void startCredentialCheck();
    void fail(const QString& message);

    ImageLoader* loader = nullptr;
    ImageProcessor* processor = nullptr;
    // Reads opened files for content credentials, off the GUI thread: a large or hostile file never stalls it.
    QThreadPool* credentials = nullptr;
    SamplerThrottle* throttle = nullptr;

    Stage m_stage = Stage::Empty;
    QString m_currentPath;
    // The path of the image that arrived; the source path of every processing request.
    QString loadedPath;
    QImage m_image;
    ProfileData m_profile;
    bool m_isRaw = false;
    bool imageShown = false;
    bool previewsWanted = false;
    QCache<QString, QImage> previewCache;
    // The key of the proof shown, awaited or failed; empty while there is none.
    QString previewInView;
    qint64 requestCounter = 0;
    // The numbers of the original and of the proofed conversion still awaited (0: none). A newer request of a kind
    // replaces the older one; an original request also drops the awaited proof, which its arrival asks for anew.
    qint64 awaitedOriginal = 0;
    qint64 awaitedPreview = 0;
    // Numbers of the sampling requests: the last one sent, the newest result passed on, and the last one sent
    // before the image changed (results up to it belong to another image).
    qint64 lastSampleRequest = 0;
    qint64 newestSampleSeen = 0;
    qint64 sampleFloor = 0;
    // Only the newest content-credential check counts.
    qint64 credentialCheckCounter = 0;
};
