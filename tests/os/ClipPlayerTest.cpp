// The clip player: decoding a recording, playing it on a side output of the mixer, pause,
// stop, seek and the end of the clip, failures that keep the clip, and the lifetime of what
// it holds in the mixer. The mixer runs on the manual driver: each test frame is the app's
// frame (the core frame, the mixer's Update) followed by the audio of one 60 fps frame.

#include "os/ClipPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "codec/Mp3Decoder.h"
#include "codec/Mp3FileWriter.h"
#include "core/Async.h"
#include "core/MainLoop.h"
#include "mixer/System.h"
#include "support/RealWork.h"
#include "support/TempDir.h"

namespace {

using os::ClipPlayer;

constexpr int kRate = 48000;
constexpr int kFrameAudio = 800;  // one 60 fps frame of audio
constexpr double kBlockSeconds = 256.0 / kRate;
constexpr double kAmplitude = 0.4;

// A stereo sine recorded to MP3 the way the recorder does (LAME, 256 kbit/s ABR, with the
// tag that gives the exact length back).
void WriteSineMp3(const std::string& path, double seconds, double hz) {
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double v = kAmplitude * std::sin(2 * std::numbers::pi * hz * i / kRate);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<int16_t>(std::lround(v * 32767));
    }
    codec::Mp3FileWriter writer(path, codec::WaveFormat::Pcm16(kRate, 2));
    for (size_t at = 0; at < frames; at += 1024) {
        const size_t n = std::min<size_t>(1024, frames - at);
        while (!writer.Write(reinterpret_cast<const uint8_t*>(pcm.data() + 2 * at), n * 4))
            writer.Flush();
    }
    writer.Dispose();
}

