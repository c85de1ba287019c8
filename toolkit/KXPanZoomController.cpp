#include "KXPanZoomController.h"

#include <algorithm>
#include <cmath>

namespace KXPanZoomController {

namespace {

constexpr float epsilon = 1e-6f;

// With the scaled image smaller than the view it may sit anywhere inside the view but never cross its edge;
// otherwise the view never shows anything beyond the image.
float clampAxis(float offset, float imageExtent, float scale, float viewExtent) {
    const float scaled = imageExtent * scale;
    const float excess = scaled - viewExtent;
    if (viewExtent >= scaled) {
        return std::max(std::min(offset, 0.0f), excess);
    }
    return std::max(std::min(offset, excess), 0.0f);
}

} // namespace

ImageViewState::ImageViewState(Vec2f imageSize, Vec2f viewSize) {
    minScale = 0.001f;
    maxScale = 20.0f;
    zoomAnchorMode = StoredAnchor;
    this->imageSize = imageSize;
    this->viewSize = viewSize;
    resetToFit();
}

void ImageViewState::setSizes(Vec2f imageSize, Vec2f viewSize) {
    this->imageSize = imageSize;
    this->viewSize = viewSize;
    resetToFit();
}

void ImageViewState::resetToFit() {
    fitScale = calculateFitScale();
    anchorImagePos = {imageSize.x * 0.5f, imageSize.y * 0.5f};
    scale = boundScale(fitScale);
    // Centring already satisfies the clamp: a smaller image is centred, a larger one shows its middle.
    viewOffset = {(imageSize.x * scale - viewSize.x) * 0.5f, (imageSize.y * scale - viewSize.y) * 0.5f};
}

void ImageViewState::setViewSize(Vec2f newSize) {
    if (std::fabs(viewSize.x - newSize.x) < epsilon && std::fabs(viewSize.y - newSize.y) < epsilon) {
        return;
    }
    viewSize = newSize;
    fitScale = calculateFitScale();
    // Resizing only ever raises the scale, so the user's zoom survives a window resize.
    scale = std::max(scale, effectiveMinScale());
    clampViewOffset();
}

void ImageViewState::pan(Vec2f delta) {
    viewOffset.x += delta.x;
    viewOffset.y += delta.y;
    clampViewOffset();
}

void ImageViewState::zoom(float factor, Vec2f /*focus*/) {
    // The anchor, not the focus, stays put: the caller moves the anchor beforehand with setAnchor.
    const Vec2f anchor = anchorImagePos;
    const Vec2f anchorView = {anchor.x * scale - viewOffset.x, anchor.y * scale - viewOffset.y};
    const float oldScale = scale;
    scale = boundScale(scale * factor);
    if (std::fabs(scale - oldScale) < epsilon) {
        return;
    }
    viewOffset = {anchor.x * scale - anchorView.x, anchor.y * scale - anchorView.y};
    clampViewOffset();
}

void ImageViewState::setAnchor(Vec2f viewPoint) {
    anchorImagePos.x = std::max(std::min((viewPoint.x + viewOffset.x) / scale, imageSize.x), 0.0f);
    anchorImagePos.y = std::max(std::min((viewPoint.y + viewOffset.y) / scale, imageSize.y), 0.0f);
}

void ImageViewState::setZoomAnchorMode(ZoomAnchorMode mode) {
    zoomAnchorMode = mode;
}

RenderState ImageViewState::getRenderState() const {
    RenderState state;
    state.contentOrigin = {-viewOffset.x, -viewOffset.y};
    state.scaledSize = {imageSize.x * scale, imageSize.y * scale};

    const float startX = std::max(-viewOffset.x, 0.0f);
    const float startY = std::max(-viewOffset.y, 0.0f);
    const float endX = std::min(state.scaledSize.x - viewOffset.x, viewSize.x);
    const float endY = std::min(state.scaledSize.y - viewOffset.y, viewSize.y);
    const float lengthX = startX < endX ? endX - startX : 0.0f;
    const float lengthY = startY < endY ? endY - startY : 0.0f;
    state.targetRect = {startX, startY, lengthX, lengthY};
    if (lengthX > 0.0f && lengthY > 0.0f) {
        state.sourceRect = {(startX + viewOffset.x) / scale, (startY + viewOffset.y) / scale, lengthX / scale,
                            lengthY / scale};
    }

    const Vec2f anchor = {anchorImagePos.x * scale - viewOffset.x, anchorImagePos.y * scale - viewOffset.y};
    state.anchorViewPos = anchor;
    state.anchorVisible = anchor.x >= 0.0f && anchor.x <= viewSize.x && anchor.y >= 0.0f && anchor.y <= viewSize.y;
    if (state.anchorVisible) {
        return state;
    }

    state.showEdgeIndicator = true;
    const Vec2f centre = {viewSize.x * 0.5f, viewSize.y * 0.5f};
    const Vec2f d = {anchor.x - centre.x, anchor.y - centre.y};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    state.edgeDirection = length > epsilon ? Vec2f{d.x / length, d.y / length} : Vec2f{0.0f, -1.0f};

    // The ray centre + t * d leaves the view at the smallest positive t over the four borders.
    float best = -1.0f;
    auto consider = [&best](float t) {
        if (t > 0.0f && (best < 0.0f || t < best)) {
            best = t;
        }
    };
    if (std::fabs(d.x) > epsilon) {
        consider(-centre.x / d.x);
        consider((viewSize.x - centre.x) / d.x);
    }
    if (std::fabs(d.y) > epsilon) {
        consider(-centre.y / d.y);
        consider((viewSize.y - centre.y) / d.y);
    }
    Vec2f edge = best > 0.0f ? Vec2f{centre.x + best * d.x, centre.y + best * d.y} : centre;
    // The last pixel column and row, not the border itself; the lower bound last, so an empty view gives 0.
    edge.x = std::max(std::min(edge.x, viewSize.x - 1.0f), 0.0f);
    edge.y = std::max(std::min(edge.y, viewSize.y - 1.0f), 0.0f);
    state.edgePoint = edge;
    return state;
}

float ImageViewState::calculateFitScale() const {
    if (imageSize.x < epsilon || imageSize.y < epsilon) {
        return 1.0f;
    }
    return std::min(viewSize.x / imageSize.x, viewSize.y / imageSize.y);
}

float ImageViewState::effectiveMinScale() const {
    return std::max(fitScale, minScale);
}

float ImageViewState::boundScale(float candidate) const {
    // When the fit exceeds maxScale (a small image in a large view) the fit wins and zoom cannot change it.
    return std::max(std::min(candidate, maxScale), effectiveMinScale());
}

void ImageViewState::clampViewOffset() {
    viewOffset.x = clampAxis(viewOffset.x, imageSize.x, scale, viewSize.x);
    viewOffset.y = clampAxis(viewOffset.y, imageSize.y, scale, viewSize.y);
}

} // namespace KXPanZoomController
