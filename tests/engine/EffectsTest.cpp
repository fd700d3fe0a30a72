// Performance effects, the XY filter and the channel filters: the values the engine sets
// on the units, their id matching, the glides per frame, and stutter positions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "EngineFixture.h"
#include "OggFixture.h"

using engine::FxType;
using engine::SoundEngineController;
using namespace enginetest;

namespace {

// Starts its tests with all 48 slots loaded and the engine ready. The helpers read values back
// from the mixer's units and master group, not from the engine's own state, so a test checks what
// reached the mixer.
class Effects : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        LoadAllAndWaitReady();
    }
    float Param(FxType t, int index) {
        // Minus one is a sentinel: a read that writes nothing leaves it there, and no expectation
        // on Param matches it.
        float v = -1;
        h.Engine().FxUnit(t).GetParameterFloat(index, &v);
        return v;
    }
    bool Bypassed(FxType t) {
        bool b = false;
        h.Engine().FxUnit(t).GetBypass(&b);
        return b;
    }
    float MasterPitch() {
        float p = 0;
        h.Engine().MasterGroup().GetPitch(&p);
        return p;
    }
    // Index 1 is the cutoff of the channel's low-pass and index 5 that of its high-pass; their
    // idle values are 22000 Hz and 20 Hz.
    float EqFreq(int channel, int index) {
        float v = -1;
        h.Engine().ChannelFilterUnit(channel).GetParameterFloat(index, &v);
        return v;
    }
};

}  // namespace

// At rest the low-pass stays in the signal path, wide open at 22000 Hz, which is where its glides
// start from. The other effects wait bypassed.
TEST_F(Effects, IdleGraphState) {
    EXPECT_FALSE(Bypassed(FxType::LPF));
    EXPECT_FLOAT_EQ(Param(FxType::LPF, 0), 22000.0f);
    for (FxType t :
         {FxType::Delay, FxType::Flanger, FxType::Distortion, FxType::Tremolo, FxType::XYFilter})
        EXPECT_TRUE(Bypassed(t)) << static_cast<int>(t);
    bool tapBypassed = false;
    h.Engine().RecorderUnit().GetBypass(&tapBypassed);
    EXPECT_TRUE(tapBypassed);
    for (int ch = 0; ch < kX; ++ch) {
        EXPECT_FLOAT_EQ(EqFreq(ch, 1), 22000.0f);
        EXPECT_FLOAT_EQ(EqFreq(ch, 5), 20.0f);
    }
    EXPECT_EQ(h.Engine().GetChannelsNumber(), 8);
    EXPECT_EQ(SoundEngineController::CHANNEL_VOL.size(), 8u);
    EXPECT_EQ(SoundEngineController::LOOP_POS.size(), 48u);
    EXPECT_EQ(SoundEngineController::LOOP_LEN.size(), 48u);
}

