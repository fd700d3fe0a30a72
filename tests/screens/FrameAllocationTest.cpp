// The launchpad's per-frame work (the main scene's tick and the meters and progress bars)
// allocates nothing while loops play: a counting global allocator watches the main thread.

#include <gtest/gtest.h>

#include "support/CountingAllocator.h"

#include "ScreensFixture.h"
#include "engine/SoundEngineController.h"
#include "presets/SliderWithRefs.h"
#include "presets/SoundPadAsset.h"
#include "screens/LaunchpadController.h"

namespace screenstest {
namespace {

class FrameAllocationTest : public ScreensFixture {};

TEST_F(FrameAllocationTest, MetersProgressAndTickAllocateNothing) {
    if (!testsupport::CountingAllocatorAvailable())
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    AddLocalPreset("t", "Test Kit", 120, StandardGrid());
    Publish("t");
    OpenMainSceneWith("t");
    screens::LaunchpadController* lp = Launchpad();
    auto& engine = *lp->GetSoundEngineController();
    engine.PressLoop(0);
    engine.PressLoop(6);
    engine.PressLoop(12);
    ASSERT_TRUE(FramesUntil([&] { return lp->PlayingLoopPads().size() == 3; }));
    long total = 0;
    for (int i = 0; i < 120; ++i) {
        Frame();
        testsupport::AllocationScope counted;
        lp->MainSceneUpdate();
        lp->UpdateMetersAndProgress();
        total += static_cast<long>(counted.Count());
    }
    EXPECT_EQ(total, 0);
    EXPECT_GT(lp->SoundPads()[6]->Slider->Value(), 0.0f) << "the counted frames did move the bars";
}

}  // namespace
}  // namespace screenstest
