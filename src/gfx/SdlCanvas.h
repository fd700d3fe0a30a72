#pragma once
// The Canvas over an SDL_Renderer, shared by the window and the offscreen renderer so both
// draw exactly the same pixels. Every edge is antialiased by coverage computed on the CPU
// (see Coverage) and drawn at whole-pixel positions: shape corners and small shapes as
// cached alpha-mask textures tinted by colour modulation, straight edges as one-pixel rows
// of partial alpha, interiors as plain fills. Text is rendered white once per (text, size,
// weight) and tinted; images are resampled once per drawn size.

#include <memory>

#include "gfx/Canvas.h"

struct SDL_Renderer;

namespace gfx {

class SdlCanvas : public Canvas {
  public:
    // The renderer is not owned and must outlive the canvas.
    explicit SdlCanvas(SDL_Renderer* renderer);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    // Starts a frame: reads the output size, empties the clip stack.
    void BeginFrame();
    // Ends a frame: lets the texture caches drop what was not used lately.
    void EndFrame();

    struct CacheStats {
        size_t textTextures = 0, maskTextures = 0, imageTextures = 0;
        size_t bytes = 0;
    };
    CacheStats Stats() const;

    int Width() const override;
    int Height() const override;
    // Fills the whole canvas, ignoring the clip.
    void Clear(Color) override;
    void FillClip(Color) override;
    void FillRoundedRect(RectF, float radius, Color) override;
    void StrokeRoundedRect(RectF, float radius, float thickness, Color) override;
    void FillCircle(float cx, float cy, float radius, Color) override;
    void DrawLine(float x0, float y0, float x1, float y1, float thickness, Color) override;
    void DrawImage(const Image&, RectF dst, Color tint, float cornerRadius = 0) override;
    SizeF MeasureText(std::string_view utf8, float pixelSize, FontFace face) override;
    void DrawText(std::string_view utf8, float x, float yTop, float pixelSize, FontFace face,
                  Color) override;
    void PushClip(RectF) override;
    void PopClip() override;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace gfx
