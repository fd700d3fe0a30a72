// Effect units measured on impulses, steady tones and bursts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "MixerTestSupport.h"
#include "mixer/UnitParameters.h"

namespace {

using mixer::UnitType;
using namespace mixertest;

// Checks the mixer's effect units by rendering known signals and measuring what comes out. A test
// builds a Harness, adds a unit to the master chain or takes a group's fader, plays a generated
// sound and renders a number of frames. The result is interleaved stereo, so frame i of the left
// channel is at index 2 * i. Where a unit must leave the signal alone or only shift it, a second
// harness without that unit renders the reference and the samples are compared exactly; elsewhere
// levels, peaks and rates are compared within a tolerance. Parameters are set before the first
// render.
std::vector<float> Impulse(int frames) {
    std::vector<float> s(static_cast<size_t>(frames), 0.0f);
    s[0] = 1.0f;
    return s;
}

TEST(EchoTest, ImpulseRepeatsAfterTheDelayToTheSampleAndDecaysByTheFeedback) {
    struct Case {
        float delayMs;
        int delayFrames;
        float feedback;
    };
    // The frame counts are the delays at 48 kHz: 100 ms is 4800 frames. The 1 ms case repeats
    // after 48 frames, while the 100-frame sound is still playing.
    for (Case c : {Case{100, 4800, 50}, Case{250, 12000, 25}, Case{1, 48, 80}}) {
        SCOPED_TRACE(c.delayMs);
        Harness h;
        mixer::Unit echo = h.AddToMaster(UnitType::Echo);
        echo.SetParameterFloat(mixer::echo_param::Delay, c.delayMs);
        echo.SetParameterFloat(mixer::echo_param::Feedback, c.feedback);
        echo.SetParameterFloat(mixer::echo_param::DryLevel, 0.0f);
        echo.SetParameterFloat(mixer::echo_param::WetLevel, -6.0f);
        h.Play(h.MakeSound(Impulse(100), 1, kRate, false));
        // Three delays and a few frames more, so the third repeat, at 3 * delayFrames, is still
        // inside the buffer.
        std::vector<float> out = h.Render(c.delayFrames * 3 + 10);
        const double wet = std::pow(10.0, -6.0 / 20.0), fb = c.feedback / 100.0;
        // An input of 1.0 is expected back as 32767/32768, the largest positive value of a 16-bit
        // sample.
        const double unit = 32767.0 / 32768.0;
        for (size_t i = 0; i < out.size() / 2; ++i) {
            double expected = 0;
            // The dry impulse is at frame 0 and repeat k at k * delayFrames, with gain wet *
            // fb^(k-1). At 100 ms and 50% feedback, wet is about 0.501, so frame 4800 holds about
            // 0.501 and frame 9600 about 0.251. Every other frame must be near zero.
            if (i == 0)
                expected = unit;
            else if (i % static_cast<size_t>(c.delayFrames) == 0)
                expected = unit * wet * std::pow(fb, static_cast<double>(i / c.delayFrames) - 1);
            ASSERT_NEAR(out[2 * i], expected, 1e-5) << "frame " << i;
        }
    }
}

TEST(EchoTest, TailContinuesAfterTheInputAndResetClearsIt) {
    Harness h;
    mixer::Unit echo = h.AddToMaster(UnitType::Echo);
    echo.SetParameterFloat(mixer::echo_param::Delay, 50.0f);
    echo.SetParameterFloat(mixer::echo_param::Feedback, 70.0f);
    h.Play(h.MakeSound(Sine(440, 0.5, 2400), 1, kRate, false));  // 50 ms burst
    h.Render(4800);
    // The burst ended at frame 2400, and a delay is 2400 frames too, so this window holds the
    // second and third repeats and no direct sound.
    std::vector<float> tail = h.Render(4800);  // input long gone
    EXPECT_GT(Rms(tail, 0, 4800, 0), 0.05);
    echo.Reset();
    std::vector<float> cleared = h.Render(9600);
    // Exact zero: feedback of 70% would still be audible here if Reset left anything in the delay
    // line.
    EXPECT_EQ(Peak(cleared, 0), 0.0);
}

TEST(TremoloTest, GainFollowsTheFrequencyAndDepth) {
    for (float freq : {2.0f, 7.0f}) {
        SCOPED_TRACE(freq);
        Harness h;
        mixer::Unit trem = h.AddToMaster(UnitType::Tremolo);
        trem.SetParameterFloat(mixer::tremolo_param::Frequency, freq);
        trem.SetParameterFloat(mixer::tremolo_param::Depth, 0.5f);
        // A constant input makes the output a direct picture of the gain, with no oscillation of
        // its own to be counted as tremolo.
        h.Play(h.MakeSound(std::vector<float>(kRate, 0.5f), 1, kRate, true));  // DC
        std::vector<float> out = h.Render(4 * kRate);
        std::vector<float> left(out.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = out[2 * i];
        EXPECT_NEAR(CrossingsPerSecond(left), freq, 0.3);
        // The extremes are taken after the first second; the rate above is measured over all four.
        const auto [lo, hi] = std::minmax_element(left.begin() + kRate, left.end());
        EXPECT_NEAR(*lo, 0.25, 0.01);  // 0.5 x (1 - depth)
        EXPECT_NEAR(*hi, 0.5, 0.01);
    }
}

TEST(FlangerTest, SweepFollowsTheRate) {
    for (float rate : {0.5f, 2.0f}) {
        SCOPED_TRACE(rate);
        Harness h;
        mixer::Unit fl = h.AddToMaster(UnitType::Flanger);
        fl.SetParameterFloat(mixer::flanger_param::Mix, 50.0f);
        fl.SetParameterFloat(mixer::flanger_param::Depth, 1.0f);
        fl.SetParameterFloat(mixer::flanger_param::Rate, rate);
        // 50 Hz: the swept delay moves the phase by less than half a cycle, so the level
        // goes down and up once per sweep.
        h.Play(h.MakeSound(Sine(50, 0.5, kRate), 1, kRate, true));
        // A window of 960 frames is 20 ms, one full cycle of the 50 Hz tone, so a value shows the
        // level and not the phase of the tone. That gives 50 values a second, the rate passed to
        // the next call.
        std::vector<float> env = Envelope(h.Render(8 * kRate), 960);
        // One sweep more or less over 8 seconds shifts the result by 0.125, which the constant
        // part of the tolerance covers; this matters most at 0.5 Hz, where only four sweeps fit.
        EXPECT_NEAR(CrossingsPerSecond(env, 50), rate, 0.15 * rate + 0.13);
        const auto [lo, hi] = std::minmax_element(env.begin(), env.end());
        EXPECT_LT(*lo, 0.75 * *hi);  // the comb really moves
    }
}

TEST(FlangerTest, TailContinuesBrieflyAfterTheInput) {
    Harness h(64);
    mixer::Unit fl = h.AddToMaster(UnitType::Flanger);
    // Rate 0 keeps the delay from sweeping, so the length of the tail is known.
    fl.SetParameterFloat(mixer::flanger_param::Rate, 0.0f);
    fl.SetParameterFloat(mixer::flanger_param::Depth, 0.5f);  // about 3.3 ms delay
    h.Play(h.MakeSound(Sine(1000, 0.5, 960), 1, kRate, false));
    std::vector<float> out = h.Render(4800);
    // The input ends at frame 960 and the delay is about 158 frames, so these 96 frames lie inside
    // the delayed copy. The next window starts 480 frames (10 ms) after the end, well past it.
    EXPECT_GT(Rms(out, 960, 96, 0), 0.05);        // the delayed copy sounds after the input
    EXPECT_EQ(Rms(out, 960 + 480, 960, 0), 0.0);  // and then it is over
}

TEST(LimiterTest, CeilingHoldsForEveryOutputSampleWithTwelveDecibelsOfGain) {
    for (float ceilingDb : {0.0f, -3.0f, -6.0f}) {
        SCOPED_TRACE(ceilingDb);
        Harness h;
        mixer::Unit lim = h.AddToMaster(UnitType::Limiter);
        lim.SetParameterFloat(mixer::limiter_param::Ceiling, ceilingDb);
        // 12 dB is a factor of about 4: the 0.6 tone would reach about 2.4 and the clicks about 4,
        // far above each ceiling.
        lim.SetParameterFloat(mixer::limiter_param::InputGain, 12.0f);
        lim.SetParameterFloat(mixer::limiter_param::Release, 5.0f);
        // A tone with sudden full-scale clicks and silences in between.
        std::vector<float> sig = Sine(220, 0.6, kRate);
        // The clicks alternate in sign and the first is at sample 0, so the ceiling must hold from
        // the very first output. The silence is written afterwards and wipes out the clicks at
        // 21007 and 24008.
        for (size_t i = 0; i < sig.size(); i += 3001)
            sig[i] = (i / 3001) % 2 ? 1.0f : -1.0f;
        for (size_t i = 20000; i < 26000; ++i)
            sig[i] = 0.0f;
        h.Play(h.MakeSound(Stereo(sig), 2, kRate, true));
        std::vector<float> out = h.Render(3 * kRate);
        const double ceiling = std::pow(10.0, ceilingDb / 20.0);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE(std::fabs(out[i]), ceiling) << "sample " << i;
        EXPECT_GT(Peak(out, 0), 0.9 * ceiling);  // limits, does not mute
    }
}

// Below its ceiling the limiter is a pure delay of LatencyFrames: what a tap before the
// master chain delays by to line up with the master (the stems of a take).
TEST(LimiterTest, BelowTheCeilingItDelaysByItsLatencyAndChangesNothingElse) {
    for (int rate : {44100, 48000, 96000}) {
        SCOPED_TRACE(rate);
        std::vector<float> in = Sine(997, 0.5, rate / 10, rate);
        // A nonzero first sample marks the exact frame where the delayed output must begin.
        in[0] = 0.9f;
        Harness dry(256, rate);
        dry.Play(dry.MakeSound(in, 1, rate, false));
        // The reference is a render and not the input itself, so whatever the sound and the mix do
        // to the samples is the same on both sides and exact comparison works. Rendering twice the
        // input's length leaves room for the shift by the latency.
        const std::vector<float> expected = dry.Render(rate / 5);
        Harness h(256, rate);
        h.AddToMaster(UnitType::Limiter);
        h.Play(h.MakeSound(in, 1, rate, false));
        const std::vector<float> out = h.Render(rate / 5);
        const int latency = mixer::limiter_param::LatencyFrames(rate);
        // At 48 kHz, 0.0015 * 48000 is 72, giving 71 frames; at 44.1 kHz, 66.15 rounds to 66,
        // giving 65.
        EXPECT_EQ(latency, static_cast<int>(std::lround(0.0015 * rate)) - 1);
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ(out[2 * static_cast<size_t>(i)], 0.0f) << "frame " << i;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[2 * (i + static_cast<size_t>(latency))], expected[2 * i])
                << "frame " << i;
    }
}

// A two-bar band in mono at 120 bpm: a kick on every beat, hats on the off-beats, a bass
// line and a held chord, scaled so that its sample peak is `peak`.
std::vector<float> BandLoop(double peak) {
    const int frames = 4 * kRate;
    std::vector<float> s(static_cast<size_t>(frames), 0.0f);
    // A fixed seed gives the same hats on every run, so the measured levels are repeatable. The
    // generator relies on unsigned arithmetic wrapping at 32 bits.
    uint32_t noise = 12345;
    const double twoPi = 2 * M_PI;
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Seconds since the last beat and since the last off-beat: at t = 0.25, beat is 0.25 and
        // off is 0.
        const double beat = std::fmod(t, 0.5), off = std::fmod(t + 0.25, 0.5);
        // The bracket is the integral of the frequency 50 + 60 * exp(-30 * beat), so the pitch
        // falls smoothly from 110 Hz towards 50 Hz. Multiplying that changing frequency by the
        // time would give a different sweep.
        const double kick = std::sin(twoPi * (50 * beat + 60 * (1 - std::exp(-beat * 30)) / 30)) *
                            std::exp(-beat * 9);
        noise = noise * 1664525u + 1013904223u;
        const double hat =
            (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * std::exp(-off * 60);
        // Two beats on 55 Hz, then two on 73.4 Hz, once per bar.
        const double bassF = (static_cast<int>(t / 0.5) % 4 < 2) ? 55 : 73.4;
        const double bass =
            0.5 * std::sin(twoPi * bassF * t) + 0.2 * std::sin(twoPi * 2 * bassF * t);
        const double chord = 0.12 * (std::sin(twoPi * 220 * t) + std::sin(twoPi * 261.6 * t) +
                                     std::sin(twoPi * 329.6 * t));
        s[static_cast<size_t>(i)] = static_cast<float>(kick + 0.6 * hat + bass + chord);
    }
    float max = 0;
    for (float v : s)
        max = std::max(max, std::fabs(v));
    for (float& v : s)
        v = static_cast<float>(v * peak / max);
    return s;
}

// Driving the distortion changes the tone but not the level: over its whole range the
// output's RMS stays within 1.5 dB of the dry signal's, for a mix mastered hot (peaks at
// -1 dBFS) and one with headroom, over the loop and over its first tenth of a second.
TEST(DistortionTest, LevelStaysWithinOneAndAHalfDbOfDryOverTheDriveRange) {
    for (double peakDb : {-1.0, -12.0}) {
        const std::vector<float> band = BandLoop(std::pow(10.0, peakDb / 20));
        Harness dry;
        dry.Play(dry.MakeSound(band, 1, kRate, true));
        const std::vector<float> ref = dry.Render(2 * kRate);
        for (float level : {0.1f, 0.3f, 0.5f, 0.7f, 0.8f, 0.9f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "peak " << peakDb << " dBFS, level " << level);
            Harness h;
            h.AddToMaster(UnitType::Distortion).SetParameterFloat(0, level);
            h.Play(h.MakeSound(band, 1, kRate, true));
            const std::vector<float> out = h.Render(2 * kRate);
            // The short window, 4800 frames from the start, catches a level correction that is
            // right on average but needs time to settle.
            for (auto [first, frames] : {std::pair<size_t, size_t>{0, 2 * kRate},
                                         std::pair<size_t, size_t>{0, kRate / 10}}) {
                const double db =
                    20 * std::log10(Rms(out, first, frames, 0) / Rms(ref, first, frames, 0));
                // 1.5 dB allows an RMS ratio between about 0.84 and 1.19.
                EXPECT_NEAR(db, 0.0, 1.5) << "over " << frames << " frames";
            }
            EXPECT_LE(Peak(out, 0), 1.0);
        }
    }
}

// It does distort: a sine comes out with harmonics that grow with the level (and none at
// level 0), at the sine's own RMS level.
TEST(DistortionTest, HarmonicsGrowWithTheLevel) {
    double lastResidue = -1;
    for (float level : {0.0f, 0.3f, 0.6f, 0.9f}) {
        SCOPED_TRACE(level);
        Harness h;
        h.AddToMaster(UnitType::Distortion).SetParameterFloat(0, level);
        h.Play(h.MakeSound(Sine(375, 0.3, kRate), 1, kRate, true));  // 128 frames a cycle
        const std::vector<float> out = h.Render(kRate / 2);
        // Remove the fundamental (projection over whole cycles); what is left is distortion.
        const size_t first = kRate / 4, n = 128 * 90;
        double c = 0, sn = 0;
        for (size_t i = 0; i < n; ++i) {
            const double ph = 2 * M_PI * 375.0 * static_cast<double>(first + i) / kRate;
            c += out[2 * (first + i)] * std::cos(ph);
            sn += out[2 * (first + i)] * std::sin(ph);
        }
        // Over whole cycles the squared cosine sums to n / 2, so 2 / n turns the sums into the
        // amplitudes of the cosine and sine parts.
        c *= 2.0 / n;
        sn *= 2.0 / n;
        double residue = 0;
        for (size_t i = 0; i < n; ++i) {
            const double ph = 2 * M_PI * 375.0 * static_cast<double>(first + i) / kRate;
            const double r = out[2 * (first + i)] - c * std::cos(ph) - sn * std::sin(ph);
            residue += r * r;
        }
        residue = std::sqrt(residue / n);
        const double rms = Rms(out, first, n, 0), in = 0.3 / std::sqrt(2.0);
        EXPECT_NEAR(20 * std::log10(rms / in), 0.0, 1.0);
        if (level == 0.0f)
            EXPECT_LT(residue, 1e-3);
        else
            EXPECT_GT(residue, std::max(lastResidue * 1.5, 0.003));
        lastResidue = residue;
    }
}

TEST(UnitTest, BypassPassesTheSignalUnchanged) {
    Harness a, b;
    mixer::Unit echo = b.AddToMaster(UnitType::Echo);
    echo.SetBypass(true);
    for (Harness* h : {&a, &b})
        h->Play(h->MakeSound(Sine(440, 0.5, kRate), 1, kRate, true));
    EXPECT_EQ(a.Render(4800), b.Render(4800));
}

TEST(MeterTest, FullScaleSineReadsPointSevenOhSevenPerChannel) {
    Harness h;
    mixer::Group group;
    h.System().CreateGroup("ch0", &group);
    mixer::Unit fader;
    ASSERT_EQ(group.GetUnit(0, &fader), mixer::Result::Ok);
    fader.SetMeteringEnabled(true, true);
    // Sets the two meters apart: the input is read before the fader, 1/√2 = 0.7071, and the output
    // after it, half of that.
    group.SetVolume(0.5f);
    h.Play(h.MakeSound(Stereo(Sine(1000, 32767.0 / 32768.0, kRate)), 2, kRate, true), group);
    h.Render(kRate / 4);
    mixer::MeterInfo in, out;
    ASSERT_EQ(fader.GetMeteringInfo(&in, &out), mixer::Result::Ok);
    ASSERT_EQ(in.channels, 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(in.rms[c], 0.7071, 0.005);
        EXPECT_NEAR(out.rms[c], 0.3536, 0.003);
        EXPECT_NEAR(in.peak[c], 1.0, 0.01);
    }
    // Silence reads zero.
    group.SetVolume(0.0f);
    h.Render(kRate / 4);
    // Only the output is asked for, because the looped sound still plays into the fader.
    fader.GetMeteringInfo(nullptr, &out);
    EXPECT_EQ(out.rms[0], 0.0f);
}

struct Tap {
    std::vector<float> seen;
    mixer::Result result = mixer::Result::Ok;
    int calls = 0;
};

// Records the input it is given and writes it at half level, so a test can tell from the mix
// whether the output was used. The returned result comes from the Tap. The checks are EXPECT
// because googletest's ASSERT macros need a function returning void.
mixer::Result TapCallback(void* user, const float* in, float* out, unsigned frames, int channels,
                          int* outChannels) {
    auto* tap = static_cast<Tap*>(user);
    ++tap->calls;
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(*outChannels, 2);
    tap->seen.insert(tap->seen.end(), in, in + frames * 2);
    for (unsigned i = 0; i < frames * 2; ++i)
        out[i] = in[i] * 0.5f;
    return tap->result;
}

TEST(CustomUnitTest, SeesExactlyTheMixAndHonoursItsResult) {
    struct Case {
        mixer::Result result;
        float outputScale;
        uint64_t errors;
    };
    // Ok uses the halved output. DoNotProcess passes the input on without an error. Failed passes
    // it on too, and counts one error for each of the four calls.
    for (Case c : {Case{mixer::Result::Ok, 0.5f, 0}, Case{mixer::Result::DoNotProcess, 1.0f, 0},
                   Case{mixer::Result::Failed, 1.0f, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.result));
        Harness ref, h;
        Tap tap;
        tap.result = c.result;
        mixer::Unit custom;
        ASSERT_EQ(h.System().CreateCustomUnit(&TapCallback, &tap, &custom), mixer::Result::Ok);
        for (Harness* x : {&ref, &h}) {
            x->AddToMaster(UnitType::Distortion);
            x->Play(x->MakeSound(Stereo(Sine(330, 0.4, kRate)), 2, kRate, true));
            x->Play(x->MakeSound(Sine(1250, 0.2, 24000), 1, 24000, true));
        }
        // Position 0 runs last, after the distortion, so the callback must see exactly what the
        // reference harness puts out.
        h.Master().AddUnit(0, custom);
        const std::vector<float> expected = ref.Render(1024);
        const std::vector<float> got = h.Render(1024);
        EXPECT_EQ(tap.calls, 4);
        EXPECT_EQ(tap.seen, expected);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], expected[i] * c.outputScale) << i;
        EXPECT_EQ(h.System().CustomUnitErrors(), c.errors);
    }
}

