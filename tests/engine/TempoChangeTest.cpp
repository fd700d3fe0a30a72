// Tempo changes on a small grid of loops of one and two bars (120 BPM, 44.1 kHz samples,
// a 48 kHz mixer), checked in voice positions and in the rendered audio: the loops switch
// over together at a bar line and stay phase-locked, bars take the new length, pitch stays,
// one-shots are untouched, changes made while stretching are queued, a failed stretch
// leaves the old tempo.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "EngineHarness.h"
#include "OggFixture.h"
#include "core/Log.h"
#include "engine/LoopStretcher.h"

using engine::LoopState;
using engine::SoundType;
using engine::TimingOptions;
using namespace enginetest;

namespace {

constexpr int kGridBpm = 120;
constexpr uint32_t kKitBar = 88200;  // 2 s at 44.1 kHz
constexpr int kOut = EngineHarness::kRate;

// Three channels of two slots; the sync loop is slot 5.
struct Slot {
    SoundType type;
    int bars;
    float hz;
};
constexpr Slot kSlots[] = {
    {SoundType::LOOP, 1, 300},    {SoundType::LOOP, 2, 500},  {SoundType::LOOP, 2, 700},
    {SoundType::ONESHOT, 0, 900}, {SoundType::LOOP, 1, 1100}, {SoundType::LOOP, 2, 1300},
};

const std::vector<uint8_t>& Sample(int id) {
    static std::vector<std::vector<uint8_t>> samples = [] {
        std::vector<std::vector<uint8_t>> s;
        for (const Slot& slot : kSlots)
            s.push_back(slot.type == SoundType::LOOP
                            ? MakeClickLoop(kGridBpm, slot.bars, slot.hz, 0.15f)
                            : MakeTone(slot.hz, 300, 0.4f));
        return s;
    }();
    return samples[static_cast<size_t>(id)];
}

// The frequency near `hz` where a window of the left channel has the most energy: a scan
// of Goertzel levels 0.02 % apart (+-3 %), refined by a parabola through the peak.
double PeakHz(const std::vector<float>& out, size_t from, size_t frames, double hz) {
    double bestHz = hz, best = -1;
    std::vector<double> levels;
    for (int k = -150; k <= 150; ++k) {
        const double f = hz * (1.0 + k * 0.0002);
        levels.push_back(ToneLevel(out, from, frames, static_cast<float>(f), kOut));
        if (levels.back() > best) {
            best = levels.back();
            bestHz = f;
        }
    }
    const auto i =
        static_cast<size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    if (i == 0 || i + 1 == levels.size())
        return bestHz;
    const double a = levels[i - 1], b = levels[i], c = levels[i + 1];
    const double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return hz * (1.0 + (static_cast<double>(i) - 150 + shift) * 0.0002);
}

class TempoChange : public ::testing::Test {
  protected:
    void SetUp() override {
        h.MakeEngine(3, 2, kGridBpm);
        for (int id = 0; id < 6; ++id)
            h.Engine().LoadNextSound(Sample(id), id, kSlots[id].type);
        ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
        h.Engine().OnTempoChanged.Subscribe([this](int t) {
            changes.push_back(t);
            switchedAt = h.OutputFrames();
        });
    }
    void TearDown() override { engine::LoopStretcher::SetStretchFunction({}); }

    void SetTempo(int percent) {
        TimingOptions o = h.Engine().GetTimingOptions();
        o.tempoPercent = percent;
        h.Engine().SetTimingOptions(o);
    }
    bool WaitForTempo() {
        return h.WaitUntil([&] { return !h.Engine().IsChangingTempo(); });
    }
    // Every loop voice's position in sound frames, read as of one block.
    std::vector<uint32_t> Positions() {
        std::vector<mixer::Voice> voices;
        for (int id : {0, 1, 2, 4, 5})
            voices.push_back(h.Engine().VoiceOf(id));
        std::vector<uint32_t> p(voices.size(), 0);
        h.System().GetVoicePositions(voices.data(), voices.size(), p.data(),
                                     mixer::TimeUnit::PcmFrames);
        return p;
    }

    EngineHarness h;
    std::vector<int> changes;
    size_t switchedAt = 0;
};

}  // namespace

