#pragma once

// The pan and zoom state behind the preview: one ImageViewState is shared by both halves of the split view,
// and each half paints from the RenderState it produces. Plain float arithmetic, no Qt, no allocation, so it
// can run on every mouse move and wheel event.
namespace KXPanZoomController {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
};

enum ZoomAnchorMode : int {
    // Zooming keeps the stored anchor point where it is on the screen.
    StoredAnchor = 1,
};

struct RenderState {
    struct Rect {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
    };

    Rect sourceRect;     // visible part of the image, in image pixels; all 0 when nothing is visible
    Rect targetRect;     // where that part lands in the view
    Vec2f contentOrigin; // the image's top-left corner in view coordinates
    Vec2f scaledSize;    // image size times scale
    Vec2f anchorViewPos; // where the anchor lies in the view
    bool anchorVisible = false;
    bool showEdgeIndicator = false;
    Vec2f edgePoint;     // point on the view's border towards an off-screen anchor
    Vec2f edgeDirection; // unit vector from the view centre towards an off-screen anchor
};

// View point v and image point i are related by v = i * scale - viewOffset on each axis.
class ImageViewState {
public:
    ImageViewState(Vec2f imageSize, Vec2f viewSize);

    void setSizes(Vec2f imageSize, Vec2f viewSize);
    void setViewSize(Vec2f viewSize);
    void pan(Vec2f delta);
    void zoom(float factor, Vec2f focus);
    void setAnchor(Vec2f viewPoint);
    void setZoomAnchorMode(ZoomAnchorMode mode);

    RenderState getRenderState() const;

    float scale = 1.0f;
    Vec2f viewOffset;
    Vec2f imageSize;
    Vec2f viewSize;
    Vec2f anchorImagePos; // always inside [0, imageSize]
    float fitScale = 1.0f;
    float minScale = 0.001f;
    float maxScale = 20.0f;
    ZoomAnchorMode zoomAnchorMode = StoredAnchor;

private:
    float calculateFitScale() const;
    float effectiveMinScale() const;
    float boundScale(float candidate) const;
    void clampViewOffset();
    void resetToFit();
};

} // namespace KXPanZoomController
