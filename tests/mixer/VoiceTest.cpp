// Voices: pitch, resampling, positions, loop points, volume ramps, pause, stop, stealing.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "MixerTestSupport.h"
#include "mixer/VoiceKernels.h"

namespace {

using namespace mixertest;
using mixer::Result;
using mixer::TimeUnit;

// Takes every second sample, so the input must be interleaved stereo; the result has one value per
// frame.
std::vector<float> Left(const std::vector<float>& interleaved) {
    std::vector<float> l(interleaved.size() / 2);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = interleaved[2 * i];
    return l;
}

// Master and group pitch multiply. One second of output must consume sourceRate * pitch source
// frames: for 44100 Hz with pitches 2 and 1.5 that is 132300 frames, read as 3000 ms, and the 500
// Hz sine comes out at 1500 Hz.
TEST(VoiceTest, PitchScalesBothThePositionRateAndTheOutputFrequency) {
    struct Case {
        int sourceRate;
        float masterPitch;
        float groupPitch;
    };
    for (Case c : {Case{48000, 1, 2}, Case{44100, 1, 2}, Case{44100, 2, 1.5f}, Case{48000, 1, 0.5f},
                   Case{22050, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " x" << c.masterPitch * c.groupPitch);
        Harness h;
        mixer::Group g;
        h.System().CreateGroup("ch", &g);
        g.SetPitch(c.groupPitch);
        h.Master().SetPitch(c.masterPitch);
        const double pitch = static_cast<double>(c.masterPitch) * c.groupPitch;
        // The source lasts eight seconds and does not loop. The highest pitch here, 3, uses three
        // of them, so the voice is still alive when its position is read.
        mixer::Voice v = h.Play(
            h.MakeSound(Sine(500, 0.5, c.sourceRate * 8, c.sourceRate), 1, c.sourceRate, false), g);
        std::vector<float> out = h.Render(kRate);
        uint32_t pos = 0;
        ASSERT_EQ(v.GetPosition(&pos, TimeUnit::PcmFrames), Result::Ok);
        EXPECT_NEAR(pos, c.sourceRate * pitch, 1.0);
        uint32_t ms = 0;
        v.GetPosition(&ms, TimeUnit::Ms);
        EXPECT_NEAR(ms, 1000 * pitch, 1.0);
        EXPECT_NEAR(CrossingsPerSecond(Left(out)), 500 * pitch, 2.0);
    }
}

TEST(VoiceTest, ResampledSineStaysCleanAndInPhase) {
    // A 44100 Hz source played at 48000 Hz: every output frame is interpolated.
    Harness h;
    h.Play(h.MakeSound(Sine(1000, 0.5, 44100, 44100), 1, 44100, true));
    std::vector<float> out = h.Render(kRate / 2);
    double err = 0;
    // The first 100 frames are left out, which keeps the start of the voice out of the error.
    for (int i = 100; i < kRate / 2; ++i) {
        // The ideal sine is computed from the output frame number, so a delay counts as an error
        // too: one frame late at 1000 Hz is 0.13 radians, an error near -18 dB, far above the -60
        // dB limit.
        const double ideal = 0.5 * std::sin(2 * std::numbers::pi * 1000 * i / kRate);
        err +=
            (out[2 * static_cast<size_t>(i)] - ideal) * (out[2 * static_cast<size_t>(i)] - ideal);
    }
    const double errRms = std::sqrt(err / (kRate / 2 - 100));
    EXPECT_LT(Db(errRms / (0.5 / std::sqrt(2.0))), -60.0);
}

TEST(VoiceKernelsTest, FastKernelsMatchThePortableOnes) {
    if (!mixer::VoiceKernels::HasAvx2())
        GTEST_SKIP() << "no AVX2 on this machine";
    // The fixed seed gives the same source samples on each run, so a mismatch can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> src(4096);
    for (int16_t& s : src)
        s = static_cast<int16_t>(dist(rng));
    for (int channels : {1, 2}) {
        // 0.91875 is 44100 / 48000; the others cover slower and faster reading. Even 3.3 needs
        // only about 1000 source frames for 301 output frames, within the 2048 stereo frames that
        // src holds.
        for (double ratio : {0.37, 0.91875, 1.0, 1.7, 3.3}) {
            SCOPED_TRACE(testing::Message() << channels << " " << ratio);
            // Positions and steps are fixed point with 32 fraction bits, so a ratio of 1.0 is
            // exactly 1 << 32 and a position's upper half is the source frame.
            const uint64_t step = static_cast<uint64_t>(ratio * 4294967296.0);
            // The buffers hold 0.25 rather than silence, so a kernel that overwrites its output
            // would differ from one that adds to it. The odd count of 301 frames cannot be split
            // into whole vectors, so the leftover frames are tested too.
            std::vector<float> a(2 * 301, 0.25f), b = a;
            // Starts a little past source frame 3, so the first output already lies between two
            // source frames.
            uint64_t pa = (uint64_t{3} << 32) + 12345, pb = pa;
            float ga = 0.5f, gb = 0.5f;
            auto fast = channels == 2 ? mixer::VoiceKernels::Stereo() : mixer::VoiceKernels::Mono();
            auto portable = channels == 2 ? &mixer::VoiceKernels::StereoPortable
                                          : &mixer::VoiceKernels::MonoPortable;
            fast(a.data(), 301, src.data(), pa, step, ga, 0.001f);
            portable(b.data(), 301, src.data(), pb, step, gb, 0.001f);
            // Positions are integers and must match to the last bit, or the two kernels would
            // drift apart over many blocks. Gains and samples are floats and may round
            // differently.
            EXPECT_EQ(pa, pb);
            EXPECT_NEAR(ga, gb, 1e-4);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_NEAR(a[i], b[i], 2e-3 * (1 + std::fabs(b[i]))) << i;
        }
    }
}

TEST(VoiceTest, LoopPointsWrapToTheLoopStart) {
    // A ramp whose sample k is k / 8192, so each output frame names its source frame.
    std::vector<float> ramp(6000);
    // Dividing by a power of two is exact in float, and the largest value, 5999 / 8192, stays
    // below 1.0.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 8192.0f;
    struct Case {
        uint32_t start, end;
        TimeUnit unit;
        uint32_t startFrame, endFrame;
    };
    // The end point belongs to the loop: 1000 to 1999 plays 1000 frames. In milliseconds, 25 and
    // 50 at 48 frames each become frames 1200 and 2400.
    for (Case c : {Case{1000, 1999, TimeUnit::PcmFrames, 1000, 1999},
                   Case{25, 50, TimeUnit::Ms, 1200, 2400}}) {
        SCOPED_TRACE(c.start);
        Harness h;
        // Started paused, so that the loop points and the position are in place before a single
        // frame is mixed.
        mixer::Voice v = h.Play(h.MakeSound(ramp, 1, kRate, true), h.Master(), true);
        ASSERT_EQ(v.SetLoopPoints(c.start, c.unit, c.end, c.unit), Result::Ok);
        const uint32_t first = c.startFrame + 500;
        ASSERT_EQ(v.SetPosition(first, TimeUnit::PcmFrames), Result::Ok);
        v.SetPaused(false);
        h.Render(1);  // the unpause ramps in over one block; skip it
        // Long enough to wrap more than once. In the first case frames 1501 to 1999 take 499
        // outputs, and the other 2501 make two full loops and 501 frames more.
        std::vector<float> out = h.Render(3000);
        const uint32_t len = c.endFrame - c.startFrame + 1;
        uint32_t expect = first + 1;
        for (int i = 0; i < 3000; ++i) {
            // Scaled back by 8192 the output is a source frame number. The tolerance of 0.6 is
            // below one frame, so a frame skipped or repeated at the wrap fails.
            ASSERT_NEAR(out[2 * static_cast<size_t>(i)] * 8192.0f, static_cast<float>(expect), 0.6f)
                << "frame " << i;
            expect = expect + 1 > c.endFrame ? c.startFrame : expect + 1;
        }
        uint32_t pos = 0;
        v.GetPosition(&pos, TimeUnit::PcmFrames);
        // The position names the next frame to play, not the last one played, which is why it
        // equals expect after its final step.
        EXPECT_EQ(pos, expect);
        uint32_t s = 0, e = 0;
        v.GetLoopPoints(&s, TimeUnit::PcmFrames, &e, TimeUnit::PcmFrames);
        EXPECT_EQ(s, c.startFrame);
        EXPECT_EQ(e, c.endFrame);
        (void)len;
    }
}

// Frames count from 0, so in a sound of 1000 frames the last valid index is 999: 1000 is refused
// both as a loop end and as a position. A loop end before its start is refused as well.
TEST(VoiceTest, LoopPointsOutsideTheSoundAreRefused) {
    Harness h;
    mixer::Voice v = h.Play(h.MakeSound(std::vector<float>(1000, 0.1f), 1, kRate, true));
    EXPECT_EQ(v.SetLoopPoints(10, TimeUnit::PcmFrames, 1000, TimeUnit::PcmFrames),
              Result::InvalidParam);
    EXPECT_EQ(v.SetLoopPoints(500, TimeUnit::PcmFrames, 400, TimeUnit::PcmFrames),
              Result::InvalidParam);
    EXPECT_EQ(v.SetPosition(1000, TimeUnit::PcmFrames), Result::InvalidParam);
}

TEST(VoiceTest, VolumeJumpRampsWithinOneBlock) {
    for (bool onGroup : {false, true}) {
        SCOPED_TRACE(onGroup);
        Harness h;
        mixer::Voice v = h.Play(h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true));
        if (onGroup)
            h.Master().SetVolume(0.00001f);
        else
            v.SetVolume(0.00001f);
        // Lets the drop to near silence finish, so that the next block holds nothing but the rise.
        h.Render(256);
        if (onGroup)
            h.Master().SetVolume(1.0f);
        else
            v.SetVolume(1.0f);
        std::vector<float> out = h.Render(512);
        EXPECT_LT(out[0], 0.01f);
        float maxStep = 0;
        for (size_t i = 2; i < out.size(); i += 2)
            maxStep = std::max(maxStep, std::fabs(out[i] - out[i - 2]));
        // An even ramp from 0 to 0.5 over 256 frames climbs about 0.00195 a frame; the limit
        // allows 5 % more. A jump without a ramp would give a step of nearly 0.5.
        EXPECT_LT(maxStep, 0.5f / 256 * 1.05f);
        EXPECT_NEAR(out[2 * 255], 0.5f, 1e-3);  // there by the end of the block
        EXPECT_NEAR(out[2 * 511], 0.5f, 1e-3);
    }
}

TEST(VoiceTest, PausedVoiceHoldsItsPositionAndStopFadesOut) {
    Harness h;
    mixer::Voice v = h.Play(h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true));
    h.Render(1000);
    v.SetPaused(true);
    h.Render(256);  // fades out
    uint32_t p1 = 0, p2 = 0;
    v.GetPosition(&p1, TimeUnit::PcmFrames);
    std::vector<float> silent = h.Render(2000);
    v.GetPosition(&p2, TimeUnit::PcmFrames);
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(Peak(silent, 0), 0.0);
    bool paused = false;
    v.GetPaused(&paused);
    EXPECT_TRUE(paused);
    v.SetPaused(false);
    h.Render(500);
    v.GetPosition(&p2, TimeUnit::PcmFrames);
    // The voice resumes at the very frame where it was held: the 2000 frames rendered during the
    // pause cost it nothing.
    EXPECT_EQ(p2, p1 + 500);

