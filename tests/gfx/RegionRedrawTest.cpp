// Drawing a changed frame by regions: over the frame before, only the damage rectangles
// the recording finds are drawn again, and the result is the same, pixel for pixel, as
// drawing the whole frame afresh. A local change damages a small part of the canvas.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CanvasFixture.h"
#include "gfx/RecordingCanvas.h"

namespace {

using gfxtest::CanvasFixture;

// A frame with what the app draws: a translucent panel, meters under a clip, text,
// translucent layers with an object tweening over them, a shape at the canvas's edge,
// small dots, a line and an image.
struct Frame {
    gfx::Color background{0.07f, 0.07f, 0.1f, 1};
    std::vector<float> meters{0.2f, 0.5f, 0.9f, 0.1f, 0.6f, 0.3f, 0.75f, 0.4f};
    gfx::RectF meterClip{20, 20, 200, 100};
    std::string label = "bar 12 . 3";
    gfx::Color lowerLayer{1, 0.2f, 0.2f, 0.5f};
    float tweenX = 60;
    // At 236 the 40-wide box reaches x 276, 20 past the right edge, and its lower side runs to y
    // 266, so part of the shape lies off the canvas.
    float edgeX = 236;
    bool extraText = false;
    std::vector<gfx::Color> dots = std::vector<gfx::Color>(24, gfx::Color{0.8f, 0.8f, 0.8f, 1});
    std::shared_ptr<gfx::Image> image;

