/*
 * Holds the window size as shared state and derives scale and offsets from it on each call, so a
 * new size takes effect at once. Conversions flip y between the two spaces.
 */
#include "ui/Viewport.h"

#include <algorithm>

namespace ui {

namespace {
int gWidth = 540;
int gHeight = 960;
}  // namespace

void Viewport::SetWindowSize(int width, int height) {
    // At least 1 pixel, so the scale stays above zero and ToCanvas can divide by it.
    gWidth = std::max(1, width);
    gHeight = std::max(1, height);
}

int Viewport::WindowWidth() {
    return gWidth;
}
int Viewport::WindowHeight() {
    return gHeight;
}

float Viewport::Scale() {
    // The tighter axis decides. A 540 x 1200 window gives min(0.5, 0.625) = 0.5, leaving 120
    // pixels above and below.
    return std::min(static_cast<float>(gWidth) / kReferenceWidth,
                    static_cast<float>(gHeight) / kReferenceHeight);
}

float Viewport::OffsetX() {
    return (static_cast<float>(gWidth) - kReferenceWidth * Scale()) * 0.5f;
}

float Viewport::OffsetY() {
    return (static_cast<float>(gHeight) - kReferenceHeight * Scale()) * 0.5f;
}

gfx::RectF Viewport::ToPixels(float x, float y, float w, float h) {
    const float s = Scale();
    // The rect's upper edge, y + h, becomes the pixel top.
    return gfx::RectF{OffsetX() + x * s, OffsetY() + (kReferenceHeight - (y + h)) * s, w * s,
                      h * s};
}

CanvasPoint Viewport::ToCanvas(float xPixels, float yPixels) {
    const float s = Scale();
    return CanvasPoint{(xPixels - OffsetX()) / s, kReferenceHeight - (yPixels - OffsetY()) / s};
}

gfx::PointF Viewport::ToPixelPoint(float x, float y) {
    const float s = Scale();
    return gfx::PointF{OffsetX() + x * s, OffsetY() + (kReferenceHeight - y) * s};
}

gfx::RectF Viewport::CanvasPixels() {
    return ToPixels(0, 0, kReferenceWidth, kReferenceHeight);
}

}  // namespace ui