TEST_F(Effects, StartsSetTheirParameters) {
    h.Engine().StartDelay(500, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(Param(FxType::Delay, 0), 500.0f);
    EXPECT_FLOAT_EQ(Param(FxType::Delay, 1), 50.0f);
    // The mix reads back in decibels: 20 log10(0.5) is -6.02.
    EXPECT_NEAR(Param(FxType::Delay, 3), -6.02f, 0.01f);
    EXPECT_FALSE(Bypassed(FxType::Delay));

    struct WetCase {
        float mix;
        float db;
    };
    // A mix of 0 has no finite decibel value, so the floor of -80 is expected instead. The
    // tolerance of 0.05 also covers the plain formula, which gives -40 for 0.01.
    for (auto c :
         {WetCase{0, -80}, WetCase{0.01f, -39.96f}, WetCase{0.1f, -19.99f}, WetCase{1, 0.0f}}) {
        h.Engine().StartDelay(100, 0, c.mix);
        EXPECT_NEAR(Param(FxType::Delay, 3), c.db, 0.05f) << c.mix;
    }

    h.Engine().StartFlanger(50, 0.7f, 2.5f);
    EXPECT_FLOAT_EQ(Param(FxType::Flanger, 0), 50.0f);
    EXPECT_FLOAT_EQ(Param(FxType::Flanger, 1), 0.7f);
    EXPECT_FLOAT_EQ(Param(FxType::Flanger, 2), 2.5f);
    h.Engine().StartTremolo(8);
    EXPECT_FLOAT_EQ(Param(FxType::Tremolo, 0), 8.0f);
    h.Engine().StartDistortion(0.8f);
    EXPECT_FLOAT_EQ(Param(FxType::Distortion, 0), 0.8f);
    for (FxType t : {FxType::Flanger, FxType::Tremolo, FxType::Distortion})
        EXPECT_FALSE(Bypassed(t));
}

TEST_F(Effects, StopsActOnlyWithTheLatestId) {
    const int a = h.Engine().StartDelay(300, 0.3f, 0.3f);
    // An id is the frame count at the start, so without this frame a and b would be equal and the
    // stop with a would end the newer delay too.
    h.Frame();
    const int b = h.Engine().StartDelay(400, 0.3f, 0.3f);
    EXPECT_NE(a, b);
    EXPECT_EQ(b, static_cast<int>(core::FrameClock::Instance().FrameCount()));
    h.Engine().StopDelay(a);
    EXPECT_FALSE(Bypassed(FxType::Delay)) << "releasing the older pad keeps the newer echo";
    h.Engine().StopDelay(b);
    EXPECT_TRUE(Bypassed(FxType::Delay));
    // Two starts in one frame share an id; a stop of an effect never started does nothing.
    const int c = h.Engine().StartTremolo(4);
    const int d = h.Engine().StartTremolo(6);
    EXPECT_EQ(c, d);
    h.Engine().StopFlanger(c);
    EXPECT_TRUE(Bypassed(FxType::Flanger));
    h.Engine().StopDistortion(12345);
    EXPECT_TRUE(Bypassed(FxType::Distortion));
}

TEST_F(Effects, DelayStopClearsTheTail) {
    h.Engine().PressOneshot(5);
    const int id = h.Engine().StartDelay(250, 0.7f, 1.0f);
    // Thirty frames are 500 ms, two delay times of 250 ms, which gives the echo time to build up
    // before the stop.
    h.Frames(30);
    h.Engine().StopDelay(id);
    // Silences the sources as well, so that sound left in the measured window can only be a tail.
    h.Engine().StopAll();
    h.Frames(10);
    // The window opens ten frames after the stops and is 48000 audio frames long, exactly the 60
    // frames of 800 rendered next.
    const size_t after = h.OutputFrames();
    h.Frames(60);
    EXPECT_LT(Rms(h.Output(), after, 48000), 0.002f) << "no echo tail after the stop";
}

TEST_F(Effects, LowPassGlidesFivePercentPerFrameAndBack) {
    const int id = h.Engine().StartFilter(500, true);
    // Mirrors the engine's glide step by step: 22000 goes to 22000 - 21500 * 0.05 = 20925, then to
    // 19903.75. The steps shrink with the distance, so the order of frame and update matters.
    float expected = 22000.0f;
    for (int i = 0; i < 5; ++i) {
        h.Frame();
        expected += (500.0f - expected) * 0.05f;
        EXPECT_NEAR(Param(FxType::LPF, 0), expected, 0.5f) << "frame " << i;
    }
    h.Engine().StopFilter(id);
    // The way back starts from wherever the glide had got to, so the value is read before the next
    // frame moves it.
    float current = Param(FxType::LPF, 0);
    h.Frame();
    EXPECT_NEAR(Param(FxType::LPF, 0), current + (22000.0f - current) * 0.05f, 0.5f);
    // Without glide both changes are immediate.
    const int id2 = h.Engine().StartFilter(800, false);
    EXPECT_FLOAT_EQ(Param(FxType::LPF, 0), 800.0f);
    h.Frame();
    EXPECT_FLOAT_EQ(Param(FxType::LPF, 0), 800.0f) << "a start without glide freezes the glide";
    h.Engine().StopFilter(id2);
    EXPECT_FLOAT_EQ(Param(FxType::LPF, 0), 22000.0f);
}

TEST_F(Effects, PitchWithoutGlideDoublesTheLoopsAndTheBeat) {
    h.Engine().PressLoop(0);
    h.Frames(2);
    const int id = h.Engine().StartPitch(2, false);
    EXPECT_FLOAT_EQ(MasterPitch(), 2.0f);
    uint32_t p0 = SyncMs();
    h.Frames(30);  // 500 ms of time
    uint32_t p1 = SyncMs();
    // The subtraction does not handle a wrap, so both reads must fall in the same pass of the 2000
    // ms sync loop. At double speed, 500 ms of frames advance it by 1000 ms.
    EXPECT_NEAR(static_cast<double>(p1 - p0), 1000.0, 25.0) << "positions run at double speed";
    beats.clear();
    h.Frames(60);  // one second: a whole bar at double speed
    // At normal speed one second holds about two beats of 500 ms, so four show that the beat
    // follows the pitch.
    EXPECT_GE(beats.size(), 4u);
    h.Engine().StopPitch(id);
    EXPECT_FLOAT_EQ(MasterPitch(), 1.0f);
    // With glide: 8 % of the remaining distance per frame.
    const int id2 = h.Engine().StartPitch(0.5f, true);
    h.Frame();
    // The first step goes from 1 to 1 - 0.5 * 0.08 = 0.96.
    EXPECT_NEAR(MasterPitch(), 1.0f + (0.5f - 1.0f) * 0.08f, 1e-4f);
    h.Engine().StopPitch(id2);
    float cur = MasterPitch();
    h.Frame();
    EXPECT_NEAR(MasterPitch(), cur + (1.0f - cur) * 0.08f, 1e-4f);
}

TEST_F(Effects, StutterLoopsTheFirstMillisecondsKeepingPhase) {
    h.Engine().PressLoop(0);
    // Waits until the loop is far outside the first 125 ms, so that the stutter has to move it.
    // From 1300 ms it should land at 1300 % 125 = 50 ms.
    ASSERT_TRUE(h.FramesUntil([&] { return SyncMs() >= 1300; }, 200));
    uint32_t before = SyncMs();
    const int id = h.Engine().StartStutter(125);
    // Slot 0 is the pressed loop, slot 1 an unpressed one of the same channel and slot 46 the sync
    // loop: the stutter must move silent loops too, or they would be out of step when heard.
    for (int slot : {0, 1, 46}) {
        uint32_t pos = 0;
        h.Engine().VoiceOf(slot).GetPosition(&pos, mixer::TimeUnit::Ms);
        EXPECT_NEAR(static_cast<double>(pos), static_cast<double>(before % 125), 2.0) << slot;
    }
    // While held, every loop stays inside 0..125 ms.
    for (int i = 0; i < 20; ++i) {
        h.Frame();
        uint32_t pos = 0;
        h.Engine().VoiceOf(0).GetPosition(&pos, mixer::TimeUnit::Ms);
        EXPECT_LE(pos, 126u);
    }
    EXPECT_EQ(h.Engine().Beat(), 0) << "stutters under a beat read beat 0";
    h.Engine().StopStutter(id);
    h.Frames(20);
    uint32_t after = 0;
    h.Engine().VoiceOf(0).GetPosition(&after, mixer::TimeUnit::Ms);
    // More than 200 ms is out of reach while the stutter holds the loops within 125 ms.
    EXPECT_GT(after, 200u) << "after release the loops play their whole length again";
}

TEST_F(Effects, XYSetsCutoffAndResonance) {
    struct Case {
        float x, y, cutoff, resonance;
    };
    // The cutoff follows the square of x, 10 + 21990 * x * x, and the resonance is 1 + 3 * y. For
    // x = 0.25 that is 10 + 1374.375 = 1384.375, and y = 0.5 gives 2.5.
    for (auto c : {Case{0, 0, 10, 1}, Case{0.5f, 1, 5507.5f, 4}, Case{1, 1, 22000, 4},
                   Case{0.25f, 0.5f, 1384.375f, 2.5f}}) {
        h.Engine().SetXY(0, c.x, c.y);
        EXPECT_NEAR(Param(FxType::XYFilter, 0), c.cutoff, 0.01f);
        EXPECT_NEAR(Param(FxType::XYFilter, 1), c.resonance, 1e-5f);
    }
    // The values above were set while the unit was still bypassed; activation only switches the
    // bypass.
    h.Engine().SetXYActive(true);
    EXPECT_FALSE(Bypassed(FxType::XYFilter));
    h.Engine().SetXYActive(false);
    EXPECT_TRUE(Bypassed(FxType::XYFilter));
}

TEST_F(Effects, ChannelFiltersFollowTheirSlidersSmoothly) {
    // The sign picks the filter: negative values close the low-pass, positive ones raise the
    // high-pass, and the other cutoff of the channel stays at its idle value.
    h.Engine().SetChannelFilter(2, -1.0f);
    h.Engine().SetChannelFilter(3, 1.0f);
    h.Frame();
    // One frame: the smoothed value moved 10 % of the way.
    EXPECT_NEAR(h.Engine().ChannelFilterSmoothedValue(2), -0.1f, 1e-5f);
    // The exponent is the square root of the distance left to the end of the slider. At rest it is
    // 1, giving 21901 + 99 = 22000 Hz; at the end it is 0, giving 1 + 99 = 100 Hz. After one frame
    // it is sqrt(0.9), about 13200 Hz.
    EXPECT_NEAR(EqFreq(2, 1), std::pow(21901.0f, std::sqrt(0.9f)) + 99.0f, 1.0f);
    EXPECT_FLOAT_EQ(EqFreq(2, 5), 20.0f);
    // Here the exponent is the square root of the smoothed value itself, so the cutoff runs from 1
    // + 19 = 20 Hz at rest to 13981 + 19 = 14000 Hz at the end.
    EXPECT_NEAR(EqFreq(3, 5), std::pow(13981.0f, std::sqrt(0.1f)) + 19.0f, 0.1f);
    EXPECT_FLOAT_EQ(EqFreq(3, 1), 22000.0f);
    h.Frames(80);
    EXPECT_LT(EqFreq(2, 1), 130.0f) << "the low-pass closes toward 100 Hz";
    EXPECT_GT(EqFreq(3, 5), 12500.0f) << "the high-pass rises toward 14000 Hz";
    // Untouched channels are never updated.
    EXPECT_FLOAT_EQ(EqFreq(0, 1), 22000.0f);
    EXPECT_FLOAT_EQ(EqFreq(0, 5), 20.0f);
    // Settles just short of the slider, then stops touching the unit.
    float settled = EqFreq(3, 5);
    h.Frames(30);
    EXPECT_FLOAT_EQ(EqFreq(3, 5), settled);
}

TEST_F(Effects, MasterVolumeAndSmoothMute) {
    h.Engine().SetMasterVolume(0.5f);
    h.Engine().SmoothMute(true);
    float v = 0;
    h.Frame();
    h.Engine().MasterGroup().GetVolume(&v);
    // The mute moves a tenth of the remaining distance per frame, starting from the user's 0.5.
    EXPECT_NEAR(v, 0.5f + (SoundEngineController::SILENT_VOLUME - 0.5f) * 0.1f, 1e-5f);
    h.Frames(60);
    h.Engine().MasterGroup().GetVolume(&v);
    EXPECT_LT(v, 0.01f);
    h.Engine().SmoothMute(false);
    h.Frames(120);
    h.Engine().MasterGroup().GetVolume(&v);
    EXPECT_NEAR(v, 0.5f, 0.001f) << "unmute returns to the user's volume, not to 1";
    // A volume set during a ramp applies at once and ends the mute.
    h.Engine().SmoothMute(true);
    h.Frames(3);
    h.Engine().SetMasterVolume(0.8f);
    h.Engine().MasterGroup().GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.8f);
    // More frames show that the interrupted mute does not resume and pull the new volume down.
    h.Frames(5);
    h.Engine().MasterGroup().GetVolume(&v);
    EXPECT_FLOAT_EQ(v, 0.8f);
}