TEST_F(TempoChange, LoopsSwitchAtABarLineAndStayPhaseLocked) {
    h.Engine().PressLoop(0);  // every loop starts; 0 plays
    h.Frames(150);            // into the second bar
    for (int tempo : {80, 125}) {
        SCOPED_TRACE(tempo);
        const uint32_t newBar = engine::LoopStretcher::NewBarFrames(kKitBar, tempo);
        changes.clear();
        SetTempo(tempo);
        EXPECT_EQ(h.Engine().TargetTempoPercent(), tempo);
        ASSERT_TRUE(WaitForTempo());
        ASSERT_EQ(changes, std::vector<int>{tempo});
        EXPECT_EQ(h.Engine().TempoPercent(), tempo);
        EXPECT_EQ(h.Engine().TempoError(), "");
        EXPECT_NEAR(h.Engine().CurrentBpm(), kGridBpm * kKitBar / static_cast<double>(newBar),
                    1e-9);
        // Each loop is its bars of the new length, to the frame.
        for (int id : {0, 1, 2, 4, 5})
            EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[id], kSlots[id].bars * newBar)
                << "sound " << id;
        EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[3], 0u);
        // The switch came at the start of a bar, and every loop is at the same place in its
        // bar, to the frame, now and after the one-bar loops have wrapped.
        std::vector<uint32_t> p = Positions();
        EXPECT_LT(p[4] % newBar, 0.2 * 44100 + 800);
        for (int frames : {0, 200}) {
            h.Frames(frames);
            p = Positions();
            for (size_t i = 1; i < p.size(); ++i)
                EXPECT_EQ(p[i] % newBar, p[0] % newBar) << "loop " << i << " after " << frames;
        }
        // A two-bar loop is in the same bar as the sync loop (the one-bar loops in bar 0).
        EXPECT_EQ(p[1] / newBar, p[4] / newBar);
        EXPECT_EQ(p[2] / newBar, p[4] / newBar);
        // No gap around the switch: no 5 ms window falls silent (a missed block would). The
        // loops start at a bar, where each stretched loop's wrap is crossfaded: a sustained
        // tone there meets itself at another phase (2 pi f (new - old length)) and dips, to
        // a quarter of its level at worst, for the 23 ms of the crossfade.
        const std::vector<float>& out = h.Output();
        double quietest = 1;
        for (size_t at = switchedAt - kOut / 10; at < switchedAt + kOut / 10; at += 240)
            quietest = std::min(quietest, static_cast<double>(Rms(out, at, 240)));
        EXPECT_GT(quietest, 0.015);
    }
}

TEST(TempoChangeAtTheBarLine, TheNewLoopsStartOnTheBarLinesSample) {
    // The sync loop (slot 5, two bars) ran from output frame t0 at 44100/48000 of its
    // frames per output frame; the switch must come on the output frame where it reached a
    // bar line, B x 88200 of its frames, with the new voice at bar (B mod 2) of the new
    // length from there: its position later is predicted to the frame, whatever the block
    // size (a switch at a frame's tick would be up to 800 output frames off).
    constexpr double kStep = 44100.0 / 48000.0;
    const uint32_t newBar = engine::LoopStretcher::NewBarFrames(kKitBar, 80);
    for (int block : {64, 256, 480}) {
        SCOPED_TRACE(block);
        EngineHarness h(block);
        h.MakeEngine(3, 2, kGridBpm);
        for (int id = 0; id < 6; ++id)
            h.Engine().LoadNextSound(Sample(id), id, kSlots[id].type);
        ASSERT_TRUE(h.WaitUntil([&] { return h.Engine().IsReadyToPlay(); }));
        // A press between frames reaches the mixer at the next frame's update, after that
        // frame's audio.
        const size_t t0 = h.OutputFrames() + EngineHarness::kFramesPerTick;
        h.Engine().PressLoop(0);
        h.Frames(100);
        engine::TimingOptions o;
        o.tempoPercent = 80;
        h.Engine().SetTimingOptions(o);
        ASSERT_TRUE(h.WaitUntil([&] { return !h.Engine().IsChangingTempo(); }));
        h.Frames(7);
        mixer::Voice sync = h.Engine().VoiceOf(5);
        uint32_t q = 0;
        ASSERT_EQ(h.System().GetVoicePositions(&sync, 1, &q, mixer::TimeUnit::PcmFrames),
                  mixer::Result::Ok);
        const double now = static_cast<double>(h.OutputFrames());
        double best = 1e9;
        for (int bars = 1; bars < 200; ++bars) {
            const double s = t0 + std::ceil(bars * 88200.0 / kStep - 1e-9);
            if (s > now)
                break;
            const double predicted =
                std::fmod((bars % 2) * newBar + std::floor((now - s) * kStep), 2.0 * newBar);
            best = std::min(best, std::fabs(predicted - q));
        }
        EXPECT_LE(best, 1.0) << "sync at " << q;
    }
}

