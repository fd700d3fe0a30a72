// The recording canvas: a frame drawn through it and replayed looks exactly like the frame
// drawn directly, and a frame counts as unchanged only when every call and value is the
// same as in the frame before.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CanvasFixture.h"
#include "gfx/RecordingCanvas.h"

namespace {

using gfxtest::CanvasFixture;

struct Scene {
    gfx::Color fill{0.2f, 0.5f, 0.9f, 1};
    gfx::RectF rect{20, 30, 120, 80};
    float radius = 12;
    std::string text = "bpm 120";
    float textSize = 24;
    bool bold = false;
    bool clip = true;
    // Has no default, and Draw dereferences it, so each test sets it before drawing.
    std::shared_ptr<gfx::Image> image;

    // Issues the same calls to a real canvas and to the recording one, which is what makes the two
    // comparable. The clip is pushed and popped under the same flag, so the stack stays balanced.
    void Draw(gfx::Canvas& c) const {
        c.Clear(gfx::Color{0.07f, 0.07f, 0.1f, 1});
        if (clip)
            c.PushClip(gfx::RectF{0, 0, 200, 200});
        c.FillRoundedRect(rect, radius, fill);
        c.StrokeRoundedRect(gfx::RectF{10, 150, 100, 60}, 8, 3, gfx::Color{1, 1, 1, 1});
        c.FillCircle(200, 60, 25, gfx::Color{1, 0.3f, 0.3f, 1});
        c.DrawLine(0, 250, 250, 200, 2, gfx::Color{0.3f, 1, 0.5f, 1});
        c.DrawImage(*image, gfx::RectF{150, 150, 64, 64}, gfx::Color{1, 1, 1, 0.8f}, 6);
        c.DrawText(text, 30, 100, textSize, bold, gfx::Color{0.9f, 0.9f, 0.95f, 1});
        if (clip)
            c.PopClip();
    }
};

std::shared_ptr<gfx::Image> Checker(uint8_t shade) {
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int i = 0; i < 16 * 16; ++i) {
        // Cells are 4 x 4 pixels: i = 20 is x 4, y 1, so 1 + 0 is odd and the pixel is off.
        const bool on = ((i % 16) / 4 + (i / 16) / 4) % 2 == 0;
        rgba[i * 4 + 0] = on ? shade : 0;
        rgba[i * 4 + 1] = on ? shade : 40;
        rgba[i * 4 + 2] = 90;
        rgba[i * 4 + 3] = 255;
    }
    return gfx::Image::FromRgba(16, 16, std::move(rgba));
}

class RecordingCanvasTest : public CanvasFixture {
  protected:
    // Begin starts a new frame and makes the one recorded last the one to compare with, so a scene
    // has to be recorded twice before SameAsPrevious can say yes.
    void Record(const Scene& scene) {
        recording.Begin();
        scene.Draw(recording);
    }
    gfx::RecordingCanvas recording;
};

TEST_F(RecordingCanvasTest, ReplayDrawsWhatDrawingDirectlyDraws) {
    Scene scene;
    scene.image = Checker(220);
    scene.Draw(*canvas);
    auto direct = Pixels();

    recording.SetTarget(canvas);
    Record(scene);
    // Black first, so that a replay that drew nothing could not pass on the pixels left by the
    // direct drawing.
    canvas->Clear(gfx::Color{0, 0, 0, 1});
    recording.Replay(*canvas);
    auto replayed = Pixels();

    ASSERT_EQ(direct->Pixels().size(), replayed->Pixels().size());
    EXPECT_TRUE(direct->Pixels() == replayed->Pixels());
    EXPECT_GT(CoveredArea(*replayed), 0.0);
}

TEST_F(RecordingCanvasTest, AFrameIsUnchangedOnlyWhenEveryCallIsTheSame) {
    recording.SetTarget(canvas);
    auto image = Checker(220);
    auto other = Checker(220);  // the same pixels, another image
    // Each entry alters a single field of Scene, so a value the comparison leaves out shows up
    // under its own name.
    const std::vector<std::pair<std::string, std::function<void(Scene&)>>> changes = {
        {"colour", [](Scene& s) { s.fill.a = 0.99f; }},
        {"position", [](Scene& s) { s.rect.x += 0.5f; }},
        {"radius", [](Scene& s) { s.radius = 13; }},
        {"text", [](Scene& s) { s.text = "bpm 121"; }},
        {"text size", [](Scene& s) { s.textSize = 25; }},
        {"bold", [](Scene& s) { s.bold = true; }},
        {"clip", [](Scene& s) { s.clip = false; }},
        {"image", [&other](Scene& s) { s.image = other; }},
    };
    for (const auto& [name, change] : changes) {
        Scene scene;
        scene.image = image;
        // The first recording is compared with what the last round left, so it tells nothing; the
        // second has its own twin before it.
        Record(scene);
        Record(scene);
        EXPECT_TRUE(recording.SameAsPrevious()) << name << ": the same frame again";
        Scene changed = scene;
        change(changed);
        Record(changed);
        EXPECT_FALSE(recording.SameAsPrevious()) << name;
        Record(changed);
        EXPECT_TRUE(recording.SameAsPrevious()) << name << ": once shown, unchanged again";
    }
}

TEST_F(RecordingCanvasTest, AnotherOutputSizeIsAChange) {
    Scene scene;
    scene.image = Checker(220);
    recording.SetTarget(canvas);
    Record(scene);
    gfx::OffscreenRenderer larger(kWidth * 2, kHeight);
    // The calls are identical; what differs is the target, 512 x 256 instead of 256 x 256, set
    // before the second frame is recorded.
    recording.SetTarget(&larger.BeginFrame());
    Record(scene);
    EXPECT_FALSE(recording.SameAsPrevious());
}

}  // namespace
