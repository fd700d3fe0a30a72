/*
 * Builds the engine in SetUp and subscribes handlers that append its loop, pad and beat events to
 * vectors, stamped with the current frame count. A derived fixture then loads the samples, steps
 * time through the harness and compares the vectors with what it expects. Loading is left out of
 * SetUp, so a test can also watch it happen.
 */
#pragma once
// A ready engine on the standard test grid, with every engine event recorded together
// with the frame it was raised in.

#include <gtest/gtest.h>

#include <vector>

#include "EngineHarness.h"
#include "Fixtures.h"
#include "core/FrameClock.h"

namespace enginetest {

struct LoopEvent {
    uint64_t frame;
    int id;
    engine::LoopState state;
};
struct PadEvent {
    uint64_t frame;
    int id;
    engine::PadState state;
};
struct BeatEvent {
    uint64_t frame;
    int beat;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        h.MakeEngine(kX, kY, kBpm);
        auto& e = h.Engine();
        e.OnLoopStateChanged.Subscribe([this](int id, engine::LoopState s) {
            loops.push_back({Frame(), id, s});
        });
        e.OnPadStateChanged.Subscribe([this](int id, engine::PadState s) {
            pads.push_back({Frame(), id, s});
        });
        e.OnBeat.Subscribe([this](int b) { beats.push_back({Frame(), b}); });
    }

    void LoadAll() {
        for (int id = 0; id < kX * kY; ++id)
            h.Engine().LoadNextSound(SampleFor(id), id, TypeOf(id));
    }

    void LoadAllAndWaitReady() {
        LoadAll();
        // A failed assertion here leaves only this function; when it is called from SetUp,
        // GoogleTest then skips the test body.
        ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
        loops.clear();
        pads.clear();
        beats.clear();
    }

    static uint64_t Frame() { return core::FrameClock::Instance().FrameCount(); }

    // The sync loop's position in ms (the clock the scheduler reads).
    uint32_t SyncMs() {
        uint32_t p = 0;
        // Slot 47 is a one-shot, so 46 is the last loop of the grid.
        h.Engine().VoiceOf(kX * kY - 2).GetPosition(&p, mixer::TimeUnit::Ms);
        return p;
    }

    std::vector<LoopEvent> LoopEventsOf(int id) const {
        std::vector<LoopEvent> out;
        for (auto& e : loops)
            if (e.id == id)
                out.push_back(e);
        return out;
    }

    EngineHarness h;
    std::vector<LoopEvent> loops;
    std::vector<PadEvent> pads;
    std::vector<BeatEvent> beats;
};

}  // namespace enginetest