    // Stop makes the handle stale while the sound itself still fades over the next block. The loop
    // checks the slope of those 256 frames, and frame 300 lies past the fade.
    ASSERT_EQ(v.Stop(), Result::Ok);
    std::vector<float> out = h.Render(512);
    for (size_t i = 2; i < 512; i += 2)
        ASSERT_LE(std::fabs(out[i] - out[i - 2]), 0.5f / 256 * 1.05f);
    EXPECT_EQ(out[2 * 300], 0.0f);
    bool playing = true;
    EXPECT_EQ(v.IsPlaying(&playing), Result::InvalidHandle);
    // The flag is written as false even for a stale handle, so a caller who ignores the result
    // still gets a usable answer.
    EXPECT_FALSE(playing);
}

TEST(VoiceTest, PositionReadsBackAsSetUntilTheMixerMovesIt) {
    Harness h;
    mixer::Voice v = h.Play(h.MakeSound(std::vector<float>(kRate, 0.1f), 1, kRate, true));
    h.Render(800);
    ASSERT_EQ(v.SetPosition(250, TimeUnit::Ms), Result::Ok);
    uint32_t pos = 0;
    v.GetPosition(&pos, TimeUnit::PcmFrames);
    EXPECT_EQ(pos, 12000u);
    h.Render(800);
    v.GetPosition(&pos, TimeUnit::Ms);
    // 12800 frames are 266.67 ms, rounded down.
    EXPECT_EQ(pos, 266u);  // (12000 + 800) frames
}

