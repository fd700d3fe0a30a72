#pragma once
// A canvas that writes down what is drawn on it instead of drawing, so a frame can be
// compared with the one before and drawn (replayed onto a real canvas) only when it
// differs: an unchanged frame costs a walk of the scene, not a rasterisation and a
// present. Sizes and text measurement come from the target canvas.

#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/Canvas.h"

namespace gfx {

class RecordingCanvas : public Canvas {
  public:
    // The canvas sizes and measurements are taken from; it must outlive the recording.
    void SetTarget(Canvas* target) { _target = target; }
    // Starts a new recording; the previous one is kept for SameAsPrevious.
    void Begin();
    // Whether this recording draws exactly what the previous one drew (same calls, same
    // values, same images) at the same size.
    bool SameAsPrevious() const;
    // Draws this recording onto canvas.
    void Replay(Canvas& canvas) const;

    int Width() const override;
    int Height() const override;
    void Clear(Color) override;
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
    template <class T>
    void Put(const T& value);
    void PutOp(uint8_t op);
    Canvas* _target = nullptr;
    std::vector<uint8_t> _ops;
    std::vector<uint8_t> _previous;
    std::vector<const Image*> _images;  // the images of _ops, in order
};

}  // namespace gfx
