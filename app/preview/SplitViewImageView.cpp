/*
 * Builds one preview half: a texture widget fills it through the layout, while a spinner, a
 * sampling ring and a badge float above as children placed by hand. User input on the texture
 * widget and the ring leaves as this half's own signals. Pan/zoom state comes back through
 * setRenderState, which moves the ring silently, so an update from outside does not return as a
 * new sampler move.
 */
#include "SplitViewImageView.h"

#include "AppConfig.h"
#include "KXActivityIndicator.h"
#include "KXImageView.h"
#include "PointSampler.h"
#include "SplitViewTextureWidget.h"

#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

SplitViewImageView::SplitViewImageView(bool isOriginal, QWidget* parent)
    : QWidget(parent)
    , isOriginal(isOriginal) {
    textureWidget = new SplitViewTextureWidget(isOriginal, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textureWidget);

    activityIndicator = new KXActivityIndicator;
    activityIndicator->backingWidget->setParent(this);

    pointSampler = new PointSampler(isOriginal, this);
    pointSampler->dashed = !isOriginal;

    c2paBadge = new KXImageView;
    c2paBadge->backingWidget->setParent(this);
    c2paBadge->setPixmap(QPixmap(QStringLiteral(":/Icons/cr_icon.png")));
    c2paBadge->backingWidget->hide();

    activityIndicator->setSpinnerProperties(spinnerLines, spinnerLineLength, spinnerLineWidth, spinnerInnerRadius);
    pointSampler->hide();
    activityIndicator->stop();
    pointSampler->move(150, 150);

    connect(textureWidget, &SplitViewTextureWidget::pannedBy, this, &SplitViewImageView::pannedBy);
    connect(textureWidget, &SplitViewTextureWidget::wheelZoom, this, &SplitViewImageView::wheelZoom);
    connect(textureWidget, &SplitViewTextureWidget::updatePointSamplers, this,
            &SplitViewImageView::updatePointSamplers);
    // Adds this half to the signal, so the receiver can tell which of the two rings moved.
    connect(pointSampler, &PointSampler::pointSamplerMoved, this,
            [this](QPointF pos) { emit samplerMoved(pos, this); });
    connect(pointSampler, &PointSampler::dragStarted, this, &SplitViewImageView::dragStarted);
    connect(pointSampler, &PointSampler::dragFinished, this, &SplitViewImageView::dragFinished);
}

SplitViewImageView::~SplitViewImageView() {
    // Their backing widgets are this half's children; each view takes its own with it.
    delete activityIndicator;
    delete c2paBadge;
}

void SplitViewImageView::showActivityIndicator() {
    // setImage raises the ring above its siblings, so the spinner has to be brought back to the
    // front at each start.
    activityIndicator->backingWidget->raise();
    activityIndicator->start();
}

void SplitViewImageView::hideActivityIndicator() {
    activityIndicator->stop();
}

void SplitViewImageView::showC2paIcon(bool show) {
    c2paBadge->backingWidget->setVisible(show);
}

void SplitViewImageView::setImage(QImage displayImage, QImage sourceImage, ProfileData inputProfile) {
    textureWidget->setImage(displayImage, sourceImage, inputProfile);
    // Changes only the stacking order: a ring hidden by clear() stays hidden here.
    pointSampler->raise();
}

void SplitViewImageView::clear() {
    textureWidget->clear();
    pointSampler->hide();
    c2paBadge->backingWidget->hide();
    activityIndicator->stop();
}

void SplitViewImageView::setRenderState(KXPanZoomController::RenderState state) {
    textureWidget->setRenderState(state);
    // The whole scaled image, which may reach beyond the half: the ring may go wherever there is image.
    pointSampler->setValidBounds(
        QRectF(state.contentOrigin.x, state.contentOrigin.y, state.scaledSize.x, state.scaledSize.y).toRect());
    // Without a visible anchor the ring keeps its last position; it is not hidden here.
    if (state.anchorVisible)
        movePointSampler(QPointF(state.anchorViewPos.x, state.anchorViewPos.y));
}

void SplitViewImageView::movePointSampler(QPointF scenePos) {
    if (!pointSampler)
        return;
    // A move made from code is no drag: the ring's own signals stay quiet.
    const bool wasBlocked = pointSampler->blockSignals(true);
    // The position names the ring's centre, but move() takes its top-left corner. With a ring 21
    // pixels wide and high, whose centre is (10, 10), a target of (150, 80) moves it to (140, 70).
    pointSampler->move((scenePos - QPointF(pointSampler->rect().center())).toPoint());
    // Restores the earlier state instead of plain false, so a block already set by a caller stays
    // in force.
    pointSampler->blockSignals(wasBlocked);
}

void SplitViewImageView::resizeEvent(QResizeEvent* event) {
    const QPoint c = rect().center();
    const QSizeF spinner = activityIndicator->getEffectiveOptimalSize();
    // The layout manages only the texture widget, so the spinner is centred again at each resize.
    activityIndicator->backingWidget->setGeometry(
        QRectF(c.x() - spinner.width() * 0.5, c.y() - spinner.height() * 0.5, spinner.width(), spinner.height())
            .toRect());
    const int s = AppConfig::shared()->badgeIconSize;
    const int m = AppConfig::shared()->badgeIconMargin;
    // Top right corner: with a width of 400, a margin of 8 and a size of 24, the badge starts at x
    // 368, y 8.
    c2paBadge->backingWidget->setGeometry(QRectF(width() - m - s, m, s, s).toRect());
    c2paBadge->backingWidget->raise();
    QWidget::resizeEvent(event);
}
