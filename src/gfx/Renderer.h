#pragma once
// What the frame loop draws into: a canvas for one frame at a time, presented at its end,
// and readable as an image (snapshots). The window and the offscreen renderer implement it.

#include <memory>
#include <string>

#include "gfx/Canvas.h"
#include "gfx/Image.h"

namespace gfx {

class Renderer {
  public:
    virtual ~Renderer();

    // Starts a frame (picks up a resized output) and gives the canvas to draw it on.
    virtual Canvas& BeginFrame() = 0;
    // The canvas of the current frame.
    virtual Canvas& GetCanvas() = 0;
    // Shows the frame (the window waits for vertical sync here) and ends it.
    virtual void EndFrame() = 0;

    // Output size in pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Output pixels per unit of SDL's pointer coordinates (2 on a high-DPI display).
    virtual float PixelsPerPoint() const { return 1.0f; }
    // Whether a frame starts with the pixels of the frame before, so that only what changed
    // needs drawing. Without, every frame is drawn whole.
    virtual bool KeepsPixels() const { return false; }

    // What has been drawn in this frame so far (call before EndFrame), opaque.
    virtual std::shared_ptr<Image> ReadPixels() = 0;
    // ReadPixels written as a PNG file; throws ImageError on failure.
    void SaveSnapshot(const std::string& path);
};

}  // namespace gfx