TEST_F(TempoChange, BarsBeatsAndStartsFollowTheNewTempo) {
    h.Engine().PressLoop(0);
    h.Frames(30);
    SetTempo(80);
    ASSERT_TRUE(WaitForTempo());
    const uint32_t newBar = engine::LoopStretcher::NewBarFrames(kKitBar, 80);  // 110250
    // Only the one-bar loop plays: the output repeats every new bar exactly (120000 output
    // frames, 2.5 s). The lag of the best match between two bars is the bar's length.
    h.Frames(200);
    const size_t from = h.OutputFrames();
    h.Frames(330);
    const std::vector<float>& out = h.Output();
    const size_t expected = static_cast<size_t>(newBar) * kOut / 44100;
    ASSERT_EQ(expected, 120000u);
    size_t bestLag = 0;
    double best = -1e30;
    for (size_t lag = expected - 50; lag <= expected + 50; ++lag) {
        double sum = 0;
        for (size_t i = 0; i < 24000; ++i)
            sum += out[2 * (from + i)] * out[2 * (from + i + lag)];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_NEAR(static_cast<double>(bestLag), static_cast<double>(expected), 1.0);

    // The beat clock counts the new beats: a downbeat every 2.5 s. A loop pressed now
    // waits for the next bar and starts within its first 200 ms.
    std::vector<size_t> downbeats;
    h.Engine().OnBeat.Subscribe([&](int b) {
        if (b == 0)
            downbeats.push_back(h.OutputFrames());
    });
    size_t started = 0;
    h.Engine().OnLoopStateChanged.Subscribe([&](int id, LoopState s) {
        if (id == 4 && s == LoopState::PLAYING)
            started = h.OutputFrames();
    });
    h.Frames(100);
    h.Engine().PressLoop(4);
    h.Frames(300);
    ASSERT_GE(downbeats.size(), 2u);
    EXPECT_NEAR(static_cast<double>(downbeats[1] - downbeats[0]), 2.5 * kOut, 800);
    ASSERT_GT(started, 0u);
    bool inWindow = false;
    for (size_t d : downbeats)
        inWindow = inWindow || (started >= d && started <= d + kOut / 5 + 800);
    EXPECT_TRUE(inWindow) << started;

    // Pitch is the kit's: the one-bar loop's 300 Hz tone, over a second without clicks
    // within a few cents (0.2 % is 3.5 cents).
    const double hz = PeakHz(out, from + 3000, kOut * 3 / 10, 300.0);
    EXPECT_NEAR(hz, 300.0, 300.0 * 0.002);
}

TEST_F(TempoChange, ChangesWhileStretchingAreQueuedAndTheLatestWins) {
    h.Engine().PressLoop(0);
    h.Frames(10);
    SetTempo(80);
    SetTempo(150);
    SetTempo(90);
    EXPECT_EQ(h.Engine().TargetTempoPercent(), 90);
    EXPECT_EQ(h.Engine().GetTimingOptions().tempoPercent, 90);
    ASSERT_TRUE(WaitForTempo());
    EXPECT_EQ(changes, std::vector<int>{90});
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[5],
              2 * engine::LoopStretcher::NewBarFrames(kKitBar, 90));
    // Back to the kit's own tempo: its own samples, no stretch.
    SetTempo(100);
    ASSERT_TRUE(WaitForTempo());
    EXPECT_EQ(changes, (std::vector<int>{90, 100}));
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[5], 2 * kKitBar);
    EXPECT_EQ(h.Engine().CurrentBpm(), kGridBpm);
}

TEST_F(TempoChange, RefusedAndFailedTempiLeaveTheOldOnePlaying) {
    h.Engine().PressLoop(0);
    h.Frames(10);
    struct Case {
        int tempo;
        const char* error;
    };
    for (Case c : {Case{49,
                        "the tempo must be within 50..200 % of the kit's, got 49 %; it stays "
                        "at 100 %"},
                   Case{201,
                        "the tempo must be within 50..200 % of the kit's, got 201 %; it "
                        "stays at 100 %"}}) {
        SetTempo(c.tempo);
        EXPECT_EQ(h.Engine().TempoError(), c.error);
        EXPECT_FALSE(h.Engine().IsChangingTempo());
        EXPECT_EQ(h.Engine().GetTimingOptions().tempoPercent, 100);
    }

    engine::LoopStretcher::SetStretchFunction([](const int16_t*, size_t, int, int, size_t,
                                                 const std::atomic<bool>*,
                                                 std::atomic<uint64_t>*) -> std::vector<int16_t> {
        throw std::runtime_error("out of memory");
    });
    SetTempo(130);
    EXPECT_EQ(h.Engine().TempoError(), "");
    ASSERT_TRUE(WaitForTempo());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(h.Engine().TempoPercent(), 100);
    EXPECT_EQ(h.Engine().GetTimingOptions().tempoPercent, 100);
    EXPECT_EQ(h.Engine().TempoError(),
              "cannot change the tempo to 130 %: sound 0: out of memory; it stays at 100 %");
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[0], kKitBar);
    // The old loops play on.
    const size_t from = h.OutputFrames();
    h.Frames(30);
    EXPECT_GT(ToneLevel(h.Output(), from, 12000, 300.0f, kOut), 0.05f);
}

