#pragma once
// The drawing surface the ui layer paints with: antialiased shapes, images and text in
// pixels (y down, origin top-left). The window and the offscreen renderer implement it
// over the same SDL_Renderer code path, so snapshots show exactly what the window shows.

#include <string_view>

#include "gfx/Color.h"
#include "gfx/FontFace.h"
#include "gfx/Geometry.h"
#include "gfx/Image.h"

namespace gfx {

class Canvas {
  public:
    virtual ~Canvas();

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void Clear(Color) = 0;
    // Sets every pixel inside the clip to the colour, replacing what was there (Clear
    // within the clip). The default fills the canvas, which replaces for opaque colours.
    virtual void FillClip(Color);
    // Antialiased edges (a one-pixel feathered rim); radius is clamped to half the
    // shorter side.
    virtual void FillRoundedRect(RectF, float radius, Color) = 0;
    virtual void StrokeRoundedRect(RectF, float radius, float thickness, Color) = 0;
    virtual void FillCircle(float cx, float cy, float radius, Color) = 0;
    virtual void DrawLine(float x0, float y0, float x1, float y1, float thickness, Color) = 0;
    // Stretches the whole image into dst, multiplied by tint; cornerRadius > 0 rounds the
    // corners with antialiased edges.
    virtual void DrawImage(const Image&, RectF dst, Color tint, float cornerRadius = 0) = 0;
    // Text: UTF-8, pixel size, a face of DejaVu Sans (found through fontconfig; see
    // FontLibrary for the condensed cut and its fallback). MeasureText gives the advance
    // width and the line height (ascent + descent).
    virtual SizeF MeasureText(std::string_view utf8, float pixelSize, FontFace face) = 0;
    // Draws one line of text with its line box's top edge at yTop.
    virtual void DrawText(std::string_view utf8, float x, float yTop, float pixelSize,
                          FontFace face, Color) = 0;
    // Clips all drawing to the intersection of the stack; PopClip restores the previous.
    virtual void PushClip(RectF) = 0;
    virtual void PopClip() = 0;
};

}  // namespace gfx
