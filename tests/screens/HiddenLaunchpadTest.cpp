// The launchpad hidden behind another screen while its pad grid is still loading: the
// grid arrives under an inactive screen, and the kit must still load, play and look
// right once the launchpad is shown again.

#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "core/Async.h"
#include "core/Log.h"
#include "engine/SoundEngineController.h"
#include "presets/Colors.h"
#include "presets/LoopPadAsset.h"
#include "presets/PresetAsset.h"
#include "scene/SceneManager.h"
#include "screens/LaunchpadController.h"
#include "screens/MainSceneController.h"
#include "settings/CommonTools.h"
#include "ui/Image.h"

namespace screenstest {
namespace {

bool Same(const gfx::Color& a, const scene::Color& b) {
    auto near = [](float x, float y) { return std::abs(x - y) < 1e-3f; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

class HiddenLaunchpadTest : public ScreensFixture {};

TEST_F(HiddenLaunchpadTest, GridThatArrivesBehindAnotherScreenLoadsAndPlays) {
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t");
    for (const char* other : {"PresetListController", "RecordsListController"}) {
        SCOPED_TRACE(other);
        core::LogCapture log;
        const int errorsBefore = core::UnhandledErrors::ReportedCount();
        settings::CommonTools::SetIntent("t");
        scene::SceneManager::Instance().OpenScene("MainScene");
        Frame();  // the launchpad starts and asks for its grid
        screens::LaunchpadController* lp = Launchpad();
        ASSERT_NE(lp, nullptr);
        ASSERT_EQ(lp->GetPresetAsset(), nullptr) << "the grid must still be loading here";
        screens::MainSceneController::Instance()->ShowScreenNamed(other);
        ASSERT_FALSE(Find("MainScene/Launchpad")->ActiveInHierarchy());
        ASSERT_TRUE(FramesUntil([&] {
            auto* engine = lp->GetSoundEngineController();
            return engine && engine->IsReadyToPlay();
        })) << "the kit never loaded behind the other screen";
        EXPECT_EQ(lp->SoundPads().size(), 48u);
        EXPECT_EQ(lp->Pads().size(), 48u) << "effect pads authored hidden stay out";
        EXPECT_EQ(log.ContainsSubstring("has no sound pad"), false);
        EXPECT_EQ(core::UnhandledErrors::ReportedCount(), errorsBefore);

        // Back on the launchpad the pads show ready, not loading, and play.
        screens::MainSceneController::Instance()->ShowScreenNamed("LaunchpadController");
        Frame();
        for (presets::SoundPadAsset* pad : lp->SoundPads())
            ASSERT_TRUE(Same(pad->PadBackgroundImage->GetColor(), pad->colors->PadInactiveColor))
                << pad->Object()->Name() << " is not painted ready";
        auto* loop = dynamic_cast<presets::LoopPadAsset*>(lp->SoundPads()[6]);
        ASSERT_NE(loop, nullptr);
        lp->GetSoundEngineController()->PressLoop(6);
        ASSERT_TRUE(
            FramesUntil([&] { return loop->LoopState == engine::LoopState::PLAYING; }, 240));
        EXPECT_TRUE(Same(loop->PadBackgroundImage->GetColor(), loop->colors->PadActiveColor));
        lp->GetSoundEngineController()->PressLoop(6);
        ASSERT_TRUE(
            FramesUntil([&] { return loop->LoopState == engine::LoopState::STOPPED; }, 240));
    }
}

}  // namespace
}  // namespace screenstest
