// The loop stretcher on signals whose answer is known: exact lengths, a tone's pitch kept,
// clicks moved to the new beat grid, a wrap without a step, progress, cancellation and
// failures on the workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "engine/LoopStretcher.h"
#include "support/RealWork.h"

namespace {

using engine::LoopStretcher;

constexpr int kRate = 44100;
constexpr int kBpm = 125;  // a bar is 84672 frames at 44.1 kHz

std::vector<int16_t> Tone(double hz, size_t frames, int channels, double amp = 0.5) {
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * channels + c] = static_cast<int16_t>(
                std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * hz * i / kRate)));
    return pcm;
}

// A decaying 3 kHz burst of 10 ms at every beat, on silence.
std::vector<int16_t> BeatClicks(size_t frames, double beatFrames) {
    std::vector<int16_t> pcm(frames * 2);
    for (double b = 0; b < static_cast<double>(frames); b += beatFrames) {
        const auto at = static_cast<size_t>(std::lround(b));
        for (size_t i = 0; i < 441 && at + i < frames; ++i) {
            const double v = 0.8 * std::exp(-static_cast<double>(i) / 80.0) *
                             std::sin(2.0 * M_PI * 3000.0 * i / kRate);
            pcm[(at + i) * 2] = pcm[(at + i) * 2 + 1] = static_cast<int16_t>(v * 32767.0);
        }
    }
    return pcm;
}

// Frequency of a tone over a window of the left channel: positive-going zero crossings,
// interpolated between samples, first to last.
double ZeroCrossingHz(const std::vector<int16_t>& pcm, int channels, size_t from, size_t to) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const double a = pcm[(i - 1) * channels], b = pcm[i * channels];
        if (a < 0 && b >= 0) {
            const double t = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0)
                first = t;
            last = t;
            ++count;
        }
    }
    return count > 1 ? (count - 1) * kRate / (last - first) : 0.0;
}

double Cents(double hz, double ref) {
    return 1200.0 * std::log2(hz / ref);
}

TEST(LoopStretcherTest, BarsTakeTheirNewLengthExactly) {
    const double bar = LoopStretcher::BarFrames(kBpm, kRate);
    EXPECT_DOUBLE_EQ(bar, 84672.0);
    struct Case {
        int tempo;
        uint32_t newBar;
    };
    // round(84672 x 100 / tempo)
    for (Case c : {Case{50, 169344}, Case{80, 105840}, Case{100, 84672}, Case{125, 67738},
                   Case{140, 60480}, Case{200, 42336}, Case{95, 89128}}) {
        SCOPED_TRACE(c.tempo);
        EXPECT_EQ(LoopStretcher::NewBarFrames(bar, c.tempo), c.newBar);
    }
    EXPECT_EQ(LoopStretcher::BarsOf(4 * 84672, bar), 4u);
    EXPECT_EQ(LoopStretcher::BarsOf(84672 + 3, bar), 1u);
    EXPECT_EQ(LoopStretcher::BarsOf(100, bar), 1u);

    // Loops of one and two bars come out as one and two new bars, to the frame.
    for (int tempo : {80, 125}) {
        const uint32_t newBar = LoopStretcher::NewBarFrames(bar, tempo);
        for (uint32_t bars : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << tempo << "% " << bars << " bars");
            const auto in = Tone(330.0, static_cast<size_t>(bars * bar), 2);
            const auto out = LoopStretcher::Stretch(in.data(), in.size() / 2, 2, kRate,
                                                    static_cast<size_t>(bars) * newBar);
            EXPECT_EQ(out.size(), static_cast<size_t>(bars) * newBar * 2);
        }
    }
}

TEST(LoopStretcherTest, ATonesPitchIsKept) {
    const double bar = LoopStretcher::BarFrames(kBpm, kRate);
    for (int channels : {1, 2}) {
        for (int tempo : {50, 80, 125, 200}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << tempo << "%");
            const auto in = Tone(440.0, static_cast<size_t>(bar), channels);
            const size_t n = LoopStretcher::NewBarFrames(bar, tempo);
            const auto out =
                LoopStretcher::Stretch(in.data(), in.size() / channels, channels, kRate, n);
            // The middle, away from the wrap's crossfade.
            const double hz = ZeroCrossingHz(out, channels, n / 4, 3 * n / 4);
            EXPECT_LT(std::fabs(Cents(hz, 440.0)), 3.0) << hz << " Hz";
        }
    }
}

