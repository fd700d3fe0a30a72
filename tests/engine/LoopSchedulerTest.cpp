// The loop scheduler and beat clock, checked in events and in the rendered audio.

#include <gtest/gtest.h>

#include "EngineFixture.h"

using engine::LoopState;
using namespace enginetest;

namespace {

constexpr float kAudible = 0.05f;  // tone amplitude that counts as heard (loops play at 0.15)
constexpr size_t kMsFrames = EngineHarness::kRate / 1000;

class LoopScheduler : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        LoadAllAndWaitReady();
    }
    // Runs frames until the sync loop's position (ms within the bar) is in [from, to).
    void RunToBarPosition(uint32_t from, uint32_t to) {
        ASSERT_TRUE(h.FramesUntil(
            [&] {
                uint32_t p = SyncMs() % 2000;
                return p >= from && p < to;
            },
            1000));
    }
};

}  // namespace

TEST_F(LoopScheduler, PressesBeforeReadyAreIgnored) {
    EngineHarness other;
    other.MakeEngine(kX, kY, kBpm);
    int events = 0;
    other.Engine().OnLoopStateChanged.Subscribe([&](int, LoopState) { ++events; });
    other.Engine().PressLoop(0);
    other.Engine().PressOneshot(5);
    other.Frames(3);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(other.Engine().LoopsStarted());
}

TEST_F(LoopScheduler, FirstPressStartsEveryLoopAndIsHeardAtOnce) {
    const size_t pressedAt = h.OutputFrames();
    h.Engine().PressLoop(7);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(loops[0].id, 7);
    EXPECT_EQ(loops[0].state, LoopState::PLAYING);
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats.front().beat, 0);
    h.Frames(6);
    // Heard within the first frame of audio after the press, from the loop's beginning.
    long heard = FirstFrameWithTone(h.Output(), pressedAt, ToneOf(7), kAudible);
    ASSERT_GE(heard, 0);
    EXPECT_LT(static_cast<size_t>(heard) - pressedAt, 20 * kMsFrames);
    // Every other loop runs silently, in phase.
    EXPECT_LT(ToneLevel(h.Output(), pressedAt, 4000, ToneOf(13)), 0.001f);
    bool playing = false;
    h.Engine().VoiceOf(13).IsPlaying(&playing);
    EXPECT_TRUE(playing);
}

TEST_F(LoopScheduler, LaterLoopWaitsForTheStartWindowOfTheNextBar) {
    struct Case {
        uint32_t pressMs;    // position within the bar when pressed
        bool startsThisBar;  // inside the 200 ms window: starts at the next tick
    };
    const Case cases[] = {{150, true}, {250, false}, {700, false}, {20, true}};
    h.Engine().PressLoop(0);
    h.Frames(130);  // into the second bar
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressMs);
        RunToBarPosition(c.pressMs, c.pressMs + 17);
        const size_t pressedAt = h.OutputFrames();
        const uint32_t barMs = SyncMs() % 2000;  // where in the bar the press fell
        h.Engine().PressLoop(6);
        ASSERT_EQ(loops.back().id, 6);
        ASSERT_EQ(loops.back().state, LoopState::WAITING);
        h.Frames(130);
        ASSERT_EQ(h.Engine().GetLoopStateOf(6), LoopState::PLAYING);
        long heard = FirstFrameWithTone(h.Output(), pressedAt, ToneOf(6), kAudible);
        ASSERT_GE(heard, 0);
        const size_t at = static_cast<size_t>(heard);
        if (c.startsThisBar) {
            EXPECT_LT(at, pressedAt + 45 * kMsFrames) << "starts at the next tick";
        } else {
            const size_t nextBar = pressedAt + (2000 - barMs) * kMsFrames;
            EXPECT_GT(at + 25 * kMsFrames, nextBar) << "heard before the next bar";
            EXPECT_LT(at, nextBar + 60 * kMsFrames) << "not heard at the next bar's start";
        }
        h.Engine().PressLoop(6);  // stop it again for the next case
        ASSERT_EQ(h.Engine().GetLoopStateOf(6), LoopState::STOPPED);
        h.Frames(3);
    }
}

