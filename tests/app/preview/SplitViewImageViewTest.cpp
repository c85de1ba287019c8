#include "SplitViewImageView.h"
#include "KXActivityIndicator.h"
#include "KXImageView.h"
#include "KXPanZoomController.h"
#include "MouseEvents.h"
#include "PointSampler.h"
#include "SplitViewTextureWidget.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace MouseEvents;
using KXPanZoomController::RenderState;

namespace {

RenderState anchoredAt(float x, float y, bool visible) {
    RenderState state;
    state.targetRect = {0, 0, 400, 300};
    state.sourceRect = {0, 0, 400, 300};
    state.scaledSize = {400, 300};
    state.anchorViewPos = {x, y};
    state.anchorVisible = visible;
    state.showEdgeIndicator = !visible;
    return state;
}

} // namespace

TEST(SplitViewImageView, CentresTheSpinnerAndPutsTheBadgeInTheTopRightCorner) {
    SplitViewImageView half(true);
    half.resize(400, 300);
    half.show(); // a widget's resize event arrives once it is shown
    EXPECT_EQ(half.activityIndicator->backingWidget->geometry(), QRect(159, 109, 80, 80));
    EXPECT_EQ(half.c2paBadge->backingWidget->geometry(), QRect(370, 10, 20, 20));
    EXPECT_EQ(half.textureWidget->geometry(), QRect(0, 0, 400, 300)) << "the image fills the half";

    half.resize(401, 301); // centre pixel (200, 150): 200 - 40, 150 - 40
    EXPECT_EQ(half.activityIndicator->backingWidget->geometry(), QRect(160, 110, 80, 80));
    EXPECT_EQ(half.c2paBadge->backingWidget->geometry(), QRect(371, 10, 20, 20));
}

TEST(SplitViewImageView, StartsWithItsPartsHiddenAndTheRightRingDashed) {
    for (bool isOriginal : {true, false}) {
        SplitViewImageView half(isOriginal);
        EXPECT_EQ(half.pointSampler->dashed, !isOriginal);
        EXPECT_TRUE(half.pointSampler->isHidden());
        EXPECT_EQ(half.pointSampler->pos(), QPoint(150, 150));
        EXPECT_FALSE(half.activityIndicator->isAnimating());
        EXPECT_TRUE(half.activityIndicator->backingWidget->isHidden());
        EXPECT_EQ(half.activityIndicator->getEffectiveOptimalSize(), QSizeF(80, 80));
        EXPECT_TRUE(half.c2paBadge->backingWidget->isHidden());
        EXPECT_FALSE(half.c2paBadge->pixmap().isNull()) << "the badge's artwork is compiled in";
        EXPECT_EQ(half.activityIndicator->backingWidget->parentWidget(), &half);
        EXPECT_EQ(half.c2paBadge->backingWidget->parentWidget(), &half);
    }
}

TEST(SplitViewImageView, AVisibleAnchorPutsTheRingsCentrePixelOnIt) {
    SplitViewImageView half(true);
    half.resize(400, 300);
    QSignalSpy moved(&half, &SplitViewImageView::samplerMoved);
    half.setRenderState(anchoredAt(100.5f, 40.2f, true));
    EXPECT_EQ(half.pointSampler->pos(), QPoint(92, 31)) << "91.5 rounds to 92, 31.2 to 31";
    EXPECT_EQ(moved.count(), 0) << "a move from code is no drag";
    EXPECT_FALSE(half.pointSampler->signalsBlocked());

    half.pointSampler->blockSignals(true);
    half.setRenderState(anchoredAt(10, 10, true));
    EXPECT_EQ(half.pointSampler->pos(), QPoint(1, 1));
    EXPECT_TRUE(half.pointSampler->signalsBlocked()) << "a blocking state set by someone else is kept";
    half.pointSampler->blockSignals(false);

    // Out of view: the ring stays; the image underneath gets the state with its edge marker.
    half.setRenderState(anchoredAt(-300, 150, false));
    EXPECT_EQ(half.pointSampler->pos(), QPoint(1, 1));
    EXPECT_TRUE(half.textureWidget->renderState().showEdgeIndicator);
    EXPECT_EQ(half.textureWidget->renderState().anchorViewPos.x, -300.0f);

    half.movePointSampler(QPointF(-300, 150)); // the split view's move, whatever the visibility
    EXPECT_EQ(half.pointSampler->pos(), QPoint(-309, 141));
}

