// Real-time discipline: the null driver renders on its own thread while the main thread
// drives every kind of call (run under the thread sanitizer too), and a counting
// allocator proves the mixer allocates nothing over a full W48 render.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "MixerTestSupport.h"
#include "mixer/UnitParameters.h"
#include "support/CountingAllocator.h"
#include "support/Sanitized.h"

namespace {

using namespace mixertest;
using mixer::Result;
using mixer::UnitType;

mixer::Result Tap(void* user, const float* in, float* out, unsigned frames, int channels, int*) {
    auto* sum = static_cast<std::atomic<uint64_t>*>(user);
    for (unsigned i = 0; i < frames * static_cast<unsigned>(channels); ++i)
        out[i] = in[i];
    sum->fetch_add(frames, std::memory_order_relaxed);
    return Result::Ok;
}

// The W48 graph: 8 groups of 6 looping 44100 Hz stereo voices with a 48 dB/oct
// equaliser each, and the full master chain.
struct W48 {
    std::vector<mixer::Group> groups;
    std::vector<mixer::Unit> eqs;
    std::vector<mixer::Unit> fx;
    std::vector<mixer::Voice> voices;
    std::vector<mixer::Sound> sounds;
    mixer::Group master;

    W48(mixer::System& s, void* tapUser) {
        s.CreateGroup("master", &master);
        s.SetOutputGroup(master);
        for (int i = 0; i < 48; ++i) {
            std::vector<int16_t> pcm =
                ToPcm16(Stereo(Sine(60.0 + 17.0 * i, 0.1, 44100 * 4, 44100)));
            mixer::Sound snd;
            s.CreateSoundFromPcm(pcm.data(), pcm.size() / 2, 2, 44100, true, &snd);
            sounds.push_back(snd);
        }
        for (int g = 0; g < 8; ++g) {
            mixer::Group grp;
            s.CreateGroup("ch", &grp);
            master.AddGroup(grp);
            mixer::Unit fader;
            grp.GetUnit(0, &fader);
            fader.SetMeteringEnabled(false, true);
            mixer::Unit eq;
            s.CreateUnit(UnitType::MultibandEq, &eq);
            eq.SetParameterInt(0, static_cast<int>(mixer::EqFilterType::LowPass48));
            eq.SetParameterFloat(1, 22000.0f);
            eq.SetParameterInt(4, static_cast<int>(mixer::EqFilterType::HighPass48));
            eq.SetParameterFloat(5, 20.0f);
            grp.AddUnit(0, eq);
            groups.push_back(grp);
            eqs.push_back(eq);
            for (int v = 0; v < 6; ++v) {
                mixer::Voice voice;
                s.PlaySound(sounds[static_cast<size_t>(g * 6 + v)], grp, false, &voice);
                voices.push_back(voice);
            }
        }
        for (UnitType t :
             {UnitType::LowPassSimple, UnitType::Echo, UnitType::Flanger, UnitType::Distortion,
              UnitType::Tremolo, UnitType::LowPassResonant, UnitType::Limiter}) {
            mixer::Unit u;
            s.CreateUnit(t, &u);
            master.AddUnit(0, u);
            fx.push_back(u);
        }
        mixer::Unit tap;
        s.CreateCustomUnit(&Tap, tapUser, &tap);
        master.AddUnit(0, tap);
        fx.push_back(tap);
    }