TEST_F(LoopScheduler, OneLoopPerChannel) {
    h.Engine().PressLoop(0);
    RunToBarPosition(600, 700);
    h.Engine().PressLoop(1);  // waits
    h.Engine().PressLoop(2);  // replaces 1 as the waiting loop
    auto one = LoopEventsOf(1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].state, LoopState::WAITING);
    EXPECT_EQ(one[1].state, LoopState::STOPPED);
    EXPECT_EQ(LoopEventsOf(2).back().state, LoopState::WAITING);
    EXPECT_EQ(h.Engine().GetLoopStateOf(0), LoopState::PLAYING);
    // Another channel's loop may play alongside.
    h.Engine().PressLoop(6);
    ASSERT_TRUE(
        h.FramesUntil([&] { return h.Engine().GetLoopStateOf(2) == LoopState::PLAYING; }, 200));
    auto zero = LoopEventsOf(0);
    auto two = LoopEventsOf(2);
    EXPECT_EQ(zero.back().state, LoopState::STOPPED);
    EXPECT_EQ(zero.back().frame, two.back().frame) << "the swap happens in one frame";
    EXPECT_EQ(h.Engine().GetLoopStateOf(6), LoopState::PLAYING);
    // And in the audio: loop 0 silent, loops 2 and 6 heard.
    h.Frames(10);
    const size_t tail = h.OutputFrames() - 4800;
    EXPECT_LT(ToneLevel(h.Output(), tail, 4800, ToneOf(0)), 0.01f);
    EXPECT_GT(ToneLevel(h.Output(), tail, 4800, ToneOf(2)), kAudible);
    EXPECT_GT(ToneLevel(h.Output(), tail, 4800, ToneOf(6)), kAudible);
}

TEST_F(LoopScheduler, StoppingTheLastLoopStopsTheClockAndAPressRewinds) {
    h.Engine().PressLoop(0);
    RunToBarPosition(900, 1000);
    h.Engine().PressLoop(0);
    h.System().Update();  // as the app's frame does after input: the press goes to the mixer
    const size_t stoppedAt = h.OutputFrames();
    EXPECT_EQ(h.Engine().GetLoopStateOf(0), LoopState::STOPPED);
    EXPECT_EQ(h.Engine().Beat(), -1);
    beats.clear();
    h.Frames(3);
    ASSERT_EQ(beats.size(), 3u);
    for (auto& b : beats)
        EXPECT_EQ(b.beat, -1);
    // Silent at once.
    EXPECT_LT(ToneLevel(h.Output(), stoppedAt + 10 * kMsFrames, 1200, ToneOf(0)), 0.01f);
    beats.clear();
    h.Engine().PressLoop(3);
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats.front().beat, 0);
    EXPECT_EQ(h.Engine().GetLoopStateOf(3), LoopState::WAITING);
    EXPECT_LT(SyncMs(), 5u) << "every loop voice is rewound to 0 ms";
    h.Frame();
    EXPECT_EQ(h.Engine().GetLoopStateOf(3), LoopState::PLAYING);
}

TEST_F(LoopScheduler, StopAllBeforeAnyLoopStopsOneshotsOnly) {
    h.Engine().PressOneshot(5);
    h.Frames(2);
    h.Engine().StopAll();
    EXPECT_TRUE(loops.empty());
    bool playing = true;
    h.Frames(1);
    h.Engine().VoiceOf(5).IsPlaying(&playing);
    EXPECT_FALSE(playing);
    h.Engine().PressLoop(0);
    EXPECT_EQ(h.Engine().GetLoopStateOf(0), LoopState::PLAYING);
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats.back().beat, 0);
}

TEST_F(LoopScheduler, StopAllStopsEveryLoopAndTheClock) {
    h.Engine().PressLoop(0);
    h.Engine().PressLoop(6);
    h.Frames(5);
    loops.clear();
    h.Engine().StopAll();
    int loopSlots = 0;
    for (int id = 0; id < kX * kY; ++id)
        loopSlots += IsLoopSlot(id) ? 1 : 0;
    EXPECT_EQ(static_cast<int>(loops.size()), loopSlots) << "STOPPED raised for every loop";
    EXPECT_EQ(h.Engine().Beat(), -1);
}

