#pragma once
// One second-order filter section (transposed direct form II, double precision) run on
// both channels of a stereo frame at once, with the cookbook designs the equaliser uses.

#include "mixer/Vec2d.h"

namespace mixer {

enum class BiquadShape { LowPass, HighPass, BandPass, Notch, Peaking, LowShelf, HighShelf };

class Biquad {
  public:
    // Identity until designed.
    Biquad() { SetIdentity(); }

    void SetIdentity();
    // freq in Hz (clamped below Nyquist), q > 0, gainDb for peaking and shelves.
    void Design(BiquadShape shape, double freq, double q, double gainDb, double sampleRate);
    void ClearState() {
        _s1 = Vec2d();
        _s2 = Vec2d();
    }

    Vec2d Tick(Vec2d x) {
        Vec2d y = _b0 * x + _s1;
        _s1 = _b1 * x - _a1 * y + _s2;
        _s2 = _b2 * x - _a2 * y;
        return y;
    }

    // Magnitude response at freq (for tests and documentation).
    double MagnitudeAt(double freq, double sampleRate) const;

  private:
    Vec2d _b0, _b1, _b2, _a1, _a2;
    Vec2d _s1, _s2;
    double _c[5] = {1, 0, 0, 0, 0};  // b0 b1 b2 a1 a2
};

}  // namespace mixer
