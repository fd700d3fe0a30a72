// Colour tweens in virtual time: eased curve, exact arrival, replacement from the current
// colour, cancellation with the element.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "core/MainLoop.h"
#include "ui/Ease.h"
#include "ui/Image.h"
#include "ui/Tweener.h"

namespace {

class Tween : public uitest::UiTest {};

// The curve is checked at its fixed points, then swept in steps of 0.05 for two properties: t and
// 1 - t mirror each other around one half, and a slightly later t never gives a smaller value.
TEST(Ease, InOutCubicIsSmoothAndSymmetric) {
    EXPECT_FLOAT_EQ(ui::Ease::InOutCubic(0), 0);
    EXPECT_FLOAT_EQ(ui::Ease::InOutCubic(1), 1);
    EXPECT_FLOAT_EQ(ui::Ease::InOutCubic(0.5f), 0.5f);
    // The first half follows 4t^3, so 4 x 0.25^3 = 0.0625, a quarter of the linear value.
    EXPECT_FLOAT_EQ(ui::Ease::InOutCubic(0.25f), 0.0625f);
    for (float t = 0.05f; t < 1; t += 0.05f) {
        EXPECT_NEAR(ui::Ease::InOutCubic(t) + ui::Ease::InOutCubic(1 - t), 1, 1e-5);
        EXPECT_GE(ui::Ease::InOutCubic(t + 0.01f), ui::Ease::InOutCubic(t));
    }
    // Times outside 0..1 are held at the ends, so a colour can't run past its start or target.
    EXPECT_FLOAT_EQ(ui::Ease::InOutCubic(-1), 0);
    EXPECT_FLOAT_EQ(ui::Ease::InOutCubic(2), 1);
}

TEST_F(Tween, ReachesTheTargetInVirtualTimeAlongAnEasedCurve) {
    scene::SceneObject* o = Box("Lamp", nullptr, 0, 0, 10, 10);
    auto* img = o->AddComponent<ui::Image>();
    img->SetColor({0, 0, 0, 1});
    img->TweenColor({1, 0.5f, 0, 1}, 1.0f);  // 60 frames of 1/60 s
    std::vector<float> reds;
    for (int i = 0; i < 60; ++i) {
        core::MainLoop::RunFrame();
        reds.push_back(img->GetColor().r);
    }
    // Entry i is read after i + 1 frames, so entry 14 is the colour at 15/60 = 0.25 s, entry 29 at
    // 0.5 s and entry 44 at 0.75 s.
    EXPECT_NEAR(reds[14], ui::Ease::InOutCubic(0.25f), 1e-4);  // slow start: below linear
    EXPECT_LT(reds[14], 0.25f);
    EXPECT_NEAR(reds[29], 0.5f, 1e-4);
    EXPECT_GT(reds[44], 0.75f);
    EXPECT_EQ(img->GetColor(), (gfx::Color{1, 0.5f, 0, 1}));  // exactly there at 1 s
    EXPECT_FALSE(ui::Tweener::Instance().IsTweening(img));
    core::MainLoop::RunFrames(5);
    EXPECT_EQ(img->GetColor(), (gfx::Color{1, 0.5f, 0, 1}));
}

TEST_F(Tween, ANewTweenStartsFromTheCurrentColour) {
    scene::SceneObject* o = Box("Lamp", nullptr, 0, 0, 10, 10);
    auto* img = o->AddComponent<ui::Image>();
    img->SetColor({0, 0, 0, 1});
    img->TweenColor({1, 1, 1, 1}, 1.0f);
    core::MainLoop::RunFrames(30);
    const float mid = img->GetColor().r;
    EXPECT_NEAR(mid, 0.5f, 1e-4);
    img->TweenColor({0, 0, 0, 1}, 0.5f);  // back down from where it is now
    // Still one: the second tween took the place of the first, so two tweens never pull the same
    // image both ways.
    EXPECT_EQ(ui::Tweener::Instance().ActiveCount(), 1u);
    core::MainLoop::RunFrames(1);
    EXPECT_LT(img->GetColor().r, mid);
    // One frame of 30 is t = 1/30, eased to about 0.00015, so red has barely left 0.5. A restart
    // from white or a jump to black would fall outside these bounds.
    EXPECT_GT(img->GetColor().r, 0.45f);
    core::MainLoop::RunFrames(29);
    EXPECT_EQ(img->GetColor(), (gfx::Color{0, 0, 0, 1}));

    img->TweenColor({1, 0, 0, 1}, 0);  // no duration: at once
    EXPECT_EQ(img->GetColor(), (gfx::Color{1, 0, 0, 1}));

    img->TweenColor({0, 1, 0, 1}, 1.0f);
    o->Destroy();
    // The queue is processed by hand because no frame runs between Destroy and the count below.
    scene::SceneManager::Instance().ProcessDestroyQueue();
    EXPECT_EQ(ui::Tweener::Instance().ActiveCount(), 0u);
    core::MainLoop::RunFrames(2);  // nothing left to touch the freed image
}

}  // namespace
