#include "KXPanZoomController.h"

#include <gtest/gtest.h>

using namespace KXPanZoomController;

namespace {

struct FitCase {
    const char* name;
    Vec2f image;
    Vec2f view;
    float fit;
    float scale;
    Vec2f offset;
    RenderState::Rect target;
    RenderState::Rect source;
};

void expectRect(const RenderState::Rect& actual, const RenderState::Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
    EXPECT_NEAR(actual.width, expected.width, 1e-3);
    EXPECT_NEAR(actual.height, expected.height, 1e-3);
}

} // namespace

TEST(KXPanZoomController, FreshStateFitsAndCentres) {
    const FitCase cases[] = {
        {"larger image", {4000, 3000}, {800, 600}, 0.2f, 0.2f, {0, 0}, {0, 0, 800, 600}, {0, 0, 4000, 3000}},
        {"letterboxed", {1000, 500}, {800, 600}, 0.8f, 0.8f, {0, -100}, {0, 100, 800, 400}, {0, 0, 1000, 500}},
        // The fit (60) exceeds maxScale and wins.
        {"tiny image", {10, 10}, {800, 600}, 60.0f, 60.0f, {-100, 0}, {100, 0, 600, 600}, {0, 0, 10, 10}},
        {"empty image", {0, 300}, {800, 600}, 1.0f, 1.0f, {-400, -150}, {400, 150, 0, 300}, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageViewState state(c.image, c.view);
        EXPECT_FLOAT_EQ(state.fitScale, c.fit);
        EXPECT_FLOAT_EQ(state.scale, c.scale);
        EXPECT_NEAR(state.viewOffset.x, c.offset.x, 1e-3);
        EXPECT_NEAR(state.viewOffset.y, c.offset.y, 1e-3);
        EXPECT_FLOAT_EQ(state.anchorImagePos.x, c.image.x / 2);
        EXPECT_EQ(state.zoomAnchorMode, StoredAnchor);
        const RenderState render = state.getRenderState();
        EXPECT_NEAR(render.contentOrigin.x, -c.offset.x, 1e-3);
        EXPECT_NEAR(render.contentOrigin.y, -c.offset.y, 1e-3);
        expectRect(render.targetRect, c.target);
        expectRect(render.sourceRect, c.source);
    }
}

TEST(KXPanZoomController, ZoomIsBoundedByMaxAndFit) {
    ImageViewState state({1600, 1200}, {800, 600}); // fit 0.5
    state.zoom(2.0f, {});
    ASSERT_FLOAT_EQ(state.scale, 1.0f);
    state.zoom(100.0f, {});
    EXPECT_FLOAT_EQ(state.scale, 20.0f);
    state.zoom(1.0f / 20.0f, {});
    ASSERT_FLOAT_EQ(state.scale, 1.0f);
    state.zoom(0.01f, {});
    EXPECT_FLOAT_EQ(state.scale, 0.5f);

    ImageViewState tiny({10, 10}, {800, 600});
    for (float factor : {2.0f, 0.5f, 100.0f}) {
        tiny.zoom(factor, {});
        EXPECT_FLOAT_EQ(tiny.scale, 60.0f);
    }
}

TEST(KXPanZoomController, ZoomKeepsAnchorOnScreen) {
    ImageViewState state({4000, 3000}, {800, 600});
    state.zoom(2.0f, {}); // anchor at the image centre: the centre stays at the view centre
    EXPECT_FLOAT_EQ(state.scale, 0.4f);
    RenderState render = state.getRenderState();
    EXPECT_NEAR(render.anchorViewPos.x, 400.0f, 1e-3);
    EXPECT_NEAR(render.anchorViewPos.y, 300.0f, 1e-3);

    state.setAnchor({200, 150}); // offset (400, 300) at scale 0.4: image point (1500, 1125)
    EXPECT_NEAR(state.anchorImagePos.x, 1500.0f, 1e-2);
    EXPECT_NEAR(state.anchorImagePos.y, 1125.0f, 1e-2);
    state.zoom(1.5f, {});
    render = state.getRenderState();
    EXPECT_NEAR(render.anchorViewPos.x, 200.0f, 1e-2);
    EXPECT_NEAR(render.anchorViewPos.y, 150.0f, 1e-2);

    // Near the image's top-left corner the clamp wins and the anchor drifts.
    state.setAnchor({0, 0});
    state.pan({-100000, -100000});
    state.setAnchor({10, 10});
    const Vec2f before = state.getRenderState().anchorViewPos;
    state.zoom(0.5f, {});
    EXPECT_FLOAT_EQ(state.viewOffset.x, 0.0f);
    EXPECT_NEAR(state.getRenderState().anchorViewPos.x, before.x * 0.5f, 1e-3);
}

TEST(KXPanZoomController, ZoomWithinEpsilonLeavesOffsetsAlone) {
    ImageViewState state({4000, 3000}, {800, 600});
    state.zoom(4.0f, {});
    // An offset the clamp would change, then a zoom that changes nothing: no clamp runs.
    state.viewOffset = {-50.0f, -50.0f};
    state.zoom(1.0000001f, {});
    EXPECT_FLOAT_EQ(state.viewOffset.x, -50.0f);
    EXPECT_FLOAT_EQ(state.viewOffset.y, -50.0f);
}

TEST(KXPanZoomController, PanClampsPerAxis) {
    ImageViewState state({1000, 500}, {800, 600}); // 800 x 400 at fit: y fits, x fills exactly
    state.pan({0, 50});
    EXPECT_FLOAT_EQ(state.viewOffset.y, -50.0f);
    state.pan({0, 1000}); // the image may not leave the view downwards
    EXPECT_FLOAT_EQ(state.viewOffset.y, 0.0f);
    state.pan({0, -1000});
    EXPECT_FLOAT_EQ(state.viewOffset.y, -200.0f);

    state.zoom(2.0f, {}); // 1600 wide: the view stays on the image
    state.pan({10000, 0});
    EXPECT_FLOAT_EQ(state.viewOffset.x, 800.0f);
    state.pan({-20000, 0});
    EXPECT_FLOAT_EQ(state.viewOffset.x, 0.0f);
}

TEST(KXPanZoomController, SetViewSizeOnlyRaisesTheScale) {
    ImageViewState state({4000, 3000}, {800, 600});
    state.zoom(2.0f, {});
    state.pan({400, 300});
    const Vec2f anchor = state.anchorImagePos;

    state.setViewSize({400, 300}); // fit drops to 0.1: scale stays 0.4, offset only clamped
    EXPECT_FLOAT_EQ(state.fitScale, 0.1f);
    EXPECT_FLOAT_EQ(state.scale, 0.4f);
    EXPECT_FLOAT_EQ(state.anchorImagePos.x, anchor.x);

    state.setViewSize({4000, 3000}); // fit 1 raises the scale and the whole image fits
    EXPECT_FLOAT_EQ(state.scale, 1.0f);
    EXPECT_FLOAT_EQ(state.viewOffset.x, 0.0f);

    state.viewOffset = {-7.0f, 0.0f};
    state.setViewSize({4000.0000001f, 3000}); // unchanged within 1e-6: nothing at all happens
    EXPECT_FLOAT_EQ(state.viewOffset.x, -7.0f);

    state.setSizes({100, 100}, {800, 600}); // a full reset to fit and centre
    EXPECT_FLOAT_EQ(state.scale, 6.0f);
    EXPECT_FLOAT_EQ(state.viewOffset.x, -100.0f);
    EXPECT_FLOAT_EQ(state.anchorImagePos.x, 50.0f);
}

TEST(KXPanZoomController, AnchorIsBoundedToTheImage) {
    ImageViewState state({1000, 500}, {800, 600}); // scale 0.8, offset (0, -100)
    state.setAnchor({-50, 10});
    EXPECT_FLOAT_EQ(state.anchorImagePos.x, 0.0f);
    EXPECT_FLOAT_EQ(state.anchorImagePos.y, 0.0f);
    state.setAnchor({900, 700});
    EXPECT_FLOAT_EQ(state.anchorImagePos.x, 1000.0f);
    EXPECT_FLOAT_EQ(state.anchorImagePos.y, 500.0f);
}

TEST(KXPanZoomController, EdgeIndicator) {
    struct Case {
        const char* name;
        Vec2f anchorView; // where the anchor lands in an 800 x 600 view
        bool visible;
        Vec2f edgePoint;
        Vec2f direction;
    };
    const Case cases[] = {
        {"centre", {400, 300}, true, {0, 0}, {0, 0}},
        {"on the right edge", {800, 300}, true, {0, 0}, {0, 0}},
        {"far right", {4000, 300}, false, {799, 300}, {1, 0}},
        {"far left", {-4000, 300}, false, {0, 300}, {-1, 0}},
        {"above", {400, -300}, false, {400, 0}, {0, -1}},
        // Direction (0.6, 0.8) from the centre leaves through the bottom at t = 300 / 800 * 1000.
        {"down right", {400 + 600, 300 + 800}, false, {625, 599}, {0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scale 1 in the middle of a huge image: the anchor's view position is its image position - 50000.
        ImageViewState state({100000, 100000}, {800, 600});
        state.scale = 1.0f;
        state.viewOffset = {50000, 50000};
        state.anchorImagePos = {c.anchorView.x + 50000, c.anchorView.y + 50000};
        const RenderState render = state.getRenderState();
        EXPECT_NEAR(render.anchorViewPos.x, c.anchorView.x, 1e-2);
        EXPECT_EQ(render.anchorVisible, c.visible);
        EXPECT_EQ(render.showEdgeIndicator, !c.visible);
        EXPECT_NEAR(render.edgePoint.x, c.edgePoint.x, 1e-2);
        EXPECT_NEAR(render.edgePoint.y, c.edgePoint.y, 1e-2);
        EXPECT_NEAR(render.edgeDirection.x, c.direction.x, 1e-5);
        EXPECT_NEAR(render.edgeDirection.y, c.direction.y, 1e-5);
    }
}

TEST(KXPanZoomController, NothingVisibleGivesEmptySource) {
    ImageViewState state({1000, 500}, {800, 600});
    state.viewOffset = {2000, 0}; // set directly: the view lies wholly right of the image
    const RenderState render = state.getRenderState();
    expectRect(render.sourceRect, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(render.targetRect.width, 0.0f);
    EXPECT_FLOAT_EQ(render.scaledSize.x, 800.0f);
}
