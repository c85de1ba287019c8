#pragma once

#include "KXPanZoomController.h"
#include "ProfileData.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

// Paints one half's image under the shared pan/zoom render state and turns the mouse into requests: a left drag
// pans, the wheel zooms, a right click moves the sampling position, a release realigns the samplers. It decides
// nothing itself; the split view changes the one shared state and hands the new render state back.
//
// It holds two images: the display image it paints (already converted for the display) and the source image that
// sampling reads.
class SplitViewTextureWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr float wheelStep = 1.1f;

    SplitViewTextureWidget(bool isOriginal, QWidget* parent = nullptr);

    void setImage(const QImage& displayImage, const QImage& sourceImage, const ProfileData& inputProfile);
    // Both images go; the render state and the source profile stay.
    void clear();
    void setRenderState(const KXPanZoomController::RenderState& state);
    // How many pixels of the images one unit of the render state's source rectangle holds: the screen's device
    // pixel ratio, so that at a scale of 1 an image pixel is a pixel of the screen, not a logical pixel drawn
    // twice as large on a 200 % desktop. 1 until set.
    void setImagePixelScale(double scale);
    double imagePixelScale() const { return m_pixelScale; }

    // The source-image pixel under a widget position; (-1, -1) when the position is outside the visible image,
    // or there is no source image or nothing of it is visible.
    QPointF convertWidgetPosToSourceImagePos(const QPointF& pos) const;

    const QImage& displayImage() const { return m_displayImage; }
    const QImage& sourceImage() const { return m_sourceImage; }
    const ProfileData& sourceProfile() const { return m_sourceProfile; }
    const KXPanZoomController::RenderState& renderState() const { return m_renderState; }
    QPoint lastMousePos() const { return m_lastMousePos; }
    bool isOriginal() const { return m_isOriginal; }

signals:
    void pannedBy(QPointF viewDelta, QPointF viewPos);
    void wheelZoom(float factor, QPointF viewPos);
    void updatePointSamplers(QPointF scenePos);
    void rightClicked(QPointF viewPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void handleMouseRelease(QMouseEvent* event);
    void handleMouseMove(QMouseEvent* event);
    void handleWheelEvent(QWheelEvent* event);
    void paintEdgeIndicator(QPainter& painter) const;

    KXPanZoomController::RenderState m_renderState;
    double m_pixelScale = 1.0;
    QPoint m_lastMousePos;
    QImage m_displayImage;
    QImage m_sourceImage;
    bool m_isOriginal;
    ProfileData m_sourceProfile;
};
