// Tick allocates nothing once the engine is ready: a counting global allocator watches the
// main thread while loops play, effects glide and channel filters move.

#include <gtest/gtest.h>

#include "support/CountingAllocator.h"

#include <atomic>

#include "EngineFixture.h"

using namespace enginetest;

TEST_F(EngineTest, TickAllocatesNothingOnceReady) {
    if (!testsupport::CountingAllocatorAvailable())
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    LoadAllAndWaitReady();
    // The fixture's own recorders of events must not be what allocates.
    loops.reserve(100000);
    pads.reserve(100000);
    beats.reserve(100000);
    auto& e = h.Engine();
    e.PressLoop(0);
    e.PressLoop(6);
    h.Frames(5);
    e.PressLoop(12);  // waiting: will start inside the counted frames
    e.StartFilter(300, true);
    e.StartPitch(1.5f, true);
    e.SetChannelFilter(1, -0.8f);
    e.SetChannelFilter(2, 0.7f);
    e.SmoothMute(true);
    long total = 0;
    for (int i = 0; i < 240; ++i) {
        h.Frame();  // audio, dispatcher, read-backs
        testsupport::AllocationScope counted;
        e.Tick();
        total += static_cast<long>(counted.Count());
        if (i == 120)
            e.PressLoop(0);  // clock keeps running; 6 and 12 still play
    }
    EXPECT_EQ(total, 0);
    // The clock-stopped path (OnBeat(-1) every frame) too.
    e.StopAll();
    testsupport::AllocationScope stopped;
    for (int i = 0; i < 10; ++i)
        e.Tick();
    EXPECT_EQ(stopped.Count(), 0u);
}
