#pragma once
// Maps the reference canvas (1080 x 1920 units, y up, origin lower-left) into the window:
// one uniform scale that fits the whole canvas, centred, with the rest letterboxed.

#include "gfx/Canvas.h"

namespace ui {

struct CanvasPoint {
    float x = 0, y = 0;
};

class Viewport {
  public:
    static constexpr float kReferenceWidth = 1080;
    static constexpr float kReferenceHeight = 1920;

    // The window size in pixels (the renderer sets it every frame; default 540 x 960).
    static void SetWindowSize(int width, int height);
    static int WindowWidth();
    static int WindowHeight();

    static float Scale();    // pixels per reference unit
    static float OffsetX();  // pixels left of the canvas
    static float OffsetY();  // pixels above the canvas

    // A canvas rect (x, y = lower-left corner, y up) to window pixels (top-left, y down).
    static gfx::RectF ToPixels(float x, float y, float w, float h);
    static CanvasPoint ToCanvas(float xPixels, float yPixels);
    // A canvas point to window pixels (e.g. where a script taps an object's centre).
    static gfx::PointF ToPixelPoint(float x, float y);
    // The window area the canvas covers.
    static gfx::RectF CanvasPixels();
};

}  // namespace ui
