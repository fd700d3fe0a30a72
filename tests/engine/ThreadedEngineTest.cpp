// The engine with the mixer on its own thread: whatever one frame does to every loop voice
// (starting them all, the rewind when the clock restarts, a stutter's start and release)
// must reach the mixer in one block, or loops end up a block apart for good. Every loop of
// the grid is the same sound, so in-phase loops have equal positions in any one block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include "ThreadedEngineHarness.h"
#include "engine/LoopStretcher.h"

using namespace enginetest;

namespace {

constexpr int kX = 8;
constexpr int kY = 6;
constexpr int kBpm = 240;  // a bar is the sample's one second

int Scaled(int iterations) {
    return ThreadedEngineHarness::kSanitized ? iterations / 10 : iterations;
}

// The rewind and stutter rounds: the sanitized builds run a tenth of the full count, the
// plain build a fifth by default (twice the sanitized rounds; the full count kept both
// cores of a two-core machine busy for minutes). LOOPGRID_FAULTS_ROUNDS=K multiplies the
// plain build's rounds (./test --faults-long: 10, twice the full count).
int LongRounds(int full) {
    if (ThreadedEngineHarness::kSanitized)
        return full / 10;
    int factor = 1;
    if (const char* env = std::getenv("LOOPGRID_FAULTS_ROUNDS")) {
        char* end = nullptr;
        const long k = std::strtol(env, &end, 10);
        if (end != env && *end == '\0' && k >= 1 && k <= 100)
            factor = static_cast<int>(k);
        else
            ADD_FAILURE() << "LOOPGRID_FAULTS_ROUNDS must be a whole number 1..100, not '" << env
                          << "'";
    }
    return full / 5 * factor;
}

class EngineOnAMixerThread : public ::testing::Test {
  protected:
    void MakeReadyEngine() {
        h.MakeEngine(kX, kY, kBpm);
        for (int id = 0; id < kX * kY; ++id)
            h.Engine().LoadNextSound(ShortLoopSample(), id, engine::SoundType::LOOP);
        ASSERT_TRUE(h.FramesUntil([&] { return h.Engine().IsReadyToPlay(); }));
    }

    // Lets the mixer take the frame's commands, then compares every loop's position.
    void ExpectLoopsInStep(const char* what, int iteration) {
        ASSERT_TRUE(h.WaitForMixer()) << "the render thread stalled";
        const std::vector<uint32_t> p = h.Positions(_ids);
        const auto [lo, hi] = std::minmax_element(p.begin(), p.end());
        if (*lo == *hi)
            return;
        if (++_misaligned == 1) {
            std::ostringstream s;
            s << what << " #" << iteration << ": positions";
            for (uint32_t v : p)
                s << ' ' << v;
            _first = s.str();
        }
    }

    void ExpectNoneMisaligned(int iterations) {
        EXPECT_EQ(_misaligned, 0) << "of " << iterations << "; first: " << _first;
    }

    ThreadedEngineHarness h;
    std::vector<int> _ids = [] {
        std::vector<int> ids(kX * kY);
        std::iota(ids.begin(), ids.end(), 0);
        return ids;
    }();
    int _misaligned = 0;
    std::string _first;
};

}  // namespace

TEST_F(EngineOnAMixerThread, FirstPressStartsEveryLoopInOneBlock) {
    const int n = Scaled(300);
    for (int i = 0; i < n; ++i) {
        MakeReadyEngine();
        h.Engine().PressLoop(i % (kX * kY));
        h.Frame();
        ExpectLoopsInStep("first press", i);
        h.ReleaseEngine();
    }
    ExpectNoneMisaligned(n);
}

TEST_F(EngineOnAMixerThread, RewindsKeepEveryLoopInOneBlock) {
    MakeReadyEngine();
    h.Engine().PressLoop(0);
    h.Frame();
    const int n = LongRounds(10000);
    for (int i = 0; i < n; ++i) {
        h.Engine().StopAll();  // the clock stops
        ASSERT_EQ(h.Engine().Beat(), -1);
        h.Engine().PressLoop((i * 7) % (kX * kY));  // and restarts: every loop rewinds
        h.Frame();
        ExpectLoopsInStep("rewind", i);
    }
    ExpectNoneMisaligned(n);
}

TEST_F(EngineOnAMixerThread, StuttersKeepEveryLoopInOneBlock) {
    MakeReadyEngine();
    h.Engine().PressLoop(0);
    h.Frame();
    const int n = LongRounds(5000);
    for (int i = 0; i < n; ++i) {
        const int fx = h.Engine().StartStutter(60.0f + static_cast<float>((i * 37) % 300));
        h.Frame();
        ExpectLoopsInStep("stutter start", i);
        h.Engine().StopStutter(fx);
        h.Frame();
        ExpectLoopsInStep("stutter release", i);
    }
    ExpectNoneMisaligned(n);
}

TEST_F(EngineOnAMixerThread, TempoChangesSwitchEveryLoopOnOneSample) {
    // The new voices of a tempo change wait, paused, for the sync loop's bar line and start
    // there together while the old ones pause: every loop (the same sound) reads the same
    // position in any block afterwards, and the tempo asked for is the one that plays.
    MakeReadyEngine();
    h.Engine().PressLoop(0);
    h.Frame();
    const int tempi[] = {80, 125, 100, 150};
    int i = 0;
    for (int tempo : tempi) {
        SCOPED_TRACE(tempo);
        engine::TimingOptions o = h.Engine().GetTimingOptions();
        o.tempoPercent = tempo;
        h.Engine().SetTimingOptions(o);
        ASSERT_TRUE(h.FramesUntil([&] { return !h.Engine().IsChangingTempo(); }));
        EXPECT_EQ(h.Engine().TempoPercent(), tempo);
        EXPECT_EQ(engine::SoundEngineController::LOOP_LEN[0],
                  engine::LoopStretcher::NewBarFrames(8000.0, tempo));
        for (int k = 0; k < 20; ++k) {
            h.Frame();
            ExpectLoopsInStep("after a tempo change", i++);
        }
    }
    ExpectNoneMisaligned(i);
}
