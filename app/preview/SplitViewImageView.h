#pragma once

#include "KXPanZoomController.h"
#include "ProfileData.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

class KXActivityIndicator;
class KXImageView;
class PointSampler;
class SplitViewTextureWidget;

// One half of the split view: the texture widget that paints the image, the point sampler on top of it, a spinner
// shown while the half waits for work, and the content-credential badge in the top-right corner. The left half
// (isOriginal) shows the image as its file holds it and has a solid ring; the right half the proofed preview, with
// a dashed ring. Every input goes out as a signal to the split view, which owns the shared pan/zoom state.
class SplitViewImageView : public QWidget {
    Q_OBJECT

public:
    static constexpr int spinnerLines = 12;
    static constexpr int spinnerLineLength = 16;
    static constexpr int spinnerLineWidth = 4;
    static constexpr int spinnerInnerRadius = 24;

    SplitViewImageView(bool isOriginal, QWidget* parent = nullptr);
    ~SplitViewImageView() override;

    void showActivityIndicator();
    void hideActivityIndicator();
    void showC2paIcon(bool show);

    // The split view reaches the texture widget directly (its rightClicked signal, the position mapping, the
    // images it holds).
    SplitViewTextureWidget* textureWidget = nullptr;
    PointSampler* pointSampler = nullptr;
    // Views without a superview whose backing widgets are children of this half; deleted with it.
    KXActivityIndicator* activityIndicator = nullptr;
    KXImageView* c2paBadge = nullptr;
    const bool isOriginal;

signals:
    void pannedBy(QPointF viewDelta, QPointF viewPos);
    void wheelZoom(float factor, QPointF viewPos);
    void updatePointSamplers(QPointF scenePos);
    void samplerMoved(QPointF scenePos, SplitViewImageView* source);
    void dragStarted();
    void dragFinished();

public slots:
    void setImage(QImage displayImage, QImage sourceImage, ProfileData inputProfile);
    void clear();
    void setRenderState(KXPanZoomController::RenderState state);
    void movePointSampler(QPointF scenePos);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
