// The launchpad's per-frame work (the main scene's tick and the meters and progress bars)
// allocates nothing while loops play: a counting global allocator watches the main thread.

// Replacing the global allocator pairs malloc with delete by design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ScreensFixture.h"
#include "engine/SoundEngineController.h"
#include "presets/SliderWithRefs.h"
#include "presets/SoundPadAsset.h"
#include "screens/LaunchpadController.h"

// Sanitizers bring their own allocator; the count is taken in the normal builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOOPGRID_COUNTING_ALLOCATOR 0
#else
#define LOOPGRID_COUNTING_ALLOCATOR 1
#endif

namespace {
[[maybe_unused]] thread_local bool t_counting = false;
[[maybe_unused]] thread_local long t_allocations = 0;
}  // namespace

#if LOOPGRID_COUNTING_ALLOCATOR
void* operator new(std::size_t size) {
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting)
        ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (t_counting)
        ++t_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif

namespace screenstest {
namespace {

class FrameAllocationTest : public ScreensFixture {};

TEST_F(FrameAllocationTest, MetersProgressAndTickAllocateNothing) {
    if (!LOOPGRID_COUNTING_ALLOCATOR)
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
        t_allocations = 0;
        t_counting = true;
        lp->MainSceneUpdate();
        lp->UpdateMetersAndProgress();
        t_counting = false;
        total += t_allocations;
    }
    EXPECT_EQ(total, 0);
    EXPECT_GT(lp->SoundPads()[6]->Slider->Value(), 0.0f) << "the counted frames did move the bars";
}

}  // namespace
}  // namespace screenstest
