#pragma once
// Building blocks of padkit's synthesiser: a seeded noise source, band-limited
// oscillators, a state-variable filter, RBJ biquads and a few curves. All of them are
// deterministic: the same seed and the same calls give the same samples on every run.

#include <cmath>
#include <cstdint>
#include <vector>

#include "kits/Rng.h"
#include "kits/Stereo.h"

namespace padkit {

constexpr double kSampleRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using kits::Rng;
using kits::Stereo;

inline double MidiToHz(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}
inline double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// sin(2 pi x) for any x: range reduction to a quarter wave and a 9th-order odd
// polynomial; the error stays below 4e-6 (about -108 dB), far under the 16-bit floor.
inline double SinCycles(double x) {
    x -= std::floor(x);                // [0, 1)
    double y = x < 0.5 ? x : x - 1.0;  // [-0.5, 0.5)
    if (y > 0.25)
        y = 0.5 - y;  // fold onto [-0.25, 0.25]
    else if (y < -0.25)
        y = -0.5 - y;
    double z = y * kTwoPi, z2 = z * z;
    return z *
           (1.0 + z2 * (-1.0 / 6 + z2 * (1.0 / 120 + z2 * (-1.0 / 5040 + z2 * (1.0 / 362880)))));
}

// PolyBLEP residual for band-limited saw and square.
inline double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Phase accumulator oscillator with band-limited shapes.
class Osc {
  public:
    explicit Osc(double phase = 0.0) : _phase(phase) {}
    double Saw(double hz) {
        double dt = hz / kSampleRate;
        double v = 2.0 * _phase - 1.0 - PolyBlep(_phase, dt);
        Advance(dt);
        return v;
    }
    double Square(double hz, double width = 0.5) {
        double dt = hz / kSampleRate;
        double v = _phase < width ? 1.0 : -1.0;
        v += PolyBlep(_phase, dt);
        double t2 = _phase - width;
        if (t2 < 0.0)
            t2 += 1.0;
        v -= PolyBlep(t2, dt);
        Advance(dt);
        return v;
    }
    double Sine(double hz) {
        double v = SinCycles(_phase);
        Advance(hz / kSampleRate);
        return v;
    }
    double Triangle(double hz) {
        double v = _phase < 0.5 ? 4.0 * _phase - 1.0 : 3.0 - 4.0 * _phase;
        Advance(hz / kSampleRate);
        return v;
    }
    double Phase() const { return _phase; }

  private:
    void Advance(double dt) {
        _phase += dt;
        _phase -= std::floor(_phase);
    }
    double _phase;
};

// Topology-preserving state-variable filter (low, band and high outputs at once).
class Svf {
  public:
    struct Out {
        double lp, bp, hp;
    };
    // cutoff in Hz, q >= 0.5 (0.707 is Butterworth-like)
    Out Process(double x, double cutoff, double q) {
        // Coefficients follow the cutoff at a resolution of 0.2 %: inaudible, and it spares
        // a tan() per sample under smooth envelopes.
        if (std::fabs(cutoff - _lastCut) > _lastCut * 0.002 || q != _lastQ) {
            double fc = std::fmin(std::fmax(cutoff, 10.0), kSampleRate * 0.49);
            _g = std::tan(kPi * fc / kSampleRate);
            _k = 1.0 / std::fmax(q, 0.05);
            _a1 = 1.0 / (1.0 + _g * (_g + _k));
            _a2 = _g * _a1;
            _a3 = _g * _a2;
            _lastCut = cutoff;
            _lastQ = q;
        }
        double v3 = x - _ic2;
        double v1 = _a1 * _ic1 + _a2 * v3;
        double v2 = _ic2 + _a2 * _ic1 + _a3 * v3;
        _ic1 = 2.0 * v1 - _ic1;
        _ic2 = 2.0 * v2 - _ic2;
        return {v2, v1, x - _k * v1 - v2};
    }
    double Lp(double x, double c, double q = 0.707) { return Process(x, c, q).lp; }
    double Hp(double x, double c, double q = 0.707) { return Process(x, c, q).hp; }
    double Bp(double x, double c, double q = 0.707) { return Process(x, c, q).bp; }

