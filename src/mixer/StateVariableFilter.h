#pragma once
// Trapezoidal state-variable low-pass (two poles) on both channels of a stereo frame. It
// stays smooth while its cutoff moves, which the swept filters need.

#include "mixer/Vec2d.h"

namespace mixer {

class StateVariableFilter {
  public:
    // cutoff in Hz (clamped below Nyquist), q > 0.
    void SetLowPass(double cutoff, double q, double sampleRate);
    void ClearState() {
        _ic1 = Vec2d();
        _ic2 = Vec2d();
    }

    Vec2d TickLowPass(Vec2d v0) {
        Vec2d v3 = v0 - _ic2;
        Vec2d v1 = _a1 * _ic1 + _a2 * v3;
        Vec2d v2 = _ic2 + _a2 * _ic1 + _a3 * v3;
        _ic1 = Vec2d(2.0) * v1 - _ic1;
        _ic2 = Vec2d(2.0) * v2 - _ic2;
        return v2;
    }

  private:
    Vec2d _a1{1.0}, _a2{0.0}, _a3{0.0};
    Vec2d _ic1, _ic2;
};

}  // namespace mixer
