// Scheduled changes: a change waits until a reference voice reaches a position of its sound
// and lands on that very output frame, whatever the block size, loop wraps and pitch; later
// changes replace waiting ones, a slightly late change applies at once, a full store applies
// at once and counts. The fixture's reference is a loop whose left channel carries one
// impulse at the scheduled position, its target a DC level on the right channel, so the
// output shows both where the reference was and where the change landed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "MixerTestSupport.h"
#include "mixer/Schedule.h"
#include "support/Sanitized.h"

using namespace mixertest;
using mixer::Result;
using mixer::Schedule;

namespace {

constexpr int kLoop = 1000;
constexpr float kLevel = 0.5f;

// Stereo loop of kLoop frames: an impulse on the left at `mark` (none if negative).
std::vector<float> Marker(int mark) {
    std::vector<float> s(2 * kLoop, 0.0f);
    if (mark >= 0)
        s[2 * static_cast<size_t>(mark)] = 1.0f;
    return s;
}

// Stereo loop of kLoop frames: kLevel on the right.
std::vector<float> RightDc() {
    std::vector<float> s(2 * kLoop, 0.0f);
    for (int i = 0; i < kLoop; ++i)
        s[2 * static_cast<size_t>(i) + 1] = kLevel;
    return s;
}

// First frame at or after `from` whose channel is above the threshold; -1 if none.
int Onset(const std::vector<float>& out, int channel, int from = 0, float threshold = 1e-6f) {
    for (size_t i = static_cast<size_t>(from); 2 * i + 1 < out.size(); ++i)
        if (std::fabs(out[2 * i + static_cast<size_t>(channel)]) > threshold)
            return static_cast<int>(i);
    return -1;
}

// A reference loop and a silent DC target on the master, both started in one frame.
struct Scene {
    explicit Scene(int block, int mark = -1, float pitch = 1.0f) : h(block) {
        h.Master().SetPitch(pitch);
        ref = h.Play(h.MakeSound(Marker(mark), 2, kRate, true));
        target = h.Play(h.MakeSound(RightDc(), 2, kRate, true));
        target.SetVolume(0.0f);
    }
    Schedule At(uint32_t position, uint32_t late = 0) const {
        return Schedule{ref, position, late};
    }
    Harness h;
    mixer::Voice ref;
    mixer::Voice target;
};

}  // namespace

TEST(ScheduleTest, VolumeLandsOnTheFrameWhereTheReferenceReachesThePosition) {
    struct Case {
        int block;
        float pitch;
        int before;    // frames rendered before the change is sent
        uint32_t at;   // position in the reference's frames
        int expected;  // output frame of the second render where it lands
    };
    const Case cases[] = {
        {64, 1.0f, 300, 700, 400},   {256, 1.0f, 300, 700, 400},
        {1024, 1.0f, 300, 700, 400}, {256, 1.0f, 300, 100, 800},  // across the loop's wrap
        {1024, 1.0f, 900, 850, 950},  // after a wrap, just short of a lap
        {256, 2.0f, 300, 900, 150},   // the reference ran 600 frames: 300 more at 2x
        {64, 1.5f, 300, 700, 167},    // 450 + 167 x 1.5 = 700.5: the first frame past 700
        {1024, 1.5f, 300, 100, 434},  // (1000 - 450 + 100) / 1.5 = 433.3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "block " << c.block << ", pitch " << c.pitch << ", at " << c.at);
        Scene s(c.block, -1, c.pitch);
        s.h.Render(c.before);
        ASSERT_EQ(s.target.SetVolumeAt(1.0f, s.At(c.at)), Result::Ok);
        const std::vector<float> out = s.h.Render(2400);
        EXPECT_EQ(Onset(out, 1), c.expected);
        // The ramp starts there and runs across one block, then holds.
        const size_t full = static_cast<size_t>(c.expected + c.block);
        EXPECT_NEAR(out[2 * (static_cast<size_t>(c.expected) + c.block / 2) + 1], kLevel / 2, 0.02);
        EXPECT_FLOAT_EQ(out[2 * full + 1], kLevel);
    }
}

TEST(ScheduleTest, PausedVoiceStartsFromItsFirstFrameOnTheReferencesMark) {
    for (int block : {64, 256, 1024}) {
        SCOPED_TRACE(block);
        Scene s(block, 600);
        mixer::Voice paused =
            s.h.Play(s.h.MakeSound(Marker(0), 2, kRate, true), s.h.Master(), true);
        s.h.Render(100);
        ASSERT_EQ(paused.SetPausedAt(false, s.At(600)), Result::Ok);
        const std::vector<float> out = s.h.Render(1200);
        // The reference's impulse at 600 and the started voice's own impulse at its frame 0
        // fall on the same output frame (the voice ramps in from there, so its impulse is
        // quiet but present).
        EXPECT_EQ(Onset(out, 0), 500);
        EXPECT_GT(out[2 * 500], 1.0f);
        EXPECT_EQ(Onset(out, 0, 501), -1);
        uint32_t pos = 0;
        ASSERT_EQ(paused.GetPosition(&pos, mixer::TimeUnit::PcmFrames), Result::Ok);
        EXPECT_EQ(pos, 700u);  // started 700 frames before the end of the render
    }
}