TEST_F(LoopScheduler, BeatsFollowTheSyncLoop) {
    h.Engine().PressLoop(0);
    beats.clear();
    h.Frames(130);  // a little over one bar of 2000 ms
    std::vector<int> seq;
    for (auto& b : beats)
        seq.push_back(b.beat);
    EXPECT_EQ(seq, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(LoopScheduler, LoopPositionsGrowAndWrap) {
    using engine::SoundEngineController;
    h.Engine().PressLoop(0);
    float last = 0;
    bool wrapped = false;
    for (int i = 0; i < 150; ++i) {
        h.Frame();
        float p = SoundEngineController::LOOP_POS[0];
        ASSERT_GE(p, 0.0f);
        ASSERT_LT(p, 1.0f);
        if (p < last)
            wrapped = true;
        last = p;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(SoundEngineController::LOOP_POS[5], 0.0f);
    EXPECT_EQ(SoundEngineController::LOOP_LEN[5], 0u);
    EXPECT_EQ(SoundEngineController::LOOP_LEN[0], 88200u) << "one bar at 120 BPM, 44100 Hz";
}

TEST_F(LoopScheduler, SecondOneshotHitSilencesTheFirst) {
    const size_t first = h.OutputFrames();
    h.Engine().PressOneshot(11);
    mixer::Voice firstVoice = h.Engine().VoiceOf(11);
    h.Frames(3);
    h.Engine().PressOneshot(11);
    float vol = 1;
    firstVoice.GetVolume(&vol);
    EXPECT_FLOAT_EQ(vol, engine::SoundEngineController::SILENT_VOLUME);
    h.Frames(3);
    EXPECT_GT(ToneLevel(h.Output(), first, 1600, ToneOf(11)), kAudible);
    uint32_t pos = 99999;
    h.Engine().VoiceOf(11).GetPosition(&pos, mixer::TimeUnit::Ms);
    EXPECT_LT(pos, 80u) << "the second hit plays from its start";
}

TEST_F(LoopScheduler, OneshotStormLeavesEveryLoopAudible) {
    // Far more overlapping hits than the mixer has voices: the hits take each other's
    // voices, never a loop's, and the clock keeps running.
    h.Engine().PressLoop(0);
    h.Engine().PressLoop(46);  // the sync loop, from the next bar
    for (int frame = 0; frame < 90; ++frame) {
        for (int hit = 0; hit < 4; ++hit)
            for (int c = 0; c < kX; ++c)
                h.Engine().PressOneshot(c * kY + kY - 1);
        h.Frame();
    }
    ASSERT_GT(h.System().StolenVoices(), 0u) << "the storm must outgrow the voices";
    for (int id = 0; id < kX * kY; ++id) {
        if (!IsLoopSlot(id))
            continue;
        bool playing = false;
        EXPECT_EQ(h.Engine().VoiceOf(id).IsPlaying(&playing), mixer::Result::Ok) << id;
    }
    beats.clear();
    h.Frames(130);
    EXPECT_GE(beats.size(), 4u) << "the clock runs on";
    // Every loop is heard when its turn comes: one slot of each channel per bar.
    for (int slot = 0; slot < kY - 1; ++slot) {
        for (int c = 0; c < kX; ++c)
            if (h.Engine().GetLoopStateOf(c * kY + slot) != LoopState::PLAYING)
                h.Engine().PressLoop(c * kY + slot);
        ASSERT_TRUE(h.FramesUntil(
            [&] {
                for (int c = 0; c < kX; ++c)
                    if (h.Engine().GetLoopStateOf(c * kY + slot) != LoopState::PLAYING)
                        return false;
                return true;
            },
            200));
        h.Frames(10);
        const size_t tail = h.OutputFrames() - 4800;
        for (int c = 0; c < kX; ++c) {
            const int id = c * kY + slot;
            EXPECT_GT(ToneLevel(h.Output(), tail, 4800, ToneOf(id)), kAudible) << "loop " << id;
        }
    }
}

TEST_F(EngineTest, TheClockRunsOnTheHighestLoopThatLoaded) {
    // The highest loop slot's sample is broken: the next loop down drives the clock.
    const std::vector<uint8_t> garbage(4096, 0x5A);
    for (int id = 0; id < kX * kY; ++id)
        h.Engine().LoadNextSound(id == 46 ? garbage : SampleFor(id), id, TypeOf(id));
    ASSERT_TRUE(h.FramesUntil([&] { return h.Engine().IsReadyToPlay(); }, 100000));
    h.Engine().PressLoop(0);
    beats.clear();
    h.Frames(130);
    std::vector<int> seq;
    for (auto& b : beats)
        seq.push_back(b.beat);
    EXPECT_EQ(seq, (std::vector<int>{1, 2, 3, 0}));
    // A loop pressed late in a bar waits for the next one.
    auto barMs = [&] {
        uint32_t p = 0;
        h.Engine().VoiceOf(45).GetPosition(&p, mixer::TimeUnit::Ms);
        return p % 2000;
    };
    ASSERT_TRUE(h.FramesUntil([&] { return barMs() >= 700 && barMs() < 800; }, 200));
    h.Engine().PressLoop(6);
    h.Frames(10);
    EXPECT_EQ(h.Engine().GetLoopStateOf(6), engine::LoopState::WAITING);
    ASSERT_TRUE(h.FramesUntil(
        [&] { return h.Engine().GetLoopStateOf(6) == engine::LoopState::PLAYING; }, 200));
    EXPECT_LT(barMs(), 250u) << "started in the next bar's start window";
}
