/*
 * Drives the texture half of the split preview with synthetic mouse and wheel events, spies on its
 * signals, and reads painted pixels back. Geometry comes from the pan/zoom controller: a
 * RenderState is computed from the image and view sizes, handed over with setRenderState, and then
 * used both for painting and for mapping positions. An image set without a state, or a state
 * without an image, paints only background and maps to (-1, -1), and several tests stop at such a
 * half-finished setup on purpose.
 */
#include "SplitViewTextureWidget.h"
#include "KXPanZoomController.h"
#include "MouseEvents.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace MouseEvents;
using KXPanZoomController::ImageViewState;
using KXPanZoomController::RenderState;

namespace {

// A fresh state fits the image into the view and centres it. 1000 x 500 in 800 x 600 takes the
// smaller of 0.8 and 1.2, so the target is 800 x 400 at (0, 100); the mapping table below relies
// on these numbers.
RenderState stateFor(float imageW, float imageH, float viewW, float viewH) {
    return ImageViewState({imageW, imageH}, {viewW, viewH}).getRenderState();
}

// A new QImage holds undefined pixels, so the fill is what makes comparisons repeatable.
QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// grab() renders the widget without showing it. RGB32 makes each pixel opaque, so pixel() can be
// compared directly with a qRgb value.
QImage paint(SplitViewTextureWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(SplitViewTextureWidget, ADragPansByTheDifferenceOfRoundedPositions) {
    SplitViewTextureWidget widget(true);
    widget.resize(400, 300);
    QSignalSpy panned(&widget, &SplitViewTextureWidget::pannedBy);
    // Each coordinate is rounded on its own: 10.4 to 10 and 10.6 to 11. The next move rounds to
    // (16, 12), which gives (6, 1), whereas the raw positions differ by (5.2, 1.8).
    press(&widget, QPointF(10.4, 10.6));
    EXPECT_EQ(widget.lastMousePos(), QPoint(10, 11));
    EXPECT_EQ(widget.cursor().shape(), Qt::ClosedHandCursor);
    move(&widget, QPointF(15.6, 12.4));
    ASSERT_EQ(panned.count(), 1);
    EXPECT_EQ(panned[0][0].toPointF(), QPointF(6, 1));
    EXPECT_EQ(panned[0][1].toPointF(), QPointF(16, 12));
    // 14.5 rounds up to 15, one less than the 16 of the previous move. Measured from the press it
    // would have been +5.
    move(&widget, QPointF(14.5, 12.4));
    EXPECT_EQ(panned.last()[0].toPointF(), QPointF(-1, 0)) << "each move from the last one";

    QSignalSpy released(&widget, &SplitViewTextureWidget::updatePointSamplers);
    // The spy is created after the moves, so it counts only what the release emits.
    release(&widget, QPointF(14.5, 12.4));
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released[0][0].toPointF(), QPointF(0, 0));
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor) << "the cursor is unset again";
}

TEST(SplitViewTextureWidget, OnlyTheLeftButtonPansAndTheRightOneMovesTheSample) {
    SplitViewTextureWidget widget(false);
    widget.resize(400, 300);
    QSignalSpy panned(&widget, &SplitViewTextureWidget::pannedBy);
    QSignalSpy right(&widget, &SplitViewTextureWidget::rightClicked);
    // The left press comes first so that a drag origin exists; the move is then refused for the
    // button it carries and not for want of a press.
    press(&widget, QPointF(20, 20));
    move(&widget, QPointF(30, 40), Qt::RightButton);
    EXPECT_EQ(panned.count(), 0) << "a move with only the right button held";
    EXPECT_TRUE(press(&widget, QPointF(120.25, 80.75), Qt::RightButton));
    ASSERT_EQ(right.count(), 1);
    EXPECT_EQ(right[0][0].toPointF(), QPointF(120.25, 80.75)) << "the unrounded widget position";
    // The refused move to (30, 40) has not shifted the origin either.
    EXPECT_EQ(widget.lastMousePos(), QPoint(20, 20)) << "a right press leaves the drag origin alone";
}

