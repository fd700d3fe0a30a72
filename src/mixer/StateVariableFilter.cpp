/*
 * Turns cutoff and Q into the three gains TickLowPass uses, leaving the filter's state alone so a
 * moving cutoff does not restart it.
 */
#include "mixer/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mixer {

void StateVariableFilter::SetLowPass(double cutoff, double q, double fs) {
    // The tangent below grows without bound towards fs / 2; at 48000 Hz the cutoff stops at
    // 23995.2 Hz.
    cutoff = std::clamp(cutoff, 1.0, fs * 0.4999);
    const double g = std::tan(std::numbers::pi * cutoff / fs);
    const double k = 1.0 / std::max(q, 0.01);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    _a1 = Vec2d(a1);
    _a2 = Vec2d(a2);
    _a3 = Vec2d(g * a2);
}

}  // namespace mixer