    // One frame's worth of main-thread traffic.
    void Drive(int frame) {
        const float x = static_cast<float>(frame % 100) / 100.0f;
        eqs[static_cast<size_t>(frame) % eqs.size()].SetParameterFloat(1, 200.0f + 20000.0f * x);
        fx[0].SetParameterFloat(0, 500.0f + 20000.0f * x);
        fx[5].SetParameterFloat(0, 100.0f + 5000.0f * x);
        fx[1].SetBypass(frame % 50 < 25);
        if (frame % 50 == 25)
            fx[1].Reset();
        master.SetPitch(1.0f + 0.5f * x);
        mixer::Voice& v = voices[static_cast<size_t>(frame) % voices.size()];
        v.SetVolume(x);
        uint32_t pos = 0;
        v.GetPosition(&pos, mixer::TimeUnit::Ms);
        if (frame % 7 == 0)
            v.SetLoopPoints(0, mixer::TimeUnit::Ms, 125, mixer::TimeUnit::Ms);
        if (frame % 7 == 3) {
            v.SetLoopPoints(0, mixer::TimeUnit::PcmFrames, 44100 * 4 - 1,
                            mixer::TimeUnit::PcmFrames);
            v.SetPosition(pos % 125, mixer::TimeUnit::Ms);
        }
        mixer::MeterInfo info;
        mixer::Unit fader;
        groups[static_cast<size_t>(frame) % groups.size()].GetUnit(1, &fader);
        fader.GetMeteringInfo(nullptr, &info);
    }
};

TEST(RealtimeTest, NullDriverRendersWhileTheMainThreadDrivesTheGraph) {
    mixer::System system;
    std::atomic<uint64_t> tapped{0};
    W48 w(system, &tapped);
    ASSERT_EQ(system.Start(mixer::DriverKind::Null), Result::Ok);
    EXPECT_TRUE(system.IsRunning());
    // A quarter of a second of real-time audio. Like the app's frame loop, the main thread
    // sends one frame of traffic per rendered block: parameters, volumes, loop points,
    // one-shots that come and go, units created, inserted and released.
    std::vector<float> blip(2000, 0.2f);
    std::vector<int16_t> pcm = ToPcm16(blip);
    const uint64_t target = 48000 / 4;
    int frame = 0;
    uint64_t seen = system.RenderedFrames();
    for (long spins = 0; system.RenderedFrames() < target && spins < 2'000'000'000L; ++spins) {
        if (system.RenderedFrames() == seen) {
            std::this_thread::yield();
            continue;
        }
        seen = system.RenderedFrames();
        w.Drive(frame);
        if (frame % 3 == 0) {
            mixer::Sound s;
            system.CreateSoundFromPcm(pcm.data(), pcm.size(), 1, 48000, false, &s);
            mixer::Voice v;
            system.PlaySound(s, w.groups[static_cast<size_t>(frame) % 8], false, &v);
            if (frame % 2 == 0)
                s.Release();
            mixer::Unit u;
            system.CreateUnit(UnitType::Distortion, &u);
            w.groups[static_cast<size_t>(frame) % 8].AddUnit(1, u);
            if (frame % 9 != 0)
                u.Release();
        }
        system.Update();
        ++frame;
    }
    EXPECT_GT(frame, 10);
    EXPECT_GE(system.RenderedFrames(), target);
    system.Stop();
    EXPECT_FALSE(system.IsRunning());
    system.Update();
    EXPECT_GT(tapped.load(), 0u);
    // Stopped: the graph still answers, also to new voices.
    mixer::Voice v;
    EXPECT_EQ(system.PlaySound(w.sounds[0], w.master, false, &v), Result::Ok);
    system.Update();
    bool playing = false;
    EXPECT_EQ(v.IsPlaying(&playing), Result::Ok);
}

TEST(RealtimeTest, OneFramesCommandsReachTheMixerInOneBlock) {
    // A render thread of the test's own mixes 64-frame blocks back to back, as a device
    // thread would but faster, so block starts fall inside the main thread's work as often
    // as possible. Each frame restarts 48 voices of one sound, then calls Update: if the
    // mixer took some of the restarts in one block and the rest in the next, the voices
    // would run a block apart from then on.
#if LOOPGRID_SANITIZED
    const int frames = 200;
#else
    const int frames = 2000;
#endif
    mixer::SystemSettings settings;
    settings.blockFrames = 64;
    mixer::System system(settings);
    ASSERT_EQ(system.Start(mixer::DriverKind::Manual), Result::Ok);
    std::vector<int16_t> pcm = ToPcm16(Sine(220, 0.1, 8000, 8000));
    mixer::Sound sound;
    ASSERT_EQ(system.CreateSoundFromPcm(pcm.data(), pcm.size(), 1, 8000, true, &sound), Result::Ok);
    std::vector<mixer::Voice> voices(48);
    for (auto& v : voices)
        ASSERT_EQ(system.PlaySound(sound, system.MasterGroup(), false, &v), Result::Ok);
    system.Update();
    std::atomic<bool> stop{false};
    std::thread render([&] {
        std::vector<float> block(128);
        while (!stop.load(std::memory_order_acquire)) {
            system.RenderFrames(64, block.data());
            std::this_thread::yield();
        }
    });
    int apart = 0;
    for (int frame = 0; frame < frames; ++frame) {
        for (auto& v : voices)
            v.SetPosition(static_cast<uint32_t>(frame % 50) * 100, mixer::TimeUnit::PcmFrames);
        system.Update();
        // Three more blocks: the one under way, the one that takes the commands, and one
        // whose count shows the second was published.
        const uint64_t target = system.RenderedFrames() + 3 * 64;
        while (system.RenderedFrames() < target)
            std::this_thread::yield();
        std::vector<uint32_t> pos(voices.size());
        ASSERT_EQ(system.GetVoicePositions(voices.data(), voices.size(), pos.data(),
                                           mixer::TimeUnit::PcmFrames),
                  Result::Ok);
        if (*std::min_element(pos.begin(), pos.end()) != *std::max_element(pos.begin(), pos.end()))
            ++apart;
    }
    stop.store(true, std::memory_order_release);
    render.join();
    EXPECT_EQ(apart, 0) << "frames whose restarts were split across blocks, of " << frames;
}

TEST(RealtimeTest, MixerAllocatesNothingOverAFullW48RenderWithASideOutput) {
    if (!testsupport::CountingAllocatorAvailable())
        GTEST_SKIP() << "sanitizer build: no counting allocator";
    mixer::SystemSettings settings;
    settings.blockFrames = 512;
    mixer::System system(settings);
    std::atomic<uint64_t> tapped{0};
    W48 w(system, &tapped);
    // A clip playing on a side output beside the graph, as the records list's player does.
    mixer::Group side;
    system.CreateSideOutputGroup("clip", &side);
    mixer::Voice clip;
    system.PlaySound(w.sounds[0], side, false, &clip);
    system.Start(mixer::DriverKind::Manual);
    std::vector<float> out(800 * 2);
    // Ten seconds in frames of 800 (60 fps), the main thread's traffic between frames.
    size_t mixerAllocations = 0;
    for (int frame = 0; frame < 600; ++frame) {
        w.Drive(frame);
        {
            testsupport::AllocationScope counted;
            system.RenderFrames(800, out.data());
            mixerAllocations += counted.Count();
        }
        system.Update();
    }
    EXPECT_EQ(mixerAllocations, 0u);
    EXPECT_EQ(tapped.load(), 600u * 800u);
    // The counter works: an allocation in the counted region is seen.
    size_t probed = 0;
    {
        testsupport::AllocationScope counted;
        auto* probe = new std::vector<int>(3);
        probed = counted.Count();
        delete probe;
    }
    EXPECT_GE(probed, 1u);
}

// What the observer sees of the real-time output: the block sizes, and whether each
// block's output time lies at least one block after the one before (the device plays
// them one after another; a late buffer only moves the later ones further on). The test
// reopens with a new size each time, so a size change marks a new device.
struct Blocks {
    std::atomic<int> largest{0};
    std::atomic<int> smallest{1 << 30};
    std::atomic<bool> stampsInOrder{true};
    int64_t lastStamp = 0;  // mixer thread
    int lastFrames = 0;
    mixer::System* system = nullptr;
    void Reset() {
        largest = 0;
        smallest = 1 << 30;
    }
};

void WatchBlocks(void* user, const float*, int frames, int) {
    auto* b = static_cast<Blocks*>(user);
    const int64_t stamp = b->system->BlockOutputTime();
    const int64_t previousEnd =
        b->lastStamp + static_cast<int64_t>(b->lastFrames) * 1000000000 / 48000;
    // A new buffer size is a reopened device, which starts its own timeline.
    if (stamp == 0 || (frames == b->lastFrames && stamp < previousEnd - 1000))
        b->stampsInOrder = false;
    b->lastStamp = stamp;
    b->lastFrames = frames;
    b->largest = std::max(b->largest.load(), frames);
    b->smallest = std::min(b->smallest.load(), frames);
}

// Waits (bounded) until the mixer has rendered `frames` more frames.
bool RenderMore(mixer::System& system, uint64_t frames) {
    const uint64_t target = system.RenderedFrames() + frames;
    for (long spins = 0; spins < 2'000'000'000L; ++spins) {
        if (system.RenderedFrames() >= target)
            return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(RealtimeTest, ReopeningWithAnotherBufferKeepsTheGraphAndItsVoices) {
    mixer::SystemSettings settings;
    settings.blockFrames = 1024;
    settings.bufferFrames = 128;
    mixer::System system(settings);
    Blocks blocks;
    blocks.system = &system;
    system.SetOutputObserver(&WatchBlocks, &blocks);
    mixer::Group group;
    system.CreateGroup("ch", &group);
    std::vector<int16_t> pcm = ToPcm16(Stereo(Sine(220, 0.3, 48000, 48000)));
    mixer::Sound sound;
    system.CreateSoundFromPcm(pcm.data(), pcm.size() / 2, 2, 48000, true, &sound);
    mixer::Voice voice;
    system.PlaySound(sound, group, false, &voice);
    ASSERT_EQ(system.Start(mixer::DriverKind::Null), Result::Ok);
    EXPECT_EQ(system.BufferFrames(), 128);
    ASSERT_TRUE(RenderMore(system, 4800));
    EXPECT_EQ(blocks.largest.load(), 128);
    EXPECT_EQ(blocks.smallest.load(), 128);

    for (int frames : {512, 64}) {
        SCOPED_TRACE(frames);
        system.Update();
        uint32_t before = 0;
        ASSERT_EQ(voice.GetPosition(&before, mixer::TimeUnit::PcmFrames), Result::Ok);
        ASSERT_EQ(system.SetBufferFrames(frames), Result::Ok);
        EXPECT_EQ(system.BufferFrames(), frames);
        EXPECT_TRUE(system.IsRunning());
        EXPECT_EQ(system.Driver(), mixer::DriverKind::Null);
        blocks.Reset();
        ASSERT_TRUE(RenderMore(system, 4800));
        system.Update();
        // The same voice plays on from where it was, in blocks of the new size.
        bool playing = false;
        ASSERT_EQ(voice.IsPlaying(&playing), Result::Ok);
        EXPECT_TRUE(playing);
        uint32_t after = 0;
        ASSERT_EQ(voice.GetPosition(&after, mixer::TimeUnit::PcmFrames), Result::Ok);
        EXPECT_NE(after, before);
        EXPECT_EQ(blocks.largest.load(), frames);
        EXPECT_EQ(blocks.smallest.load(), frames);
    }
    EXPECT_TRUE(blocks.stampsInOrder.load()) << "a block stamped to play over the one before";

    for (int bad : {0, 8, 10000}) {
        EXPECT_EQ(system.SetBufferFrames(bad), Result::InvalidParam) << bad;
        EXPECT_EQ(system.BufferFrames(), 64);
    }
    system.Stop();
}

// A mix slower than the device's buffer leaves the null driver's virtual device without a
// buffer in time: each one counts as an underrun; the count survives a reopening.
mixer::Result SlowPassThrough(void*, const float* in, float* out, unsigned frames, int channels,
                              int*) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
    while (std::chrono::steady_clock::now() < until) {
    }
    for (unsigned i = 0; i < frames * static_cast<unsigned>(channels); ++i)
        out[i] = in[i];
    return Result::Ok;
}

// Positions read with the time their frame leaves the output: two reads some blocks apart
// differ in frames as their output times do at the output's rate (the null driver stamps
// each buffer one period after the one before, unless it ran dry), and the manual driver,
// which has no output clock, says 0.
TEST(RealtimeTest, PositionsComeWithTheTimeTheirFrameIsHeard) {
    mixer::SystemSettings settings;
    settings.bufferFrames = 256;
    mixer::System system(settings);
    mixer::Group group;
    system.CreateGroup("ch", &group);
    std::vector<int16_t> pcm = ToPcm16(Stereo(Sine(220, 0.3, 48000, 480000)));
    mixer::Sound sound;
    system.CreateSoundFromPcm(pcm.data(), pcm.size() / 2, 2, 48000, true, &sound);
    mixer::Voice voice;
    system.PlaySound(sound, group, false, &voice);
    ASSERT_EQ(system.Start(mixer::DriverKind::Null), Result::Ok);
    system.Update();
    int agreed = 0;
    for (int attempt = 0; attempt < 20 && agreed < 3; ++attempt) {
        ASSERT_TRUE(RenderMore(system, 1024));
        const uint64_t underruns = system.Underruns();
        uint32_t a = 0, b = 0;
        int64_t atA = 0, atB = 0;
        ASSERT_EQ(system.GetVoicePositions(&voice, 1, &a, mixer::TimeUnit::PcmFrames, &atA),
                  Result::Ok);
        ASSERT_TRUE(RenderMore(system, 2048));
        ASSERT_EQ(system.GetVoicePositions(&voice, 1, &b, mixer::TimeUnit::PcmFrames, &atB),
                  Result::Ok);
        ASSERT_GT(atA, 0);
        if (system.Underruns() != underruns)
            continue;  // the driver started again from a late wake: the stamps jumped
        const double byTime = (atB - atA) * 48000.0 / 1e9;
        EXPECT_NEAR(static_cast<double>(b - a), byTime, 1.0);
        ++agreed;
    }
    EXPECT_EQ(agreed, 3) << "the driver ran dry at every try";
    system.Stop();

    mixer::System manual(settings);
    manual.Start(mixer::DriverKind::Manual);
    mixer::Group g2;
    manual.CreateGroup("ch", &g2);
    mixer::Sound s2;
    manual.CreateSoundFromPcm(pcm.data(), pcm.size() / 2, 2, 48000, true, &s2);
    mixer::Voice v2;
    manual.PlaySound(s2, g2, false, &v2);
    manual.Update();
    manual.RenderFrames(512, nullptr);
    uint32_t p = 0;
    int64_t at = -1;
    ASSERT_EQ(manual.GetVoicePositions(&v2, 1, &p, mixer::TimeUnit::PcmFrames, &at), Result::Ok);
    EXPECT_EQ(p, 512u);
    EXPECT_EQ(at, 0);
}

TEST(RealtimeTest, ABufferNotReadyInTimeIsCountedAsAnUnderrun) {
    mixer::SystemSettings settings;
    settings.bufferFrames = 64;  // 1.3 ms a buffer, far less than the mix takes
    mixer::System system(settings);
    mixer::Unit slow;
    ASSERT_EQ(system.CreateCustomUnit(&SlowPassThrough, nullptr, &slow), Result::Ok);
    system.MasterGroup().AddUnit(0, slow);
    EXPECT_EQ(system.Underruns(), 0u);
    ASSERT_EQ(system.Start(mixer::DriverKind::Null), Result::Ok);
    ASSERT_TRUE(RenderMore(system, 64 * 5));
    const uint64_t first = system.Underruns();
    EXPECT_GE(first, 4u);
    ASSERT_EQ(system.SetBufferFrames(128), Result::Ok);
    EXPECT_GE(system.Underruns(), first);
    system.Stop();
    EXPECT_GE(system.Underruns(), first);
}

TEST(RealtimeTest, SdlDriverRendersOrFallsBackToTheNullDriver) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    mixer::System system;
    const Result r = system.Start(mixer::DriverKind::Sdl);
    ASSERT_TRUE(r == Result::Ok || r == Result::Failed) << mixer::ToString(r);
    EXPECT_TRUE(system.IsRunning());
    int rate = 0, channels = 0;
    system.GetSoftwareFormat(&rate, &channels);
    EXPECT_GT(rate, 0);
    EXPECT_EQ(channels, 2);
    for (int i = 0; i < 50'000'000 && system.RenderedFrames() < 2048; ++i)
        std::this_thread::yield();
    EXPECT_GE(system.RenderedFrames(), 2048u);
    system.Stop();
}

}  // namespace

