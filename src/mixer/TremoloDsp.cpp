/*
 * Scales interleaved stereo samples in place by a slow cosine gain. Each chunk moves the phase on,
 * asks GainAt for the gain at the chunk's end and ramps there from the previous gain; phase and
 * gain carry over between calls.
 */
#include "mixer/TremoloDsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mixer {

namespace {
constexpr int kChunk = 16;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}  // namespace

void TremoloDsp::SetParameter(int index, float value) {
    switch (index) {
        case 0:
            _frequency = value;
            break;
        case 1:
            _depth = value;
            break;
        case 2:
            _shape = value;
            break;
        default:
            break;
    }
}

void TremoloDsp::Reset() {
    _phase = 0.0;
    _lastGain = 1.0f;
}

float TremoloDsp::GainAt(double phase, float depth, float shape) {
    const double c = std::cos(phase);
    double wave = c;
    const double k = 20.0 * shape;
    // A shape of 0 would divide tanh(0) by tanh(0). Dividing by tanh(k) keeps the peaks at -1 and
    // 1.
    if (k > 1e-3)
        wave = std::tanh(k * c) / std::tanh(k);
    const double unit = 0.5 + 0.5 * wave;  // 0..1
    return static_cast<float>(1.0 - depth * (1.0 - unit));
}

void TremoloDsp::Process(float* io, int frames) {
    const double step = kTwoPi * _frequency / _sampleRate;
    float g = _lastGain;
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        // Scaled by n, so a short last chunk advances the phase by just its own frames.
        _phase += step * n;
        if (_phase >= kTwoPi)
            _phase -= kTwoPi * std::floor(_phase / kTwoPi);
        const float target = GainAt(_phase, _depth, _shape);
        const float dg = (target - g) / static_cast<float>(n);
        float* p = io + 2 * start;
        for (int f = 0; f < n; ++f) {
            g += dg;
            p[2 * f] *= g;
            p[2 * f + 1] *= g;
        }
        // Drops the rounding error of the summed steps.
        g = target;
    }
    _lastGain = g;
}

}  // namespace mixer
