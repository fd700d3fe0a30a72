#pragma once
// One second-order filter section (transposed direct form II, double precision) run on
// both channels of a stereo frame at once, with the cookbook designs the equaliser uses.

#include "mixer/Vec2d.h"

namespace mixer {

enum class BiquadShape { LowPass, HighPass, BandPass, Notch, Peaking, LowShelf, HighShelf };

class Biquad {
  public:
    // The per-frame part: y = b0 x + s1; the states are updated without waiting for y
    // (s1' = c1 x + s2 - a1 s1, s2' = c2 x - a2 s1, c1 = b1 - a1 b0, c2 = b2 - a2 b0),
    // which keeps the loop-carried path short.
    struct Kernel {
        Vec2d b0{1.0}, c1, c2, a1, a2;
        Vec2d s1, s2;

        Vec2d Tick(Vec2d x) {
            const Vec2d y = b0 * x + s1;
            const Vec2d n1 = c1 * x + s2 - a1 * s1;
            s2 = c2 * x - a2 * s1;
            s1 = n1;
            return y;
        }
    };

    // Identity until designed.
    Biquad() { SetIdentity(); }

    void SetIdentity();
    // freq in Hz (clamped below Nyquist), q > 0, gainDb for peaking and shelves.
    void Design(BiquadShape shape, double freq, double q, double gainDb, double sampleRate);
    void ClearState() {
        _k.s1 = Vec2d();
        _k.s2 = Vec2d();
    }

    Vec2d Tick(Vec2d x) { return _k.Tick(x); }
    Kernel& GetKernel() { return _k; }

    // Magnitude response at freq (for tests and documentation).
    double MagnitudeAt(double freq, double sampleRate) const;

  private:
    Kernel _k;
    double _c[5] = {1, 0, 0, 0, 0};  // b0 b1 b2 a1 a2
};

}  // namespace mixer