double Rms(const std::vector<float>& interleaved, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += interleaved[2 * i] * interleaved[2 * i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double CrossingsPerSecond(const std::vector<float>& interleaved, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += interleaved[2 * (i - 1)] < 0 && interleaved[2 * i] >= 0;
    return n * kRate / static_cast<double>(to - from);
}

class ClipPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(system.Start(mixer::DriverKind::Manual), mixer::Result::Ok);
        ClipPlayer::SetSystem(&system);
        longClip = (dir / "long take.mp3").string();
        shortClip = (dir / "short.mp3").string();
        WriteSineMp3(longClip, 1.5, 1000);
        WriteSineMp3(shortClip, 0.75, 500);
    }
    void TearDown() override { ClipPlayer::SetSystem(nullptr); }

    // One app frame: continuations run, the frame's calls reach the mixer, its audio plays.
    std::vector<float> Frames(int count) {
        std::vector<float> out;
        std::vector<float> block(2 * kFrameAudio);
        for (int i = 0; i < count; ++i) {
            core::MainLoop::RunFrame();
            system.Update();
            system.RenderFrames(kFrameAudio, block.data());
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
    // Waits (real work: the decoder) for a load and hands back its task.
    core::Task<void> Load(ClipPlayer& player, const std::string& path) {
        core::Task<void> task = player.Load(path);
        EXPECT_TRUE(testsupport::RunFramesUntilDone(task, [this] { Frames(1); }));
        return task;
    }

    testsupport::TempDir dir;
    mixer::System system;
    std::string longClip, shortClip;
};

TEST_F(ClipPlayerTest, PlaysTheWholeClipBesideTheOutputGroup) {
    ClipPlayer player;
    EXPECT_FALSE(player.HasClip());
    EXPECT_EQ(player.LengthSeconds(), 0.0);
    core::Task<void> load = Load(player, longClip);
    ASSERT_FALSE(load.IsFailed()) << core::DescribeException(load.Error());
    ASSERT_TRUE(player.HasClip());
    EXPECT_DOUBLE_EQ(player.LengthSeconds(), 1.5);  // encoder delay and padding removed
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.PositionSeconds(), 0.0);
    EXPECT_LT(Rms(Frames(3), 0, 3 * kFrameAudio), 1e-6);  // loaded, paused at the start

    // The output group muted, as the sound engine mutes its master behind other screens:
    // the clip plays on all the same.
    system.MasterGroup().SetVolume(0.0f);
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    std::vector<float> out = Frames(30);  // 0.5 s
    EXPECT_NEAR(player.PositionSeconds(), 0.5, kBlockSeconds);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_NEAR(Rms(out, 2000, out.size() / 2), kAmplitude / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(CrossingsPerSecond(out, 2000, out.size() / 2), 1000.0, 5.0);
}

TEST_F(ClipPlayerTest, PauseStopAndSeekActWithinABlock) {
    ClipPlayer player;
    Load(player, longClip);
    player.Play();
    Frames(12);
    player.Pause();
    EXPECT_FALSE(player.IsPlaying());
    std::vector<float> out = Frames(6);
    const double held = player.PositionSeconds();
    EXPECT_NEAR(held, 12.0 * kFrameAudio / kRate, kBlockSeconds);
    EXPECT_LT(Rms(out, 256, out.size() / 2), 1e-6);  // silent after the block of the pause
    Frames(6);
    EXPECT_EQ(player.PositionSeconds(), held);

    player.Play();
    Frames(6);
    EXPECT_NEAR(player.PositionSeconds(), held + 6.0 * kFrameAudio / kRate, kBlockSeconds);

    player.SetPositionSeconds(1.0);
    EXPECT_NEAR(player.PositionSeconds(), 1.0, kBlockSeconds);
    Frames(3);
    EXPECT_NEAR(player.PositionSeconds(), 1.0 + 3.0 * kFrameAudio / kRate, kBlockSeconds);
    EXPECT_TRUE(player.IsPlaying());

    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.PositionSeconds(), 0.0);
    out = Frames(3);
    EXPECT_LT(Rms(out, 256, out.size() / 2), 1e-6);
    EXPECT_EQ(player.PositionSeconds(), 0.0);

    // Seeking while stopped moves where the next Play starts.
    player.SetPositionSeconds(-3.0);
    EXPECT_EQ(player.PositionSeconds(), 0.0);
    player.SetPositionSeconds(0.75);
    EXPECT_NEAR(player.PositionSeconds(), 0.75, 1.0 / kRate);
    player.Play();
    Frames(3);
    EXPECT_NEAR(player.PositionSeconds(), 0.75 + 3.0 * kFrameAudio / kRate, kBlockSeconds);
}

TEST_F(ClipPlayerTest, StopsAtTheEndOfTheClipAndPlaysAgainFromTheStart) {
    ClipPlayer player;
    Load(player, longClip);
    player.SetPositionSeconds(1.3);
    player.Play();
    std::vector<float> out = Frames(30);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_DOUBLE_EQ(player.PositionSeconds(), 1.5);
    // 0.2 s of sound, then silence.
    EXPECT_GT(Rms(out, 1000, 9000), 0.2);
    EXPECT_LT(Rms(out, 0.2 * kRate + 256, out.size() / 2), 1e-6);
    EXPECT_EQ(system.ActiveVoices(), 0);

    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    Frames(6);
    EXPECT_NEAR(player.PositionSeconds(), 6.0 * kFrameAudio / kRate, kBlockSeconds);

    // A seek to the very end is the end as well.
    player.SetPositionSeconds(99.0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_DOUBLE_EQ(player.PositionSeconds(), 1.5);
}

TEST_F(ClipPlayerTest, AFailedLoadKeepsTheClipItHeld) {
    const std::string garbage = (dir / "not audio.mp3").string();
    std::ofstream(garbage) << "this is not an MP3 file, only text that looks like none";
    std::string decoderMessage;
    try {
        codec::DecodeMp3File(garbage);
    } catch (const codec::DecodeError& e) {
        decoderMessage = e.what();
    }
    ASSERT_FALSE(decoderMessage.empty());
    const std::string missing = (dir / "gone.mp3").string();
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c :
         {Case{missing, "file not found: " + missing}, Case{garbage, decoderMessage}}) {
        SCOPED_TRACE(c.path);
        ClipPlayer player;
        Load(player, longClip);
        player.Play();
        Frames(6);
        core::Task<void> failed = Load(player, c.path);
        ASSERT_TRUE(failed.IsFailed());
        EXPECT_EQ(core::DescribeException(failed.Error()), c.message);
        EXPECT_TRUE(player.HasClip());
        EXPECT_DOUBLE_EQ(player.LengthSeconds(), 1.5);
        // Loading halted the old clip at once; it plays on from where it was.
        EXPECT_FALSE(player.IsPlaying());
        const double held = player.PositionSeconds();
        EXPECT_GT(held, 0.05);
        player.Play();
        Frames(3);
        EXPECT_NEAR(player.PositionSeconds(), held + 3.0 * kFrameAudio / kRate, kBlockSeconds);
    }
}

TEST_F(ClipPlayerTest, ANewClipReplacesTheOldOneAndTheLatestLoadWins) {
    const mixer::ObjectCounts before = system.CountObjects();
    ClipPlayer player;
    Load(player, longClip);
    player.Play();
    Frames(6);
    core::Task<void> first = player.Load(longClip);
    EXPECT_FALSE(player.IsPlaying());  // the old clip stopped at once
    core::Task<void> second = player.Load(shortClip);
    EXPECT_TRUE(testsupport::RunFramesUntil([&] { return first.IsDone() && second.IsDone(); },
                                            [this] { Frames(1); }));
    EXPECT_FALSE(first.IsFailed());
    EXPECT_FALSE(second.IsFailed());
    EXPECT_DOUBLE_EQ(player.LengthSeconds(), 0.75);
    EXPECT_EQ(player.PositionSeconds(), 0.0);
    player.Play();
    std::vector<float> out = Frames(12);
    EXPECT_NEAR(CrossingsPerSecond(out, 2000, out.size() / 2), 500.0, 5.0);
    // One sound, one voice and the player's own group in the mixer, nothing of the old clip.
    system.Update();
    const mixer::ObjectCounts now = system.CountObjects();
    EXPECT_EQ(now.sounds, before.sounds + 1);
    EXPECT_EQ(now.voices, before.voices + 1);
    EXPECT_EQ(now.groups, before.groups + 1);
}

TEST_F(ClipPlayerTest, ReleasesWhatItHeldWhenDestroyedEvenWhileDecoding) {
    const mixer::ObjectCounts before = system.CountObjects();
    core::Task<void> pending;
    {
        ClipPlayer player;
        Load(player, longClip);
        player.Play();
        Frames(3);
        pending = player.Load(shortClip);
    }
    EXPECT_TRUE(testsupport::RunFramesUntilDone(pending, [this] { Frames(1); }));
    EXPECT_FALSE(pending.IsFailed());
    Frames(2);
    const mixer::ObjectCounts after = system.CountObjects();
    EXPECT_EQ(after.sounds, before.sounds);
    EXPECT_EQ(after.voices, before.voices);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.pendingFrees, 0);
}

