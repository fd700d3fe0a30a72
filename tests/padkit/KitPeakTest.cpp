// The loudest one-loop-per-channel mix: the search from the loops' extremes against every
// combination mixed and measured with libebur128's true-peak meter.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Dsp.h"
#include "KitPeak.h"
#include "TruePeak.h"

namespace {

using padkittest::TruePeakDb;

// A loop of `beats` beats of 0.25 s: decaying tone bursts at seeded places, pitches and
// signs, with a little noise; left and right differ.
padkit::Stereo Loop(uint64_t seed, int beats) {
    padkit::Rng rng(seed);
    const size_t beat = 11025;
    padkit::Stereo s(beat * static_cast<size_t>(beats));
    for (int b = 0; b < beats; ++b) {
        const double f = 60 + 3000 * rng.Uniform(), sign = rng.Uniform() < 0.5 ? -1 : 1;
        const double amp = 0.1 + 0.2 * rng.Uniform(), pan = rng.Uniform();
        const size_t at = static_cast<size_t>(b) * beat + static_cast<size_t>(rng.Uniform() * 2000);
        for (size_t i = 0; at + i < s.Frames() && i < beat; ++i) {
            const double t = static_cast<double>(i) / 44100;
            const double v = sign * amp * std::sin(padkit::kTwoPi * f * t) * std::exp(-t * 25) +
                             0.01 * (rng.Uniform() - 0.5);
            s.l[at + i] += static_cast<float>(v * (1 - pan));
            s.r[at + i] += static_cast<float>(v * pan);
        }
    }
    return s;
}

TEST(PadkitKitPeak, FindsTheLoudestCombinationOfEveryOneLoopPerChannelMix) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // Three channels of three loops, one or two bars long, and an empty channel.
        std::vector<padkit::Stereo> loops;
        for (int i = 0; i < 9; ++i)
            loops.push_back(Loop(seed * 100 + static_cast<uint64_t>(i), (i % 2) ? 8 : 4));
        std::vector<std::vector<const padkit::Stereo*>> channels(4);
        for (int i = 0; i < 9; ++i)
            channels[static_cast<size_t>(i / 3)].push_back(&loops[static_cast<size_t>(i)]);
        const padkit::KitPeak found = padkit::LoudestCombination(channels);
        ASSERT_EQ(found.choice.size(), 4u);
        EXPECT_EQ(found.choice[3], -1);
        double best = -120;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int c = 0; c < 3; ++c)
                    best =
                        std::max(best, TruePeakDb(padkit::MixCombination(channels, {a, b, c, -1})));
        const double chosen = TruePeakDb(padkit::MixCombination(channels, found.choice));
        // Its figure is the loudest combination's, and the combination it names is that loud.
        EXPECT_NEAR(found.truePeakDb, best, 0.3);
        EXPECT_NEAR(chosen, best, 0.3);
    }
    // Nothing to play: no peak.
    EXPECT_LE(padkit::LoudestCombination({{}, {}}).truePeakDb, -100);
}

}  // namespace