TEST(LoopStretcherTest, ClicksLandOnTheNewBeats) {
    const double bar = LoopStretcher::BarFrames(kBpm, kRate);
    const auto in = BeatClicks(static_cast<size_t>(2 * bar), bar / 4);
    for (int tempo : {80, 125}) {
        SCOPED_TRACE(tempo);
        const size_t newBar = LoopStretcher::NewBarFrames(bar, tempo);
        const auto out = LoopStretcher::Stretch(in.data(), in.size() / 2, 2, kRate, 2 * newBar);
        // Each beat's burst peaks within a few milliseconds of where the input's did,
        // scaled: the beat grid is the new one, not shifted.
        size_t inPeak = 0;
        for (size_t i = 0; i < 441; ++i)
            if (std::abs(in[i * 2]) > std::abs(in[inPeak * 2]))
                inPeak = i;
        for (int beat = 1; beat < 8; ++beat) {
            const double expected = beat * static_cast<double>(newBar) / 4.0;
            const auto from = static_cast<size_t>(expected - 2000);
            size_t peak = from;
            for (size_t i = from; i < from + 4000; ++i)
                if (std::abs(out[i * 2]) > std::abs(out[peak * 2]))
                    peak = i;
            EXPECT_NEAR(static_cast<double>(peak), expected + inPeak, 0.003 * kRate)
                << "beat " << beat;
        }
    }
}

TEST(LoopStretcherTest, TheWrapHasNoStep) {
    // A tone of 96-frame periods, a whole number of them in a bar: the input wraps without
    // a step, and the new length holds no whole number of them, so a plain cut would jump.
    const double bar = LoopStretcher::BarFrames(kBpm, kRate);
    const double hz = kRate / 96.0;
    const double amp = 0.5;
    const auto in = Tone(hz, static_cast<size_t>(bar), 2, amp);
    const double maxStep = 2.0 * M_PI * hz / kRate * amp * 32767.0;
    for (int tempo : {80, 95, 125}) {
        SCOPED_TRACE(tempo);
        const size_t n = LoopStretcher::NewBarFrames(bar, tempo);
        ASSERT_NE(n % 96, 0u);
        const auto out = LoopStretcher::Stretch(in.data(), in.size() / 2, 2, kRate, n);
        double worst = 0;
        for (size_t k = n - 2000; k < n + 2000; ++k) {
            const size_t a = k % n, b = (k + 1) % n;
            worst = std::max(worst, std::fabs(static_cast<double>(out[b * 2]) - out[a * 2]));
        }
        EXPECT_LT(worst, 1.25 * maxStep);
    }
}

TEST(LoopStretcherTest, BatchReportsProgressAndStopsWhenCancelled) {
    const double bar = LoopStretcher::BarFrames(kBpm, kRate);
    const auto tone = std::make_shared<std::vector<int16_t>>(Tone(220.0, 4 * bar, 2));
    const auto loop = [&](int id) {
        LoopStretcher::Loop l;
        l.id = id;
        l.pcm.samples = std::shared_ptr<const int16_t>(tone, tone->data());
        l.pcm.frames = tone->size() / 2;
        l.pcm.channels = 2;
        l.pcm.sampleRate = kRate;
        l.outFrames = 4 * LoopStretcher::NewBarFrames(bar, 80);
        return l;
    };

    auto batch = LoopStretcher::Batch::Start({loop(3), loop(7)});
    double last = 0;
    bool rose = true;
    ASSERT_TRUE(testsupport::RunFramesUntil([&] {
        const double p = batch->Progress();
        rose = rose && p >= last;
        last = p;
        return batch->Finished();
    }));
    EXPECT_TRUE(rose);
    EXPECT_GT(batch->Progress(), 0.99);
    EXPECT_EQ(batch->Error(), "");
    ASSERT_EQ(batch->Results().size(), 2u);
    EXPECT_EQ(batch->Results()[1].size(), loop(7).outFrames * 2);

    // Cancelled at once: the jobs end early, with nothing.
    batch = LoopStretcher::Batch::Start({loop(3), loop(7)});
    batch->Cancel();
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return batch->Finished(); }));
    EXPECT_TRUE(batch->Results()[0].empty());
    EXPECT_TRUE(batch->Results()[1].empty());

    // A loop the stretcher refuses fails the batch, naming the sound.
    LoopStretcher::Loop bad = loop(9);
    bad.pcm.channels = 3;
    batch = LoopStretcher::Batch::Start({loop(3), bad});
    ASSERT_TRUE(testsupport::RunFramesUntil([&] { return batch->Finished(); }));
    EXPECT_EQ(batch->Error(), "sound 9: cannot stretch 3 channels");
}

}  // namespace