    void Draw(gfx::Canvas& c) const {
        c.Clear(background);
        c.FillRoundedRect(gfx::RectF{10, 10, 236, 120}, 10, gfx::Color{0.25f, 0.25f, 0.35f, 0.9f});
        c.PushClip(meterClip);
        for (size_t i = 0; i < meters.size(); ++i) {
            // Bars stand on y 115 and grow upward: 0.9 gives a height of 81 and a top at 34,
            // inside the clip's 20 to 120.
            const float h = meters[i] * 90;
            c.FillRoundedRect(gfx::RectF{24.0f + 24 * i, 115 - h, 16, h}, 3,
                              gfx::Color{0.3f, 0.9f, 0.4f, 1});
        }
        c.PopClip();
        c.DrawText(label, 20.3f, 136, 18, false, gfx::Color{1, 1, 1, 1});
        // When present, this call pushes every later call one place down the list, so pairing old
        // and new calls by index alone would see nearly all of them as changed.
        if (extraText)
            c.DrawText("REC", 150, 136, 18, true, gfx::Color{1, 0.3f, 0.3f, 1});
        // This panel and the next overlap across x 80 to 140, y 180 to 215. A new colour here
        // shows through the upper one, so redrawing that area must repeat both layers in order.
        c.FillRoundedRect(gfx::RectF{40, 165, 100, 50}, 8, lowerLayer);
        c.FillRoundedRect(gfx::RectF{80, 180, 100, 40}, 8, gfx::Color{0.2f, 0.3f, 1, 0.5f});
        c.FillCircle(tweenX, 195, 18.5f, gfx::Color{1, 0.9f, 0.2f, 0.8f});
        c.StrokeRoundedRect(gfx::RectF{edgeX, 226, 40, 40}, 6, 2, gfx::Color{0.2f, 1, 1, 1});
        for (size_t i = 0; i < dots.size(); ++i)
            c.FillCircle(6.0f + 10 * i, 250, 3, dots[i]);
        c.DrawLine(150, 140, 250, 170, 1.5f, gfx::Color{1, 1, 1, 0.7f});
        c.DrawImage(*image, gfx::RectF{190, 180, 40.5f, 32}, gfx::Color{1, 1, 1, 0.9f}, 5);
    }
};

// Alpha runs from 128 to 252 across the columns, so an image drawn twice over the same pixels, or
// not over a fresh background, would come out different.
std::shared_ptr<gfx::Image> Gradient() {
    std::vector<uint8_t> rgba(32 * 32 * 4);
    for (int i = 0; i < 32 * 32; ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>((i % 32) * 8);
        rgba[i * 4 + 1] = static_cast<uint8_t>((i / 32) * 8);
        rgba[i * 4 + 2] = 160;
        rgba[i * 4 + 3] = static_cast<uint8_t>(128 + (i % 32) * 4);
    }
    return gfx::Image::FromRgba(32, 32, std::move(rgba));
}

struct Change {
    std::string name;
    std::function<void(Frame&)> apply;
    bool local;  // damages less than a quarter of the canvas
};

class RegionRedrawTest : public CanvasFixture {
  protected:
    void Record(const Frame& frame) {
        recording.Begin();
        frame.Draw(recording);
    }
    // Overlapping rectangles are counted twice, so the sum is at least the area really covered.
    long long Area(const std::vector<gfx::PixelRect>& rects) const {
        long long a = 0;
        for (const auto& r : rects)
            a += r.Area();
        return a;
    }
    gfx::RecordingCanvas recording;
};

TEST_F(RegionRedrawTest, ARegionDrawnFrameIsTheFullRedrawPixelForPixel) {
    recording.SetTarget(canvas);
    const auto image = Gradient();
    // Narrowing the clip changes no bar's own call, yet it must damage the bars: a width of 120.5
    // ends the clip at x 140.5, between the fifth bar (120 to 136) and the sixth (from 144), so
    // three bars vanish.
    const std::vector<Change> changes = {
        {"a meter moves", [](Frame& f) { f.meters[2] = 0.35f; }, true},
        {"every meter moves",
         [](Frame& f) {
             for (float& m : f.meters)
                 m = 1 - m;
         },
         true},
        {"a text changes", [](Frame& f) { f.label = "bar 12 . 4"; }, true},
        {"a longer text", [](Frame& f) { f.label = "bar 112 . 4 (WWWW)"; }, true},
        {"a tween moves an object over others", [](Frame& f) { f.tweenX = 131.4f; }, true},
        {"the lower of two translucent layers",
         [](Frame& f) {
             f.lowerLayer = gfx::Color{0.2f, 1, 0.2f, 0.6f};
         },
         true},
        {"a shape at the edge", [](Frame& f) { f.edgeX = 230.7f; }, true},
        {"a call appears", [](Frame& f) { f.extraText = true; }, true},
        {"a clip narrows", [](Frame& f) { f.meterClip.w = 120.5f; }, true},
        {"many scattered changes",
         [](Frame& f) {
             // Twelve dots, a meter and the circle change at once, and their damage must still fit
             // in kMaxRegions rectangles.
             for (size_t i = 0; i < f.dots.size(); i += 2)
                 f.dots[i] = gfx::Color{0.1f, 0.5f, 1, 1};
             f.meters[0] = 0.8f;
             f.tweenX = 100;
         },
         false},
        {"everything changes",
         [](Frame& f) {
             f.background = gfx::Color{0.1f, 0.1f, 0.2f, 1};
         },
         false},
    };
    for (const Change& change : changes) {
        for (bool reverse : {false, true}) {
            Frame before;
            before.image = image;
            // The copy shares the image pointer, so the image itself is no difference between the
            // two frames.
            Frame after = before;
            change.apply(after);
            if (reverse)
                std::swap(before, after);  // what went, as well as what came
            const std::string what = change.name + (reverse ? " (back)" : "");

            Record(before);
            // A pixel that the replay fails to cover stays magenta and shows up in the comparison.
            canvas->Clear(gfx::Color{1, 0, 1, 1});
            recording.Replay(*canvas);
            // Recorded after the older frame is on the canvas: the recording now holds the new
            // frame and its predecessor, while the canvas still shows the predecessor, which is
            // the state a partial replay needs.
            Record(after);
            const std::vector<gfx::PixelRect> damage = recording.Damage();
            ASSERT_FALSE(damage.empty()) << what;
            EXPECT_LE(damage.size(), gfx::RecordingCanvas::kMaxRegions) << what;
            if (change.local) {
                // A quarter is 16384 of the 65536 pixels.
                EXPECT_LT(Area(damage), kWidth * kHeight / 4) << what;
            }
            // Pixels outside the rectangles are left as the older frame drew them, so any damage
            // the recording missed shows up as a difference.
            recording.Replay(*canvas, damage);
            const auto byRegions = Pixels();

            canvas->Clear(gfx::Color{1, 0, 1, 1});
            recording.Replay(*canvas);
            const auto whole = Pixels();
            ASSERT_EQ(byRegions->Pixels().size(), whole->Pixels().size());
            size_t differing = 0;
            // Counting the bytes that differ keeps a failure down to one number.
            for (size_t i = 0; i < whole->Pixels().size(); ++i)
                differing += whole->Pixels()[i] != byRegions->Pixels()[i];
            EXPECT_EQ(differing, 0u) << what;
        }
    }
}

TEST_F(RegionRedrawTest, AnUnchangedFrameHasNoDamageAndAFirstOrResizedOneIsWhole) {
    Frame frame;
    frame.image = Gradient();
    recording.SetTarget(canvas);
    Record(frame);
    using Rects = std::vector<gfx::PixelRect>;
    const Rects all{gfx::PixelRect{0, 0, kWidth, kHeight}};
    EXPECT_EQ(recording.Damage(), all) << "nothing shown before";
    Record(frame);
    EXPECT_TRUE(recording.Damage().empty());

    gfx::OffscreenRenderer larger(kWidth * 2, kHeight);
    // The calls are the same as in the frame before; the new size alone must make the whole 512 x
    // 256 canvas damaged.
    recording.SetTarget(&larger.BeginFrame());
    Record(frame);
    const Rects wider{gfx::PixelRect{0, 0, kWidth * 2, kHeight}};
    EXPECT_EQ(recording.Damage(), wider);
}

TEST_F(RegionRedrawTest, AFrameThatDoesNotStartByClearingIsDamagedWhole) {
    // Without the clear, what lies under a changed call is the older frame's pixels: the
    // whole canvas is drawn again, over them, as Replay would.
    recording.SetTarget(canvas);
    auto draw = [this](float x) {
        recording.Begin();
        recording.FillRoundedRect(gfx::RectF{x, 10, 20, 20}, 0, gfx::Color{1, 1, 1, 0.5f});
    };
    // The square moves by 2 pixels and touches just x 10 to 32. After a clear, a small damage
    // would do; here the whole canvas is expected.
    draw(10);
    draw(12);
    const std::vector<gfx::PixelRect> all{gfx::PixelRect{0, 0, kWidth, kHeight}};
    EXPECT_EQ(recording.Damage(), all);
}

}  // namespace