TEST(UnitTest, ChainRunsFromTheHighestPositionToPositionZero) {
    Harness h;
    std::vector<int> order;
    struct Ctx {
        std::vector<int>* order;
        int id;
    };
    Ctx a{&order, 1}, b{&order, 2};
    // The lambda captures nothing, so it converts to a plain function pointer; its state comes in
    // through the user pointer instead.
    auto cb = [](void* user, const float* in, float* out, unsigned frames, int, int*) {
        auto* ctx = static_cast<Ctx*>(user);
        // Keeps only the first two calls, so the order stays comparable however many blocks are
        // rendered.
        if (ctx->order->size() < 2)
            ctx->order->push_back(ctx->id);
        std::memcpy(out, in, frames * 2 * sizeof(float));
        return mixer::Result::Ok;
    };
    mixer::Unit ua, ub;
    h.System().CreateCustomUnit(cb, &a, &ua);
    h.System().CreateCustomUnit(cb, &b, &ub);
    mixer::Group g = h.Master();
    ASSERT_EQ(g.AddUnit(0, ua), mixer::Result::Ok);  // [a, volume]
    ASSERT_EQ(g.AddUnit(0, ub), mixer::Result::Ok);  // [b, a, volume]: b is last
    int n = 0;
    g.GetNumUnits(&n);
    EXPECT_EQ(n, 3);
    mixer::Unit u0, u2;
    g.GetUnit(0, &u0);
    g.GetUnit(2, &u2);
    EXPECT_EQ(u0, ub);
    mixer::UnitType t;
    u2.GetType(&t);
    EXPECT_EQ(t, UnitType::Volume);
    h.Render(256);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
