#pragma once
// A canvas that writes down what is drawn on it instead of drawing, so a frame can be
// compared with the one before and drawn (replayed onto a real canvas) only when it
// differs: an unchanged frame costs a walk of the scene, not a rasterisation and a
// present. A changed frame can be drawn over the one before by regions: only the pixels
// under calls that differ are drawn again. Sizes and text measurement come from the
// target canvas.

#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx/Canvas.h"

namespace gfx {

class RecordingCanvas : public Canvas {
  public:
    // At most this many damage rectangles: more are merged into their neighbours.
    static constexpr size_t kMaxRegions = 12;

    // The canvas sizes and measurements are taken from; it must outlive the recording.
    void SetTarget(Canvas* target) { _target = target; }
    // Starts a new recording; the previous one is kept for SameAsPrevious and Damage.
    void Begin();
    // Whether this recording draws exactly what the previous one drew (same calls, same
    // values, same images) at the same size.
    bool SameAsPrevious() const;
    // Draws this recording onto canvas.
    void Replay(Canvas& canvas) const;

    // Where this recording's pixels may differ from the previous one's: the bounds of the
    // calls that differ (both the old and the new), merged into at most kMaxRegions
    // rectangles. Empty when nothing differs; the whole canvas when the size changed, there
    // is no previous recording, or the frame does not start by clearing the canvas.
    std::vector<PixelRect> Damage() const;
    // Draws this recording over a canvas that shows the previous one, only inside the
    // regions (clipped to each, the calls that touch it, in order). The result is the same,
    // pixel for pixel, as Replay.
    void Replay(Canvas& canvas, const std::vector<PixelRect>& regions) const;

    int Width() const override;
    int Height() const override;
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
    // One drawing call: its bytes in the stream, the clip it was drawn under and the
    // pixels it can touch (within that clip).
    struct Call {
        uint32_t at = 0, size = 0;
        uint32_t image = 0;  // index into the images of its recording (images only)
        PixelRect clip;
        mutable PixelRect bounds;      // within clip
        mutable bool measured = true;  // false: a text whose bounds are not known yet
    };
    struct Frame {
        std::vector<uint8_t> ops;
        std::vector<const Image*> images;  // the images of ops, in order
        std::vector<Call> calls;
        int width = 0, height = 0;
        bool startsWithClear = false;
    };
    template <class T>
    void Put(const T& value);
    void PutOp(uint8_t op);
    // Closes the call opened by the last PutOp, drawn under clip, touching at most bounds.
    void EndCall(PixelRect bounds, PixelRect clip);
    PixelRect ClipBox() const;
    // The call's bounds, measuring its text the first time they are asked for.
    const PixelRect& Bounds(const Frame& frame, const Call& call) const;
    static bool SameCall(const Frame& a, const Call& ca, const Frame& b, const Call& cb);
    void Draw(Canvas& canvas, const Call& call, bool inRegion) const;

    Canvas* _target = nullptr;
    Frame _frame;
    Frame _previous;
    std::vector<PixelRect> _clips;  // pixel clip stack, as the canvas keeps it
    uint32_t _callAt = 0;
};

}  // namespace gfx
