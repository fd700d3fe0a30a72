// Painting allocates nothing: the launchpad screen repaints pads from the engine's events
// and moves the progress bars of playing loops every frame. A counting global allocator
// watches the main thread while every pad goes through its four looks.

#include <gtest/gtest.h>

#include "support/CountingAllocator.h"

#include "PadGridFixture.h"
#include "presets/SliderWithRefs.h"

namespace presetstest {
namespace {

class PaintAllocationTest : public PadGridTest {};

TEST_F(PaintAllocationTest, PaintingAndProgressAllocateNothing) {
    if (!testsupport::CountingAllocatorAvailable())
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    Build();
    const auto pads = grid->PadAssets();
    grid->SetInactiveAll();  // the progress bars' images are found and cached here
    size_t allocations = 0;
    {
        testsupport::AllocationScope counted;
        for (int round = 0; round < 10; ++round) {
            for (auto* pad : pads) {
                pad->SetActive();
                pad->SetWaiting();
                pad->SetLoading();
                pad->SetInactive();
                pad->Slider->SetValueWithoutNotify(static_cast<float>(round) / 10.0f);
            }
        }
        allocations = counted.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_TRUE(ShowsLook(*pads[0], Look::Inactive));
}

}  // namespace
}  // namespace presetstest
