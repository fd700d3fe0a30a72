#include "mixer/DistortionDsp.h"

#include <algorithm>
#include <cmath>

namespace mixer {

namespace {

// Below this mean square (-100 dBFS) a detector counts as silent: the gain rests at 1.
constexpr float kPowerFloor = 1e-10f;

inline float Shape(float x, float k) {
    return (1.0f + k) * x / (1.0f + k * std::fabs(x));
}

inline float MakeUp(float inPower, float outPower) {
    return std::sqrt((inPower + kPowerFloor) / (outPower + kPowerFloor));
}

}  // namespace

void DistortionDsp::Prepare(int sampleRate, int maxFrames) {
    Dsp::Prepare(sampleRate, maxFrames);
    _detectorCoeff = 1.0f - std::exp(-1.0f / (kDetectorSeconds * static_cast<float>(sampleRate)));
}

void DistortionDsp::SetParameter(int index, float value) {
    if (index != 0)
        return;
    const float level = std::clamp(value, 0.0f, 0.999f);
    _k = 2.0f * level / (1.0f - level);
    if (!_kSet)
        _curK = _k;
    _kSet = true;
}

void DistortionDsp::Prime(const float* io, int frames) {
    // Start the detectors at this block's own levels, so the first block is already at
    // the right loudness instead of the shaper's full small-signal gain.
    double in = 0, out = 0;
    for (int i = 0; i < 2 * frames; ++i) {
        const float y = Shape(io[i], _k);
        in += static_cast<double>(io[i]) * io[i];
        out += static_cast<double>(y) * y;
    }
    const double n = 2.0 * std::max(frames, 1);
    _inPower = static_cast<float>(in / n);
    _outPower = static_cast<float>(out / n);
    _curK = _k;
    _gain = MakeUp(_inPower, _outPower);
    _primed = true;
}

void DistortionDsp::Process(float* io, int frames) {
    if (!_primed)
        Prime(io, frames);
    const float a = _detectorCoeff;
    const float dk = (_k - _curK) / static_cast<float>(std::max(frames, 1));
    float k = _curK;
    for (int start = 0; start < frames; start += kGainStep) {
        const int n = std::min(kGainStep, frames - start);
        float* p = io + 2 * start;
        // The make-up gain for the end of this step, from the levels so far; the gain
        // moves there linearly, so it never steps.
        float inPower = _inPower, outPower = _outPower;
        for (int f = 0; f < n; ++f) {
            k += dk;
            const float l = p[2 * f], r = p[2 * f + 1];
            const float yl = Shape(l, k), yr = Shape(r, k);
            inPower += a * (0.5f * (l * l + r * r) - inPower);
            outPower += a * (0.5f * (yl * yl + yr * yr) - outPower);
            p[2 * f] = yl;
            p[2 * f + 1] = yr;
        }
        _inPower = inPower;
        _outPower = outPower;
        const float target = MakeUp(inPower, outPower);
        const float dg = (target - _gain) / static_cast<float>(n);
        float g = _gain;
        for (int f = 0; f < n; ++f) {
            g += dg;
            p[2 * f] *= g;
            p[2 * f + 1] *= g;
        }
        _gain = target;
    }
    _curK = _k;
}

}  // namespace mixer
