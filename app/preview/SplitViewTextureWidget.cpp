#include "SplitViewTextureWidget.h"

#include "Global.h"
#include "SettingsService.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace {

QRectF toRectF(const KXPanZoomController::RenderState::Rect& r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

// The colour behind the images, read at every paint so that a change in the settings shows at once. Without a
// settings service (a half shown on its own) the setting's default.
QColor backgroundColor() {
    const SettingsService* settings = Global::shared()->settingsService;
    return settings ? settings->backgroundColor : QColor(0xDC, 0xDC, 0xDC);
}

} // namespace

SplitViewTextureWidget::SplitViewTextureWidget(bool isOriginal, QWidget* parent)
    : QWidget(parent)
    , m_isOriginal(isOriginal) {}

void SplitViewTextureWidget::setImage(const QImage& displayImage, const QImage& sourceImage,
                                      const ProfileData& inputProfile) {
    m_sourceProfile = inputProfile;
    m_displayImage = displayImage;
    m_sourceImage = sourceImage;
    update();
}

void SplitViewTextureWidget::clear() {
    m_displayImage = QImage();
    m_sourceImage = QImage();
    update();
}

void SplitViewTextureWidget::setRenderState(const KXPanZoomController::RenderState& state) {
    m_renderState = state;
    update();
}

void SplitViewTextureWidget::setImagePixelScale(double scale) {
    if (!(scale > 0) || scale == m_pixelScale)
        return;
    m_pixelScale = scale;
    update();
}

QPointF SplitViewTextureWidget::convertWidgetPosToSourceImagePos(const QPointF& pos) const {
    const QRectF target = toRectF(m_renderState.targetRect);
    const QRectF source = toRectF(m_renderState.sourceRect);
    // Both extents are tested: a target of some width but no height (an image of no height) has no pixel to
    // map to, and dividing by its height would give nonsense.
    if (m_sourceImage.isNull() || !(target.width() > 0) || !(target.height() > 0) || !target.contains(pos))
        return QPointF(-1, -1);
    const double x = (pos.x() - target.x()) / target.width() * source.width() + source.x();
    const double y = (pos.y() - target.y()) / target.height() * source.height() + source.y();
    return QPointF(x * m_pixelScale, y * m_pixelScale);
}

void SplitViewTextureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    const QRectF target = toRectF(m_renderState.targetRect);
    if (m_displayImage.isNull() || !(target.width() > 0))
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF source = toRectF(m_renderState.sourceRect);
    painter.drawImage(target, m_displayImage, QRectF(source.topLeft() * m_pixelScale, source.size() * m_pixelScale));
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_renderState.showEdgeIndicator)
        paintEdgeIndicator(painter);
}

// A chevron on the view's edge, pointing from the inside towards the anchor that has left the view; a wider dark
// copy under it, shifted by a pixel, keeps it visible on light and dark images alike.
void SplitViewTextureWidget::paintEdgeIndicator(QPainter& painter) const {
    const KXPanZoomController::Vec2f point = m_renderState.edgePoint;
    const KXPanZoomController::Vec2f direction = m_renderState.edgeDirection;
    painter.save();
    painter.translate(point.x, point.y);
    painter.rotate(std::atan2(direction.y, direction.x) * 180.0f / std::numbers::pi_v<float>);
    painter.translate(-10, 0);
    painter.setPen(QPen(QColor(0, 0, 0, 100), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(-5, -5), QPointF(7, 1));
    painter.drawLine(QPointF(7, 1), QPointF(-5, 7));
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(-6, -6), QPointF(6, 0));
    painter.drawLine(QPointF(6, 0), QPointF(-6, 6));
    painter.restore();
}

void SplitViewTextureWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->position());
        event->accept();
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        m_lastMousePos = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
    }
}

void SplitViewTextureWidget::mouseReleaseEvent(QMouseEvent* event) {
    handleMouseRelease(event);
}

void SplitViewTextureWidget::mouseMoveEvent(QMouseEvent* event) {
    handleMouseMove(event);
}

void SplitViewTextureWidget::wheelEvent(QWheelEvent* event) {
    handleWheelEvent(event);
}

void SplitViewTextureWidget::handleMouseRelease(QMouseEvent*) {
    unsetCursor();
    emit updatePointSamplers(QPointF(0, 0));
}

void SplitViewTextureWidget::handleMouseMove(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint p = event->position().toPoint();
    const QPoint delta = p - m_lastMousePos;
    m_lastMousePos = p;
    emit pannedBy(QPointF(delta), QPointF(p));
}

void SplitViewTextureWidget::handleWheelEvent(QWheelEvent* event) {
    // A purely horizontal scroll has no upward part: it zooms out, as scrolling down does.
    const float factor = event->angleDelta().y() > 0 ? wheelStep : 1.0f / wheelStep;
    emit wheelZoom(factor, event->position());
}
