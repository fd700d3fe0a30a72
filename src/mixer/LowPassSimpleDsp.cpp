/*
 * Low-passes stereo frames in place with a fixed Q and a cutoff that is smoothed per 16-frame
 * chunk. SetParameter snaps the cutoff before the first Process and sets a glide target
 * afterwards. The first Prepare installs 5000 Hz, so a cutoff set earlier is lost; later calls
 * keep the current one.
 */
#include "mixer/LowPassSimpleDsp.h"

#include <algorithm>
#include <cmath>

namespace mixer {

namespace {
constexpr int kChunk = 16;
constexpr double kButterworthQ = 0.70710678118654752;
}  // namespace

void LowPassSimpleDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    _coef = Smoother::Coefficient(kChunk, 0.01, sampleRate);
    if (!_initialised) {
        _logCutoff.Snap(std::log2(5000.0));
        _initialised = true;
    }
    Design();
}

void LowPassSimpleDsp::SetParameter(int index, float value) {
    if (index != 0)
        return;
    const double target = std::log2(std::max(1.0f, value));
    if (_primed)
        _logCutoff.SetTarget(target);
    else
        _logCutoff.Snap(target);
    if (!_primed)
        Design();
}

void LowPassSimpleDsp::Reset() {
    _logCutoff.Snap(_logCutoff.Target());
    Design();
    _svf.ClearState();
}

void LowPassSimpleDsp::Design() {
    _svf.SetLowPass(std::exp2(_logCutoff.Current()), kButterworthQ, _sampleRate);
}

void LowPassSimpleDsp::Process(float* io, int frames) {
    _primed = true;
    for (int start = 0; start < frames; start += kChunk) {
        if (_logCutoff.Step(_coef, 1e-4))
            Design();
        // The last chunk may be short: 40 frames run as 16, 16 and 8, each with one smoothing
        // step.
        const int end = std::min(frames, start + kChunk);
        for (int f = start; f < end; ++f)
            _svf.TickLowPass(Vec2d::LoadFrame(io + 2 * f)).StoreFrame(io + 2 * f);
    }
}

}  // namespace mixer
