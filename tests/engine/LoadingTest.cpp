// Sound loading and readiness: Tick stays idle until every slot has been handed over,
// opened slots are reported READY on every poll, and failed samples never hold the engine
// up.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "EngineFixture.h"
#include "WorkerBlocker.h"
#include "core/Log.h"
#include "core/WorkerPool.h"
#include "services/AnalyticsPlatform.h"
#include "services/CrashReporter.h"
#include "services/FirebaseCheckerScript.h"

using engine::PadState;
using namespace enginetest;

namespace {

// Counts events, not distinct slots, so a slot reported twice in one frame would raise the total.
// Filtering on the frame number keeps READY reports from other polls out of it.
int CountReady(const std::vector<PadEvent>& pads, uint64_t frame) {
    int n = 0;
    for (auto& p : pads)
        if (p.frame == frame && p.state == PadState::READY)
            ++n;
    return n;
}

}  // namespace

// Slots 0 to 46 are handed over first and slot 47 is held back, so the test can tell "all opened"
// apart from "all arrived".
TEST_F(EngineTest, TickIsIdleUntilTheLastSlotArrivesThenReportsReadyEveryPoll) {
    for (int id = 0; id < 47; ++id)
        h.Engine().LoadNextSound(SampleFor(id), id, TypeOf(id));
    ASSERT_EQ(pads.size(), 47u);
    for (auto& p : pads)
        EXPECT_EQ(p.state, PadState::LOADING);
    // Every one of the 47 opens, but with one slot missing nothing happens.
    ASSERT_TRUE(h.WaitUntil([&] {
        // Any state but Loading ends the wait for a slot, so one that failed to open would not
        // hang this loop.
        for (int id = 0; id < 47; ++id) {
            mixer::OpenState s;
            h.Engine().SoundOf(id).GetOpenState(&s);
            if (s == mixer::OpenState::Loading)
                return false;
        }
        return true;
    }));
    h.Frames(5);
    EXPECT_EQ(pads.size(), 47u) << "Tick raised events before all slots arrived";
    EXPECT_FALSE(h.Engine().IsReadyToPlay());

    {
        // The blocker lives only in this scope and keeps slot 47 from opening while the three
        // frames are counted. It has to be gone before the wait below, which needs that sound to
        // open.
        WorkerBlocker blocker;
        h.Engine().LoadNextSound(SampleFor(47), 47, TypeOf(47));
        h.Frames(3);
        const uint64_t last = core::FrameClock::Instance().FrameCount();
        // Covers the three frames just run: with last at 10 it checks 8, 9 and 10. Each must hold
        // a full set of 47 reports, which shows that READY is repeated and not raised once.
        for (uint64_t f = last - 2; f <= last; ++f)
            EXPECT_EQ(CountReady(pads, f), 47) << "frame " << f;
        EXPECT_FALSE(h.Engine().IsReadyToPlay());
    }
    ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
    EXPECT_EQ(CountReady(pads, core::FrameClock::Instance().FrameCount()), 48);
    // One bar at 120 BPM is 4 beats of 0.5 s, so 2 s x 44100 Hz = 88200 frames.
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[0], 88200u);
}

TEST_F(EngineTest, FailedSamplesAreReportedReadyAndOnlyARefusalLeavesABreadcrumb) {
    services::FirebaseCheckerScript::isInitialized = true;  // the crash reporter is up
    const std::vector<uint8_t> garbage(4096, 0x5A);         // fails while opening
    core::LogCapture log;
    for (int id = 0; id < kX * kY; ++id) {
        if (id == 17)
            h.Engine().LoadNextSound(nullptr, 16, id, TypeOf(id));  // refused at once
        else if (id == 23)
            h.Engine().LoadNextSound(garbage, id, TypeOf(id));
        else
            h.Engine().LoadNextSound(SampleFor(id), id, TypeOf(id));
    }
    ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
    bool ready17 = false, ready23 = false;
    for (auto& p : pads) {
        if (p.state != PadState::READY)
            continue;
        // The flags accumulate over the whole event list, since a failed slot may be reported in
        // any frame before the engine became ready.
        ready17 |= p.id == 17;
        ready23 |= p.id == 23;
    }
    EXPECT_TRUE(ready17);
    EXPECT_TRUE(ready23);
    // Exactly one breadcrumb, for the refused slot, in the crash reporter's log.
    std::ifstream in(services::AnalyticsPlatform::Crash()->File());
    std::stringstream crash;
    crash << in.rdbuf();
    EXPECT_NE(crash.str().find("LoadSound err: 17"), std::string::npos) << crash.str();
    EXPECT_EQ(crash.str().find("LoadSound err: 23"), std::string::npos) << crash.str();
    // The one that could not be decoded is named in the log.
    EXPECT_TRUE(log.ContainsSubstring("LoadSound: sound 23 cannot be decoded"));
    EXPECT_FALSE(log.ContainsSubstring("LoadSound: sound 22 "));
    services::FirebaseCheckerScript::isInitialized = false;
    // The failed slots play nothing and break nothing.
    h.Engine().PressLoop(17);
    h.Engine().PressOneshot(23);
    h.Frames(10);
    EXPECT_LT(ToneLevel(h.Output(), h.OutputFrames() - 4800, 4800, ToneOf(17)), 0.01f);
}