TEST(SplitViewImageView, TheRingMayGoWhereverTheScaledImageIs) {
    SplitViewImageView half(false);
    RenderState state;
    state.contentOrigin = {-0.5f, 20.25f};
    state.scaledSize = {800.25f, 600.5f};
    half.setRenderState(state);
    EXPECT_EQ(half.pointSampler->validBounds(), QRect(-1, 20, 801, 601));
}

TEST(SplitViewImageView, RelaysItsPartsSignals) {
    SplitViewImageView half(true);
    half.resize(400, 300);
    QSignalSpy panned(&half, &SplitViewImageView::pannedBy);
    QSignalSpy zoomed(&half, &SplitViewImageView::wheelZoom);
    QSignalSpy realign(&half, &SplitViewImageView::updatePointSamplers);
    QSignalSpy moved(&half, &SplitViewImageView::samplerMoved);
    QSignalSpy started(&half, &SplitViewImageView::dragStarted);
    QSignalSpy finished(&half, &SplitViewImageView::dragFinished);

    press(half.textureWidget, QPointF(10.4, 10.6));
    move(half.textureWidget, QPointF(15.6, 12.4));
    release(half.textureWidget, QPointF(15.6, 12.4));
    wheel(half.textureWidget, QPointF(30, 30), QPoint(0, 120));
    ASSERT_EQ(panned.count(), 1);
    EXPECT_EQ(panned[0][0].toPointF(), QPointF(6, 1));
    EXPECT_EQ(realign.count(), 1);
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed[0][0].toFloat(), 1.1f);

    half.pointSampler->show();
    half.pointSampler->move(100, 100);
    press(half.pointSampler, QPointF(9, 9));
    release(half.pointSampler, QPointF(9, 9));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toPointF(), QPointF(109, 109));
    EXPECT_EQ(moved[0][1].value<SplitViewImageView*>(), &half) << "the half names itself as the source";
}

TEST(SplitViewImageView, ClearHidesRingBadgeAndSpinnerAndKeepsTheRenderState) {
    SplitViewImageView half(false);
    half.resize(400, 300);
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    half.showActivityIndicator(); // raised above its siblings
    half.setImage(image, image, ProfileData());
    EXPECT_EQ(half.children().last(), half.pointSampler) << "the ring is raised above the others";
    half.setRenderState(anchoredAt(200, 150, true));
    half.pointSampler->show();
    half.showC2paIcon(true);
    half.showActivityIndicator();
    EXPECT_TRUE(half.activityIndicator->isAnimating());
    EXPECT_FALSE(half.c2paBadge->backingWidget->isHidden());
    EXPECT_FALSE(half.activityIndicator->backingWidget->isHidden());

    half.clear();
    EXPECT_TRUE(half.pointSampler->isHidden());
    EXPECT_TRUE(half.c2paBadge->backingWidget->isHidden());
    EXPECT_FALSE(half.activityIndicator->isAnimating());
    EXPECT_TRUE(half.activityIndicator->backingWidget->isHidden());
    EXPECT_TRUE(half.textureWidget->displayImage().isNull());
    EXPECT_EQ(half.textureWidget->renderState().targetRect.width, 400.0f) << "a later image paints at once";

    half.showActivityIndicator();
    half.hideActivityIndicator();
    EXPECT_FALSE(half.activityIndicator->isAnimating());
}
