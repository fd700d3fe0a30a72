/*
 * Filters stereo frames in place while cutoff and resonance glide towards their targets. Smoothing
 * advances once per 16-frame chunk, and the filter is redesigned when a value moved. The first
 * Prepare installs the defaults, so parameters belong after it; once Process has run they glide
 * instead of jumping.
 */
#include "mixer/LowPassResonantDsp.h"

#include <algorithm>
#include <cmath>

namespace mixer {

namespace {
constexpr int kChunk = 16;
constexpr double kButterworthQ = 0.70710678118654752;
}  // namespace

void LowPassResonantDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    _coef = Smoother::Coefficient(kChunk, 0.01, sampleRate);
    if (!_initialised) {
        _logCutoff.Snap(std::log2(5000.0));
        _resonance.Snap(1.0);
        _initialised = true;
    }
    Design();
}

void LowPassResonantDsp::SetParameter(int index, float value) {
    Smoother* s = nullptr;
    double target = value;
    if (index == 0) {
        s = &_logCutoff;
        // Smoothing log2 of the frequency makes the glide even in octaves; the floor of 1 Hz keeps
        // the logarithm at zero or above.
        target = std::log2(std::max(1.0f, value));
    } else if (index == 1) {
        s = &_resonance;
    } else {
        return;
    }
    if (_primed) {
        s->SetTarget(target);
    } else {
        s->Snap(target);
        Design();
    }
}

void LowPassResonantDsp::Reset() {
    _logCutoff.Snap(_logCutoff.Target());
    _resonance.Snap(_resonance.Target());
    Design();
    _svf.ClearState();
}

void LowPassResonantDsp::Design() {
    _svf.SetLowPass(std::exp2(_logCutoff.Current()), kButterworthQ * _resonance.Current(),
                    _sampleRate);
}

void LowPassResonantDsp::Process(float* io, int frames) {
    _primed = true;
    for (int start = 0; start < frames; start += kChunk) {
        // Both steps run before the test, because a short-circuited || would hold resonance back
        // while the cutoff moves.
        const bool a = _logCutoff.Step(_coef, 1e-4);
        const bool b = _resonance.Step(_coef, 1e-4);
        if (a || b)
            Design();
        const int end = std::min(frames, start + kChunk);
        for (int f = start; f < end; ++f)
            _svf.TickLowPass(Vec2d::LoadFrame(io + 2 * f)).StoreFrame(io + 2 * f);
    }
}

}  // namespace mixer