TEST(VoiceTest, PositionsOfSeveralVoicesReadTogether) {
    Harness h;
    mixer::Sound s = h.MakeSound(std::vector<float>(kRate, 0.1f), 1, kRate, true);
    mixer::Voice a = h.Play(s);
    h.Render(800);
    mixer::Voice b = h.Play(s);
    mixer::Voice gone = h.Play(s);
    h.Render(800);
    ASSERT_EQ(gone.Stop(), Result::Ok);
    // The new position replaces the 800 frames that b has already played: 100 ms is frame 4800.
    ASSERT_EQ(b.SetPosition(100, TimeUnit::Ms), Result::Ok);  // not rendered yet: reads as set
    const mixer::Voice voices[] = {a, b, gone};
    uint32_t pos[3] = {0, 0, 777};
    // One stale handle makes the whole call return InvalidHandle, yet the valid entries are still
    // filled in. Voice a has played two renders of 800 frames.
    EXPECT_EQ(h.System().GetVoicePositions(voices, 3, pos, TimeUnit::PcmFrames),
              Result::InvalidHandle);
    EXPECT_EQ(pos[0], 1600u);
    EXPECT_EQ(pos[1], 4800u);
    EXPECT_EQ(pos[2], 777u) << "a stale handle leaves its entry alone";
    h.Render(480);
    // A count of 2 leaves out the stale handle, so the call succeeds. Voice b is at 4800 + 480 =
    // 5280 frames, which is 110 ms.
    EXPECT_EQ(h.System().GetVoicePositions(voices, 2, pos, TimeUnit::Ms), Result::Ok);
    EXPECT_EQ(pos[0], 43u);  // 2080 frames
    EXPECT_EQ(pos[1], 110u);
}

