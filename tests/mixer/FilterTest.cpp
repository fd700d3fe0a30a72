// Filter responses measured with steady sines through the system: level after the unit
// against the level of the sine itself.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "MixerTestSupport.h"
#include "mixer/Biquad.h"
#include "mixer/UnitParameters.h"

namespace {

using mixer::EqFilterType;
using mixer::UnitType;
using namespace mixertest;

// Gain in dB of the unit at freq after it settled.
double GainDb(UnitType type, const std::function<void(mixer::Unit&)>& setup, double freq) {
    // A fresh harness for each measurement keeps filter state and parameter glides from leaking
    // between frequencies.
    Harness h;
    mixer::Unit unit = h.AddToMaster(type);
    setup(unit);
    // The one-second sine is exactly as long as the two half-second renders together. A frequency
    // without a whole number of cycles, such as 62.5 Hz, is therefore measured without a jump at
    // the loop point.
    h.Play(h.MakeSound(Sine(freq, 0.5, kRate), 1, kRate, true));
    // The first half second is thrown away because it holds the filter's transient; only the
    // second half is measured.
    h.Render(kRate / 2);
    std::vector<float> out = h.Render(kRate / 2);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so an untouched signal
    // reads 0 dB and an output RMS of 0.25 reads -3 dB. This relies on a mono sound reaching the
    // left channel at unity gain, which the "disabled" case checks to 0.05 dB.
    return Db(Rms(out, 0, kRate / 2, 0) / (0.5 / std::sqrt(2.0)));
}

// Builds a setup for band A alone; the other bands keep their defaults.
std::function<void(mixer::Unit&)> Eq(EqFilterType type, float freq, float q = 0.707f,
                                     float gainDb = 0.0f) {
    // The capture is by value because GainDb runs the lambda after the arguments of Eq are gone.
    return [=](mixer::Unit& u) {
        u.SetParameterInt(mixer::eq_param::AType, static_cast<int>(type));
        u.SetParameterFloat(mixer::eq_param::AFrequency, freq);
        u.SetParameterFloat(mixer::eq_param::AQ, q);
        u.SetParameterFloat(mixer::eq_param::AGain, gainDb);
    };
}

TEST(LowPassSimpleTest, MinusThreeDecibelsAtTheCutoff) {
    for (float cutoff : {500.0f, 1000.0f, 5000.0f}) {
        auto setup = [cutoff](mixer::Unit& u) { u.SetParameterFloat(0, cutoff); };
        SCOPED_TRACE(cutoff);
        EXPECT_NEAR(GainDb(UnitType::LowPassSimple, setup, cutoff), -3.0, 1.0);
        EXPECT_NEAR(GainDb(UnitType::LowPassSimple, setup, cutoff / 8), 0.0, 0.5);
        // Two octaves above the cutoff a first-order slope would give only about -12 dB, so this
        // bound demands a steeper filter. For the 5000 Hz cutoff the probe is 20 kHz, still below
        // half the sample rate.
        EXPECT_LT(GainDb(UnitType::LowPassSimple, setup, cutoff * 4), -20.0);
    }
}

// One measurement: band A is set to type, corner and gainDb, a sine at probe is played, and the
// result must lie within minDb and maxDb, both included.
struct EqCase {
    const char* name;
    EqFilterType type;
    float corner;
    float probe;
    double minDb;
    double maxDb;
    float gainDb = 0.0f;
};

TEST(MultibandEqTest, BandResponsesMeasuredWithSines) {
    // One octave past the corner the ideal loss equals the slope, so the 24 dB types get -27 to
    // -21 and the 12 dB types -15 to -9. A minimum of -200 means "as deep as you like", yet it
    // still fails a silent output, which Db reports as -240.
    const EqCase cases[] = {
        {"LP48 one octave above", EqFilterType::LowPass48, 1000, 2000, -200, -45},
        {"HP48 one octave below", EqFilterType::HighPass48, 1000, 500, -200, -45},
        {"LP48 at the corner", EqFilterType::LowPass48, 1000, 1000, -4, -2},
        {"HP48 at the corner", EqFilterType::HighPass48, 1000, 1000, -4, -2},
        {"LP48 passband", EqFilterType::LowPass48, 1000, 250, -0.5, 0.5},
        {"HP48 passband", EqFilterType::HighPass48, 1000, 4000, -0.5, 0.5},
        {"LP24 one octave above", EqFilterType::LowPass24, 1000, 2000, -27, -21},
        {"HP24 one octave below", EqFilterType::HighPass24, 1000, 500, -27, -21},
        {"LP12 one octave above", EqFilterType::LowPass12, 1000, 2000, -15, -9},
        {"HP12 one octave below", EqFilterType::HighPass12, 1000, 500, -15, -9},
        {"peaking +6 dB", EqFilterType::Peaking, 1000, 1000, 5.5, 6.5, 6.0f},
        {"peaking -9 dB", EqFilterType::Peaking, 1000, 1000, -9.5, -8.5, -9.0f},
        {"low shelf +6 dB", EqFilterType::LowShelf, 1000, 60, 5.0, 7.0, 6.0f},
        {"high shelf -6 dB", EqFilterType::HighShelf, 2000, 16000, -7.0, -5.0, -6.0f},
        {"notch", EqFilterType::Notch, 1000, 1000, -200, -30},
        {"band-pass centre", EqFilterType::BandPass, 1000, 1000, -0.5, 0.5},
        {"band-pass skirt", EqFilterType::BandPass, 1000, 100, -200, -15},
        {"disabled", EqFilterType::Disabled, 1000, 1000, -0.05, 0.05},
    };
    for (const EqCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double db =
            GainDb(UnitType::MultibandEq, Eq(c.type, c.corner, 0.707f, c.gainDb), c.probe);
        // EXPECT rather than ASSERT lets the remaining rows run after one fails.
        EXPECT_GE(db, c.minDb);
        EXPECT_LE(db, c.maxDb);
    }
}

TEST(MultibandEqTest, OpenChannelFilterPassesTwentyHertzToTwentyTwoKilohertz) {
    // Band A low-pass 48 dB/oct at 22000 Hz, band B high-pass 48 dB/oct at 20 Hz.
    auto setup = [](mixer::Unit& u) {
        u.SetParameterInt(mixer::eq_param::AType, static_cast<int>(EqFilterType::LowPass48));
        u.SetParameterFloat(mixer::eq_param::AFrequency, 22000.0f);
        // Pass filters must ignore the gain parameter: if the -30 dB of either band were applied,
        // the 0 dB expected below would be missed by far.
        u.SetParameterFloat(mixer::eq_param::AGain, -30.0f);
        u.SetParameterInt(mixer::eq_param::BType, static_cast<int>(EqFilterType::HighPass48));
        u.SetParameterFloat(mixer::eq_param::BFrequency, 20.0f);
        u.SetParameterFloat(mixer::eq_param::BGain, -30.0f);
    };
    // The probes keep away from the two corners, where the filters themselves are already about 3
    // dB down and the 0.5 dB tolerance could not hold.
    for (double f : {60.0, 200.0, 1000.0, 5000.0, 12000.0}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(GainDb(UnitType::MultibandEq, setup, f), 0.0, 0.5);
    }
}

TEST(LowPassResonantTest, ResonanceRaisesThePeakAtTheCutoff) {
    // Starts low enough that the first resonance passes the comparison with its predecessor.
    double previous = -100;
    for (float resonance : {1.0f, 2.0f, 4.0f}) {
        auto setup = [resonance](mixer::Unit& u) {
            u.SetParameterFloat(0, 1000.0f);
            u.SetParameterFloat(1, resonance);
        };
        const double db = GainDb(UnitType::LowPassResonant, setup, 1000.0);
        SCOPED_TRACE(resonance);
        // At the cutoff the gain of a second-order low-pass equals its Q, so doubling the
        // resonance should add about 6 dB: roughly -3, +3 and +9 dB for 1, 2 and 4.
        EXPECT_GT(db, previous + 3.0);
        previous = db;
        if (resonance == 1.0f) {
            EXPECT_NEAR(db, -3.0, 1.0);
        }
        // Far above the cutoff it still cuts.
        EXPECT_LT(GainDb(UnitType::LowPassResonant, setup, 8000.0), -20.0);
    }
    EXPECT_GT(previous, 8.0);  // resonance 4: Q 2.83, about +9 dB
}

TEST(LowPassSimpleTest, CutoffChangeGlidesInsteadOfStepping) {
    Harness h;
    mixer::Unit lpf = h.AddToMaster(UnitType::LowPassSimple);
    // With the filter wide open the 1 kHz sine passes nearly unchanged, which gives the reference
    // level.
    lpf.SetParameterFloat(0, 20000.0f);
    h.Play(h.MakeSound(Sine(1000, 0.5, kRate), 1, kRate, true));
    const double before = Rms(h.Render(4800), 0, 4800, 0);
    lpf.SetParameterFloat(0, 100.0f);
    std::vector<float> after = h.Render(kRate / 4);
    // 96 frames hold two whole cycles of the 1 kHz sine, so the window level does not ripple with
    // the phase.
    std::vector<float> env = Envelope(after, 96);  // 2 ms windows
    EXPECT_GT(env[0], 0.8 * before);               // no jump at the change
    EXPECT_LT(env.back(), 0.05 * before);          // but it gets there
    // Only the first quarter is checked, windows 1 to 30 of 125, or about the first 60 ms. The 5%
    // and the small absolute term leave room for measurement ripple.
    for (size_t i = 1; i < env.size() / 4; ++i)    // and falls steadily on the way
        EXPECT_LE(env[i], env[i - 1] * 1.05 + 1e-4) << i;
}

}  // namespace