TEST(ScheduleTest, BypassSwitchesOnTheExactFrame) {
    // A unit that mutes while it runs; from the scheduled frame on it is bypassed.
    for (int block : {64, 256, 1024}) {
        SCOPED_TRACE(block);
        Scene s(block);
        s.target.SetVolume(1.0f);
        mixer::Unit mute;
        ASSERT_EQ(s.h.System().CreateCustomUnit(
                      [](void*, const float*, float* out, unsigned frames, int, int*) {
                          std::fill(out, out + 2 * frames, 0.0f);
                          return Result::Ok;
                      },
                      nullptr, &mute),
                  Result::Ok);
        ASSERT_EQ(s.h.Master().AddUnit(0, mute), Result::Ok);
        s.h.Render(250);
        ASSERT_EQ(mute.SetBypassAt(true, s.At(333)), Result::Ok);
        const std::vector<float> out = s.h.Render(800);
        EXPECT_EQ(Onset(out, 1), 83);
        EXPECT_FLOAT_EQ(out[2 * 83 + 1], kLevel);  // a bypass switches, it does not ramp
        bool bypass = false;
        mute.GetBypass(&bypass);
        EXPECT_TRUE(bypass);
    }
}

TEST(ScheduleTest, LaterChangesReplaceAWaitingOne) {
    struct Case {
        const char* name;
        bool secondScheduled;
        float secondVolume;
        uint32_t secondAt;
        int expected;  // onset in the render after the second change; -1: silent
    };
    const Case cases[] = {
        {"an immediate volume cancels it", false, 0.0f, 0, -1},
        {"a scheduled one moves it", true, 1.0f, 800, 500},
        {"an immediate volume applies now", false, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(256);
        s.h.Render(100);
        ASSERT_EQ(s.target.SetVolumeAt(1.0f, s.At(500)), Result::Ok);
        s.h.Render(200);  // the first waits: the reference is at 300
        if (c.secondScheduled)
            ASSERT_EQ(s.target.SetVolumeAt(c.secondVolume, s.At(c.secondAt)), Result::Ok);
        else
            ASSERT_EQ(s.target.SetVolume(c.secondVolume), Result::Ok);
        const std::vector<float> out = s.h.Render(1500);
        EXPECT_EQ(Onset(out, 1), c.expected);
    }
}

TEST(ScheduleTest, ALateChangeAppliesAtOnceWithinItsToleranceElseOnTheNextLap) {
    struct Case {
        uint32_t at;
        uint32_t late;
        int expected;
    };
    // The reference is at 300 when the change arrives.
    const Case cases[] = {
        {290, 20, 0},   // 10 frames late, within the tolerance
        {290, 10, 0},   // exactly at the tolerance
        {290, 5, 990},  // too late: the next lap
        {300, 0, 0},    // right on it
        {301, 0, 1},    // one frame ahead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << ", late " << c.late);
        Scene s(256);
        s.h.Render(300);
        ASSERT_EQ(s.target.SetVolumeAt(1.0f, s.At(c.at, c.late)), Result::Ok);
        EXPECT_EQ(Onset(s.h.Render(1500), 1), c.expected);
    }
}

TEST(ScheduleTest, GoneReferenceAppliesAtOnceAndBadSchedulesAreRefused) {
    Scene s(256);
    s.h.Render(300);
    ASSERT_EQ(s.target.SetVolumeAt(1.0f, s.At(900)), Result::Ok);
    s.h.Render(100);  // waiting
    ASSERT_EQ(s.ref.Stop(), Result::Ok);
    EXPECT_EQ(Onset(s.h.Render(500), 1), 0) << "the reference ended: the change is due";

    Scene t(256);
    EXPECT_EQ(t.target.SetVolumeAt(1.0f, t.At(kLoop)), Result::InvalidParam);
    EXPECT_EQ(t.target.SetVolumeAt(1.0f, Schedule{mixer::Voice(), 0, 0}), Result::InvalidHandle);
    EXPECT_EQ(t.target.SetVolumeAt(1.0f, s.At(0)), Result::InvalidHandle) << "stale reference";
    float volume = 1.0f;
    t.target.GetVolume(&volume);
    EXPECT_EQ(volume, 0.0f) << "a refused call changes nothing";
    t.h.Render(300);  // the target's first block ramps it down from its start
    EXPECT_EQ(Onset(t.h.Render(2000), 1), -1);
}

TEST(ScheduleTest, AFullStoreAppliesAtOnceAndCountsIt) {
    Harness h(256, kRate, mixer::kMaxScheduled + 8);
    mixer::Voice ref = h.Play(h.MakeSound(Marker(-1), 2, kRate, true));
    mixer::Sound silent = h.MakeSound(Marker(-1), 2, kRate, true);
    for (int i = 0; i < mixer::kMaxScheduled; ++i) {
        mixer::Voice v = h.Play(silent);
        ASSERT_EQ(v.SetVolumeAt(0.5f, Schedule{ref, 900, 0}), Result::Ok);
    }
    mixer::Voice heard = h.Play(h.MakeSound(RightDc(), 2, kRate, true));
    heard.SetVolume(0.0f);
    h.Render(100);
    ASSERT_EQ(h.System().ScheduleOverflows(), 0u);
    ASSERT_EQ(heard.SetVolumeAt(1.0f, Schedule{ref, 900, 0}), Result::Ok);
    EXPECT_EQ(Onset(h.Render(300), 1), 0);
    EXPECT_EQ(h.System().ScheduleOverflows(), 1u);
}

TEST(ScheduleTest, LandsOnTheMarkWhileTheMixerRunsOnItsOwnThread) {
    // A render thread of the test's own mixes 64-frame blocks back to back while the main
    // thread plays 48 voices, moves their volumes every frame and schedules the target
    // again and again: every time the target comes in, the reference's impulse must be on
    // that very frame.
#if LOOPGRID_SANITIZED
    const int rounds = 10;
#else
    const int rounds = 40;
#endif
    constexpr uint32_t kMark = 437;
    mixer::SystemSettings settings;
    settings.blockFrames = 64;
    mixer::System system(settings);
    ASSERT_EQ(system.Start(mixer::DriverKind::Manual), Result::Ok);
    auto make = [&](const std::vector<float>& samples) {
        std::vector<int16_t> pcm = ToPcm16(samples);
        mixer::Sound s;
        EXPECT_EQ(system.CreateSoundFromPcm(pcm.data(), pcm.size() / 2, 2, kRate, true, &s),
                  Result::Ok);
        return s;
    };
    mixer::Voice ref, target;
    ASSERT_EQ(
        system.PlaySound(make(Marker(static_cast<int>(kMark))), system.MasterGroup(), false, &ref),
        Result::Ok);
    ASSERT_EQ(system.PlaySound(make(RightDc()), system.MasterGroup(), false, &target), Result::Ok);
    target.SetVolume(0.0f);
    mixer::Group load;
    ASSERT_EQ(system.CreateGroup("load", &load), Result::Ok);
    load.SetVolume(0.0f);  // the load is mixed but not heard
    const mixer::Sound sine = make(Stereo(Sine(330, 0.3, kLoop)));
    std::vector<mixer::Voice> others(48);
    for (auto& v : others)
        ASSERT_EQ(system.PlaySound(sine, load, false, &v), Result::Ok);
    system.Update();

    // The render thread looks at what it mixed: every frame where the target comes in
    // (the right channel leaves zero) must carry the reference's impulse (left).
    std::atomic<size_t> written{0};
    std::atomic<int> onsets{0}, offMark{0};
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<float> block(128);
        float last = 1.0f;  // the target starts at volume 1 and ramps down in the first block
        while (!stop.load(std::memory_order_acquire)) {
            system.RenderFrames(64, block.data());
            for (size_t i = 0; i < 64; ++i) {
                const float right = block[2 * i + 1];
                if (right > 1e-6f && last <= 1e-6f) {
                    onsets.fetch_add(1);
                    if (block[2 * i] < 0.9f)
                        offMark.fetch_add(1);
                }
                last = right;
            }
            written.fetch_add(64, std::memory_order_release);
            std::this_thread::yield();
        }
    });
    auto waitFrames = [&](size_t frames) {
        // One frame's traffic per block mixed, as the app's frame loop sends it: more than
        // the mixer takes would queue up and delay the test's own changes.
        size_t seen = written.load(std::memory_order_acquire);
        const size_t until = seen + frames;
        for (size_t now = seen; now < until; now = written.load(std::memory_order_acquire)) {
            if (now != seen) {
                seen = now;
                for (size_t i = 0; i < others.size(); ++i)
                    others[i].SetVolume(0.5f + 0.01f * static_cast<float>((now + i) % 7));
                system.Update();
            }
            std::this_thread::yield();
        }
    };
    for (int round = 0; round < rounds; ++round) {
        waitFrames(static_cast<size_t>(37 * round % 300));
        ASSERT_EQ(target.SetVolumeAt(1.0f, Schedule{ref, kMark, 0}), Result::Ok);
        system.Update();
        waitFrames(kLoop + 128);
        target.SetVolume(0.0f);
        system.Update();
        waitFrames(256);
    }
    stop.store(true, std::memory_order_release);
    render.join();
    EXPECT_EQ(onsets.load(), rounds);
    EXPECT_EQ(offMark.load(), 0) << "starts that missed the reference's mark";
}