TEST(EngineRelease, EnginesBuiltAndReleasedInOneMixerLeaveNothingBehind) {
    EngineHarness h;
    h.System().Update();
    // The baseline is taken before any engine exists and is compared after every round, so even a
    // single object left over by the first round shows up.
    const mixer::ObjectCounts start = h.System().CountObjects();
    const mixer::Group output = h.System().OutputGroup();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        h.MakeEngine(kX, kY, kBpm);
        for (int id = 0; id < kX * kY; ++id)
            h.Engine().LoadNextSound(SampleFor(id), id, TypeOf(id));
        ASSERT_TRUE(h.FramesUntil([&] { return h.Engine().IsReadyToPlay(); }, 100000));
        h.Engine().PressLoop(0);
        // Two hits on the same slot leave overlapping voices in play, so the release has to clean
        // up sounding voices as well as idle ones.
        h.Engine().PressOneshot(5);
        h.Engine().PressOneshot(5);
        h.Frames(3);
        if (round % 2 == 1) {
            // The next screen's engine may be built before the old one is released.
            engine::SoundEngineController next(kX, kY, kBpm);
            // The older engine goes first while the newer one still exists, and the output group
            // must still end up as it was at the start. The newer engine is released without ever
            // being given a sound.
            h.Engine().Release();
            next.Release();
        } else {
            h.Engine().Release();
        }
        // Frees can still be pending right after a release, so the mixer gets two frames to carry
        // them out before the counts are read.
        h.Frames(2);
        const mixer::ObjectCounts now = h.System().CountObjects();
        EXPECT_EQ(now.sounds, start.sounds);
        EXPECT_EQ(now.voices, start.voices);
        EXPECT_EQ(now.units, start.units);
        EXPECT_EQ(now.groups, start.groups);
        EXPECT_EQ(now.pendingFrees, 0);
        EXPECT_EQ(h.System().OutputGroup(), output) << "the output goes back to the system";
    }
}

TEST_F(EngineTest, ASecondLoadOfOneSlotIsRefusedAndKeepsTheFirst) {
    core::LogCapture logs;
    const int soundsBefore = h.System().CountObjects().sounds;
    for (int id = 0; id < kX * kY - 1; ++id)
        h.Engine().LoadNextSound(SampleFor(id), id, TypeOf(id));
    const mixer::Sound first = h.Engine().SoundOf(3);
    // Both the sample and the type differ from the first load, so an overwrite would show in the
    // sound handle here or in the loop length at the end.
    h.Engine().LoadNextSound(SampleFor(4), 3, engine::SoundType::ONESHOT);
    EXPECT_TRUE(logs.Contains(core::LogLevel::Error, "LoadNextSound: sound id loaded twice: 3"));
    EXPECT_EQ(h.Engine().SoundOf(3), first);
    // 47 slots were filled, and the refused load must not add a 48th sound.
    EXPECT_EQ(h.System().CountObjects().sounds, soundsBefore + kX * kY - 1);
    // Slot 47 has not arrived: the engine waits for it however long.
    h.Frames(30);
    // By now there have been 48 load calls but only 47 distinct slots, so this fails if readiness
    // counts calls.
    EXPECT_FALSE(h.Engine().IsReadyToPlay());
    h.Engine().LoadNextSound(SampleFor(47), 47, TypeOf(47));
    ASSERT_TRUE(h.FramesUntil([&] { return h.Engine().IsReadyToPlay(); }, 100000));
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[3], 88200u) << "slot 3 is still a loop";
}