TEST(SplitViewTextureWidget, TheWheelZoomsInByOnePointOneAndOutOtherwise) {
    SplitViewTextureWidget widget(true);
    widget.resize(400, 300);
    QSignalSpy zoom(&widget, &SplitViewTextureWidget::wheelZoom);
    wheel(&widget, QPointF(50.5, 60), QPoint(0, 120));
    wheel(&widget, QPointF(50.5, 60), QPoint(0, -120));
    // Its vertical delta is 0, which is not above 0, so it falls into the zoom-out case.
    wheel(&widget, QPointF(50.5, 60), QPoint(120, 0)); // a purely horizontal scroll
    ASSERT_EQ(zoom.count(), 3);
    EXPECT_EQ(zoom[0][0].toFloat(), 1.1f);
    // This is 1 / 1.1 as a float, so one step in and one step out cancel each other. The
    // comparison is exact, and a factor such as 0.9 would fail.
    EXPECT_EQ(zoom[1][0].toFloat(), 0.90909088f);
    EXPECT_EQ(zoom[2][0].toFloat(), 0.90909088f);
    EXPECT_EQ(zoom[0][1].toPointF(), QPointF(50.5, 60));
}

TEST(SplitViewTextureWidget, MapsAWidgetPointToTheSourcePixelOrToNoPoint) {
    // Valid positions start at 0, so a negative pair cannot be mistaken for a pixel.
    const QPointF none(-1, -1);
    const struct {
        const char* name;
        // The rows with a state of no height or no width still use a source image one pixel thick.
        // It is not null, so the refusal has to come from the empty target and not from a missing
        // image.
        QSize image; // of the source image; empty: none set
        RenderState state;
        QPointF at;
        QPointF expected;
    } cases[] = {
        {"centre of a fitted image", {4000, 3000}, stateFor(4000, 3000, 800, 600), {400, 300}, {2000, 1500}},
        {"bottom-right corner counts as inside",
         {4000, 3000},
         stateFor(4000, 3000, 800, 600),
         {800, 600},
         {4000, 3000}},
        {"top-left corner", {1000, 500}, stateFor(1000, 500, 800, 600), {0, 100}, {0, 0}},
        {"above a letterboxed image", {1000, 500}, stateFor(1000, 500, 800, 600), {400, 99.5}, none},
        {"right of the view", {4000, 3000}, stateFor(4000, 3000, 800, 600), {800.5, 10}, none},
        {"before any image", {}, stateFor(4000, 3000, 800, 600), {400, 300}, none},
        {"before any render state", {4000, 3000}, RenderState{}, {0, 0}, none},
        // An image of no height: the state gives a target of full width and no height, which maps nowhere.
        {"image of no height", {400, 1}, stateFor(400, 0, 800, 600), {400, 300}, none},
        {"image of no width", {1, 300}, stateFor(0, 300, 800, 600), {400, 300}, none},
    };
    for (const auto& c : cases) {
        SplitViewTextureWidget widget(true);
        // The display image is 8 x 8 in every case while the source size varies. A result such as
        // (2000, 1500), from (400, 300) at scale 0.2, can therefore only come from the source
        // size.
        widget.setImage(filled(8, 8, Qt::gray),
                        c.image.isEmpty() ? QImage() : filled(c.image.width(), c.image.height(), Qt::gray),
                        ProfileData());
        widget.setRenderState(c.state);
        const QPointF p = widget.convertWidgetPosToSourceImagePos(c.at);
        // The state holds floats, hence a tolerance in place of equality.
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-3) << c.name;
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-3) << c.name;
    }
}

TEST(SplitViewTextureWidget, ClearDropsTheImagesButKeepsStateAndProfile) {
    SplitViewTextureWidget widget(true);
    ProfileData profile;
    // Filled by hand so that the profile differs from a default one, which would also compare
    // equal after being reset.
    profile.builtInProfile = BuiltInProfile::SRgb;
    profile.description = QStringLiteral("sRGB");
    widget.setImage(filled(100, 50, Qt::red), filled(100, 50, Qt::red), profile);
    widget.setRenderState(stateFor(100, 50, 200, 200));
    EXPECT_EQ(widget.sourceProfile(), profile);
    widget.clear();
    EXPECT_TRUE(widget.displayImage().isNull());
    EXPECT_TRUE(widget.sourceImage().isNull());
    EXPECT_EQ(widget.sourceProfile(), profile);
    EXPECT_EQ(widget.renderState().targetRect.width, 200.0f);
    // The kept state still has a target 200 wide, in which (100, 100) would be the pixel (50, 25).
    // Without a source image it maps to no point all the same.
    EXPECT_EQ(widget.convertWidgetPosToSourceImagePos(QPointF(100, 100)), QPointF(-1, -1));
}