TEST_F(TempoChange, OneShotsKeepTheirSoundAndAStretchBeforeThePressIsReady) {
    // Asked for before any loop plays: switched as soon as it is stretched.
    SetTempo(125);
    ASSERT_TRUE(WaitForTempo());
    EXPECT_EQ(changes, std::vector<int>{125});
    uint32_t len = 0;
    h.Engine().SoundOf(3).GetLength(&len, mixer::TimeUnit::PcmFrames);
    EXPECT_EQ(len, 44100u * 300 / 1000);
    h.Engine().PressOneshot(3);
    const size_t from = h.OutputFrames();
    h.Frames(30);
    // The hit is its 300 ms at its own pitch: heard in its first 250 ms, gone after 350.
    EXPECT_GT(ToneLevel(h.Output(), from + 2400, 9600, 900.0f, kOut), 0.2f);
    EXPECT_LT(ToneLevel(h.Output(), from + kOut * 35 / 100, 4800, 900.0f, kOut), 0.01f);
    EXPECT_NEAR(PeakHz(h.Output(), from + 1200, 9600, 900.0), 900.0, 900.0 * 0.002);
    // The first loop press starts the stretched loops.
    h.Engine().PressLoop(0);
    h.Frames(2);
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[0],
              engine::LoopStretcher::NewBarFrames(kKitBar, 125));
}

// A tempo between two whole percentages (a Link session's): hundredths of a percent, still
// whole bars of whole frames; a caller that then sets a whole percentage alone gets it.
TEST_F(TempoChange, ATempoInHundredthsOfAPercentKeepsWholeBarsOfWholeFrames) {
    h.Engine().PressLoop(0);
    h.Frames(10);
    TimingOptions o = h.Engine().GetTimingOptions();
    o.tempoPercent = 97;
    o.tempoHundredths = 9713;  // 116.556 bpm from the kit's 120
    h.Engine().SetTimingOptions(o);
    EXPECT_EQ(h.Engine().TargetTempoHundredths(), 9713);
    ASSERT_TRUE(WaitForTempo());
    const uint32_t bar = engine::LoopStretcher::NewBarFramesAt(kKitBar, 9713);
    EXPECT_EQ(bar, 90806u);  // round(88200 x 10000 / 9713)
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[0], bar);
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[5], 2 * bar);
    EXPECT_EQ(h.Engine().TempoHundredths(), 9713);
    EXPECT_EQ(h.Engine().TempoPercent(), 97);
    EXPECT_EQ(changes, std::vector<int>{97});
    EXPECT_NEAR(h.Engine().CurrentBpm(), 120.0 * kKitBar / bar, 1e-9);
    EXPECT_EQ(h.Engine().GetTimingOptions().tempoPercent, 97);
    EXPECT_EQ(h.Engine().GetTimingOptions().tempoHundredths, 9713);

    // The Preferences' step: tempoPercent changed, the old hundredths left in the options.
    o = h.Engine().GetTimingOptions();
    o.tempoPercent = 98;
    h.Engine().SetTimingOptions(o);
    ASSERT_TRUE(WaitForTempo());
    EXPECT_EQ(h.Engine().TempoHundredths(), 9800);
    EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[0],
              engine::LoopStretcher::NewBarFrames(kKitBar, 98));
    EXPECT_EQ(h.Engine().GetTimingOptions().tempoHundredths, 0);

    o.tempoPercent = 50;
    o.tempoHundredths = 4950;
    h.Engine().SetTimingOptions(o);
    EXPECT_EQ(h.Engine().TempoError(),
              "the tempo must be within 50..200 % of the kit's, got 49.5 %; it stays at 98 %");
}