namespace {

struct Capture {
    std::vector<float> samples;
    int channels = 0;
    unsigned csr = 0;
};

void Observe(void* user, const float* interleaved, int frames, int channels) {
    auto* c = static_cast<Capture*>(user);
    c->channels = channels;
    c->samples.insert(c->samples.end(), interleaved, interleaved + frames * channels);
}

TEST(SystemTest, OutputObserverReceivesEveryRenderedBlock) {
    Harness h(256);
    Capture cap;
    h.System().SetOutputObserver(&Observe, &cap);
    h.Play(h.MakeSound(Stereo(Sine(440, 0.5, kRate)), 2, kRate, true));
    std::vector<float> out = h.Render(800);
    std::vector<float> more = h.Render(333);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(cap.channels, 2);
    EXPECT_EQ(cap.samples, out);
    h.System().RenderFrames(100, nullptr);  // rendering without an output buffer
    EXPECT_EQ(cap.samples.size(), out.size() + 200);
    EXPECT_EQ(h.System().RenderedFrames(), 1233u);
}

TEST(SystemTest, ManualRenderingIsRefusedOnOtherDriversAndBeforeStart) {
    mixer::System system;
    std::vector<float> out(512, 1.0f);
    system.RenderFrames(256, out.data());
    EXPECT_EQ(Peak(out, 0), 0.0);  // zeroed, nothing rendered
    EXPECT_EQ(system.RenderedFrames(), 0u);
    int rate = 0, channels = 0;
    system.GetSoftwareFormat(&rate, &channels);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
}

#if defined(__SSE__)
Result ReadCsr(void* user, const float* in, float* out, unsigned frames, int channels, int*) {
    static_cast<Capture*>(user)->csr = _mm_getcsr();
    std::copy(in, in + frames * static_cast<unsigned>(channels), out);
    return Result::Ok;
}

TEST(SystemTest, DenormalsAreFlushedWhileMixingAndTheCallersModeIsRestored) {
    Harness h;
    Capture cap;
    mixer::Unit u;
    h.System().CreateCustomUnit(&ReadCsr, &cap, &u);
    h.Master().AddUnit(0, u);
    const unsigned before = _mm_getcsr();
    h.Render(256);
    EXPECT_EQ(cap.csr & 0x8040u, 0x8040u);  // flush-to-zero and denormals-are-zero
    EXPECT_EQ(_mm_getcsr(), before);
}
#endif

}  // namespace