TEST_F(ClipPlayerTest, KeepsItsVoiceWhenVoicesRunOutAndFallsSilentWithoutASystem) {
    mixer::SystemSettings small;
    small.maxVoices = 2;
    auto other = std::make_unique<mixer::System>(small);
    other->Start(mixer::DriverKind::Manual);
    ClipPlayer::SetSystem(other.get());
    ClipPlayer player;
    core::Task<void> load = player.Load(longClip);
    ASSERT_TRUE(testsupport::RunFramesUntilDone(load, [&] {
        core::MainLoop::RunFrame();
        other->Update();
    }));
    player.Play();
    other->Update();
    EXPECT_EQ(other->ActiveVoices(), 1);
    // A burst of one-shots on the output group takes every other slot, never the clip's.
    std::vector<int16_t> hit(4800, 1000);
    mixer::Sound oneShot;
    ASSERT_EQ(other->CreateSoundFromPcm(hit.data(), hit.size(), 1, kRate, false, &oneShot),
              mixer::Result::Ok);
    for (int i = 0; i < 3; ++i) {
        mixer::Voice v;
        EXPECT_EQ(other->PlaySound(oneShot, other->MasterGroup(), false, &v), mixer::Result::Ok);
    }
    other->Update();
    other->RenderFrames(kFrameAudio, nullptr);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(other->StolenVoices(), 2u);
    oneShot.Release();
    other->Update();
    // The system goes away as the app shuts its audio down: detach first, then destroy.
    ClipPlayer::SetSystem(nullptr);
    EXPECT_EQ(ClipPlayer::GetSystem(), nullptr);
    other->Update();
    EXPECT_EQ(other->ActiveVoices(), 0);
    other.reset();
    EXPECT_FALSE(player.HasClip());
    EXPECT_FALSE(player.IsPlaying());
    player.Play();
    player.SetPositionSeconds(0.5);
    player.Pause();
    player.Stop();
    EXPECT_EQ(player.PositionSeconds(), 0.0);
    core::Task<void> orphan = player.Load(longClip);
    ASSERT_TRUE(testsupport::RunFramesUntilDone(orphan));
    ASSERT_TRUE(orphan.IsFailed());
    EXPECT_EQ(core::DescribeException(orphan.Error()),
              "cannot play " + longClip + ": no audio output");
}

TEST_F(ClipPlayerTest, PlaybackIsTheSameOnEveryRunOnceLoaded) {
    auto run = [this] {
        ClipPlayer player;
        Load(player, longClip);
        std::vector<float> out;
        auto add = [&](int frames) {
            std::vector<float> part = Frames(frames);
            out.insert(out.end(), part.begin(), part.end());
        };
        player.Play();
        add(7);
        player.Pause();
        add(2);
        player.SetPositionSeconds(0.9);
        player.Play();
        add(5);
        player.Stop();
        add(1);
        return out;
    };
    const std::vector<float> a = run();
    const std::vector<float> b = run();
    EXPECT_EQ(a, b);
    EXPECT_GT(Rms(a, 0, a.size() / 2), 0.1);
}

}  // namespace
