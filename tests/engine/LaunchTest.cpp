// Quantised launches, measured on the sample: a waiting loop comes in, and the loop it
// replaces in its channel goes quiet, on the very frame of the quantum's boundary on the
// beat clock, at any block size.
//
// Each case runs twice in fresh engines, once with the launch press and once without; the
// two runs are the same sample for sample up to the launch, so the first frame where their
// mixes differ is where it happened. The replacing loop sounds on the left only and the
// replaced one on the right only, so the left channel's difference shows the start and the
// right channel's the stop. Both are read in channel 0 ahead of its filters. The beat clock
// is read from the audio too: the first press starts every loop, and the first frame of
// channel 1's loop, heard at once, is the clock's frame 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "EngineHarness.h"
#include "OggFixture.h"
#include "engine/SoundEngineController.h"
#include "engine/TimingOptions.h"

using engine::LaunchQuantum;
using engine::LoopState;
using engine::SoundEngineController;
using namespace enginetest;

namespace {

constexpr int kBpm = 240;  // a bar is one second
constexpr int kChannels = 2;
constexpr int kSlots = 3;  // ids 0-2 in channel 0, 3-5 in channel 1; 5 is the sync loop
constexpr int kReplaced = 0;
constexpr int kLaunched = 1;
constexpr int kClockLoop = 3;
constexpr int kTick = EngineHarness::kFramesPerTick;

// A one-bar stereo loop: a cosine of a whole number of cycles per quarter bar on one side
// (the other silent), so every boundary falls on a crest.
std::vector<uint8_t> Loop(int rate, double hz, int side) {
    const int frames = rate * 60 * 4 / kBpm;
    std::vector<float> pcm(2 * static_cast<size_t>(frames), 0.0f);
    if (side >= 0)
        for (int i = 0; i < frames; ++i)
            pcm[2 * static_cast<size_t>(i) + static_cast<size_t>(side)] =
                static_cast<float>(0.3 * std::cos(2.0 * M_PI * hz * i / rate));
    return EncodeOgg(pcm, 2, rate);
}

const std::vector<uint8_t>& Fixture(int rate, int id) {
    static std::map<std::pair<int, int>, std::vector<uint8_t>> cache;
    auto key = std::make_pair(rate, id);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    std::vector<uint8_t> bytes;
    switch (id) {
        case kReplaced:
            bytes = Loop(rate, 1000, 1);
            break;
        case kLaunched:
            bytes = Loop(rate, 752, 0);
            break;
        case kClockLoop:
            bytes = Loop(rate, 500, 0);
            break;
        default:
            bytes = Loop(rate, 0, -1);
            break;
    }
    return cache.emplace(key, std::move(bytes)).first->second;
}

// Keeps what a unit in a channel's chain sees, frame by frame (the manual driver renders
// on the test's thread).
struct Capture {
    std::vector<float> frames;
    static mixer::Result Read(void* user, const float* in, float* out, unsigned n, int,
                              int* channels) {
        auto* self = static_cast<Capture*>(user);
        self->frames.insert(self->frames.end(), in, in + 2 * n);
        std::copy(in, in + 2 * n, out);
        *channels = 2;
        return mixer::Result::Ok;
    }
};

struct Performance {
    int block = 256;
    int rate = 48000;  // of the loops
    LaunchQuantum quantum = LaunchQuantum::Bar;
    double replacedPressBars = 0.4;  // clock positions of the presses, in bars
    double launchPressBars = 1.3;
    bool launch = true;
    bool cancel = false;  // press the waiting loop again half way
    double bars = 3.0;    // clock length of the run
};

struct Heard {
    std::vector<float> channel0;
    size_t clockStart = 0;         // output frame of the clock's frame 0
    size_t launchPressedAt = 0;    // output frame when the launch press was made
    std::vector<float> waitShown;  // the launched pad's countdown, every frame from the press
    LoopState launchedState = LoopState::STOPPED;
    LoopState replacedState = LoopState::STOPPED;
};

Heard Play(const Performance& p) {
    Heard heard;
    EngineHarness h(p.block);
    h.MakeEngine(kChannels, kSlots, kBpm);
    SoundEngineController& e = h.Engine();
    for (int id = 0; id < kChannels * kSlots; ++id)
        e.LoadNextSound(Fixture(p.rate, id), id, engine::SoundType::LOOP);
    EXPECT_TRUE(h.WaitUntil([&] { return e.IsReadyToPlay(); }));
    Capture c0, c1;
    c0.frames.reserve(2 * 48000 * 10);
    c1.frames.reserve(2 * 48000 * 10);
    mixer::Unit u0, u1;
    h.System().CreateCustomUnit(&Capture::Read, &c0, &u0);
    h.System().CreateCustomUnit(&Capture::Read, &c1, &u1);
    // Upstream of the channel's volume stage and equaliser.
    e.ChannelGroup(0).AddUnit(2, u0);
    e.ChannelGroup(1).AddUnit(2, u1);
    engine::TimingOptions options;
    options.quantum = p.quantum;
    e.SetTimingOptions(options);
    h.Frame();
    const size_t captureStart = h.OutputFrames();  // the captures begin here

    const double bar = p.rate * 60.0 * 4 / kBpm;
    e.PressLoop(kClockLoop);
    auto runToClock = [&](double bars) {
        EXPECT_TRUE(h.FramesUntil([&] { return e.ClockFrame() >= bars * bar; }, 2000));
    };
    runToClock(p.replacedPressBars);
    e.PressLoop(kReplaced);
    runToClock(p.launchPressBars);
    heard.launchPressedAt = h.OutputFrames();
    if (p.launch) {
        e.PressLoop(kLaunched);
        EXPECT_EQ(e.GetLoopStateOf(kLaunched), LoopState::WAITING);
    }
    while (e.ClockFrame() < p.bars * bar) {
        h.Frame();
        heard.waitShown.push_back(SoundEngineController::LOOP_WAIT[kLaunched]);
        if (p.cancel && e.ClockFrame() >= (p.launchPressBars + 0.3) * bar &&
            e.GetLoopStateOf(kLaunched) == LoopState::WAITING)
            e.PressLoop(kLaunched);
    }
    heard.launchedState = e.GetLoopStateOf(kLaunched);
    heard.replacedState = e.GetLoopStateOf(kReplaced);
    // The clock loop is heard at once from the first press: its first frame is clock 0.
    for (size_t i = 0; 2 * i < c1.frames.size(); ++i)
        if (c1.frames[2 * i] != 0.0f) {
            heard.clockStart = captureStart + i;
            break;
        }
    heard.channel0.assign(2 * captureStart, 0.0f);
    heard.channel0.insert(heard.channel0.end(), c0.frames.begin(), c0.frames.end());
    return heard;
}

// First clock frame (output frames from the clock's start) where the two runs' channel
// differs; -1 if never. The runs start their clocks after loading times of their own.
long FirstDifference(const Heard& a, const Heard& b, int side) {
    const size_t n =
        std::min(a.channel0.size() / 2 - a.clockStart, b.channel0.size() / 2 - b.clockStart);
    for (size_t i = 0; i < n; ++i) {
        const size_t ka = 2 * (a.clockStart + i) + static_cast<size_t>(side);
        const size_t kb = 2 * (b.clockStart + i) + static_cast<size_t>(side);
        if (std::fabs(a.channel0[ka] - b.channel0[kb]) > 1e-6f)
            return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

TEST(Launch, AWaitingLoopStartsAndTheLoopItReplacesStopsOnTheBarLinesSample) {
    struct Case {
        int block;
        int rate;
    };
    for (const Case c : {Case{64, 48000}, Case{256, 48000}, Case{1024, 48000}, Case{256, 44100}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", loops at " << c.rate);
        Performance with;
        with.block = c.block;
        with.rate = c.rate;
        Performance without = with;
        without.launch = false;
        const Heard a = Play(with), b = Play(without);
        ASSERT_GT(a.clockStart, 0u);
        ASSERT_GT(b.clockStart, 0u);
        // Pressed 1.3 bars in: the bar line at two bars (a bar is a second).
        const double expected = 2.0 * 48000.0;
        EXPECT_NEAR(static_cast<double>(FirstDifference(a, b, 0)), expected,
                    c.rate == 48000 ? 0 : 1)
            << "the launched loop's start";
        EXPECT_NEAR(static_cast<double>(FirstDifference(a, b, 1)), expected,
                    c.rate == 48000 ? 0 : 1)
            << "the replaced loop's stop";
        EXPECT_EQ(a.launchedState, LoopState::PLAYING);
        EXPECT_EQ(a.replacedState, LoopState::STOPPED);
        EXPECT_EQ(b.replacedState, LoopState::PLAYING);
    }
}

TEST(Launch, EachQuantumStartsOnItsBoundary) {
    struct Case {
        LaunchQuantum quantum;
        double pressBars;  // clock position of the launch press
        double atBars;     // the boundary it starts on; negative: at once
        double bars;       // clock length of the run
    };
    const Case cases[] = {
        {LaunchQuantum::Beat, 1.4, 1.5, 2.0},      // 150 ms after a beat: past its window
        {LaunchQuantum::HalfBar, 1.3, 1.5, 2.0},   // the bar's second half
        {LaunchQuantum::HalfBar, 1.75, 2.0, 2.5},  // the next bar
        {LaunchQuantum::HalfBar, 1.6, -1.0, 1.9},  // 100 ms after a boundary: at once
        {LaunchQuantum::Bar, 1.6, 2.0, 2.5},       // the next bar
        {LaunchQuantum::TwoBars, 1.3, 2.0, 2.5},   // bars counted from the clock's start
        {LaunchQuantum::TwoBars, 2.3, 4.0, 4.5},   // the one-bar sync loop's laps counted
        {LaunchQuantum::FourBars, 1.3, 4.0, 4.5},  //
        {LaunchQuantum::FourBars, 4.3, 8.0, 8.5},  //
        {LaunchQuantum::None, 1.3, -1.0, 1.6},     // at once, in phase
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << engine::ToString(c.quantum) << ", pressed at bar " << c.pressBars);
        Performance with;
        with.quantum = c.quantum;
        with.replacedPressBars = 0.1;  // in the start window: plays at once
        with.launchPressBars = c.pressBars;
        with.bars = c.bars;
        Performance without = with;
        without.launch = false;
        const Heard a = Play(with), b = Play(without);
        ASSERT_GT(a.clockStart, 0u);
        const long start = FirstDifference(a, b, 0);
        if (c.atBars >= 0) {
            EXPECT_EQ(start, static_cast<long>(c.atBars * 48000));
            // The pad counts down to the launch: most of the wait ahead at first, none
            // once it plays.
            ASSERT_FALSE(a.waitShown.empty());
            EXPECT_GT(a.waitShown.front(), 0.5f);
            EXPECT_TRUE(std::is_sorted(a.waitShown.rbegin(), a.waitShown.rend()));
            EXPECT_EQ(a.waitShown.back(), 0.0f);
        } else {
            // At once: the tick after the press sets it, the next frame's block plays it.
            EXPECT_EQ(start, static_cast<long>(a.launchPressedAt - a.clockStart + 2 * kTick));
        }
        EXPECT_EQ(FirstDifference(a, b, 1), start) << "the replaced loop stops with it";
        EXPECT_EQ(a.launchedState, LoopState::PLAYING);
    }
}

TEST(Launch, PressingAWaitingLoopAgainCancelsItsScheduledStart) {
    Performance with;
    with.cancel = true;
    Performance without = with;
    without.launch = false;
    const Heard a = Play(with), b = Play(without);
    EXPECT_EQ(FirstDifference(a, b, 0), -1) << "the cancelled loop never came in";
    EXPECT_EQ(FirstDifference(a, b, 1), -1) << "the loop it would have replaced played on";
    EXPECT_EQ(a.launchedState, LoopState::STOPPED);
    EXPECT_EQ(a.replacedState, LoopState::PLAYING);
}

namespace {

// What MIDI clock out reads: the beat as heard, counted from the loops' start on the sync
// loop's frames, at the kit's tempo; nothing before the loops start or once all stopped.
TEST(HeardBeatClock, FollowsTheSyncLoopFromTheStartUntilEveryLoopStops) {
    EngineHarness h(256);
    h.MakeEngine(kChannels, kSlots, kBpm);
    SoundEngineController& e = h.Engine();
    for (int id = 0; id < kChannels * kSlots; ++id)
        e.LoadNextSound(Fixture(48000, id), id, engine::SoundType::LOOP);
    ASSERT_TRUE(h.WaitUntil([&] { return e.IsReadyToPlay(); }));
    SoundEngineController::HeardBeat heard;
    EXPECT_FALSE(e.HeardBeatClock(&heard));
    e.PressLoop(kClockLoop);
    // Into the second lap: the beat counts on over the sync loop's wrap.
    ASSERT_TRUE(h.FramesUntil([&] { return e.ClockFrame() >= 48000 * 3 / 2; }, 2000));
    ASSERT_TRUE(e.HeardBeatClock(&heard));
    const double beatFrames = 48000 * 60.0 / kBpm;
    EXPECT_NEAR(heard.beat, e.ClockFrame() / beatFrames, 256 / beatFrames + 1e-9);
    EXPECT_GT(heard.beat, 5.9);
    EXPECT_NEAR(heard.bpm, kBpm, 1e-6);
    EXPECT_EQ(heard.heardNs, 0);  // the manual driver has no output clock
    e.PressLoop(kClockLoop);      // the only loop playing: every loop stops
    h.Frame();
    EXPECT_FALSE(e.HeardBeatClock(&heard));
}

}  // namespace
