// Sounds opened from Ogg Vorbis bytes in the background: ready with exact lengths, or an
// error state for bad data; nothing blocks and nothing crashes.

#include <gtest/gtest.h>

#include <cmath>

#include "MixerTestSupport.h"
#include "core/MainLoop.h"
#include "support/RealWork.h"

namespace {

using namespace mixertest;
using mixer::OpenState;
using mixer::Result;

// Runs main loop frames until the sound leaves Loading. The state starts as Loading, so a
// GetOpenState call that leaves it unwritten keeps the wait going instead of passing for a result.
OpenState WaitOpened(mixer::Sound s) {
    OpenState state = OpenState::Loading;
    testsupport::RunFramesUntil([&] {
        s.GetOpenState(&state);
        return state != OpenState::Loading;
    });
    return state;
}

TEST(SoundLoadingTest, OggOpensInTheBackgroundWithExactLengths) {
    struct Case {
        int channels;
        int rate;
        int frames;
    };
    for (Case c : {Case{1, 44100, 44100}, Case{2, 48000, 12345}}) {
        SCOPED_TRACE(c.channels);
        Harness h;
        std::vector<float> sig = Sine(440, 0.5, c.frames, c.rate);
        if (c.channels == 2)
            sig = Stereo(sig);
        // The signal takes the whole path: float samples to 16-bit PCM, to Ogg bytes, and back
        // through the background decoder. Vorbis is lossy, so the levels below are compared with a
        // tolerance, while lengths and formats must match exactly.
        std::vector<uint8_t> ogg = EncodeOgg(ToPcm16(sig), c.channels, c.rate);
        mixer::Sound s;
        ASSERT_EQ(h.System().CreateSound(ogg.data(), ogg.size(), true, &s), Result::Ok);
        ogg.assign(ogg.size(), 0);  // the system keeps its own copy
        ASSERT_EQ(WaitOpened(s), OpenState::Ready);
        uint32_t frames = 0, ms = 0;
        ASSERT_EQ(s.GetLength(&frames, mixer::TimeUnit::PcmFrames), Result::Ok);
        s.GetLength(&ms, mixer::TimeUnit::Ms);
        EXPECT_EQ(frames, static_cast<uint32_t>(c.frames));
        // Milliseconds round down: 12345 frames at 48000 Hz last 257.19 ms and must read as 257.
        EXPECT_EQ(ms, static_cast<uint32_t>(static_cast<int64_t>(c.frames) * 1000 / c.rate));
        int rate = 0, channels = 0;
        s.GetFormat(&rate, &channels);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        // The decoded samples read back as shared PCM of the same format, and stay readable
        // after the sound is released (a worker may still be reading them).
        mixer::SoundPcm pcm;
        ASSERT_EQ(s.GetPcm(&pcm), Result::Ok);
        EXPECT_EQ(pcm.frames, static_cast<size_t>(c.frames));
        EXPECT_EQ(pcm.channels, c.channels);
        EXPECT_EQ(pcm.sampleRate, c.rate);
        double sumSq = 0;
        for (size_t i = 0; i < pcm.frames * static_cast<size_t>(pcm.channels); ++i)
            sumSq += static_cast<double>(pcm.samples.get()[i]) * pcm.samples.get()[i];
        // The mean runs over the samples of both channels together. Dividing by 32767 brings the
        // 16-bit scale back to 1.0, where a sine of amplitude 0.5 has an RMS of about 0.354.
        const double pcmRms = std::sqrt(sumSq / static_cast<double>(pcm.frames * pcm.channels));
        EXPECT_NEAR(pcmRms / 32767.0, 0.5 / std::sqrt(2.0), 0.02);
        mixer::Voice v;
        EXPECT_EQ(h.System().PlaySound(s, h.Master(), false, &v), Result::Ok);
        // 4800 frames stay well inside the shorter sound of 12345 frames, so the one-shot voice
        // cannot run out during the measurement.
        std::vector<float> out = h.Render(4800);
        EXPECT_NEAR(Rms(out, 1000, 3000, 0), 0.5 / std::sqrt(2.0), 0.02);
        // Kept from before the release, to compare with the same sample afterwards: the PCM must
        // outlive the handle, though a new GetPcm on that handle is refused.
        const int16_t first = pcm.samples.get()[100];
        s.Release();
        h.Render(256);
        EXPECT_EQ(pcm.samples.get()[100], first);
        EXPECT_EQ(s.GetPcm(&pcm), Result::InvalidHandle);
    }
}

TEST(SoundLoadingTest, BadDataEndsInTheErrorState) {
    std::vector<uint8_t> good = EncodeOgg(ToPcm16(Sine(440, 0.5, 20000)), 1, kRate);
    std::vector<uint8_t> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    // XOR with a nonzero value changes each byte it touches, so the 64 bytes from a third of the
    // way in are sure to differ from the good file.
    std::vector<uint8_t> corrupt = good;
    for (size_t i = good.size() / 3; i < good.size() / 3 + 64 && i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    // Sixty bytes end before the Vorbis setup header, so the decoder recognises the start of a
    // stream but can never open it.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"empty", {}}, {"garbage", garbage}, {"headers cut", truncated}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        mixer::Sound s;
        // Creation succeeds even for zero bytes. Bad data shows up only later, in the open state,
        // so callers have to check that as well as this result.
        ASSERT_EQ(h.System().CreateSound(c.bytes.data(), c.bytes.size(), false, &s), Result::Ok);
        EXPECT_EQ(WaitOpened(s), OpenState::Error);
        uint32_t len = 0;
        // A sound in the error state still has a valid handle: its calls return Failed, not
        // InvalidHandle, and it must still be released. The voice that never started is the one
        // with an invalid handle.
        EXPECT_EQ(s.GetLength(&len, mixer::TimeUnit::PcmFrames), Result::Failed);
        mixer::SoundPcm pcm;
        EXPECT_EQ(s.GetPcm(&pcm), Result::Failed);
        mixer::Voice v;
        EXPECT_EQ(h.System().PlaySound(s, h.Master(), false, &v), Result::Failed);
        bool playing = true;
        EXPECT_EQ(v.IsPlaying(&playing), Result::InvalidHandle);
        EXPECT_EQ(s.Release(), Result::Ok);
    }
    // Damage in the middle of the audio: whatever the decoder makes of it, the sound
    // settles in a final state and the system keeps working.
    Harness h;
    mixer::Sound s;
    h.System().CreateSound(std::vector<uint8_t>(corrupt), false, &s);
    // Both Ready and Error are accepted here, because a decoder may skip damaged packets or give
    // up on them.
    EXPECT_NE(WaitOpened(s), OpenState::Loading);
    h.Render(1024);
}

TEST(SoundLoadingTest, SoundReleasedWhileLoadingIsHarmless) {
    Harness h;
    std::vector<uint8_t> ogg = EncodeOgg(ToPcm16(Sine(440, 0.5, 96000)), 1, kRate);
    mixer::Sound s;
    ASSERT_EQ(h.System().CreateSound(std::move(ogg), true, &s), Result::Ok);
    // Starts as Error so that the branch below is entered only if GetOpenState really reported
    // Loading. A fast load may already be finished by then, which is why the NotReady check is
    // conditional.
    mixer::OpenState state = OpenState::Error;
    EXPECT_EQ(s.GetOpenState(&state), Result::Ok);
    mixer::Voice v;
    if (state == OpenState::Loading) {
        EXPECT_EQ(h.System().PlaySound(s, h.Master(), false, &v), Result::NotReady);
    }
    EXPECT_EQ(s.Release(), Result::Ok);
    EXPECT_EQ(s.GetOpenState(&state), Result::InvalidHandle);
    // Rendering and updating after the release give the background load a chance to finish for a
    // sound whose handle is already stale.
    h.Render(256);
    h.System().Update();
}

}  // namespace