  private:
    double _ic1 = 0, _ic2 = 0, _g = 0, _k = 0, _a1 = 0, _a2 = 0, _a3 = 0;
    double _lastCut = -1, _lastQ = -1;
};

// RBJ cookbook biquad (fixed coefficients).
class Biquad {
  public:
    enum class Kind { LowPass, HighPass, BandPass, Peak, LowShelf, HighShelf };
    Biquad() = default;
    Biquad(Kind kind, double freq, double q, double gainDb = 0.0) { Set(kind, freq, q, gainDb); }
    void Set(Kind kind, double freq, double q, double gainDb) {
        double w = kTwoPi * std::fmin(freq, kSampleRate * 0.49) / kSampleRate;
        double cw = std::cos(w), sw = std::sin(w);
        double alpha = sw / (2.0 * q);
        double a = std::pow(10.0, gainDb / 40.0);
        double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
        switch (kind) {
            case Kind::LowPass:
                b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
                a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
                break;
            case Kind::HighPass:
                b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
                a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
                break;
            case Kind::BandPass:
                b0 = alpha, b1 = 0, b2 = -alpha;
                a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
                break;
            case Kind::Peak:
                b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a;
                a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
                break;
            case Kind::LowShelf: {
                double s = 2 * std::sqrt(a) * alpha;
                b0 = a * ((a + 1) - (a - 1) * cw + s);
                b1 = 2 * a * ((a - 1) - (a + 1) * cw);
                b2 = a * ((a + 1) - (a - 1) * cw - s);
                a0 = (a + 1) + (a - 1) * cw + s;
                a1 = -2 * ((a - 1) + (a + 1) * cw);
                a2 = (a + 1) + (a - 1) * cw - s;
                break;
            }
            case Kind::HighShelf: {
                double s = 2 * std::sqrt(a) * alpha;
                b0 = a * ((a + 1) + (a - 1) * cw + s);
                b1 = -2 * a * ((a - 1) + (a + 1) * cw);
                b2 = a * ((a + 1) + (a - 1) * cw - s);
                a0 = (a + 1) - (a - 1) * cw + s;
                a1 = 2 * ((a - 1) - (a + 1) * cw);
                a2 = (a + 1) - (a - 1) * cw - s;
                break;
            }
        }
        _b0 = b0 / a0, _b1 = b1 / a0, _b2 = b2 / a0, _a1 = a1 / a0, _a2 = a2 / a0;
    }
    double Process(double x) {
        double y = _b0 * x + _z1;
        _z1 = _b1 * x - _a1 * y + _z2;
        _z2 = _b2 * x - _a2 * y;
        return y;
    }

  private:
    double _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0, _z1 = 0, _z2 = 0;
};

// Soft saturation normalised so that small signals pass with unity gain.
inline double Saturate(double x, double drive) {
    if (drive <= 0.0)
        return x;
    return std::tanh(x * drive) / std::tanh(drive);
}

// Attack / decay envelope value at time t for a note held `hold` seconds:
// linear attack, then sustain level, exponential release after the hold.
inline double Adsr(double t, double attack, double decay, double sustain, double release,
                   double hold) {
    auto level = [&](double u) {
        if (u < attack)
            return attack > 0 ? u / attack : 1.0;
        double d = u - attack;
        return sustain + (1.0 - sustain) * std::exp(-d / std::fmax(decay, 1e-4));
    };
    if (t < hold)
        return level(t);
    double atRelease = level(hold);
    return atRelease * std::exp(-(t - hold) / std::fmax(release, 1e-4));
}

// exp(-t / tau) sample by sample, by one multiplication.
class Decay {
  public:
    explicit Decay(double tau) : _k(std::exp(-1.0 / (std::fmax(tau, 1e-6) * kSampleRate))) {}
    double Next() {
        double v = _v;
        _v *= _k;
        return v;
    }

  private:
    double _k, _v = 1.0;
};

// The same envelope as Adsr(), generated sample by sample with recursive multipliers.
class Envelope {
  public:
    Envelope(double attack, double decay, double sustain, double release, double hold)
        : _attackStep(attack > 0 ? 1.0 / (attack * kSampleRate) : 1.0),
          _decayMul(std::exp(-1.0 / (std::fmax(decay, 1e-4) * kSampleRate))),
          _releaseMul(std::exp(-1.0 / (std::fmax(release, 1e-4) * kSampleRate))),
          _sustain(sustain),
          _holdFrames(hold * kSampleRate) {}
    double Next() {
        double v;
        if (_attack < 1.0) {
            _attack = std::fmin(1.0, _attack + _attackStep);
            v = _attack;
        } else {
            v = _sustain + (1.0 - _sustain) * _decay;
            _decay *= _decayMul;
        }
        if (_n >= _holdFrames) {
            if (_released < 0)
                _released = v;
            v = _released;
            _released *= _releaseMul;
        }
        _n += 1.0;
        return v;
    }

  private:
    double _attackStep, _decayMul, _releaseMul, _sustain, _holdFrames;
    double _attack = 0, _decay = 1, _released = -1, _n = 0;
};

}  // namespace padkit