TEST(VoiceTest, OneShotEndsAndItsHandleGoesStale) {
    Harness h;
    mixer::Voice v = h.Play(h.MakeSound(std::vector<float>(1000, 0.3f), 1, kRate, false));
    bool playing = false;
    EXPECT_EQ(v.IsPlaying(&playing), Result::Ok);
    EXPECT_TRUE(playing);
    std::vector<float> out = h.Render(2048);
    // Frame 999 is the last one of the sound and still at full level, so a one-shot ends without a
    // fade. Frame 1000 is left unchecked, and from 1001 on silence is expected.
    EXPECT_NEAR(out[2 * 999], 0.3f, 1e-3);
    EXPECT_EQ(out[2 * 1001], 0.0f);
    EXPECT_EQ(v.IsPlaying(&playing), Result::InvalidHandle);
    EXPECT_FALSE(playing);
    EXPECT_EQ(v.SetVolume(1.0f), Result::InvalidHandle);
    EXPECT_EQ(h.System().ActiveVoices(), 0);
}

TEST(VoiceTest, WhenAllVoicesAreBusyTheOldestQuietestIsStolen) {
    Harness h(256, kRate, 128);
    // The sound loops, so no voice ends by itself and frees a slot; the 129th play has to steal
    // one.
    mixer::Sound s = h.MakeSound(std::vector<float>(kRate, 0.01f), 1, kRate, true);
    std::vector<mixer::Voice> voices;
    for (int i = 0; i < 128; ++i)
        voices.push_back(h.Play(s));
    voices[9].SetVolume(0.2f);
    voices[5].SetVolume(0.2f);  // as quiet as 9 but older
    voices[7].SetVolume(0.5f);
    h.Render(256);
    mixer::Voice extra = h.Play(s);
    bool playing = false;
    EXPECT_EQ(voices[5].IsPlaying(&playing), Result::InvalidHandle);
    // Voice 0 is the oldest but plays at full volume, and it survives: age only decides between
    // equally quiet voices. That is also why 5 goes and 9 stays.
    for (int i : {0, 7, 9, 127})
        EXPECT_EQ(voices[static_cast<size_t>(i)].IsPlaying(&playing), Result::Ok) << i;
    EXPECT_EQ(extra.IsPlaying(&playing), Result::Ok);
    EXPECT_EQ(h.System().StolenVoices(), 1u);
    EXPECT_EQ(h.System().ActiveVoices(), 128);
    h.Render(256);
    // The stale handle changes nothing on the voice that took its slot.
    EXPECT_EQ(voices[5].SetVolume(0.0f), Result::InvalidHandle);
    float vol = 0;
    // Full volume shows that the new voice took over neither the 0.2 of the voice it replaced nor
    // the 0 set through the stale handle.
    extra.GetVolume(&vol);
    EXPECT_EQ(vol, 1.0f);
}