TEST_F(Effects, ChannelLevelsAreMeteredBeforeTheFilter) {
    h.Engine().PressLoop(0);
    h.Frames(30);
    // A tone of amplitude ~0.15 on both sides reads about 2 x 0.106 plus clicks.
    EXPECT_GT(SoundEngineController::CHANNEL_VOL[0], 0.15f);
    // A channel whose loops run silently reads next to nothing.
    EXPECT_LT(SoundEngineController::CHANNEL_VOL[4], 1e-4f);
    // Closing the channel's filter does not change its meter: the meter sits before it.
    float open = SoundEngineController::CHANNEL_VOL[0];
    h.Engine().SetChannelFilter(0, -1.0f);
    h.Frames(80);
    // The wide margin allows for the clicks, which make the reading depend on the moment within
    // the beat.
    EXPECT_NEAR(SoundEngineController::CHANNEL_VOL[0], open, open * 0.35f);
}

// Uses its own harness because it needs two loops of different lengths at 125 BPM, which the
// standard grid does not have.
TEST(StutterPhase, ADottedStutterKeepsLoopsOfTwoLengthsOnTheBar) {
    // 125 BPM: a bar is 1920 ms; a dotted eighth, 360 ms, divides neither loop's length.
    static const std::vector<uint8_t> twoBars = MakeClickLoop(125, 2, 300.0f);
    static const std::vector<uint8_t> fourBars = MakeClickLoop(125, 4, 500.0f);
    EngineHarness h;
    h.MakeEngine(2, 1, 125);
    h.Engine().LoadNextSound(twoBars, 0, engine::SoundType::LOOP);
    h.Engine().LoadNextSound(fourBars, 1, engine::SoundType::LOOP);  // the sync loop
    ASSERT_TRUE(h.FramesUntil([&] { return h.Engine().IsReadyToPlay(); }, 100000));
    h.Engine().PressLoop(0);
    h.Engine().PressLoop(1);
    auto positions = [&] {
        const mixer::Voice voices[] = {h.Engine().VoiceOf(0), h.Engine().VoiceOf(1)};
        std::array<uint32_t, 2> ms{};
        h.System().GetVoicePositions(voices, 2, ms.data(), mixer::TimeUnit::Ms);
        return ms;
    };
    // Into the second half of the long loop, where the short one has wrapped once.
    ASSERT_TRUE(h.FramesUntil([&] { return positions()[1] >= 5000; }, 1000));
    // At 5000 ms in the long loop the short one is at 5000 - 3840 = 1160 ms. Taking each position
    // modulo 360 on its own would give 320 and 80 ms, tearing apart two loops that share a bar
    // line.
    const int id = h.Engine().StartStutter(360);
    h.Frames(40);
    h.Engine().StopStutter(id);
    for (int check = 0; check < 4; ++check) {
        h.Frames(37);
        const auto [shortMs, longMs] = positions();
        // Distance is measured around the bar: positions of 1910 and 5 ms are 1905 apart one way
        // but 15 the other, and the smaller counts. The limit of 17 ms is about one frame.
        const int apart =
            std::abs(static_cast<int>(shortMs % 1920) - static_cast<int>(longMs % 1920));
        EXPECT_LT(std::min(apart, 1920 - apart), 17)
            << "bar lines apart: " << shortMs << " ms and " << longMs << " ms into the loops";
    }
}