namespace {

// The portable section code (used where AVX2/FMA is missing) against the section's own
// transfer function.
TEST(BiquadTest, PortableSectionMatchesItsTransferFunction) {
    // The shape, freq, q and gainDb values go to Design; probe is the frequency of the test sine.
    struct Case {
        mixer::BiquadShape shape;
        double freq, q, gainDb, probe;
    };
    const Case cases[] = {{mixer::BiquadShape::LowPass, 1000, 0.707, 0, 1500},
                          {mixer::BiquadShape::HighPass, 20, 2.56, 0, 25},
                          {mixer::BiquadShape::Peaking, 3000, 1.0, 9, 2500},
                          {mixer::BiquadShape::HighShelf, 5000, 0.707, -6, 12000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        mixer::Biquad bq;
        bq.Design(c.shape, c.freq, c.q, c.gainDb, kRate);
        std::vector<float> in = Stereo(Sine(c.probe, 0.5, 2 * kRate));
        std::vector<float> out(in.size());
        // Frames go through one at a time and in order, since the section carries its state from
        // one Tick to the next.
        for (size_t i = 0; i < in.size() / 2; ++i)
            bq.Tick(mixer::Vec2d::LoadFrame(&in[2 * i])).StoreFrame(&out[2 * i]);
        // Only the second of the two seconds counts, after the transient has died away; the 20 Hz
        // high-pass with its high Q rings longest. Using the same window for input and output
        // cancels the level of the sine.
        const double measured = Rms(out, kRate, kRate, 1) / Rms(in, kRate, kRate, 1);
        EXPECT_NEAR(Db(measured), Db(bq.MagnitudeAt(c.probe, kRate)), 0.05);
    }
}

}  // namespace