TEST(SplitViewTextureWidget, PaintsTheVisiblePartOnTheBackground) {
    SplitViewTextureWidget widget(true);
    widget.resize(200, 200);
    const QRgb background = qRgb(0xDC, 0xDC, 0xDC);
    EXPECT_EQ(paint(widget).pixel(100, 100), background) << "an empty half shows the background";

    // The source image is null here and the picture still appears further down: painting needs the
    // display image only.
    widget.setImage(filled(100, 50, Qt::red), QImage(), ProfileData());
    EXPECT_EQ(paint(widget).pixel(100, 100), background) << "no render state yet: a target of no width";

    // 100 x 50 fitted into 200 x 200: scale 2, drawn at (0, 50, 200, 100).
    widget.setRenderState(stateFor(100, 50, 200, 200));
    // The target covers y from 50 to 150. Rows 20 and 170 lie in the bands above and below it, and
    // (2, 52) lies just inside its top-left corner.
    const QImage shown = paint(widget);
    EXPECT_EQ(shown.pixel(100, 20), background);
    EXPECT_EQ(shown.pixel(100, 100), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(2, 52), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(100, 170), background);

    widget.clear();
    EXPECT_EQ(paint(widget).pixel(100, 100), background) << "cleared: the background again";
}

TEST(SplitViewTextureWidget, AnAnchorOutsideTheViewGetsAChevronOnTheEdge) {
    SplitViewTextureWidget widget(true);
    widget.resize(200, 200);
    // A 2000 x 200 black image at scale 1 shows its middle; an anchor at its left end lies far left of the view.
    ImageViewState state({2000, 200}, {200, 200});
    // The fit is 200 / 2000 = 0.1, so a zoom of 10 gives the scale of 1.
    state.zoom(10, {0, 0});
    // The anchor is given as a view position, here far beyond the left end of the image.
    state.setAnchor({-10000, 100});
    const RenderState render = state.getRenderState();
    ASSERT_TRUE(render.showEdgeIndicator);
    ASSERT_EQ(render.edgeDirection.x, -1.0f);
    // Black, so that any light pixel must belong to the chevron.
    widget.setImage(filled(2000, 200, Qt::black), QImage(), ProfileData());
    widget.setRenderState(render);
    const QImage shown = paint(widget);
    // The tip sits 4 pixels inside the edge point, the arms open towards the inside.
    const int y = qRound(render.edgePoint.y);
    EXPECT_GT(qGray(shown.pixel(5, y)), 200) << "the tip, near the left edge";
    EXPECT_GT(qGray(shown.pixel(10, y - 5)), 150) << "an arm";
    EXPECT_LT(qGray(shown.pixel(40, y)), 10) << "the image elsewhere";

    // Only the flag differs; edge point and direction stay in the state. The flag alone decides
    // whether the chevron is drawn.
    RenderState visible = render;
    visible.showEdgeIndicator = false;
    widget.setRenderState(visible);
    EXPECT_LT(qGray(paint(widget).pixel(5, y)), 10) << "no chevron while the anchor is visible";
}

// On a screen of two device pixels per logical pixel, a scale of 1 puts each image pixel on one device pixel: the
// picture painted is the image itself, not a quarter of it drawn twice as large.
TEST(SplitViewTextureWidget, AtScaleOneEachImagePixelIsOneDevicePixel) {
    QImage image(80, 60, QImage::Format_RGB32);
    // Neighbouring pixels alternate between red and blue, so smoothing or a shift by one pixel
    // would change nearly all of them.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(250, 20, 20) : qRgb(20, 20, 250));
    SplitViewTextureWidget widget(true);
    widget.resize(40, 30);
    // Two image pixels per logical unit: 80 x 60 pixels fill the 40 x 30 view at a scale of 1.
    widget.setImagePixelScale(2);
    // The image in the state's units: its size in logical pixels.
    widget.setImage(image, image, ProfileData());
    widget.setRenderState(stateFor(40, 30, 40, 30));
    QImage painted(80, 60, QImage::Format_RGB32);
    // Set before rendering, so that the 40 x 30 logical widget covers all 80 x 60 pixels of the
    // target.
    painted.setDevicePixelRatio(2);
    painted.fill(Qt::black);
    widget.render(&painted);
    painted.setDevicePixelRatio(1);
    int same = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            same += painted.pixel(x, y) == image.pixel(x, y);
    // 4704 of the 4800 pixels have to match, which leaves room for 96 that differ.
    EXPECT_GE(same, 80 * 60 * 98 / 100) << "the checkerboard of single pixels stays sharp";

    // Sampling reads the image pixel under a position: a logical position is two image pixels per unit.
    const QPointF at = widget.convertWidgetPosToSourceImagePos(QPointF(10.25, 5.5));
    // 10.25 x 2 = 20.5: the fraction is kept, not rounded to a whole pixel.
    EXPECT_DOUBLE_EQ(at.x(), 20.5);
    EXPECT_DOUBLE_EQ(at.y(), 11.0);
}