TEST(VoiceTest, PriorityDecidesWhichBusyVoiceIsStolen) {
    Harness h(256, kRate, 4);
    mixer::Sound s = h.MakeSound(std::vector<float>(kRate, 0.01f), 1, kRate, true);
    mixer::Voice kept = h.Play(s), minor = h.Play(s), quiet = h.Play(s), old = h.Play(s);
    // A lower number means more important: 200 makes minor the first to go, and further down a
    // priority just below the default protects a voice from newcomers.
    ASSERT_EQ(kept.SetPriority(mixer::kMostImportantVoicePriority), Result::Ok);
    ASSERT_EQ(minor.SetPriority(200), Result::Ok);
    kept.SetVolume(0.00001f);  // the quietest of all, and the oldest
    quiet.SetVolume(0.1f);
    EXPECT_EQ(minor.SetPriority(257), Result::InvalidParam);
    EXPECT_EQ(minor.SetPriority(-1), Result::InvalidParam);
    struct Step {
        const char* why;
        mixer::Voice stolen;
    };
    // The least important goes first, however loud; then the quietest of the default
    // priority; then the oldest. The important voice stays, though quieter and older.
    std::vector<mixer::Voice> newer;
    // Each new voice has default priority and full volume. By the third step old competes with two
    // such voices, so only its age singles it out.
    for (const Step& step :
         {Step{"least important", minor}, Step{"quietest", quiet}, Step{"oldest", old}}) {
        SCOPED_TRACE(step.why);
        newer.push_back(h.Play(s));
        bool playing = false;
        EXPECT_EQ(step.stolen.IsPlaying(&playing), Result::InvalidHandle);
        EXPECT_EQ(kept.IsPlaying(&playing), Result::Ok);
        EXPECT_EQ(newer.back().IsPlaying(&playing), Result::Ok);
        h.Render(256);
    }
    EXPECT_EQ(h.System().StolenVoices(), 3u);
    // When every busy voice is more important than a new one, the new one does not play.
    for (mixer::Voice& v : newer)
        v.SetPriority(mixer::kDefaultVoicePriority - 1);
    // The four busy voices are now kept and the three newer ones, all ranked above the default, so
    // there is nothing a default voice may take.
    mixer::Voice refused;
    EXPECT_EQ(h.System().PlaySound(s, h.Master(), false, &refused), Result::Failed);
    bool playing = true;
    EXPECT_EQ(refused.IsPlaying(&playing), Result::InvalidHandle);
    EXPECT_EQ(h.System().StolenVoices(), 3u);
    EXPECT_EQ(h.System().ActiveVoices(), 4);
}

TEST(VoiceTest, StolenVoiceFadesOutInsteadOfStopping) {
    Harness h(256, kRate, 1);
    h.Play(h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true));
    h.Render(256);
    // The new sound is pure silence, so whatever is heard from here on is the stolen voice fading.
    h.Play(h.MakeSound(std::vector<float>(kRate, 0.0f), 1, kRate, true));  // takes the slot
    std::vector<float> out = h.Render(512);
    // The fade must begin near the old level of 0.5; a voice cut off at once would give 0 here.
    EXPECT_GT(out[0], 0.45f);
    for (size_t i = 2; i < out.size(); i += 2)
        ASSERT_LE(std::fabs(out[i] - out[i - 2]), 0.5f / 256 * 1.05f) << i / 2;
    EXPECT_EQ(out[2 * 300], 0.0f);
    EXPECT_EQ(h.System().StolenVoices(), 1u);
}

}  // namespace
