#include "mixer/DistortionDsp.h"

#include <algorithm>
#include <cmath>

namespace mixer {

void DistortionDsp::SetParameter(int index, float value) {
    if (index != 0)
        return;
    const float level = std::clamp(value, 0.0f, 0.999f);
    _k = 2.0f * level / (1.0f - level);
    if (!_primed)
        _curK = _k;
}

void DistortionDsp::Process(float* io, int frames) {
    _primed = true;
    const int n = 2 * frames;
    if (_curK == _k) {
        const float k = _k, k1 = 1.0f + _k;
        for (int i = 0; i < n; ++i)
            io[i] = k1 * io[i] / (1.0f + k * std::fabs(io[i]));
        return;
    }
    const float dk = (_k - _curK) / static_cast<float>(frames);
    for (int f = 0; f < frames; ++f) {
        const float k = _curK + dk * static_cast<float>(f + 1);
        io[2 * f] = (1.0f + k) * io[2 * f] / (1.0f + k * std::fabs(io[2 * f]));
        io[2 * f + 1] = (1.0f + k) * io[2 * f + 1] / (1.0f + k * std::fabs(io[2 * f + 1]));
    }
    _curK = _k;
}

}  // namespace mixer
